// Test support: the fixture of every test that works on the emulated PC or
// its console. Each test starts and ends with the console and the PC as a
// program finds them, whatever the test before it changed.
#pragma once

#include <gtest/gtest.h>

#include "console/con.h"

namespace QrfTest {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Console::ResetConsole(); }
  void TearDown() override { Console::ResetConsole(); }
};

}  // namespace QrfTest
