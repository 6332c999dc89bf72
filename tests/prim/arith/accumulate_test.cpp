/*
 * Tests prim::addProduct, which adds the product of two same-typed sources into a float
 * accumulator region, for 8-bit and float sources. Small hand-worked rows pin down exactness and
 * rounding. A random sub-view compares the two results of qvtest::referenceAndVector. Bad
 * arguments must leave the accumulator as it was.
 */
#include "prim/arith/accumulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/prim_kernels.h"
#include "tests/support/random_image.h"

namespace {

using prim::Size;

TEST(Accumulate, ByteProductsAreExactAndAddedInSinglePrecision) {
  qvtest::forEveryKernelSet([&] {
    const std::uint8_t a[4] = {255, 255, 3, 0};
    const std::uint8_t b[4] = {255, 1, 7, 200};
    float acc[4] = {0.5f, 16777216.f, -21.f, 1.f};
    // Steps are in bytes: 4 for the byte rows and 16 for four floats. 255 x 255 = 65025 plus 0.5;
    // 3 x 7 = 21 cancels -21; 0 x 200 leaves the 1.
    ASSERT_EQ(prim::addProduct(a, 4, b, 4, acc, 16, Size{4, 1}), prim::kOk);
    EXPECT_EQ(acc[0], 65025.5f);
    EXPECT_EQ(acc[1], 16777216.f + 256.f);  // 2^24 + 255 rounds to even: 2^24 + 256
    EXPECT_EQ(acc[2], 0.f);
    EXPECT_EQ(acc[3], 1.f);
  });
}

TEST(Accumulate, FloatProductsAreRoundedBeforeTheSum) {
  const float inf = std::numeric_limits<float>::infinity();
  qvtest::forEveryKernelSet([&] {
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: the product rounds to 1 + 2^-11 before -1 - 2^-11 is added (a fused
    // multiply-add would leave 2^-24).
    const float e = 1.f + std::ldexp(1.f, -12);
    const float a[3] = {e, inf, 2.f};
    const float b[3] = {e, 0.f, 3.f};
    float acc[3] = {-(1.f + std::ldexp(1.f, -11)), 1.f, 0.5f};
    // Steps of 12 bytes hold three floats; 2 x 3 = 6 plus 0.5 gives 6.5.
    ASSERT_EQ(prim::addProduct(a, 12, b, 12, acc, 12, Size{3, 1}), prim::kOk);
    EXPECT_EQ(acc[0], 0.f);
    EXPECT_TRUE(std::isnan(acc[1]));  // inf x 0
    EXPECT_EQ(acc[2], 6.5f);
  });
}

TEST(Accumulate, VectorisedLoopEqualsTheReferenceOnSubViews) {
  const int w = 67, h = 3, stride = 70;
  const auto a = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 256, 61);
  const auto b = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 256, 62);
  const auto fa = qvtest::randomSamples<float>(stride * h, -3.0, 3.0, 63);
  const auto fb = qvtest::randomSamples<float>(stride * h, -3.0, 3.0, 64);
  const auto acc0 = qvtest::randomSamples<float>(stride * h, -1e5, 1e5, 65);
  const auto [reference, vector] = qvtest::referenceAndVector([&] {
    auto acc = acc0;
    // Both calls start one sample in and cover 67 of the 70 columns, so columns 0, 68 and 69 must
    // keep acc0; the float call adds on top of the byte call's result.
    EXPECT_EQ(prim::addProduct(a.data() + 1, stride, b.data() + 1, stride, acc.data() + 1, stride * 4, Size{w, h}),
              prim::kOk);
    EXPECT_EQ(
        prim::addProduct(fa.data() + 1, stride * 4, fb.data() + 1, stride * 4, acc.data() + 1, stride * 4, Size{w, h}),
        prim::kOk);
    return acc;
  });
  EXPECT_EQ(reference, vector);
  EXPECT_EQ(reference[0], acc0[0]);
  EXPECT_EQ(reference[stride - 1], acc0[stride - 1]);
}

TEST(Accumulate, BadRegionsWriteNothing) {
  const std::uint8_t a[4] = {1, 2, 3, 4};
  float acc[4] = {7, 7, 7, 7};
  // A null source, a zero width and an accumulator step of 8 bytes, shorter than four floats, each
  // return their own status.
  EXPECT_EQ(prim::addProduct<std::uint8_t>(a, 4, nullptr, 4, acc, 16, Size{4, 1}), prim::kNullPtr);
  EXPECT_EQ(prim::addProduct<std::uint8_t>(a, 4, a, 4, acc, 16, Size{0, 1}), prim::kSizeErr);
  EXPECT_EQ(prim::addProduct<std::uint8_t>(a, 4, a, 4, acc, 8, Size{4, 1}), prim::kStepErr);
  for (float v : acc) EXPECT_EQ(v, 7.f);
}

}  // namespace
