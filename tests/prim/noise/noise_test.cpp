/*
 * Tests prim::addRandGauss and prim::addRandGaussChannels. addRandGauss adds Gaussian noise of a
 * given mean and deviation to float samples, advancing a 32-bit seed that the caller holds.
 * addRandGaussChannels adds noise scaled by a deviation to a run of samples in each integer pixel,
 * starting from a seed passed by value. prim::hooks::useScalarNoise switches the channel form
 * between its vector and scalar paths, and each test that switches it resets it to false. The
 * tests check the statistics, a pinned sequence, the order in which pixels take values, equality
 * of the two paths, saturation, and refusals that write nothing.
 */
#include "prim/noise/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// 60,000 samples of 1 with mean 0.5 and deviation 0.25 should average 1.5.
TEST(Noise, MeanAndDeviationAsAsked) {
  const int w = 300;
  const int h = 200;
  std::vector<float> v(static_cast<std::size_t>(w) * h, 1.0f);
  std::uint32_t seed = 12345;
  ASSERT_EQ(prim::addRandGauss(v.data(), w * 4, {w, h}, 0.5f, 0.25f, &seed), prim::kOk);
  double sum = 0;
  double sq = 0;
  for (float x : v) {
    sum += x;
    sq += double(x) * x;
  }
  const double mean = sum / v.size();
  // The population deviation, computed as sqrt(E[x²] - mean²).
  const double sd = std::sqrt(sq / v.size() - mean * mean);
  EXPECT_NEAR(mean, 1.5, 0.002);
  EXPECT_NEAR(sd, 0.25, 0.002);
  EXPECT_NE(seed, 12345u);
}

// Pins the generator: any change of the sequence changes every grain pattern the library makes.
TEST(Noise, SequenceIsFixedForASeed) {
  std::vector<float> v(4, 0.0f);
  std::uint32_t seed = 1;
  EXPECT_EQ(prim::addRandGauss(v.data(), 16, {4, 1}, 0.0f, 1.0f, &seed), prim::kOk);
  std::vector<float> again(4, 0.0f);
  std::uint32_t seed2 = 1;
  // Two calls of 2 samples each, sharing the seed pointer, must reproduce the single 4-sample
  // call. The seed therefore carries the whole state between calls.
  EXPECT_EQ(prim::addRandGauss(again.data(), 16, {2, 1}, 0.0f, 1.0f, &seed2), prim::kOk);
  EXPECT_EQ(prim::addRandGauss(again.data() + 2, 16, {2, 1}, 0.0f, 1.0f, &seed2), prim::kOk);
  EXPECT_EQ(std::memcmp(v.data(), again.data(), 16), 0) << "consecutive calls continue the sequence";
  EXPECT_EQ(seed, seed2);
  std::uint32_t bits[4];
  // Compares the bit patterns of the outputs, so even a change in the last bit of a value fails.
  std::memcpy(bits, v.data(), 16);
  EXPECT_EQ(bits[0], 0x3eed3f9au);
  EXPECT_EQ(bits[1], 0xbf82bf95u);
  EXPECT_EQ(bits[2], 0xbe66b604u);
  EXPECT_EQ(bits[3], 0x3f26b8c7u);
}

// A null seed gives kNullPtr. A step of 8 bytes for 4 floats gives kStepErr. A NaN mean or an
// infinite deviation gives kBadArg. Neither the seed nor the samples may change.
TEST(Noise, RefusesBadArguments) {
  std::vector<float> v(4, 2.0f);
  std::uint32_t seed = 3;
  EXPECT_EQ(prim::addRandGauss(v.data(), 16, {4, 1}, 0.0f, 1.0f, nullptr), prim::kNullPtr);
  EXPECT_EQ(prim::addRandGauss(v.data(), 8, {4, 1}, 0.0f, 1.0f, &seed), prim::kStepErr);
  EXPECT_EQ(prim::addRandGauss(v.data(), 16, {4, 1}, std::numeric_limits<float>::quiet_NaN(), 1.0f, &seed),
            prim::kBadArg);
  EXPECT_EQ(prim::addRandGauss(v.data(), 16, {4, 1}, 0.0f, std::numeric_limits<float>::infinity(), &seed),
            prim::kBadArg);
  EXPECT_EQ(seed, 3u);
  for (float x : v) EXPECT_EQ(x, 2.0f);
}

