// Keys from a pipe: a script answers the overwrite prompt with the same
// bytes a terminal sends, decoded the same way.
#include <gtest/gtest.h>

#include <string>

#include "session.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::RunQrf;

struct PipedAnswer {
  std::string input;
  int status;
  const char* shown;
};

void PrintTo(const PipedAnswer& a, std::ostream* os) {
  *os << testing::PrintToString(a.input);
}

class PipedKeys : public testing::TestWithParam<PipedAnswer> {};

TEST_P(PipedKeys, AnswerTheOverwritePrompt) {
  QrfTest::DemoFolder dir;
  const PipedAnswer& answer = GetParam();
  const auto run = RunQrf({"demo"}, {.directory = dir.Path(), .input = answer.input});
  EXPECT_EQ(run.status, answer.status) << run.output;
  EXPECT_NE(run.output.find(std::string("Overwrite ? [Y,n,Esc] : ") + answer.shown + "\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF") == "earlier", answer.status != 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, PipedKeys,
                         testing::Values(PipedAnswer{"y\n", 0, "Yes"}, PipedAnswer{"\n", 0, "Yes"},
                                         // An ESC at the end of the input is the Escape key.
                                         PipedAnswer{"\x1b", 253, "Escape"},
                                         PipedAnswer{"\x1b[6~", 253, "Escape"},  // PgDn
                                         PipedAnswer{"\x1b[Ay", 0, "Yes"},
                                         PipedAnswer{"\x1bOP\x1b[24~y", 0, "Yes"},
                                         PipedAnswer{std::string("\0y", 2), 0, "Yes"},
                                         // Alt-Y is not Y.
                                         PipedAnswer{"\x1byJ", 0, "Yes"},
                                         // Unknown sequences leave nothing behind.
                                         PipedAnswer{"\x1b[99;99yY", 0, "Yes"},
                                         PipedAnswer{"\x1b[200~j\x1b[201~", 0, "Yes"}));

TEST(PipedKeys, AnInputThatEndsBeforeTheAnswerEndsTheRunAsABreak) {
  QrfTest::DemoFolder dir;
  // Keys that are refused, an unfinished sequence, and then nothing.
  const auto run = RunQrf({"demo"}, {.directory = dir.Path(), .input = "q\x1b[1;"});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.output.ends_with("Overwrite ? [Y,n,Esc] : ^C\r\n")) << run.output;
  EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
}

}  // namespace
