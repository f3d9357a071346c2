// The run in several threads against the run in one, byte for byte: chunk
// boundaries wherever the scanner can be in its state (inside comments and
// strings, between a ( and a *, in the middle of a CR LF), character 26 in
// every chunk, real Pascal and random text cut at random places.
#include "engine/parallel.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/keyfilter.h"
#include "support/test_listing.h"

namespace {

using QrfTest::ListInThreads;
using QrfTest::ListSource;

// The listing in one thread and in threads with a chunk cut at each place
// in `cuts` (moved on to the next line start), written both ways: with
// positioned writes and through mapped windows.
void ExpectSameListing(const std::string& source, const std::vector<uint64_t>& cuts,
                       unsigned threads = 4) {
  const std::string sequential = ListSource(source).listing;
  for (const auto way : {Console::TextWriteWay::Positioned, Console::TextWriteWay::Mapped}) {
    SCOPED_TRACE(way == Console::TextWriteWay::Mapped ? "mapped" : "positioned");
    const std::string parallel =
        ListInThreads(source, {.threads = threads, .minimumSize = 0, .cuts = cuts, .way = way});
    ASSERT_EQ(parallel.size(), sequential.size()) << testing::PrintToString(source);
    EXPECT_TRUE(parallel == sequential) << testing::PrintToString(source);
  }
}

// Every cut from 1 to the end of the source, one at a time and all at once.
void ExpectSameAtEveryCut(const std::string& source) {
  SCOPED_TRACE(testing::PrintToString(source));
  std::vector<uint64_t> all;
  for (uint64_t cut = 1; cut < source.size(); ++cut) {
    ExpectSameListing(source, {cut});
    all.push_back(cut);
  }
  ExpectSameListing(source, all);
}

TEST(Parallel, ChunksBeginInEveryStateOfTheScanner) {
  const char* sources[] = {
      // A { comment, a (* comment and a string open across lines.
      "a { b\r\nc\r\n} d\r\ne\r\n",
      "a (* b\r\nc\r\n*) d\r\ne\r\n",
      "a 'b\r\nc\r\n' d\r\ne\r\n",
      // A ( at a line's end and a * at the next line's start open a comment;
      // a * before a line end and a ) after it close one.
      "a(\r\n*b*) c\r\nd\r\n",
      "a(\r\n\r\n*b\r\nc*\r\n)d\r\ne\r\n",
      "a (* b *\r\n) c\r\nd\r\n",
      "a(\r\nb) c\r\n",
      // Identifiers at every place of a line, digits before letters.
      "x1\r\n1x\r\n$1F\r\nab\r\n_\r\nA_1 Bb\r\n",
      // Line ends of every kind, a CR LF split by a cut, lines without text.
      "a\rb\nc\r\nd\n\re\r\rf\n\ng",
      "\r\n\r\n\r\n",
      "\n\n\n\n",
      "\r\r\r\r",
      // The last line without a line end, in a chunk of its own or not.
      "a\r\nb",
      "a\r\nbc def",
  };
  for (const char* source : sources) ExpectSameAtEveryCut(source);
}

TEST(Parallel, CharacterTwentySixEndsTheSourceInAnyChunk) {
  const char* sources[] = {
      "a\r\nb\r\n\x1a"
      "c\r\nd\r\n",  // right behind a line end
      "a\r\nb\x1a"
      "c\r\nd\r\n",  // inside a line
      "\x1a"
      "a\r\nb\r\n",                  // at the very start
      "a\r\nb\r\nc\x1a",             // at the very end
      "a\r\n\x1a\r\n\x1a\r\nb\r\n",  // more than once
      "a {\r\n\x1a}\r\nb\r\n",       // inside a comment
  };
  for (const char* source : sources) ExpectSameAtEveryCut(source);
}

// Chunks larger than a piece of reading and than the stretch at a chunk's
// end whose survey alone tells its end state: line ends of every kind across
// the reads' and the counts' boundaries, and a comment that opens in one
// chunk and closes in the next, longer than that stretch.
TEST(Parallel, AgreesOnChunksLongerThanTheSurveysStretches) {
  const char* ends[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
  std::mt19937 random(5);
  std::string source;
  while (source.size() < 700000) {
    if (source.size() > 290000 && source.size() < 300000) {
      source += "x := 1; { a comment of 150,000 bytes\r\n";
      while (source.size() < 450000) source += "(* y 'z' *) w := v;\r\n";
      source += "} y := 2;\r\n";
    }
    source += "begin a" + std::to_string(random() % 1000) + " := 'b' + c(d);";
    if (random() % 3 == 0) source += " { e's } (* f *)";
    source += ends[random() % 4];
  }
  // CR LF split between two reads of a chunk.
  for (size_t at : {131071u, 250000u + 131071u}) source.replace(at, 2, "\r\n");
  for (unsigned threads : {2u, 3u}) ExpectSameListing(source, {}, threads);
  ExpectSameListing(source, {200000, 310000, 520000}, 4);
  ExpectSameListing(source, {200000, 420000}, 3);
  ExpectSameListing(source, {250000, 500000}, 2);
  ExpectSameListing(source, {131071, 262143, 262144, 600001}, 2);
}

// A chunk's end state is found from its end backwards, a stretch at a time,
// until every state a line can begin in leads to the same one. Here the
// last *) of a chunk lies many stretches before its end, a (* comment runs
// on through a whole chunk so that its states never meet, and a line longer
// than the first stretches holds no line start at all.
TEST(Parallel, AgreesWhereAChunksStatesMeetFarFromItsEnd) {
  std::string source;
  const auto code = [&](size_t until) {
    for (int n = 0; source.size() < until; ++n) {
      source += 'a';
      source += std::to_string(n % 977);
      source += " := 'b}' + c { d' } ;\r\n";
    }
  };
  code(100000);
  source += "x := 1; (* a comment of 400,000 bytes\r\n";
  while (source.size() < 500000) source += "{ y 'z' } w := v; (\r\n";
  source += "*) y := 2;\r\n";
  const size_t closed = source.size();
  code(1100000);
  source += "long := ";
  while (source.size() < 1400000) source += "ab + ";
  source += "1;\r\n";
  code(1500000);
  // Cut in the open comment, right behind it, a megabyte behind it, and
  // inside the long line.
  for (const std::vector<uint64_t>& cuts :
       std::vector<std::vector<uint64_t>>{{300000},
                                          {closed + 20},
                                          {1050000},
                                          {1200000},
                                          {300000, 1050000},
                                          {250000, 450000, 1200000}})
    for (unsigned threads : {2u, 4u}) {
      SCOPED_TRACE(testing::PrintToString(cuts));
      ExpectSameListing(source, cuts, threads);
    }
  for (unsigned threads : {2u, 3u}) ExpectSameListing(source, {}, threads);
}

TEST(Parallel, AgreesOnRandomTextCutAtRandomPlaces) {
  // The characters that matter to the scanner, and some that do not.
  const std::string alphabet = "ab_Z09 '{}()**\r\n\r\n\t.;\x1a\x80";
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    const size_t length = 1 + random() % 300;
    for (size_t i = 0; i < length; ++i) {
      // 26 rarely, so that most sources run to their end.
      char c = alphabet[random() % alphabet.size()];
      if (c == '\x1a' && random() % 8) c = 'q';
      source += c;
    }
    std::vector<uint64_t> cuts;
    for (size_t n = 1 + random() % 6; n > 0; --n) cuts.push_back(random() % length);
    std::sort(cuts.begin(), cuts.end());
    SCOPED_TRACE(testing::PrintToString(cuts));
    ExpectSameListing(source, cuts, 2 + random() % 4);
  }
}

TEST(Parallel, AgreesOnRealSourcesInEqualShares) {
  const char* sources = "/usr/share/fpcsrc";
  if (!QrfTest::FileExists(sources)) GTEST_SKIP() << "needs " << sources;
  QrfTest::ScratchDir dir;
  const std::string concat = "find " + std::string(sources) +
                             " -name '*.pp' | sort | head -150 | xargs cat > " + (dir / "real.pas");
  ASSERT_EQ(std::system(concat.c_str()), 0);
  const std::string source = QrfTest::ReadFile(dir / "real.pas");
  ASSERT_GT(source.size(), 1000000u);
  for (unsigned threads : {2u, 3u, 8u, 15u}) {
    SCOPED_TRACE(threads);
    ExpectSameListing(source, {}, threads);
  }
  // Many chunks, and lines numbered past the sixth digit's change.
  std::vector<uint64_t> cuts;
  for (uint64_t cut = 7919; cut < source.size(); cut += source.size() / 40) cuts.push_back(cut);
  ExpectSameListing(source, cuts);
}

TEST(Parallel, SmallSourcesAndPipesStayInOneThread) {
  EXPECT_EQ(ListInThreads("a\r\n", {.threads = 4}), "(not run in threads)");
  EXPECT_EQ(ListInThreads("a\r\n", {.threads = 1, .minimumSize = 0}), "(not run in threads)");
  EXPECT_NE(ListInThreads("a\r\n", {.threads = 2, .minimumSize = 0}), "(not run in threads)");
}

// The crew's threads take none of the signals meant for the process: their
// handlers run on the main thread, whose checks act on them, and the flags
// they set are read where they were written.
TEST(Parallel, TheCrewsThreadsLeaveTheProcesssSignalsToTheMainThread) {
  constexpr unsigned Size = 3;
  sigset_t masks[Size * 4];
  bool onMain[Size * 4];
  const auto main = std::this_thread::get_id();
  Qrf::Crew crew = Qrf::StartCrew(Size);
  crew.Run(Size * 4, [&](unsigned i) {
    pthread_sigmask(SIG_BLOCK, nullptr, &masks[i]);
    onMain[i] = std::this_thread::get_id() == main;
  });
  for (unsigned i = 0; i < Size * 4; ++i) {
    ASSERT_FALSE(onMain[i]);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT})
      EXPECT_TRUE(sigismember(&masks[i], signo)) << "item " << i << ", signal " << signo;
  }
}

