// The golden cases' folders as the build found them, and their test names:
// shared by the runners of tests/listing and tests/program.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace QrfTest {

// The case folders named in `list`, a comma-separated list the build wrote
// (tests/CMakeLists.txt looks for the folders again at every build).
inline std::vector<std::string> CaseFolders(const char* list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

// A case's test name: its folder's name with '_' for what gtest does not
// take in a name (forty-lines as forty_lines).
inline std::string CaseTestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace QrfTest