// The pixel form draws the same sequence: sample c of pixel (x, y) takes value (y w + x) count + c.
TEST(NoiseChannels, SamplesTakeTheSequenceInPixelOrder) {
  const int w = 37, h = 5, count = 3;
  std::vector<float> g(static_cast<std::size_t>(w) * h * count, 0.0f);
  std::uint32_t seed = 0xc0000000u;
  // The float sequence for the same seed, laid out as rows of w * count samples, so that sample c
  // of pixel i sits at i * count + c.
  ASSERT_EQ(prim::addRandGauss(g.data(), w * count * 4, {w * count, h}, 0.0f, 1.0f, &seed), prim::kOk);
  for (bool scalar : {false, true}) {
    prim::hooks::useScalarNoise(scalar);
    std::vector<std::int16_t> px(static_cast<std::size_t>(w) * h * 4, 100);
    // Pixels of 4 samples of 16 bits, with a row step of w * 8 bytes. Read from the checks below,
    // the arguments after the size are 4 samples per pixel, written from sample 1 onward, 3
    // samples per pixel, scale 700, and seed.
    ASSERT_EQ(prim::addRandGaussChannels(px.data(), w * 8, {w, h}, 4, 1, count, 700.0f, 0xc0000000u), prim::kOk);
    for (int i = 0; i < w * h; ++i) {
      ASSERT_EQ(px[i * 4], 100) << "sample 0 is never written";
      for (int c = 0; c < count; ++c) {
        const float expected = 100.0f + 700.0f * g[static_cast<std::size_t>(i) * count + c];
        // Rounding uses nearbyint in the current rounding mode.
        ASSERT_EQ(px[i * 4 + 1 + c], static_cast<std::int16_t>(std::nearbyint(expected))) << i << " " << c;
      }
    }
  }
  prim::hooks::useScalarNoise(false);
}

TEST(NoiseChannels, VectorisedEqualsScalarAndSaturates) {
  for (int w : {1, 127, 128, 129, 300}) {
    const int h = 3;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(w) * h * 4 + 8), b;
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 37);
    b = a;
    // 8 / h is 2 in integer arithmetic, so each row carries 2 spare bytes. Only h - 1 = 2 rows are
    // processed, which fits inside the buffer.
    const int step = w * 4 + 8 / h;  // rows a little longer than the pixels
    prim::hooks::useScalarNoise(true);
    ASSERT_EQ(prim::addRandGaussChannels(a.data(), step, {w, h - 1}, 4, 1, 3, 90.0f, 77u), prim::kOk);
    prim::hooks::useScalarNoise(false);
    ASSERT_EQ(prim::addRandGaussChannels(b.data(), step, {w, h - 1}, 4, 1, 3, 90.0f, 77u), prim::kOk);
    // Both paths must give identical bytes, including the spare bytes, for widths on both sides of
    // 128.
    EXPECT_EQ(a, b) << w;
  }
  std::vector<std::uint8_t> bright(400 * 4, 250);
  // All 4 samples of 400 pixels at 250 get noise of deviation 40. Results above 255 saturate to
  // 255, and others drop below 250. More than 300 of the 1600 samples must land in each group.
  ASSERT_EQ(prim::addRandGaussChannels(bright.data(), 1600, {400, 1}, 4, 0, 4, 40.0f, 5u), prim::kOk);
  int top = 0, lower = 0;
  for (std::uint8_t v : bright) {
    top += v == 255;
    lower += v < 250;
  }
  EXPECT_GT(top, 300);
  EXPECT_GT(lower, 300);
}

TEST(NoiseChannels, DeviationAndIndependenceOfChannels) {
  const int w = 256, h = 128;
  std::vector<std::int16_t> px(static_cast<std::size_t>(w) * h * 4, 1000);
  ASSERT_EQ(prim::addRandGaussChannels(px.data(), w * 8, {w, h}, 4, 1, 3, 50.0f, 9u), prim::kOk);
  for (int c = 1; c < 4; ++c) {
    double sum = 0, sq = 0;
    for (int i = 0; i < w * h; ++i) {
      const double d = px[static_cast<std::size_t>(i) * 4 + c] - 1000.0;
      sum += d;
      sq += d * d;
    }
    // For each of samples 1 to 3, the mean shift stays within 0.5 and the root-mean-square
    // deviation within 1 of 50.
    EXPECT_NEAR(sum / (w * h), 0.0, 0.5);
    EXPECT_NEAR(std::sqrt(sq / (w * h)), 50.0, 1.0);
  }
}

TEST(NoiseChannels, RefusesBadLayouts) {
  std::vector<std::uint8_t> px(16, 3);
  // Sample 2 plus 3 samples exceeds 4 samples per pixel, 5 samples per pixel is refused, and a
  // count of 0 is refused, all with kChannelErr. A step of 8 bytes gives kStepErr. A NaN scale
  // gives kBadArg. A null pointer gives kNullPtr.
  EXPECT_EQ(prim::addRandGaussChannels(px.data(), 16, {4, 1}, 4, 2, 3, 1.0f, 1u), prim::kChannelErr);
  EXPECT_EQ(prim::addRandGaussChannels(px.data(), 16, {4, 1}, 5, 0, 3, 1.0f, 1u), prim::kChannelErr);
  EXPECT_EQ(prim::addRandGaussChannels(px.data(), 16, {4, 1}, 4, 0, 0, 1.0f, 1u), prim::kChannelErr);
  EXPECT_EQ(prim::addRandGaussChannels(px.data(), 8, {4, 1}, 4, 1, 3, 1.0f, 1u), prim::kStepErr);
  EXPECT_EQ(prim::addRandGaussChannels(px.data(), 16, {4, 1}, 4, 1, 3, NAN, 1u), prim::kBadArg);
  EXPECT_EQ(prim::addRandGaussChannels<std::uint8_t>(nullptr, 16, {4, 1}, 4, 1, 3, 1.0f, 1u), prim::kNullPtr);
  EXPECT_EQ(px, std::vector<std::uint8_t>(16, 3));
}

}  // namespace
