#include "prim/noise/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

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
  const double sd = std::sqrt(sq / v.size() - mean * mean);
  EXPECT_NEAR(mean, 1.5, 0.002);
  EXPECT_NEAR(sd, 0.25, 0.002);
  EXPECT_NE(seed, 12345u);
}

// Pins the generator: any change of the sequence changes every grain pattern the library makes.
TEST(Noise, SequenceIsFixedForASeed) {
  std::vector<float> v(4, 0.0f);
  std::uint32_t seed = 1;
  prim::addRandGauss(v.data(), 16, {4, 1}, 0.0f, 1.0f, &seed);
  std::vector<float> again(4, 0.0f);
  std::uint32_t seed2 = 1;
  prim::addRandGauss(again.data(), 16, {2, 1}, 0.0f, 1.0f, &seed2);
  prim::addRandGauss(again.data() + 2, 16, {2, 1}, 0.0f, 1.0f, &seed2);
  EXPECT_EQ(std::memcmp(v.data(), again.data(), 16), 0) << "consecutive calls continue the sequence";
  EXPECT_EQ(seed, seed2);
  std::uint32_t bits[4];
  std::memcpy(bits, v.data(), 16);
  EXPECT_EQ(bits[0], 0x3eed3f9au);
  EXPECT_EQ(bits[1], 0xbf82bf95u);
  EXPECT_EQ(bits[2], 0xbe66b604u);
  EXPECT_EQ(bits[3], 0x3f26b8c7u);
}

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

}  // namespace
