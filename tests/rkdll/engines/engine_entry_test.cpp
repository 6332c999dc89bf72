/*
 * Tests three engine entry checks: usableEngineSize, which bounds init sizes so that row sizes fit
 * 32-bit strides; usableEngineDestination, which checks the output pointer, stride and size; and
 * paramChanged, which compares float parameters against a threshold.
 */
#include "rkdll/src/engines/engine_entry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

// At width 268435452, 8 × 268435452 + 31 equals INT_MAX exactly, and one more pixel overflows.
// Depth 2 at that width is still usable.
TEST(EngineEntry, InitSizesWhoseRowsFitThirtyTwoBitStrides) {
  struct Case {
    int period, width, height, depth;
    bool usable;
  };
  const Case cases[] = {
      {1, 1, 1, 1, true},
      {40, 720, 576, 2, true},
      {40, 720, 576, 3, false},
      {40, 720, 576, 0, false},
      {0, 720, 576, 1, false},
      {40, 0, 576, 1, false},
      {40, 720, -1, 1, false},
      {40, 268435452, 1, 1, true},  // 8 x width + 31 just fits
      {40, 268435453, 1, 1, false},
      {40, 268435452, 1, 2, true},
      {40, 16, INT_MAX / 2, 1, true},
      {40, 16, INT_MAX / 2 + 1, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rk::usableEngineSize(c.period, c.width, c.height, c.depth), c.usable)
        << c.period << " " << c.width << " " << c.height << " " << c.depth;
}

// A stride must cover width × 4 samples of the given depth: 40 bytes for 10 pixels at depth 1, 80
// at depth 2. A negative stride is checked by magnitude, and an odd address is refused at depth 2.
TEST(EngineEntry, DestinationChecks) {
  alignas(8) static unsigned char buffer[4096];
  EXPECT_TRUE(rk::usableEngineDestination(buffer, 40, 10, 3, 1));
  EXPECT_TRUE(rk::usableEngineDestination(buffer + 1, -40, 10, 3, 1));
  EXPECT_FALSE(rk::usableEngineDestination(buffer, 39, 10, 3, 1));
  EXPECT_FALSE(rk::usableEngineDestination(nullptr, 40, 10, 3, 1));
  EXPECT_FALSE(rk::usableEngineDestination(buffer, 40, 0, 3, 1));
  EXPECT_FALSE(rk::usableEngineDestination(buffer, 40, 10, 0, 1));
  EXPECT_TRUE(rk::usableEngineDestination(buffer, 80, 10, 3, 2));
  EXPECT_FALSE(rk::usableEngineDestination(buffer + 1, 80, 10, 3, 2));
  EXPECT_FALSE(rk::usableEngineDestination(buffer, 81, 10, 3, 2));
  EXPECT_FALSE(rk::usableEngineDestination(buffer, INT_MIN, INT_MAX / 4, 3, 2));
}

// 0.1f is slightly above 0.1, so its difference from 0 exceeds 0.1. 4.1f − 4.0f comes out just
// under 0.1, so it does not.
TEST(EngineEntry, ParamDifferencesInSinglePrecisionComparedInDouble) {
  EXPECT_FALSE(rk::paramChanged(0.60f, 0.65f, 0.05));
  EXPECT_TRUE(rk::paramChanged(0.70f, 0.65f, 0.05));
  EXPECT_TRUE(rk::paramChanged(0.1f, 0.f, 0.1));  // 0.1f lies above 0.1
  EXPECT_FALSE(rk::paramChanged(4.1f, 4.0f, 0.1));
  EXPECT_FALSE(rk::paramChanged(1.12f, 1.1f, 0.02));
  EXPECT_TRUE(rk::paramChanged(1.13f, 1.1f, 0.02));
}

}  // namespace
