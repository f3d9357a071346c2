// Text files: reading lines as the scanner sees them, and writing a listing
// that appears only when it is complete.
#include "console/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  Console::TextWrite(f, std::string(3 * Console::TextBufferSize, 'n'));
  EXPECT_EQ(ReadFile(dir / "OUT.QRF"), "earlier listing");
  EXPECT_EQ(QrfTest::ListDir(dir.Path()).size(), 2u);  // the listing and its temporary file
  ASSERT_EQ(Console::TextClose(f), 0);
  EXPECT_EQ(ReadFile(dir / "OUT.QRF"), std::string(3 * Console::TextBufferSize, 'n'));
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

}  // namespace
