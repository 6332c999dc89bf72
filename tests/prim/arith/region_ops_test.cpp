/*
 * Tests the shared argument checks and the behaviour of copy, mulC, convert, the channel moves and
 * set on small regions. It covers rounding and saturation from float to 8-bit and 16-bit integers
 * and exact round trips through float. It also covers bottom-up regions with negative steps,
 * channels within padded rows and in-place constant arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "prim/arith/arith.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"

namespace {

using prim::Size;

TEST(RegionOps, RefuseNullAndNonPositiveSizesWithoutWriting) {
  std::vector<float> dst(16, 7.f);
  const std::vector<float> src(16, 1.f);
  struct Case {
    const float* s;
    float* d;
    Size size;
    // Row step in bytes, used for both source and destination.
    int step;
    prim::Status expected;
  } cases[] = {
      {nullptr, dst.data(), {2, 2}, 16, prim::kNullPtr},    {src.data(), nullptr, {2, 2}, 16, prim::kNullPtr},
      {src.data(), dst.data(), {0, 2}, 16, prim::kSizeErr}, {src.data(), dst.data(), {2, -1}, 16, prim::kSizeErr},
      {src.data(), dst.data(), {5, 2}, 16, prim::kStepErr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prim::copy(c.s, c.step, c.d, c.step, c.size), c.expected);
    EXPECT_EQ(prim::mulC(c.s, c.step, 2.f, c.d, c.step, c.size), c.expected);
    // dst is reinterpreted as bytes, so the 7.f check below also shows that convert wrote nothing.
    EXPECT_EQ((prim::convert<float, std::uint8_t>(c.s, c.step, reinterpret_cast<std::uint8_t*>(c.d), c.step, c.size)),
              c.expected);
  }
  for (float v : dst) EXPECT_EQ(v, 7.f);
}

TEST(RegionOps, ConvertFloatTo8uRoundsTiesToEvenOrTruncates) {
  const float src[8] = {0.5f, 1.5f, 2.5f, 254.5f, 255.5f, -3.f, 100.7f, std::numeric_limits<float>::quiet_NaN()};
  std::uint8_t near[8], trunc[8];
  ASSERT_EQ(prim::convert(src, sizeof src, near, sizeof near, Size{8, 1}), prim::kOk);
  // 255.5 would round to 256 and saturates to 255; -3 clamps to 0, and NaN gives 0 in both modes.
  ASSERT_EQ(prim::convert(src, sizeof src, trunc, sizeof trunc, Size{8, 1}, 1, prim::RoundMode::kTruncate), prim::kOk);
  const std::uint8_t expectNear[8] = {0, 2, 2, 254, 255, 0, 101, 0};
  const std::uint8_t expectTrunc[8] = {0, 1, 2, 254, 255, 0, 100, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(near[i], expectNear[i]) << i;
    EXPECT_EQ(trunc[i], expectTrunc[i]) << i;
  }
}

TEST(RegionOps, ConvertFloatToIntegersTable) {
  // Ties at both parities and signs, the limits and just past them, NaN and the infinities.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    std::uint8_t u8;
    std::int16_t s16;
  } const cases[] = {{0.5f, 0, 0},   {-0.5f, 0, 0},          {1.5f, 2, 2},           {2.5f, 2, 2},
                     {-1.5f, 0, -2}, {-2.5f, 0, -2},         {254.5f, 254, 254},     {255.5f, 255, 256},
                     {-0.f, 0, 0},   {32767.5f, 255, 32767}, {-32768.5f, 0, -32768}, {-32769.f, 0, -32768},
                     {nan, 0, 0},    {inf, 255, 32767},      {-inf, 0, -32768},      {1e30f, 255, 32767}};
  const int n = static_cast<int>(std::size(cases));
  std::vector<float> in(n);
  for (int i = 0; i < n; ++i) in[i] = cases[i].in;
  // Filled with 77, so any sample left unwritten shows up.
  std::vector<std::uint8_t> u8(n, 77);
  std::vector<std::int16_t> s16(n, 77);
  ASSERT_EQ(prim::convert(in.data(), n * 4, u8.data(), n, Size{n, 1}), prim::kOk);
  ASSERT_EQ(prim::convert(in.data(), n * 4, s16.data(), n * 2, Size{n, 1}), prim::kOk);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(u8[i], cases[i].u8) << cases[i].in;
    EXPECT_EQ(s16[i], cases[i].s16) << cases[i].in;
  }
}

TEST(RegionOps, IntegerToFloatAndBackIsExactOverWholeRange) {
  std::vector<std::uint16_t> src(65536);
  for (int i = 0; i < 65536; ++i) src[i] = static_cast<std::uint16_t>(i);
  std::vector<float> f(65536);
  std::vector<std::uint16_t> back(65536);
  // One 256 x 256 region covers all 65536 values, and each is exactly representable in float.
  ASSERT_EQ(prim::convert(src.data(), 256 * 2, f.data(), 256 * 4, Size{256, 256}), prim::kOk);
  ASSERT_EQ(prim::convert(f.data(), 256 * 4, back.data(), 256 * 2, Size{256, 256}), prim::kOk);
  EXPECT_EQ(src, back);
}

TEST(RegionOps, NegativeStepsWalkBottomUp) {
  // Three rows of 2 samples stored bottom-up: the region starts at the last row in memory.
  const float mem[6] = {5, 6, 3, 4, 1, 2};
  float out[6] = {};
  // mem + 4 is the last stored row {1, 2}; the step of -8 bytes moves two floats back per row.
  ASSERT_EQ(prim::copy(mem + 4, -8, out, 8, Size{2, 3}), prim::kOk);
  const float expected[6] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]);
}

TEST(RegionOps, ChannelMovesBetweenPlaneAndInterleaved) {
  // A 3x2 sub-region of a 4-channel image with padding in every row.
  const int step = 5 * 4 * 2;  // 5 pixels of 4 16-bit samples
  // Two rows of 20 samples, each 5 pixels of 4 channels.
  std::vector<std::int16_t> c4(step / 2 * 2, -1);
  std::vector<std::int16_t> plane(3 * 2);
  for (int i = 0; i < 6; ++i) plane[i] = static_cast<std::int16_t>(10 + i);
  // Writes channel 2 of the first 3 pixels in each row; the plane rows are 6 bytes, three 16-bit
  // samples.
  ASSERT_EQ(prim::insertChannel(plane.data(), 6, c4.data(), step, 4, 2, Size{3, 2}), prim::kOk);
  std::vector<std::int16_t> back(6, 0);
  ASSERT_EQ(prim::extractChannel(c4.data(), step, 4, 2, back.data(), 6, Size{3, 2}), prim::kOk);
  EXPECT_EQ(back, plane);
  EXPECT_EQ(c4[0], -1);          // other channels untouched
  EXPECT_EQ(c4[3 * 4 + 2], -1);  // pixels right of the region untouched
  // Channel index 4 is out of range for 4 channels.
  EXPECT_EQ(prim::extractChannel(c4.data(), step, 4, 4, back.data(), 6, Size{3, 2}), prim::kChannelErr);
  EXPECT_EQ(prim::insertChannel(plane.data(), 6, c4.data(), step, 2, 0, Size{3, 2}), prim::kChannelErr);
}

TEST(RegionOps, SetFillsEveryChannel) {
  std::uint8_t img[2 * 8] = {};
  const std::uint8_t value[3] = {1, 2, 3};
  // Two 3-channel pixels fill 6 of the 8 bytes in each row, and the last two stay 0.
  ASSERT_EQ(prim::set(value, img, 8, Size{2, 2}, 3), prim::kOk);
  const std::uint8_t row[8] = {1, 2, 3, 1, 2, 3, 0, 0};
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(img[y * 8 + i], row[i]);
}

TEST(RegionOps, ArithmeticWithConstantInPlace) {
  float f[4] = {1.f, -2.f, 0.5f, 3.f};
  ASSERT_EQ(prim::mulC(f, 16, 2.f, f, 16, Size{4, 1}), prim::kOk);
  ASSERT_EQ(prim::addC(f, 16, 1.f, f, 16, Size{4, 1}), prim::kOk);
  const float expected[4] = {3.f, -3.f, 2.f, 7.f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], expected[i]);

  // Integer form: (v x 3) / 2 with ties to even, saturated.
  std::uint8_t u[4] = {1, 3, 200, 0};
  // 1 x 3 / 2 = 1.5 gives 2, 3 x 3 / 2 = 4.5 gives 4, and 600 / 2 = 300 saturates to 255.
  ASSERT_EQ(prim::mulC(u, 4, 3, u, 4, Size{4, 1}, 1, 1), prim::kOk);
  const std::uint8_t expectedU[4] = {2, 4, 255, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(u[i], expectedU[i]);
}

}  // namespace
