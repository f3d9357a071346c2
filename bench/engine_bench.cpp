// Micro-benchmarks of the engine's hot paths: entering identifiers into the
// index (random and ascending first occurrences), sorting the keys and
// writing the report's entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/index.h"
#include "engine/job.h"
#include "engine/keys.h"
#include "engine/report.h"
#include "engine/runstate.h"
#include "engine/scanner.h"

namespace {

std::vector<std::string> Identifiers(size_t count, bool ascending) {
  std::vector<std::string> idents;
  std::mt19937 random(1);
  for (size_t i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "Ident%08zu", ascending ? i : size_t(random() % 100000000));
    idents.emplace_back(text);
  }
  return idents;
}

void EnterDistinct(benchmark::State& state, bool ascending) {
  const auto idents = Identifiers(static_cast<size_t>(state.range(0)), ascending);
  for (auto _ : state) {
    Qrf::ResetRunState();
    for (const auto& ident : idents) Qrf::EndIdent(ident, 1);
    benchmark::DoNotOptimize(Qrf::IndexSize());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EnterRandomIdentifiers(benchmark::State& state) {
  EnterDistinct(state, false);
}
void BM_EnterAscendingIdentifiers(benchmark::State& state) {
  EnterDistinct(state, true);
}
BENCHMARK(BM_EnterRandomIdentifiers)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(BM_EnterAscendingIdentifiers)->Arg(1 << 16)->Arg(1 << 20);

// Occurrences of a working set of identifiers, as in real code: most are
// known keys, some reserved words.
void BM_EnterKnownIdentifiers(benchmark::State& state) {
  auto idents = Identifiers(20000, false);
  for (const char* word : {"begin", "end", "if", "then", "var", "Integer", "Result"})
    idents.emplace_back(word);
  std::mt19937 random(2);
  std::vector<const std::string*> stream;
  for (int i = 0; i < (1 << 20); ++i) stream.push_back(&idents[random() % idents.size()]);
  for (auto _ : state) {
    Qrf::ResetRunState();
    for (const std::string* ident : stream) Qrf::EndIdent(*ident, 1);
  }
  state.SetItemsProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_EnterKnownIdentifiers);

// Distinct identifiers of 2 to 16 characters, a letter first, as varied as
// those of real code in their first characters.
std::vector<std::string> Words(size_t count) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
  static const char others[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
  std::mt19937 random(6);
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) {
    std::string word(1, letters[random() % (sizeof letters - 1)]);
    const size_t length = 2 + random() % 15;
    while (word.size() < length) word += others[random() % (sizeof others - 1)];
    words.push_back(word + std::to_string(i));
  }
  return words;
}

// A source's identifiers as real code has them: 600,000 lines with two
// occurrences each, of 50,000 identifiers whose use falls off as a power
// law (a few are everywhere, most in a few places).
void EnterLikeASource() {
  const auto idents = Words(50000);
  std::vector<double> weights(idents.size());
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / std::pow(double(i + 1), 1.1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::mt19937 random(4);
  Qrf::ResetRunState();
  for (uint32_t line = 1; line <= 600000; ++line)
    for (int k = 0; k < 2; ++k) Qrf::EndIdent(idents[pick(random)], line);
}

// A listing that forgets what it is given.
void Forget(Console::TextOut& out) {
  out.pos = out.start;
}

void BM_WriteEntries(benchmark::State& state) {
  EnterLikeASource();
  const std::span<const Qrf::SortedKey> keys = Qrf::Index().TakeSortedKeys();
  Qrf::TotalLines = 600000;
  Qrf::MaxIdentLen = Qrf::Index().MaxKeyLen();
  Qrf::SetReportColumns();
  std::vector<unsigned char> buffer(1 << 20);
  Console::TextOut out;
  out.start = out.pos = buffer.data();
  out.limit = buffer.data() + buffer.size() - Console::TextOutSlack;
  out.flush = Forget;
  for (auto _ : state) Qrf::WriteKeys(keys, out);
  state.SetItemsProcessed(state.iterations() * 1200000);
}
BENCHMARK(BM_WriteEntries)->Unit(benchmark::kMillisecond);

// Sorts the keys again and again, each time shuffled first (outside the
// timing), as a table's slots hold them; reports if the sort left them out
// of order.
void SortShuffled(benchmark::State& state, const std::vector<Qrf::SortedKey>& sorted) {
  std::vector<Qrf::SortedKey> keys(sorted.size());
  std::mt19937 random(5);
  for (auto _ : state) {
    state.PauseTiming();
    keys = sorted;
    std::shuffle(keys.begin(), keys.end(), random);
    state.ResumeTiming();
    Qrf::SortKeys(keys);
  }
  const auto notBefore = [](const Qrf::SortedKey& a, const Qrf::SortedKey& b) { return !(a < b); };
  if (std::adjacent_find(keys.begin(), keys.end(), notBefore) != keys.end())
    state.SkipWithError("the keys came out of order");
}

// The keys of a table in the order of its slots, sorted.
void BM_SortKeys(benchmark::State& state) {
  const auto idents = Words(static_cast<size_t>(state.range(0)));
  Qrf::ResetRunState();
  uint32_t line = 1;
  for (const auto& ident : idents) Qrf::EndIdent(ident, line++);
  SortShuffled(state, Qrf::Index().SortedKeys());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortKeys)->Arg(50000)->Arg(350000)->Unit(benchmark::kMillisecond);

// The keys of a real source (the file QRF_BENCH_SOURCE names), shuffled and
// sorted: their first characters bunch far more than made-up words do, so
// the buckets of the first two characters are larger.
void BM_SortSourceKeys(benchmark::State& state) {
  const char* name = std::getenv("QRF_BENCH_SOURCE");
  std::ifstream file(name ? name : "", std::ios::binary);
  if (!file) {
    state.SkipWithError("QRF_BENCH_SOURCE names no readable source");
    return;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  const size_t size = bytes.size();
  bytes.resize(size + Qrf::ScanReadSlack, ' ');
  std::vector<unsigned char> buffer(1 << 16);
  Qrf::ListingOut out;
  out.start = out.pos = buffer.data();
  out.limit = buffer.data() + buffer.size() - Console::TextOutSlack;
  out.flush = Forget;
  Qrf::ResetRunState();
  Qrf::IdentText ident;
  Qrf::ScanCursor cursor;
  cursor.index = &Qrf::Index();
  cursor.ident = &ident;
  cursor.out = &out;
  Qrf::StartScan(cursor, 1);
  Qrf::ScanSpan(cursor, bytes.data(), bytes.data() + size);
  Qrf::FinishScan(cursor);
  const std::vector<Qrf::SortedKey> sorted = Qrf::Index().SortedKeys();
  SortShuffled(state, sorted);
  state.counters["keys"] = static_cast<double>(sorted.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sorted.size()));
}
BENCHMARK(BM_SortSourceKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
