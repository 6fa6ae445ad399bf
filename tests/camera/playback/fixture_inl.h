// Templates of fixture.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

namespace vidrosa_test {

// Only the four centre pixels are compared, so colours blended along the quarters' borders do not
// count. A mismatch is reported by quarter, and the remaining ones are still checked.
template <class F>
void ExpectQuarters(int width, int height, const mediapeer::Quads& q, F pixel, int tolerance) {
  const uint32_t colours[4] = {q.tl, q.tr, q.bl, q.br};
  const int xs[4] = {width / 4, 3 * width / 4, width / 4, 3 * width / 4};
  const int ys[4] = {height / 4, height / 4, 3 * height / 4, 3 * height / 4};
  for (int i = 0; i < 4; ++i) {
    // Drops the top byte, so `pixel` may return alpha there.
    const uint32_t got = pixel(xs[i], ys[i]) & 0xFFFFFF;
    char what[64];
    std::snprintf(what, sizeof what, "quarter %d: got %06X, want %06X", i, got, colours[i]);
    EXPECT_TRUE(mediapeer::NearColour(got, colours[i], tolerance)) << what;
  }
}

}  // namespace vidrosa_test
