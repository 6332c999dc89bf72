#include "prim/stats/norm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/prim_kernels.h"
#include "tests/support/random_image.h"

namespace {

using prim::Size;

TEST(Norm, L1OfADifferenceIsExactWithoutSaturation) {
  // 16-bit: |32767 - (-32768)| counts 65535, not 32767.
  const std::int16_t a[4] = {32767, -32768, 5, -5};
  const std::int16_t b[4] = {-32768, 32767, -5, 5};
  const std::uint8_t c[3] = {0, 255, 17};
  const std::uint8_t d[3] = {255, 0, 17};
  qvtest::forEveryKernelSet([&] {
    double r = -1;
    ASSERT_EQ(prim::normDiffL1(a, 4, b, 4, Size{2, 2}, &r), prim::kOk);
    EXPECT_EQ(r, 65535.0 * 2 + 20);
    ASSERT_EQ(prim::normDiffL1(c, 3, d, 3, Size{3, 1}, &r), prim::kOk);
    EXPECT_EQ(r, 510.0);
  });
}

TEST(Norm, LongRowsOfLargeDifferencesAddUpExactly) {
  // A row longer than one 32-bit partial sum, every difference 65535: the exact total needs more than 32 bits;
  // 8-bit rows of such a length (every difference 255) add up exactly too.
  const int w = 70001, h = 3;
  std::vector<std::int16_t> a(static_cast<std::size_t>(w) * h, 32767), b(a.size(), -32768);
  std::vector<std::uint8_t> c(a.size(), 255), d(a.size(), 0);
  qvtest::forEveryKernelSet([&] {
    double r = 0;
    ASSERT_EQ(prim::normDiffL1(a.data(), w * 2, b.data(), w * 2, Size{w, h}, &r), prim::kOk);
    EXPECT_EQ(r, 65535.0 * w * h);
    ASSERT_EQ(prim::normDiffL1(c.data(), w, d.data(), w, Size{w, h}, &r), prim::kOk);
    EXPECT_EQ(r, 255.0 * w * h);
  });
}

TEST(Norm, SubViewsWithNegativeStepsMatchTheNaiveSum) {
  // Rows that end inside a 16-byte vector (its last vector overlaps the one before), that are whole vectors, and
  // that are narrower than one.
  for (const int w : {45, 32, 17, 7}) {
    SCOPED_TRACE(::testing::Message() << "width " << w);
    const int h = 6, stride = 50;
    const auto a = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 256, 51);
    const auto b = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 256, 52);
    double naive = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 2; x < 2 + w; ++x) naive += std::abs(a[y * stride + x] - b[y * stride + x]);
    qvtest::forEveryKernelSet([&] {
      double r = 0;
      const std::size_t last = static_cast<std::size_t>(h - 1) * stride + 2;
      ASSERT_EQ(prim::normDiffL1(a.data() + last, -stride, b.data() + last, -stride, Size{w, h}, &r), prim::kOk);
      EXPECT_EQ(r, naive);
    });
  }
}

TEST(Norm, BadRegionsLeaveTheResultAlone) {
  const std::uint8_t a[4] = {1, 2, 3, 4};
  double r = 7;
  EXPECT_EQ(prim::normDiffL1<std::uint8_t>(a, 4, nullptr, 4, Size{4, 1}, &r), prim::kNullPtr);
  EXPECT_EQ(prim::normDiffL1<std::uint8_t>(a, 4, a, 4, Size{4, 1}, nullptr), prim::kNullPtr);
  EXPECT_EQ(prim::normDiffL1<std::uint8_t>(a, 4, a, 4, Size{0, 1}, &r), prim::kSizeErr);
  EXPECT_EQ(prim::normDiffL1<std::uint8_t>(a, 4, a, 4, Size{4, -1}, &r), prim::kSizeErr);
  EXPECT_EQ(prim::normDiffL1<std::uint8_t>(a, 2, a, 4, Size{4, 1}, &r), prim::kStepErr);
  EXPECT_EQ(r, 7);
}

}  // namespace