// With a report filter the entries left out are dropped alike, and the
// column of names is as wide as the longest shown, whichever chunk holds it.
TEST(Parallel, AgreesWithAReportFilter) {
  struct Filter {
    const char* excluded;
    const char* only;  // null: no --only
  };
  const Filter filters[] = {
      {"Longest_identifier_here b", nullptr},
      {"", "a Short c"},
      {"a", "a b Longest_identifier_here"},
      {"", ""},
  };
  const char* source =
      "a b\r\nLongest_identifier_here { x }\r\nb Short\r\n(* c *) c\r\nd a\r\n"
      "Longest_identifier_here\r\n";
  for (const Filter& f : filters) {
    Qrf::ResetReportFilter();
    std::string error;
    ASSERT_TRUE(Qrf::AddIdentifierList(f.excluded, Qrf::ReportFilter().excluded, error));
    if (f.only) {
      ASSERT_TRUE(Qrf::AddIdentifierList(f.only, Qrf::ReportFilter().only, error));
      Qrf::ReportFilter().onlyGiven = true;
    }
    SCOPED_TRACE(std::string(f.excluded) + " / " + (f.only ? f.only : "(none)"));
    ExpectSameAtEveryCut(source);
  }
  // Real sources, as the filter meets them in many chunks.
  Qrf::ResetReportFilter();
  std::string error;
  ASSERT_TRUE(
      Qrf::AddIdentifierList("Integer Write WriteLn I", Qrf::ReportFilter().excluded, error));
  if (QrfTest::ScratchDir dir; QrfTest::WriteRealPascal(dir / "real.pas", 60)) {
    const std::string real = QrfTest::ReadFile(dir / "real.pas");
    for (unsigned threads : {2u, 7u}) ExpectSameListing(real, {}, threads);
  }
  Qrf::ResetReportFilter();
}

}  // namespace
