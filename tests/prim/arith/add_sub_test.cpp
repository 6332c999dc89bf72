#include "prim/arith/add_sub.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/random_image.h"

namespace {

using prim::Size;

TEST(SubAbs, SaturateAtBothLimitsOf16s) {
  const std::int16_t a[6] = {32767, -32768, 100, -100, 0, -32768};
  const std::int16_t b[6] = {-1, 1, -32768, 32767, -32768, -32768};
  std::int16_t d[6];
  ASSERT_EQ(prim::sub(a, sizeof a, b, sizeof b, d, sizeof d, Size{6, 1}), prim::kOk);
  const std::int16_t expectSub[6] = {32767, -32768, 32767, -32768, 32767, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d[i], expectSub[i]) << i;

  const std::int16_t s[5] = {-32768, -32767, -1, 0, 32767};
  ASSERT_EQ(prim::abs(s, sizeof s, d, sizeof d, Size{5, 1}), prim::kOk);
  const std::int16_t expectAbs[5] = {32767, 32767, 1, 0, 32767};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d[i], expectAbs[i]) << i;
}

TEST(SubAbs, UnsignedDifferenceClampsAtZero) {
  const std::uint8_t a[3] = {5, 200, 0};
  const std::uint8_t b[3] = {9, 100, 255};
  std::uint8_t d[3];
  ASSERT_EQ(prim::sub(a, 3, b, 3, d, 3, Size{3, 1}), prim::kOk);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 100);
  EXPECT_EQ(d[2], 0);
}

TEST(SubAbs, SubViewsInPlaceAndBottomUpMatchNaiveDifference) {
  const int w = 13, h = 7, stride = 20;  // samples per row of the larger buffers
  auto a = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 1);
  const auto b = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 2);
  std::vector<std::int16_t> expected(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int d = a[i] - b[i];
    const int c = d < -32768 ? -32768 : (d > 32767 ? 32767 : d);
    expected[i] = static_cast<std::int16_t>(c < 0 ? (c == -32768 ? 32767 : -c) : c);
  }
  const std::ptrdiff_t step = stride * 2;
  // In place on a, walking the rows bottom-up through negative steps.
  std::int16_t* lastA = a.data() + (h - 1) * stride + 3;
  const std::int16_t* lastB = b.data() + (h - 1) * stride + 3;
  ASSERT_EQ(prim::sub(lastA, -step, lastB, -step, lastA, -step, Size{w, h}), prim::kOk);
  ASSERT_EQ(prim::abs(a.data() + 3, step, a.data() + 3, step, Size{w, h}), prim::kOk);
  const auto untouched = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < stride; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * stride + x);
      EXPECT_EQ(a[i], x >= 3 && x < 3 + w ? expected[i] : untouched[i]) << x << "," << y;
    }
}

TEST(SubAbs, RefuseBadRegionsWithoutWriting) {
  std::int16_t d[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  const std::int16_t s[8] = {};
  EXPECT_EQ(prim::sub<std::int16_t>(nullptr, 8, s, 8, d, 8, Size{4, 2}), prim::kNullPtr);
  EXPECT_EQ(prim::sub<std::int16_t>(s, 8, s, 8, nullptr, 8, Size{4, 2}), prim::kNullPtr);
  EXPECT_EQ(prim::sub<std::int16_t>(s, 8, s, 6, d, 8, Size{4, 2}), prim::kStepErr);
  EXPECT_EQ(prim::sub<std::int16_t>(s, 8, s, 8, d, 8, Size{0, 2}), prim::kSizeErr);
  EXPECT_EQ(prim::abs<std::int16_t>(s, 8, d, 4, Size{4, 2}), prim::kStepErr);
  EXPECT_EQ(prim::abs<std::int16_t>(s, 8, d, 8, Size{4, -1}), prim::kSizeErr);
  for (std::int16_t v : d) EXPECT_EQ(v, 7);
}

}  // namespace
