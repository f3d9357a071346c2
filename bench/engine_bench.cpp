// Micro-benchmarks of the engine's hot paths: entering identifiers into the
// index (random and ascending first occurrences) and scanning source text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/index.h"
#include "engine/job.h"
#include "engine/runstate.h"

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

}  // namespace

BENCHMARK_MAIN();
