/*
 * Checks the conversion between interleaved integer pixels and float samples. loadSamples reads a
 * run of consecutive channels from each pixel, multiplies it by a scale and adds an offset.
 * storeSamples writes floats back into chosen channels, rounding, clamping at zero and capping at
 * a given maximum.
 */
#include "prim/pixels/samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using prim::Size;

TEST(Samples, LoadScalesThenOffsetsTheChosenSamplesOnly) {
  // Two rows of 2 four-sample pixels, rows 10 samples apart.
  std::vector<std::uint16_t> px = {9, 100, 200, 300, 9, 1, 2, 3, 0, 0, 9, 4, 5, 6, 9, 7, 8, 9, 0, 0};
  // Pre-filled with -1 so that a write into the two unused floats of a row would show.
  std::vector<float> out(2 * 8, -1.f);  // rows of 8 floats, 6 used
  // Channels 1 to 3 of each pixel are read, so the 9 in channel 0 never appears; for example 100 *
  // 0.5 + 0.25 gives 50.25.
  ASSERT_EQ(prim::loadSamples(px.data(), 20, 4, 1, out.data(), 32, 3, Size{2, 2}, 0.5f, 0.25f), prim::kOk);
  const float expected[12] = {50.25f, 100.25f, 150.25f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f, 3.25f, 3.75f, 4.25f, 4.75f};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[(i / 6) * 8 + i % 6], expected[i]) << i;
  EXPECT_EQ(out[6], -1.f);
  // Starting at channel 2, three channels would run past the four samples of a pixel; the next
  // call, asking for 2 channels, is refused too.
  EXPECT_EQ(prim::loadSamples(px.data(), 20, 4, 2, out.data(), 32, 3, Size{2, 2}, 1.f, 0.f), prim::kChannelErr);
  EXPECT_EQ(prim::loadSamples(px.data(), 20, 4, 1, out.data(), 32, 2, Size{2, 2}, 1.f, 0.f), prim::kChannelErr);
}

TEST(Samples, StoreRoundsSaturatesAndCapsWithoutTouchingOtherSamples) {
  const float in[4] = {0.5f, 1.5f, 39322.f, -3.f};
  std::vector<std::uint16_t> px(8, 7);
  // One input channel goes into channel 2, and 0.5 rounds to the even 0.
  ASSERT_EQ(prim::storeSamples(in, 16, 1, px.data(), 16, 4, 2, Size{1, 1}, std::uint16_t{32768}), prim::kOk);
  EXPECT_EQ(px[2], 0);
  ASSERT_EQ(prim::storeSamples(in, 16, 3, px.data(), 16, 4, 1, Size{1, 1}, std::uint16_t{32768}), prim::kOk);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 2);
  EXPECT_EQ(px[3], 32768);
  std::uint8_t b[3] = {};
  ASSERT_EQ(prim::storeSamples(in + 1, 12, 3, b, 3, 3, 0, Size{1, 1}, std::uint8_t{255}), prim::kOk);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 255);
  EXPECT_EQ(b[2], 0);
}

}  // namespace
