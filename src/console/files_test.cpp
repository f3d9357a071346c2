// DOS names on the host file system, and the probing operations.
#include "console/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/process.h"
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
  // Never the full stop that would make the parent folder of "...".
  EXPECT_EQ(Console::HostPathOf(dir / "..."), dir / "...");
}

// Names with characters beyond ASCII: which host bytes a DOS name finds or
// creates, for the words the command line held.
struct NameCase {
  const char* what;
  std::vector<std::string> words;    // the command line
  std::vector<std::string> entries;  // what the folder holds (a final slash: a folder)
  std::string dosName;               // the name asked for, in the code page
  std::string hostName;              // the entry it names
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.what;
}

class HostNames : public testing::TestWithParam<NameCase> {};

TEST_P(HostNames, ReachTheFileSystemAsTheyCame) {
  const NameCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& entry : c.entries) {
    if (entry.back() == '/')
      mkdir((dir / entry).c_str(), 0755);
    else
      WriteFile(dir / entry, "x");
  }
  std::vector<std::string> words;
  for (const std::string& word : c.words) words.push_back(dir / word);
  Console::SetArguments(words);
  EXPECT_EQ(Console::HostPathOf(dir.Path() + "/" + c.dosName), dir / c.hostName);
  Console::SetArguments(std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, HostNames, testing::Values(
    // Bytes that are not UTF-8 come in and go out as they are.
    NameCase{"raw byte", {"\xE6"}, {"\xE6.pas"}, "\xE6.PAS", "\xE6.pas"},
    NameCase{"raw byte, new listing", {"\xE6"}, {"\xE6.pas"}, "\xE6.QRF", "\xE6.QRF"},
    NameCase{"raw byte, no extension stop", {"\xE6."}, {"\xE6"}, "\xE6.", "\xE6"},
    // A word with a character the code page lacks enters as its bytes, each
    // of its components with it.
    NameCase{"foreign path", {"\u00E4/\u20AC.pas"}, {"\u00E4/", "\u00E4/\u20AC.pas"},
             "\u00E4/\u20AC.PAS", "\u00E4/\u20AC.pas"},
    NameCase{"foreign path, new listing", {"\u00E4/\u20AC.pas"},
             {"\u00E4/", "\u00E4/\u20AC.pas"}, "\u00E4/\u20AC.QRF", "\u00E4/\u20AC.QRF"},
    NameCase{"foreign listing word", {"demo", "\U0001F600"}, {}, "\U0001F600.QRF",
             "\U0001F600.QRF"},
    // A word in the code page goes out converted.
    NameCase{"code page word", {"\u00B5"}, {"\u00B5.pas"}, "\xE6.PAS", "\u00B5.pas"},
    NameCase{"code page word, new listing", {"\u00B5"}, {}, "\xE6.QRF", "\u00B5.QRF"},
    NameCase{"typed at the console", {}, {}, "pr\x9Bve.QRF", "pr\u00F8ve.QRF"},
    // Code-page characters whose bytes happen to spell UTF-8 are read as
    // the characters they are.
    NameCase{"glyphs that spell UTF-8", {"\u0393\u00E9\u00BC"},
             {"\u0393\u00E9\u00BC.pas", "\u20AC.pas"}, "\xE2\x82\xAC.PAS",
             "\u0393\u00E9\u00BC.pas"},
    // Where both forms exist, the one the component came in as; where only
    // one does, that one.
    NameCase{"both forms, raw word", {"\u20AC"}, {"\u0393\u00E9\u00BC.pas", "\u20AC.pas"},
             "\xE2\x82\xAC.PAS", "\u20AC.pas"},
    NameCase{"only the converted form exists", {"\xE6"}, {"\u00B5.pas"}, "\xE6.PAS",
             "\u00B5.pas"},
    NameCase{"only the raw form exists", {}, {"\xE6.pas"}, "\xE6.PAS", "\xE6.pas"}));
// clang-format on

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

// The probe of a device opens nothing: a session without a controlling
// terminal that probes a terminal device does not get it as its own.
TEST(Probes, TryOpenOpensNoDevice) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    Console::FileRec f;
    const bool fits = Console::TryOpen(f, device) == Console::IoOk;
    Console::CloseFile(f);
    // Opened without O_NOCTTY, the device would be this session's terminal now.
    _exit(!fits ? 2 : open("/dev/tty", O_RDWR | O_NOCTTY) >= 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the probe refused the device; 1: it opened it";
}

}  // namespace
