// Whole runs of the negotiation of the listing file, answered through a
// pipe: the overwrite prompt, the name editor, and the names that are never
// accepted.
#include "filesel/select.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_qrf.h"

namespace {

using QrfTest::FileExists;
using QrfTest::Holds;
using QrfTest::ListDir;
using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;
using QrfTest::ThreeLines;
using QrfTest::WriteFile;

TEST(SourceAsListing, IsRefusedHoweverItIsSpelled) {
  ScratchDir dir;
  mkdir((dir / "sub").c_str(), 0755);
  WriteFile(dir / "sub/demo.pas", ThreeLines);
  ASSERT_EQ(symlink("demo.pas", (dir / "sub/alias.lst").c_str()), 0);
  ASSERT_EQ(link((dir / "sub/demo.pas").c_str(), (dir / "sub/hard.lst").c_str()), 0);
  struct Case {
    std::string listingArg, shown;
  };
  const Case cases[] = {
      {"sub/demo.pas", "SUB/DEMO.PAS"},     {"sub/Demo.Pas", "SUB/DEMO.PAS"},
      {"./sub/demo.pas", "./SUB/DEMO.PAS"}, {"sub/../sub/demo.pas", "SUB/../SUB/DEMO.PAS"},
      {"sub\\DEMO.PAS", "SUB\\DEMO.PAS"},   {"sub/alias.lst", "SUB/ALIAS.LST"},
      {"sub/hard.lst", "SUB/HARD.LST"},
  };
  for (const Case& c : cases) {
    // Yes would replace the source; the editor is offered instead, and
    // Escape there ends the run.
    const auto run =
        RunQrf({"sub/demo", c.listingArg}, {.directory = dir.Path(), .input = "y\x1b"});
    EXPECT_TRUE(Holds(run.output, "Output file \"" + c.shown + "\" is the source file.\r\n"))
        << c.listingArg << "\n"
        << run.output;
    EXPECT_FALSE(Holds(run.output, "Overwrite ?")) << run.output;
    EXPECT_EQ(run.status, 253) << c.listingArg << "\n" << run.output;
    EXPECT_EQ(ReadFile(dir / "sub/demo.pas"), ThreeLines) << c.listingArg;
  }
  EXPECT_EQ(ListDir(dir / "sub"), (std::vector<std::string>{"alias.lst", "demo.pas", "hard.lst"}));
}

TEST(SourceAsListing, AReadOnlySourceIsRefusedAsTheSourceToo) {
  ScratchDir dir;
  WriteFile(dir / "ro.pas", ThreeLines);
  chmod((dir / "ro.pas").c_str(), 0444);
  const auto run = RunQrf({"ro", "ro.pas"}, {.directory = dir.Path(), .input = "\x1b"});
  EXPECT_TRUE(Holds(run.output, "Output file \"RO.PAS\" is the source file.\r\n")) << run.output;
  EXPECT_EQ(run.status, 253);
  EXPECT_EQ(ReadFile(dir / "ro.pas"), ThreeLines);
}

// The answers a script gives through a pipe: keys as a terminal sends them,
// Enter as CR.
TEST(Negotiation, AnswersFromAPipe) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    int status;
    std::string shown;    // console text the run must show
    std::string created;  // the listing written, or empty
  };
  const Case cases[] = {
      {"No, then a new name",
       {"demo"},
       "nnew\r",
       0,
       "Overwrite ? [Y,n,Esc] : No\r\nOutput Name: ",
       "NEW.QRF"},
      {"No gives .QRF to a name without extension",
       {"demo", "out.lst"},
       "nfoo\r",
       0,
       "\"OUT.LST\" exists",
       "FOO.QRF"},
      {"No, then a name in a folder",
       {"demo"},
       "nsub/x.txt\r",
       0,
       "Output file : SUB/X.TXT",
       "sub/X.TXT"},
      {"No, then the offered name again",
       {"demo"},
       "n\ry",
       0,
       "Overwrite ? [Y,n,Esc] : No\r\nOutput Name: DEMO.QRF\r\n",
       "DEMO.QRF"},
      {"Enter on a cleared field waits for a character",
       {"demo"},
       "n\x19\r\rz\r",
       0,
       "Output file : Z.QRF",
       "Z.QRF"},
      {"Can't open keeps the refused extension",
       {"demo", "nodir/out.lst"},
       "good\r",
       0,
       "Can't open \"NODIR/OUT.LST\" for output (Bad path or File is ReadOnly).\r\nOutput Name: ",
       "GOOD.LST"},
      {"Escape in the editor",
       {"demo"},
       "nabc\x1b",
       253,
       "Output Name: \r\nQRF Error : User Break.\r\n",
       ""},
      {"PgDn at the prompt", {"demo"}, "\x1b[6~", 253, "Overwrite ? [Y,n,Esc] : Escape\r\n", ""},
      {"input that ends in the editor", {"demo"}, "nabc", 255, "^C\r\n", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    mkdir((dir / "sub").c_str(), 0755);
    WriteFile(dir / "demo.pas", ThreeLines);
    WriteFile(dir / "DEMO.QRF", "earlier");
    WriteFile(dir / "OUT.LST", "earlier");
    const auto run = RunQrf(c.args, {.directory = dir.Path(), .input = c.keys});
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
    EXPECT_TRUE(Holds(run.output, c.shown)) << c.what << "\n" << run.output;
    // A log holds whole lines: every carriage return ends one.
    for (size_t cr = run.output.find('\r'); cr != std::string::npos;
         cr = run.output.find('\r', cr + 1))
      EXPECT_EQ(run.output.substr(cr, 2), "\r\n") << c.what << " at " << cr << "\n" << run.output;
    if (!c.created.empty()) {
      EXPECT_TRUE(Holds(ReadFile(dir / c.created), "     1 program Demo;\r\n")) << c.what;
    }
    if (c.created != "DEMO.QRF") {
      EXPECT_EQ(ReadFile(dir / "DEMO.QRF"), "earlier") << c.what;
    }
    EXPECT_EQ(ReadFile(dir / "OUT.LST"), "earlier") << c.what;
  }
}

