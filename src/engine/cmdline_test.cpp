// The command line: options before the names in the GNU form, help and
// version, and the usage errors, which open nothing.
#include "engine/cmdline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_qrf.h"

namespace {

using Qrf::CommandLineVerdict;
using Qrf::ParseCommandLine;
using Qrf::RunOptions;
using QrfTest::ListDir;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

using Words = std::vector<std::string>;

TEST(CommandLine, NamesBeginAtTheFirstWordThatIsNoOption) {
  struct Case {
    Words words;
    Words names;
  };
  const Case cases[] = {
      {{}, {}},
      {{"demo"}, {"demo"}},
      {{"demo", "out"}, {"demo", "out"}},
      // Behind the first name everything is a name: "qrf NAME -x" lists
      // NAME into -X.QRF, as it always did.
      {{"demo", "-x"}, {"demo", "-x"}},
      {{"demo", "--help"}, {"demo", "--help"}},
      // "--" ends the options; "-" alone is a name.
      {{"--", "-name"}, {"-name"}},
      {{"--", "--"}, {"--"}},
      {{"-"}, {"-"}},
      {{"-", "out"}, {"-", "out"}},
      {{"./-name"}, {"./-name"}},
  };
  for (const Case& c : cases) {
    RunOptions options;
    const CommandLineVerdict verdict = ParseCommandLine(c.words, options);
    EXPECT_EQ(verdict.kind, CommandLineVerdict::Run) << testing::PrintToString(c.words);
    EXPECT_EQ(options.names, c.names) << testing::PrintToString(c.words);
  }
}

TEST(CommandLine, HelpAndVersionWinAtOnce) {
  struct Case {
    Words words;
    CommandLineVerdict::Kind kind;
  };
  const Case cases[] = {
      {{"-h"}, CommandLineVerdict::Help},
      {{"--help"}, CommandLineVerdict::Help},
      {{"--he"}, CommandLineVerdict::Help},
      {{"-V"}, CommandLineVerdict::Version},
      {{"--version"}, CommandLineVerdict::Version},
      {{"--v"}, CommandLineVerdict::Version},
      {{"-hV"}, CommandLineVerdict::Help},
      {{"-Vh"}, CommandLineVerdict::Version},
      // Whatever follows is not looked at.
      {{"--help", "--bogus"}, CommandLineVerdict::Help},
      {{"-V", "demo"}, CommandLineVerdict::Version},
      {{"-hq"}, CommandLineVerdict::Help},
  };
  for (const Case& c : cases) {
    RunOptions options;
    EXPECT_EQ(ParseCommandLine(c.words, options).kind, c.kind) << testing::PrintToString(c.words);
  }
}

TEST(CommandLine, WrongOptionsAreNamed) {
  struct Case {
    Words words;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"}, {{"-q"}, "unknown option '-q'"},
      {{"-qh"}, "unknown option '-q'"},          {{"--help=x"}, "option '--help' takes no value"},
      {{"---"}, "unknown option '---'"},         {{"--=x"}, "unknown option '--'"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    const CommandLineVerdict verdict = ParseCommandLine(c.words, options);
    EXPECT_EQ(verdict.kind, CommandLineVerdict::Wrong) << testing::PrintToString(c.words);
    EXPECT_EQ(verdict.message, c.message) << testing::PrintToString(c.words);
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
  ScratchDir dir;
  const auto help = RunQrf({"--help"}, {.directory = dir.Path(), .captureErrors = true});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, Qrf::HelpText());
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.rfind("Usage: qrf [OPTION]... ", 0), 0u) << help.output;
  for (std::string_view name : Qrf::LongOptionNames())
    EXPECT_NE(help.output.find("--" + std::string(name)), std::string::npos) << name;
  // Every line fits an 80-column terminal.
  size_t start = 0;
  for (size_t end; (end = help.output.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.output.substr(start, end - start);

  const auto version = RunQrf({"-V"}, {.directory = dir.Path(), .captureErrors = true});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "QRF v.1.0 Ivo Quenbar - TP55 Source Cross Referencer.\n");
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

// The manual page and the README name every option the help names, each
// with its letter, and every exit status the help gives.
TEST(CommandLine, TheManualPageAndTheReadmeListWhatTheHelpLists) {
  const std::string manual = QrfTest::ReadFile(QrfTest::SourceDir() + "/docs/qrf.1");
  const std::string readme = QrfTest::ReadFile(QrfTest::SourceDir() + "/README.md");
  const std::string help = Qrf::HelpText();
  for (std::string_view name : Qrf::LongOptionNames()) {
    // "-x, --exclude" in the help gives the letter.
    const size_t at = help.find(", --" + std::string(name));
    ASSERT_NE(at, std::string::npos) << name;
    const char letter = help[at - 1];
    std::string manualName;
    for (char c : "--" + std::string(name)) manualName += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_NE(manual.find(".BR \\-" + std::string(1, letter) + " \", \" " + manualName),
              std::string::npos)
        << name;
    EXPECT_NE(readme.find("`-" + std::string(1, letter)), std::string::npos) << name;
    EXPECT_NE(readme.find("`--" + std::string(name)), std::string::npos) << name;
  }
  for (const char* status : {"255", "254", "253", "252", "251", "250", "249"}) {
    EXPECT_NE(help.find("  " + std::string(status) + "  "), std::string::npos) << status;
    EXPECT_NE(manual.find(".B " + std::string(status) + "\n"), std::string::npos) << status;
    EXPECT_NE(readme.find("| " + std::string(status) + " |"), std::string::npos) << status;
  }
}

// A usage error: one line on standard error naming the trouble and pointing
// to --help, status 250, nothing on standard output and no file touched.
void ExpectUsageError(const Words& args, const std::string& message,
                      const std::vector<std::string>& files = {}) {
  ScratchDir dir;
  for (const std::string& file : files) WriteFile(dir / file, "program p;\r\n");
  const auto run = RunQrf(args, {.directory = dir.Path(), .captureErrors = true});
  EXPECT_EQ(run.status, 250) << testing::PrintToString(args);
  EXPECT_EQ(run.errors, "qrf: " + message + "; see 'qrf --help'.\n")
      << testing::PrintToString(args);
  EXPECT_EQ(run.output, "") << testing::PrintToString(args);
  EXPECT_EQ(ListDir(dir.Path()), files) << testing::PrintToString(args);
}

TEST(CommandLine, UsageErrorsOpenNothing) {
  ExpectUsageError({"--bogus", "demo"}, "unknown option '--bogus'", {"demo.pas"});
  ExpectUsageError({"-q"}, "unknown option '-q'");
  ExpectUsageError({"-zed"}, "unknown option '-z'", {"-zed.pas"});
  ExpectUsageError({"--version=2"}, "option '--version' takes no value");
  // A control byte of the word is shown as its glyph, never sent raw.
  ExpectUsageError({"--x\x1b[2J"}, "unknown option '--x\u2190[2J'");
  ExpectUsageError({"-e", "-d"}, "option '-d' needs a value (DIR)");
  ExpectUsageError({"--directory"}, "option '--directory' needs a value (DIR)");
  ExpectUsageError({"--d=out", "demo"},
                   "option '--directory' needs many sources (--each or a wildcard)", {"demo.pas"});
  ExpectUsageError({"-d", "o", "*", "p"}, "both '--directory' and a listing folder given");
  // The listings of many sources go into a folder.
  ExpectUsageError({"*", "x.lst"}, "'x.lst' is not a folder, and many sources need one",
                   {"a.pas", "x.lst"});
  ExpectUsageError({"-ed", "nowhere", "a"}, "'nowhere' is not a folder, and many sources need one",
                   {"a.pas"});
}

// A list file that cannot be read, or holds a word that is no identifier:
// named on standard error before anything else is opened.
TEST(CommandLine, AListFileThatCannotBeReadIsNamed) {
  struct Case {
    Words args;
    std::string error;
  };
  const Case cases[] = {
      {{"-x", "missing.lst", "demo"},
       "qrf: can't read the list file 'missing.lst': No such file or directory.\n"},
      {{"--only=folder", "demo"}, "qrf: can't read the list file 'folder': Is a directory.\n"},
      {{"-x", "good.lst", "-x", "bad.lst", "demo"},
       "qrf: list file 'bad.lst', line 2: \"x.y\" is not an identifier.\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "demo.pas", "program p;\r\n");
    WriteFile(dir / "good.lst", "a b c\r\n");
    WriteFile(dir / "bad.lst", "a\r\nx.y\r\n");
    mkdir((dir / "folder").c_str(), 0755);
    const auto before = ListDir(dir.Path());
    const auto run = RunQrf(c.args, {.directory = dir.Path(), .captureErrors = true});
    EXPECT_EQ(run.status, 250) << testing::PrintToString(c.args);
    EXPECT_EQ(run.errors, c.error);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ListDir(dir.Path()), before);
  }
}

// A list file its user may not read: as root the run drops to an ordinary
// user, an ordinary user runs as itself.
TEST(CommandLine, AListFileWithoutTheRightToReadItIsNamed) {
  const bool root = geteuid() == 0;
  ScratchDir dir;
  chmod(dir.Path().c_str(), 0755);
  WriteFile(dir / "demo.pas", "program p;\r\n");
  chmod((dir / "demo.pas").c_str(), 0644);
  WriteFile(dir / "secret.lst", "a b\r\n");
  chmod((dir / "secret.lst").c_str(), 0);
  const auto run = RunQrf(
      {"-o", "secret.lst", "demo"},
      {.directory = dir.Path(), .user = root ? QrfTest::OrdinaryUser : -1, .captureErrors = true});
  EXPECT_EQ(run.status, 250);
  EXPECT_EQ(run.errors, "qrf: can't read the list file 'secret.lst': Permission denied.\n");
  EXPECT_EQ(run.output, "");
  EXPECT_FALSE(QrfTest::FileExists(dir / "DEMO.QRF"));
}

TEST(CommandLine, ValuesComeInEveryGnuForm) {
  for (const Words& words :
       {Words{"-d", "out", "-e", "a"}, Words{"-dout", "-e", "a"}, Words{"-edout", "a"},
        Words{"-ed", "out", "a"}, Words{"--directory=out", "--each", "a"},
        Words{"--directory", "out", "--ea", "a"}, Words{"--dir=out", "-e", "--", "a"}}) {
    RunOptions options;
    ASSERT_EQ(ParseCommandLine(words, options).kind, CommandLineVerdict::Run)
        << testing::PrintToString(words);
    EXPECT_TRUE(options.each) << testing::PrintToString(words);
    EXPECT_TRUE(options.hasDirectory) << testing::PrintToString(words);
    EXPECT_EQ(options.directory, "out") << testing::PrintToString(words);
    EXPECT_EQ(options.names, Words{"a"}) << testing::PrintToString(words);
  }
  // A value is the next word whatever it holds.
  RunOptions options;
  ASSERT_EQ(ParseCommandLine({"-e", "-d", "-y", "a"}, options).kind, CommandLineVerdict::Run);
  EXPECT_EQ(options.directory, "-y");
  EXPECT_FALSE(options.yes);
}

TEST(CommandLine, ANameBeginningWithAHyphenIsReachedAfterDoubleHyphenOrAsDotSlash) {
  for (const Words& args : {Words{"--", "-demo"}, Words{"./-demo"}}) {
    ScratchDir dir;
    WriteFile(dir / "-demo.pas", "program p;\r\n");
    const auto run = RunQrf(args, {.directory = dir.Path()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(QrfTest::FileExists(dir / "-DEMO.QRF")) << testing::PrintToString(args);
  }
  // Behind a name, a word beginning with a hyphen is the listing's name.
  ScratchDir dir;
  WriteFile(dir / "demo.pas", "program p;\r\n");
  const auto run = RunQrf({"demo", "-y"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(QrfTest::FileExists(dir / "-Y.QRF"));
}

}  // namespace
