/*
 * Tests the saturating add, sub and absDiff region kernels for 8-bit unsigned and 16-bit signed
 * samples, plus the unscaled sub and abs. Hand tables give (a op b) / 2^sf with ties to even and
 * are run through qvtest::expectBinaryResult inside forEveryKernelSet. Random sub-views processed
 * in place compare the two results of referenceAndVector. Bad regions must return a status and
 * leave the destination unwritten.
 */
#include "prim/arith/add_sub.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/prim_kernels.h"
#include "tests/support/random_image.h"

namespace {

using prim::Size;

// (a op b) / 2^sf rounded to nearest with ties to even, then saturated, worked out by hand.
template <class T>
struct ScaledCase {
  T a, b;
  int sf;
  T sum, difference;
};

// Ties: 3/2 = 1.5 and 5/2 = 2.5 both give 2, and 509/2 = 254.5 gives 254. Differences below zero
// clamp to 0 and 300 clamps to 255. A negative sf doubles (127 x 2 = 254, 73 x 2 = 146), and sf 40
// leaves 0.
const ScaledCase<std::uint8_t> k8u[] = {
    {1, 2, 1, 2, 0},     {2, 3, 1, 2, 0},         {2, 1, 1, 2, 0},         {3, 0, 1, 2, 2},
    {5, 0, 1, 2, 2},     {255, 255, 0, 255, 0},   {255, 255, 1, 255, 0},   {255, 254, 1, 254, 0},
    {0, 255, 0, 255, 0}, {200, 100, 0, 255, 100}, {16, 0, 5, 0, 0},        {48, 0, 5, 2, 2},
    {80, 0, 5, 2, 2},    {255, 255, 5, 16, 0},    {255, 15, 5, 8, 8},      {255, 31, 5, 9, 7},
    {32, 0, 6, 0, 0},    {96, 0, 6, 2, 2},        {160, 0, 6, 2, 2},       {255, 255, 6, 8, 0},
    {255, 63, 6, 5, 3},  {255, 95, 6, 5, 2},      {100, 27, -1, 254, 146}, {0, 0, 40, 0, 0},
};

// Negative ties go to even as well: -3/2 = -1.5 and -5/2 = -2.5 both give -2, and -1/2 gives 0.
// 32767 - (-32768) = 65535 halves to 32767.5, which rounds to 32768 and saturates to 32767. 20000
// doubled by sf -1 saturates.
const ScaledCase<std::int16_t> k16s[] = {
    {-1, -2, 1, -2, 0},
    {-2, -3, 1, -2, 0},
    {-1, 0, 1, 0, 0},
    {-3, 0, 1, -2, -2},
    {-5, 0, 1, -2, -2},
    {32767, 32767, 0, 32767, 0},
    {32767, 32767, 1, 32767, 0},
    {-32768, -32768, 0, -32768, 0},
    {-32768, -32768, 1, -32768, 0},
    {-32768, 32767, 0, -1, -32768},
    {32767, -32768, 0, -1, 32767},
    {32767, -32768, 1, 0, 32767},
    {-16, 0, 5, 0, 0},
    {-48, 0, 5, -2, -2},
    {-80, 0, 5, -2, -2},
    {-32768, -32768, 5, -2048, 0},
    {0, 48, 5, 2, -2},
    {-32, 0, 6, 0, 0},
    {-96, 0, 6, -2, -2},
    {-160, 0, 6, -2, -2},
    {32767, 32767, 6, 1024, 0},
    {-32768, 32767, 6, 0, -1024},
    {20000, 0, -1, 32767, 32767},
    {-7, 0, 40, 0, 0},
};

template <class T>
void expectScaledTable(const ScaledCase<T>* cases, std::size_t count) {
  qvtest::forEveryKernelSet([&] {
    for (std::size_t i = 0; i < count; ++i) {
      const ScaledCase<T>& c = cases[i];
      SCOPED_TRACE(testing::Message() << int(c.a) << " with " << int(c.b) << ", scale factor " << c.sf);
      // The literal 1 is the channel count, since 0 there is refused with kChannelErr below; the
      // scale factor comes last.
      qvtest::expectBinaryResult(c.a, c.b, c.sum, [&](auto... args) { return prim::add<T>(args..., 1, c.sf); });
      qvtest::expectBinaryResult(c.a, c.b, c.difference, [&](auto... args) { return prim::sub<T>(args..., 1, c.sf); });
    }
  });
}

TEST(AddSub, ScaledSumsAndDifferencesOf8uRoundTiesToEvenAndSaturate) {
  expectScaledTable(k8u, std::size(k8u));
}

TEST(AddSub, ScaledSumsAndDifferencesOf16sRoundTiesToEvenAndSaturate) {
  expectScaledTable(k16s, std::size(k16s));
}

TEST(AddSub, AbsoluteDifferenceIsExactFor8uAndSaturatesFor16s) {
  struct Case8u {
    std::uint8_t a, b, d;
  } const cases8u[] = {{0, 255, 255}, {255, 0, 255}, {7, 7, 0}, {100, 37, 63}, {37, 100, 63}};
  struct Case16s {
    std::int16_t a, b, d;
  } const cases16s[] = {
      {-32768, 32767, 32767}, {32767, -32768, 32767}, {-32768, 0, 32767}, {0, -32768, 32767}, {-32768, -32768, 0},
      {-1, 32767, 32767},     {1, -32767, 32767},     {-5, 7, 12},        {7, -5, 12},        {-32767, 0, 32767},
      {0, 32767, 32767}};
  qvtest::forEveryKernelSet([&] {
    for (const auto& c : cases8u)
      qvtest::expectBinaryResult(c.a, c.b, c.d, [](auto... args) { return prim::absDiff<std::uint8_t>(args...); });
    // For 16-bit the true magnitude can reach 65535, as with -32768 and 32767, and saturates to
    // 32767; any 8-bit difference fits.
    for (const auto& c : cases16s)
      qvtest::expectBinaryResult(c.a, c.b, c.d, [](auto... args) { return prim::absDiff<std::int16_t>(args...); });
  });
}

TEST(AddSub, VectorisedKernelsEqualTheReferenceOnRandomSubViewsInPlace) {
  const int w = 61, h = 5, stride = 70;
  // Negative, zero, small and large scale factors; the same seeds are passed on every pass.
  for (int sf : {-2, 0, 1, 2, 5, 6, 15, 31}) {
    const auto a16 = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 11);
    const auto b16 = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 12);
    const auto a8 = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 256, 13);
    const auto b8 = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 256, 14);
    // a is taken by value, so each run works in place on its own copy. Steps are the 70-sample
    // stride in bytes, and the region starts two samples in, leaving the last seven columns of
    // each row as generated.
    const auto run = [&](auto a, const auto& b, auto op) {
      using T = typename decltype(a)::value_type;
      const std::ptrdiff_t step = stride * static_cast<std::ptrdiff_t>(sizeof(T));
      EXPECT_EQ(op(a.data() + 2, step, b.data() + 2, step, a.data() + 2, step, Size{w, h}), prim::kOk);
      return a;
    };
    const auto check = [&](const auto& a, const auto& b, auto op) {
      const auto [reference, vector] = qvtest::referenceAndVector([&] { return run(a, b, op); });
      EXPECT_EQ(reference, vector) << "scale factor " << sf;
    };
    check(a8, b8, [&](auto... args) { return prim::add<std::uint8_t>(args..., 1, sf); });
    check(a8, b8, [&](auto... args) { return prim::sub<std::uint8_t>(args..., 1, sf); });
    check(a16, b16, [&](auto... args) { return prim::add<std::int16_t>(args..., 1, sf); });
    check(a16, b16, [&](auto... args) { return prim::sub<std::int16_t>(args..., 1, sf); });
    check(a8, b8, [](auto... args) { return prim::absDiff<std::uint8_t>(args...); });
    check(a16, b16, [](auto... args) { return prim::absDiff<std::int16_t>(args...); });
  }
}

