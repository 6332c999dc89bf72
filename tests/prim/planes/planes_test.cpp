/*
 * Tests the planar conversions. deinterleaveScaled turns three chosen channels of interleaved 8-
 * or 16-bit pixels into scaled, offset float planes in one pass. interleaveRounded packs three
 * float planes back into pixels with rounding and saturation, given either one row step for all
 * planes or one per plane. The one-pass load is checked against the separate channel, conversion
 * and arithmetic primitives.
 */
#include "prim/planes/planes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "prim/arith/arith.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "tests/support/random_image.h"

namespace {

// The one-pass load equals channel extraction, conversion, multiplication and addition done one after another.
template <class T>
void checkLoadEqualsSteps(int channels, int first, float scale) {
  const int w = 37;
  const int h = 5;
  // Each source row has 3 samples of padding after its w * channels samples, so a routine that
  // assumed tightly packed rows would read the wrong pixels.
  const int stride = (w * channels + 3) * sizeof(T);
  const auto src = qvtest::randomSamples<T>(stride / sizeof(T) * h, 0, sizeof(T) == 1 ? 256 : 65536, 9);
  std::vector<float> fused(3 * w * h), stepwise(3 * w * h);
  std::vector<T> one(w * h);
  float* const planes[3] = {fused.data(), fused.data() + w * h, fused.data() + 2 * w * h};
  // The stepwise path below multiplies by scale and then adds 0.49 * scale, and the fused planes
  // must equal it exactly, not within a tolerance.
  ASSERT_EQ(prim::deinterleaveScaled(src.data(), stride, channels, first, planes, w * 4, {w, h}, scale, 0.49f * scale),
            prim::kOk);
  for (int c = 0; c < 3; ++c) {
    float* p = stepwise.data() + c * w * h;
    ASSERT_EQ(prim::extractChannel(src.data(), stride, channels, first + c, one.data(), w * sizeof(T), {w, h}),
              prim::kOk);
    ASSERT_EQ(prim::convert(one.data(), w * sizeof(T), p, w * 4, {w, h}), prim::kOk);
    ASSERT_EQ(prim::mulC(p, w * 4, scale, p, w * 4, {w, h}), prim::kOk);
    ASSERT_EQ(prim::addC(p, w * 4, 0.49f * scale, p, w * 4, {w, h}), prim::kOk);
  }
  EXPECT_EQ(fused, stepwise);
}

TEST(Planes, OnePassLoadEqualsTheSteps) {
  checkLoadEqualsSteps<std::uint8_t>(3, 0, 1.0f / 256);
  checkLoadEqualsSteps<std::uint8_t>(4, 1, 1.0f / 256);
  checkLoadEqualsSteps<std::uint16_t>(3, 0, 1.0f / 32768);
  checkLoadEqualsSteps<std::uint16_t>(4, 1, 1.0f / 32768);
}

TEST(Planes, StoreRoundsTiesToEvenAndSaturates) {
  const std::vector<float> r = {10.5f, 11.5f, -3.0f, 255.5f}, g = {0.49f, 254.5f, 300.0f, 1.5f}, b = {0, 1, 2, 3};
  const float* const planes[3] = {r.data(), g.data(), b.data()};
  std::vector<std::uint8_t> out(12);
  ASSERT_EQ(prim::interleaveRounded(planes, 16, out.data(), 12, {4, 1}), prim::kOk);
  // Ties go to the even neighbour: 10.5 gives 10, 11.5 gives 12 and 254.5 gives 254. The tie 255.5
  // would round to 256 and saturates to 255, while -3 clamps to 0.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{10, 0, 0, 12, 254, 1, 0, 255, 2, 255, 2, 3}));
  std::vector<std::uint16_t> wide(12);
  const std::vector<float> big = {65535.5f, 70000.0f, 2.5f, 0.5f};
  const float* const bigPlanes[3] = {big.data(), big.data(), big.data()};
  // The 16-bit rows are 24 bytes, three samples per pixel. 65535.5 rounds to the even 65536, which
  // saturates to 65535, and 2.5 gives 2.
  ASSERT_EQ(prim::interleaveRounded(bigPlanes, 16, wide.data(), 24, {4, 1}), prim::kOk);
  EXPECT_EQ(wide[0], 65535);
  EXPECT_EQ(wide[3], 65535);
  EXPECT_EQ(wide[6], 2);
  EXPECT_EQ(wide[9], 0);
}

// Images of one size need not share a row step (one whose aligned block was refused has a longer one).
TEST(Planes, StoreReadsEachPlaneWithItsOwnStep) {
  const int w = 5, h = 3;
  // Row steps in bytes of 8, 12 and 9 floats are all wider than the 5 used, so reading one plane
  // with another's step would pick the wrong rows.
  const std::ptrdiff_t steps[3] = {8 * 4, 12 * 4, 9 * 4};
  std::vector<float> r(8 * h), g(12 * h), b(9 * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      r[y * 8 + x] = float(10 * y + x);
      g[y * 12 + x] = float(100 + 10 * y + x);
      b[y * 9 + x] = float(200 + 10 * y + x);
    }
  const float* const planes[3] = {r.data(), g.data(), b.data()};
  std::vector<std::uint8_t> out(3 * w * h, 0);
  ASSERT_EQ(prim::interleaveRounded(planes, steps, out.data(), 3 * w, {w, h}), prim::kOk);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out[(y * w + x) * 3 + c], 100 * c + 10 * y + x);
}

TEST(Planes, RefuseBadArguments) {
  std::vector<float> p(8, 1.0f);
  float* const planes[3] = {p.data(), p.data(), p.data()};
  std::vector<std::uint8_t> px(32, 0);
  // Channel 1 plus three channels runs past three-sample pixels; a step of 11 bytes is shorter
  // than 4 pixels of 3 bytes; a zero width is refused.
  EXPECT_EQ(prim::deinterleaveScaled(px.data(), 12, 3, 1, planes, 16, {4, 1}, 1.0f, 0.0f), prim::kChannelErr);
  EXPECT_EQ(prim::deinterleaveScaled(px.data(), 11, 3, 0, planes, 16, {4, 1}, 1.0f, 0.0f), prim::kStepErr);
  EXPECT_EQ(prim::deinterleaveScaled(px.data(), 12, 3, 0, planes, 16, {0, 1}, 1.0f, 0.0f), prim::kSizeErr);
  // None of the refused calls wrote into the planes.
  EXPECT_EQ(p[0], 1.0f);
}

}  // namespace
