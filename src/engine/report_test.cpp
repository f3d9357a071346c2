// The report's number fields: every number in its place, right-aligned
// behind blanks, at every count of digits.
#include "engine/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string Places(uint32_t value) {
  const uint64_t word = Qrf::EightPlaces(value);
  char text[9] = {};
  std::memcpy(text, &word, 8);
  return text;
}

TEST(ReportFields, EightPlacesHoldEveryNumberRightAligned) {
  std::vector<uint32_t> values = {0, 1, 9, 10, 99, 100, 101, 999, 1000, 9999, 10000, 10001};
  for (uint32_t p = 10; p <= 10000000; p *= 10)
    for (uint32_t v : {p - 1, p, p + 1, 2 * p - 1, 5 * p + 3}) values.push_back(v);
  values.push_back(99999999);
  std::mt19937 random(3);
  for (int i = 0; i < 100000; ++i) values.push_back(random() % 100000000);
  for (uint32_t v : values) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%8u", v);
    ASSERT_EQ(Places(v), expected) << v;
  }
}

}  // namespace