TEST(AddSub, EmptyAndNullRegionsWriteNothing) {
  std::uint8_t d[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  const std::uint8_t s[8] = {};
  qvtest::forEveryKernelSet([&] {
    // Zero width, zero height, a null source, zero channels, a negative width, a null destination
    // and a source step of 3 bytes for a 4-sample row each return their status; d must still hold
    // 7 after every call.
    EXPECT_EQ(prim::add<std::uint8_t>(s, 4, s, 4, d, 4, Size{0, 2}, 1, 1), prim::kSizeErr);
    EXPECT_EQ(prim::add<std::uint8_t>(s, 4, s, 4, d, 4, Size{4, 0}, 1, 1), prim::kSizeErr);
    EXPECT_EQ(prim::add<std::uint8_t>(s, 4, nullptr, 4, d, 4, Size{4, 2}, 1, 1), prim::kNullPtr);
    EXPECT_EQ(prim::add<std::uint8_t>(s, 4, s, 4, d, 4, Size{4, 2}, 0, 1), prim::kChannelErr);
    EXPECT_EQ(prim::absDiff<std::uint8_t>(s, 4, s, 4, d, 4, Size{-1, 2}), prim::kSizeErr);
    EXPECT_EQ(prim::absDiff<std::uint8_t>(s, 4, s, 4, nullptr, 4, Size{4, 2}), prim::kNullPtr);
    EXPECT_EQ(prim::absDiff<std::uint8_t>(s, 4, s, 3, d, 4, Size{4, 2}), prim::kStepErr);
  });
  for (std::uint8_t v : d) EXPECT_EQ(v, 7);
}

TEST(SubAbs, SaturateAtBothLimitsOf16s) {
  const std::int16_t a[6] = {32767, -32768, 100, -100, 0, -32768};
  const std::int16_t b[6] = {-1, 1, -32768, 32767, -32768, -32768};
  std::int16_t d[6];
  // sizeof gives byte steps of 12. With no scale factor, 32767 - (-1), 100 - (-32768) and 0 -
  // (-32768) saturate to 32767, while -32768 - 1 and -100 - 32767 saturate to -32768.
  ASSERT_EQ(prim::sub(a, sizeof a, b, sizeof b, d, sizeof d, Size{6, 1}), prim::kOk);
  const std::int16_t expectSub[6] = {32767, -32768, 32767, -32768, 32767, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d[i], expectSub[i]) << i;

  const std::int16_t s[5] = {-32768, -32767, -1, 0, 32767};
  // abs maps -32768 to 32767, since +32768 does not fit.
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
    // The expected value clamps the int difference into 16 bits first, then takes the magnitude
    // with -32768 mapped to 32767, the same chain as sub followed by abs.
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
  // Regenerating with seed 1 gives back a's original samples, for checking the columns outside 3
  // .. 3+w.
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
  // A null source, a null destination, a second-source step of 6 bytes for four 16-bit samples,
  // zero width, an abs destination step of 4 bytes and a height of -1.
  EXPECT_EQ(prim::sub<std::int16_t>(nullptr, 8, s, 8, d, 8, Size{4, 2}), prim::kNullPtr);
  EXPECT_EQ(prim::sub<std::int16_t>(s, 8, s, 8, nullptr, 8, Size{4, 2}), prim::kNullPtr);
  EXPECT_EQ(prim::sub<std::int16_t>(s, 8, s, 6, d, 8, Size{4, 2}), prim::kStepErr);
  EXPECT_EQ(prim::sub<std::int16_t>(s, 8, s, 8, d, 8, Size{0, 2}), prim::kSizeErr);
  EXPECT_EQ(prim::abs<std::int16_t>(s, 8, d, 4, Size{4, 2}), prim::kStepErr);
  EXPECT_EQ(prim::abs<std::int16_t>(s, 8, d, 8, Size{4, -1}), prim::kSizeErr);
  for (std::int16_t v : d) EXPECT_EQ(v, 7);
}

}  // namespace