TEST(Negotiation, AReadOnlyListingIsNeverOfferedForOverwriting) {
  // As root and as an ordinary user alike: a listing without write
  // permission gives "Can't open", not the overwrite prompt.
  for (int user : {-1, QrfTest::OrdinaryUser}) {
    if (user >= 0 && geteuid() != 0) continue;
    ScratchDir dir;
    chmod(dir.Path().c_str(), 0777);
    WriteFile(dir / "demo.pas", ThreeLines);
    WriteFile(dir / "DEMO.QRF", "earlier");
    chmod((dir / "DEMO.QRF").c_str(), 0444);
    const auto run = RunQrf({"demo"}, {.directory = dir.Path(), .input = "other\r", .user = user});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Holds(run.output, "Can't open \"DEMO.QRF\" for output")) << run.output;
    EXPECT_FALSE(Holds(run.output, "Overwrite")) << run.output;
    EXPECT_EQ(ReadFile(dir / "DEMO.QRF"), "earlier");
    EXPECT_TRUE(FileExists(dir / "OTHER.QRF"));
  }
}

TEST(Negotiation, AMissingFolderGivesCantOpenAsAnOrdinaryUserToo) {
  // As root the run drops to an ordinary user; an ordinary user runs as
  // itself in a folder it owns but may not write.
  const bool root = geteuid() == 0;
  ScratchDir dir;
  WriteFile(dir / "demo.pas", ThreeLines);
  chmod((dir / "demo.pas").c_str(), 0644);
  chmod(dir.Path().c_str(), root ? 0755 : 0555);  // not writable for the run
  const auto run = RunQrf(
      {"demo"}, {.directory = dir.Path(), .input = "\x1b", .user = QrfTest::AnOrdinaryUser()});
  chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(run.status, 253) << run.output;
  EXPECT_TRUE(Holds(run.output, "Can't open \"DEMO.QRF\" for output")) << run.output;
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"demo.pas"});
}

// Names are looked up as typed first: in a folder holding prog.pas and
// prog.qrf beside another user's PROG.PAS and PROG.QRF, "prog" lists
// prog.pas into prog.qrf.
TEST(Lookup, TheNameAsTypedComesFirst) {
  ScratchDir dir;
  WriteFile(dir / "prog.pas", ThreeLines);
  WriteFile(dir / "PROG.PAS", "program Other;\r\n");
  WriteFile(dir / "prog.qrf", "earlier listing");
  WriteFile(dir / "PROG.QRF", "another listing");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"prog"}, {"prog.pas"}, {"prog", "prog"}}) {
    WriteFile(dir / "prog.qrf", "earlier listing");
    const auto run = RunQrf(args, {.directory = dir.Path(), .input = "y"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Holds(run.output, "Source file : PROG.PAS\r\n")) << run.output;
    EXPECT_TRUE(Holds(ReadFile(dir / "prog.qrf"), "     1 program Demo;"))
        << ReadFile(dir / "prog.qrf");
    EXPECT_EQ(ReadFile(dir / "PROG.QRF"), "another listing");
  }
  // Upper-cased next, then ignoring case.
  WriteFile(dir / "Mixed.pas", ThreeLines);
  const auto mixed = RunQrf({"mixed"}, {.directory = dir.Path()});
  EXPECT_EQ(mixed.status, 0) << mixed.output;
  EXPECT_TRUE(FileExists(dir / "MIXED.QRF"));
}

// The probe of a new listing's name makes nothing that anyone could see:
// two runs at once never meet the other's probe.
TEST(Probes, CanCreateMakesNoEntry) {
  ScratchDir dir;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  EXPECT_TRUE(Qrf::CanCreate(dir / "NEW.QRF"));
  EXPECT_FALSE(Qrf::CanCreate(dir / "missing/NEW.QRF"));
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "an entry was made in the folder";
  close(watch);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
}

}  // namespace
