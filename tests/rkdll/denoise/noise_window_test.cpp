/*
 * Tests noiseWindowAxis. It centres a 2048-long window on an even start for longer axes, and trims
 * shorter ones to a multiple of four starting at 0.
 */
#include "rkdll/src/denoise/noise_window.h"

#include <gtest/gtest.h>

using namespace rk;

namespace {

// For n = 2051, the 3 spare samples give half of 1, which becomes start 0 on an even boundary. Any
// n below 4 gives length 0.
TEST(NoiseWindow, AxisTableCentresLargeAxesOnEvenStartsAndTrimsSmallOnesToFours) {
  struct Case {
    int n, start, length;
  } cases[] = {{3000, 476, 2048}, {1000, 0, 1000}, {2050, 0, 2048},    {2051, 0, 2048}, {2052, 2, 2048},
               {2048, 0, 2048},   {2047, 0, 2044}, {1023, 0, 1020},    {4, 0, 4},       {3, 0, 0},
               {0, 0, 0},         {-5, 0, 0},      {12000, 4976, 2048}};
  for (const auto& c : cases) {
    const NoiseWindowAxis a = noiseWindowAxis(c.n);
    EXPECT_EQ(a.start, c.start) << c.n;
    EXPECT_EQ(a.length, c.length) << c.n;
  }
}

}  // namespace
