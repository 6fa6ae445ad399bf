// A suite of tests that need the SDL display on a real X server (tests/platform/display/desktop_session.sh starts one):
// the display starts once for the suite, and each test is skipped when it could not.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/display/display.h"

class SdlDesktopSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    std::string why;
    ready_ = display::Initialize("sdl", &why);
    if (!ready_) std::fprintf(stderr, "no X display: %s\n", why.c_str());
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no X display";
  }

 private:
  static inline bool ready_ = false;
};
