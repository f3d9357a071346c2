// Text files: reading lines as the scanner sees them, and writing a listing
// that appears only when it is complete.
#include "console/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "console/files.h"
#include "console/process.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ReadFile;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

// The lines of `bytes` as TextAtEol, TextReadChar and TextSkipLine give them.
std::vector<std::string> LinesOf(const std::string& bytes) {
  ScratchDir dir;
  WriteFile(dir / "in.txt", bytes);
  Console::TextFile f;
  EXPECT_EQ(Console::TextOpenRead(f, dir / "in.txt"), 0);
  std::vector<std::string> lines;
  while (!Console::TextAtEof(f)) {
    std::string line;
    while (!Console::TextAtEol(f)) line += static_cast<char>(Console::TextReadChar(f));
    Console::TextSkipLine(f);
    lines.push_back(line);
  }
  EXPECT_EQ(Console::TextReadChar(f), Console::EofChar);
  Console::TextClose(f);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextRead, EndsLinesAtEachHostLineEnd) {
  EXPECT_EQ(LinesOf("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(LinesOf("a\n\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(LinesOf("a\r\n\r\n"), (Lines{"a", ""}));
  EXPECT_EQ(LinesOf(""), Lines{});
}

TEST(TextRead, EndsTheFileAtCharacter26) {
  EXPECT_EQ(LinesOf("a\x1a"), (Lines{"a"}));
  EXPECT_EQ(LinesOf("a\r\n\x1a\r\nb"), (Lines{"a"}));
  EXPECT_EQ(LinesOf("\x1a"
                    "abc"),
            Lines{});
}

TEST(TextRead, RunsAcrossTheBuffer) {
  const std::string longLine(Console::TextBufferSize + 10, 'x');
  // A carriage return at the end of one buffer and its line feed at the start of the next.
  const std::string split = std::string(Console::TextBufferSize - 1, 'y') + "\r\nz";
  EXPECT_EQ(LinesOf(longLine + "\nq"), (Lines{longLine, "q"}));
  EXPECT_EQ(LinesOf(split), (Lines{std::string(Console::TextBufferSize - 1, 'y'), "z"}));
}

TEST(TextRead, RefusesAFolder) {
  ScratchDir dir;
  Console::TextFile f;
  EXPECT_NE(Console::TextOpenRead(f, dir.Path()), 0);
  EXPECT_NE(Console::TextOpenRead(f, dir / "missing"), 0);
}

TEST(TextWrite, WritesNumbersAndTextRightAligned) {
  ScratchDir dir;
  Console::TextFile f;
  ASSERT_EQ(Console::TextCreate(f, dir / "out"), 0);
  Console::TextWrite(f, 7u, 6);
  Console::TextWrite(f, 1234567u, 6);
  Console::TextWrite(f, 0u, 0);
  Console::TextWrite(f, "ab", 4);
  Console::TextWrite(f, "abc", 2);
  Console::TextWrite(f, -5, 3);
  Console::TextEndLine(f);
  ASSERT_EQ(Console::TextClose(f), 0);
  EXPECT_EQ(ReadFile(dir / "out"), "     712345670  ababc -5\r\n");
}

TEST(TextWrite, TheListingAppearsOnlyWhenClosed) {
  ScratchDir dir;
  WriteFile(dir / "OUT.QRF", "earlier listing");
  chmod((dir / "OUT.QRF").c_str(), 0640);
  Console::TextFile f;
  ASSERT_EQ(Console::TextCreate(f, dir / "OUT.QRF"), 0);
  Console::TextWrite(f, std::string(3 * Console::TextWriteBufferSize, 'n'));
  EXPECT_EQ(ReadFile(dir / "OUT.QRF"), "earlier listing");
  // Beside the listing nothing: its temporary file has no name until it is complete.
  EXPECT_EQ(QrfTest::ListDir(dir.Path()), std::vector<std::string>{"OUT.QRF"});
  ASSERT_EQ(Console::TextClose(f), 0);
  EXPECT_EQ(ReadFile(dir / "OUT.QRF"), std::string(3 * Console::TextWriteBufferSize, 'n'));
  EXPECT_EQ(QrfTest::ListDir(dir.Path()), std::vector<std::string>{"OUT.QRF"});
  struct stat st;
  stat((dir / "OUT.QRF").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's mode is kept";
}

TEST(TextWrite, DiscardLeavesTheEarlierListing) {
  ScratchDir dir;
  WriteFile(dir / "OUT.QRF", "earlier listing");
  Console::TextFile f;
  ASSERT_EQ(Console::TextCreate(f, dir / "OUT.QRF"), 0);
  Console::TextWrite(f, "new");
  Console::TextDiscard(f);
  EXPECT_EQ(ReadFile(dir / "OUT.QRF"), "earlier listing");
  EXPECT_EQ(QrfTest::ListDir(dir.Path()), std::vector<std::string>{"OUT.QRF"});
}

TEST(TextWrite, WritesThroughASymbolicLink) {
  ScratchDir dir;
  mkdir((dir / "real").c_str(), 0755);
  WriteFile(dir / "real/target.qrf", "old");
  ASSERT_EQ(symlink("real/target.qrf", (dir / "LINK.QRF").c_str()), 0);
  Console::TextFile f;
  ASSERT_EQ(Console::TextCreate(f, dir / "LINK.QRF"), 0);
  Console::TextWrite(f, "new");
  ASSERT_EQ(Console::TextClose(f), 0);
  EXPECT_EQ(ReadFile(dir / "real/target.qrf"), "new");
  char target[64] = {};
  EXPECT_GT(readlink((dir / "LINK.QRF").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real/target.qrf");
}

TEST(TextWrite, AFolderThatIsMissingCannotTakeTheListing) {
  ScratchDir dir;
  Console::TextFile f;
  EXPECT_NE(Console::TextCreate(f, dir / "none/OUT.QRF"), 0);
  EXPECT_NE(f.HostError, 0);
}

TEST(TextWrite, ADeviceOrAPipeIsWrittenInPlaceAndStaysWhatItIs) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
  const bool devices = geteuid() == 0 && mknod((dir / "NUL").c_str(), S_IFCHR | 0666,
                                               makedev(1, 3)) == 0;  // what /dev/null is
  // The pipe's reader, so that the writer's open goes through; a second name
  // of the pipe lets the test end the reader even if the pipe were replaced.
  ASSERT_EQ(link((dir / "PIPE").c_str(), (dir / "HOLD").c_str()), 0);
  std::string arrived;
  std::thread reader([&] { arrived = ReadFile(dir / "PIPE"); });
  for (const char* name : {"PIPE", "NUL"}) {
    if (std::string(name) == "NUL" && !devices) continue;
    Console::TextFile f;
    ASSERT_EQ(Console::TextCreate(f, dir / name), 0) << name;
    Console::TextWrite(f, "listing");
    ASSERT_EQ(Console::TextClose(f), 0) << name;
    struct stat st;
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(std::string(name) == "PIPE" ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode)) << name;
  }
  close(open((dir / "HOLD").c_str(), O_WRONLY | O_NONBLOCK));  // a writer that ends at once
  reader.join();
  unlink((dir / "HOLD").c_str());
  EXPECT_EQ(arrived, "listing");
  // No temporary file was made beside them.
  EXPECT_EQ(QrfTest::ListDir(dir.Path()).size(), devices ? 2u : 1u);
}

TEST(TextWrite, AFolderIsNeverReplaced) {
  ScratchDir dir;
  mkdir((dir / "OUT.QRF").c_str(), 0755);
  Console::TextFile f;
  EXPECT_EQ(Console::TextCreate(f, dir / "OUT.QRF"), Console::IoAccessDenied);
  struct stat st;
  ASSERT_EQ(stat((dir / "OUT.QRF").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(TextWrite, AListingNameAsLongAsTheFileSystemTakesGetsItsTemporaryFile) {
  ScratchDir dir;
  for (size_t length : {240u, 247u, 248u, 250u, 255u}) {
    const std::string name(length, 'L');
    Console::TextFile f;
    ASSERT_EQ(Console::TextCreate(f, dir / name), 0) << length << ": " << f.HostError;
    Console::TextWrite(f, "listing");
    ASSERT_EQ(Console::TextClose(f), 0) << length;
    EXPECT_EQ(ReadFile(dir / name), "listing") << length;
  }
  EXPECT_EQ(QrfTest::ListDir(dir.Path()).size(), 5u);  // the five listings, no temporary one
}

// A new listing gets what the kernel gives any new file: in a folder with a
// default ACL, the ACL's permissions and not the umask's.
TEST(TextWrite, ANewListingIsMadeAsTheKernelMakesANewFile) {
  ScratchDir dir;
  mkdir((dir / "acl").c_str(), 0755);
  // user::rw- group::rw- other::r--, in the kernel's own form of an ACL.
  const uint32_t undefined = UINT32_MAX;
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t version = 2;
  const Entry entries[] = {{0x01, 6, undefined}, {0x04, 6, undefined}, {0x20, 4, undefined}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  if (setxattr((dir / "acl").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  const mode_t mask = umask(022);
  const int reference = open((dir / "acl/reference").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
  ASSERT_GE(reference, 0);
  close(reference);
  Console::TextFile f;
  ASSERT_EQ(Console::TextCreate(f, dir / "acl/OUT.QRF"), 0);
  Console::TextWrite(f, "listing");
  ASSERT_EQ(Console::TextClose(f), 0);
  umask(mask);
  struct stat made, expected;
  ASSERT_EQ(stat((dir / "acl/OUT.QRF").c_str(), &made), 0);
  ASSERT_EQ(stat((dir / "acl/reference").c_str(), &expected), 0);
  EXPECT_EQ(made.st_mode & 07777, expected.st_mode & 07777);
}

// A replaced listing keeps the extended attributes of the file it replaces.
TEST(TextWrite, AReplacedListingKeepsTheExtendedAttributes) {
  ScratchDir dir;
  WriteFile(dir / "OUT.QRF", "earlier listing");
  if (setxattr((dir / "OUT.QRF").c_str(), "user.origin", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  Console::TextFile f;
  ASSERT_EQ(Console::TextCreate(f, dir / "OUT.QRF"), 0);
  Console::TextWrite(f, "new");
  ASSERT_EQ(Console::TextClose(f), 0);
  char value[16] = {};
  EXPECT_EQ(getxattr((dir / "OUT.QRF").c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
}

// The file at the listing's name is checked against what selection saw
// there, both when the listing is begun and when it is put in place.
TEST(TextWrite, TheListingReplacesOnlyTheFileExpected) {
  ScratchDir dir;
  WriteFile(dir / "OUT.QRF", "asked about");
  struct stat asked;
  ASSERT_EQ(stat((dir / "OUT.QRF").c_str(), &asked), 0);
  const Console::ListingExpectation thisFile{
      Console::ListingExpectation::ThisFile,
      {static_cast<uint64_t>(asked.st_dev), static_cast<uint64_t>(asked.st_ino)},
      {}};
  const Console::ListingExpectation noFile{Console::ListingExpectation::NoFile, {}, {}};
  // Something at a name that was free: refused at once.
  Console::TextFile f;
  EXPECT_EQ(Console::TextCreate(f, dir / "OUT.QRF", noFile), Console::IoAccessDenied);
  EXPECT_EQ(f.HostError, Console::ReasonListingChanged);
  // Swapped while the listing is written: the new file is dropped.
  ASSERT_EQ(Console::TextCreate(f, dir / "OUT.QRF", thisFile), 0);
  Console::TextWrite(f, "listing");
  WriteFile(dir / "other", "another file");
  ASSERT_EQ(rename((dir / "other").c_str(), (dir / "OUT.QRF").c_str()), 0);
  EXPECT_EQ(Console::TextClose(f), Console::IoAccessDenied);
  EXPECT_EQ(f.HostError, Console::ReasonListingChanged);
  EXPECT_EQ(ReadFile(dir / "OUT.QRF"), "another file");
  // A name taken while a new listing is written: not replaced.
  ASSERT_EQ(Console::TextCreate(f, dir / "NEW.QRF", noFile), 0);
  Console::TextWrite(f, "listing");
  WriteFile(dir / "NEW.QRF", "came meanwhile");
  EXPECT_EQ(Console::TextClose(f), Console::IoAccessDenied);
  EXPECT_EQ(ReadFile(dir / "NEW.QRF"), "came meanwhile");
  EXPECT_EQ(QrfTest::ListDir(dir.Path()), (std::vector<std::string>{"NEW.QRF", "OUT.QRF"}));
}

}  // namespace
