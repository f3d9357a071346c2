// DOS names on the host file system, and the probing operations.
#include "console/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/run_qrf.h"

namespace {

using QrfTest::ScratchDir;
using QrfTest::WriteFile;

TEST(HostPathOf, LooksUpEveryComponentIgnoringCase) {
  ScratchDir dir;
  mkdir((dir / "Src.d").c_str(), 0755);
  WriteFile(dir / "Src.d/Main.pas", "x");
  EXPECT_EQ(Console::HostPathOf(dir.Path() + "\\SRC.D\\MAIN.PAS"), dir / "Src.d/Main.pas");
  EXPECT_EQ(Console::HostPathOf(dir.Path() + "/src.D/main.PAS"), dir / "Src.d/Main.pas");
}

TEST(HostPathOf, PrefersTheExactNameThenTheFirstInByteOrder) {
  ScratchDir dir;
  for (const char* name : {"foo.pas", "Foo.pas", "FOO.PAS"}) WriteFile(dir / name, name);
  EXPECT_EQ(Console::HostPathOf(dir / "foo.pas"), dir / "foo.pas");
  EXPECT_EQ(Console::HostPathOf(dir / "FOO.PAS"), dir / "FOO.PAS");
  EXPECT_EQ(Console::HostPathOf(dir / "fOO.pas"), dir / "FOO.PAS");
}

TEST(HostPathOf, KeepsAMissingNameAsWritten) {
  ScratchDir dir;
  EXPECT_EQ(Console::HostPathOf(dir / "NEW.QRF"), dir / "NEW.QRF");
  EXPECT_EQ(Console::HostPathOf(dir.Path() + "\\NO\\NEW.QRF"), dir / "NO/NEW.QRF");
  // No drive letters: C:FOO is an ordinary name in the current folder.
  EXPECT_EQ(Console::HostPathOf("C:FOO.PAS"), "C:FOO.PAS");
}

TEST(HostPathOf, ReadsATrailingFullStopAsNoExtension) {
  ScratchDir dir;
  WriteFile(dir / "makefile", "x");
  EXPECT_EQ(Console::HostPathOf(dir / "MAKEFILE."), dir / "makefile");
  EXPECT_EQ(Console::HostPathOf(dir / "NEW."), dir / "NEW");
}

TEST(HostPathOf, KeepsRelativeAndDotComponents) {
  ScratchDir dir;
  mkdir((dir / "work").c_str(), 0755);
  mkdir((dir / "src").c_str(), 0755);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((dir / "work").c_str()), 0);
  EXPECT_EQ(Console::HostPathOf("..\\SRC\\X"), "../src/X");
  EXPECT_EQ(Console::HostPathOf(".\\X"), "./X");
  EXPECT_EQ(Console::HostPathOf("X"), "X");
  EXPECT_EQ(Console::HostPathOf("\\"), "/");
  ASSERT_EQ(chdir(previous), 0);
}

TEST(Probes, TryOpenNeedsAWritableFile) {
  ScratchDir dir;
  WriteFile(dir / "rw.pas", "x");
  WriteFile(dir / "ro.pas", "x");
  chmod((dir / "ro.pas").c_str(), 0444);
  mkdir((dir / "sub").c_str(), 0755);
  struct Case {
    std::string name;
    uint16_t open, openRead;
  };
  const Case cases[] = {
      {dir / "RW.PAS", Console::IoOk, Console::IoOk},
      // No write permission bit is the read-only attribute, for root too.
      {dir / "RO.PAS", Console::IoAccessDenied, Console::IoOk},
      {dir / "SUB", Console::IoAccessDenied, Console::IoAccessDenied},
      {dir / "NONE.PAS", Console::IoFileNotFound, Console::IoFileNotFound},
  };
  for (const Case& c : cases) {
    Console::FileRec f;
    EXPECT_EQ(Console::TryOpen(f, c.name), c.open) << c.name;
    Console::CloseFile(f);
    EXPECT_EQ(Console::TryOpenRead(f, c.name), c.openRead) << c.name;
    Console::CloseFile(f);
  }
}

TEST(Probes, TryCreateNeverTouchesAnExistingFile) {
  ScratchDir dir;
  WriteFile(dir / "old.qrf", "keep me");
  chmod((dir / "old.qrf").c_str(), 0444);
  Console::FileRec f;
  EXPECT_NE(Console::TryCreate(f, dir / "OLD.QRF"), Console::IoOk);
  EXPECT_NE(Console::DeleteFile(f), Console::IoOk);
  EXPECT_EQ(QrfTest::ReadFile(dir / "old.qrf"), "keep me");
}

TEST(Probes, DeleteFileRemovesWhatTryCreateMade) {
  ScratchDir dir;
  Console::FileRec f;
  ASSERT_EQ(Console::TryCreate(f, dir / "NEW.QRF"), Console::IoOk);
  EXPECT_TRUE(QrfTest::FileExists(dir / "NEW.QRF"));
  EXPECT_EQ(Console::CloseFile(f), Console::IoOk);
  EXPECT_EQ(Console::DeleteFile(f), Console::IoOk);
  EXPECT_TRUE(QrfTest::ListDir(dir.Path()).empty());
  // A missing folder is a path that cannot be created.
  EXPECT_EQ(Console::TryCreate(f, dir / "NO/NEW.QRF"), Console::IoFileNotFound);
}

}  // namespace
