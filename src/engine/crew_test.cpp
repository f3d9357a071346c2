// The crew: every item of a pass done once, on its threads, the pass over
// only when all are; the caller's own work done meanwhile on its thread.
#include "engine/crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(Crew, DoesEveryItemOnceOnItsThreadsAndReturnsWhenAllAreDone) {
  const auto caller = std::this_thread::get_id();
  Qrf::Crew crew(4);
  for (unsigned count : {1u, 3u, 100u}) {  // fewer items than threads, and many more
    std::vector<std::atomic<int>> done(count);
    std::atomic<bool> onCaller{false};
    crew.Run(count, [&](unsigned i) {
      if (std::this_thread::get_id() == caller) onCaller = true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      ++done[i];
    });
    for (unsigned i = 0; i < count; ++i) EXPECT_EQ(done[i], 1) << count << " items, item " << i;
    EXPECT_FALSE(onCaller);
  }
}

TEST(Crew, TheCallerWaitsWithItsOwnWorkOnItsOwnThread) {
  const auto caller = std::this_thread::get_id();
  Qrf::Crew crew(2);
  int calls = 0;
  bool elsewhere = false;
  crew.Run(
      2, [](unsigned) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); },
      [&] {
        ++calls;
        if (std::this_thread::get_id() != caller) elsewhere = true;
      });
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(elsewhere);
}

TEST(Crew, WithoutThreadsThePassRunsOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  Qrf::Crew crew(0);
  std::vector<int> order;
  bool elsewhere = false;
  crew.Run(3, [&](unsigned i) {
    order.push_back(static_cast<int>(i));
    if (std::this_thread::get_id() != caller) elsewhere = true;
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(elsewhere);
}

}  // namespace
