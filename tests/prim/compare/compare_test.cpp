/*
 * Tests the comparison kernels, which write 255 where a relation holds and 0 elsewhere. compareC
 * compares an image against a constant, and compare compares two images. setMasked writes a value
 * and copyMasked copies a source sample wherever a mask byte is non-zero. Two-image forms run
 * under every kernel set through forEveryKernelSet. The refusal tests check that bad ops, null
 * pointers, empty or negative sizes and short steps return an error with nothing written.
 */
#include "prim/compare/compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/prim_kernels.h"
#include "tests/support/random_image.h"

namespace {

using prim::CmpOp;
using prim::Size;

TEST(Compare, EveryOpMarks255WhereItHoldsAndIsStrictWhereNamed) {
  // Two rows of 4 samples inside rows of 6, so that the padding shows any write past the region.
  const std::int16_t src[12] = {-5, 3, 4, 32767, 99, 99, 4, 5, -32768, 4, 99, 99};
  struct Case {
    CmpOp op;
    std::uint8_t expected[8];
  } cases[] = {
      {CmpOp::kLess, {255, 255, 0, 0, 0, 0, 255, 0}},  {CmpOp::kLessEq, {255, 255, 255, 0, 255, 0, 255, 255}},
      {CmpOp::kEq, {0, 0, 255, 0, 255, 0, 0, 255}},    {CmpOp::kGreaterEq, {0, 0, 255, 255, 255, 255, 0, 255}},
      {CmpOp::kGreater, {0, 0, 0, 255, 0, 255, 0, 0}},
  };
  for (const auto& c : cases) {
    std::uint8_t mask[12];
    for (auto& m : mask) m = 7;
    // The source step is 12 bytes (6 int16 samples), the constant is 4 and the mask step is 6
    // bytes. For kLess, row 0 has -5 and 3 below 4, giving 255, 255, 0, 0.
    ASSERT_EQ(prim::compareC<std::int16_t>(src, 12, 4, mask, 6, Size{4, 2}, c.op), prim::kOk);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(mask[y * 6 + x], c.expected[y * 4 + x]) << int(c.op) << " " << x;
      EXPECT_EQ(mask[y * 6 + 4], 7);
      EXPECT_EQ(mask[y * 6 + 5], 7);
    }
  }
}

TEST(Compare, UnknownOpAndBadRegionsAreRefusedWithoutWriting) {
  const std::int16_t src[4] = {1, 2, 3, 4};
  std::uint8_t mask[4] = {7, 7, 7, 7};
  // Value 5 lies past the five ops, which expectPairTable indexes as 0..4.
  EXPECT_EQ(prim::compareC<std::int16_t>(src, 8, 2, mask, 4, Size{4, 1}, static_cast<CmpOp>(5)), prim::kBadArg);
  // A mask step of 3 bytes is shorter than the 4-byte region width.
  EXPECT_EQ(prim::compareC<std::int16_t>(src, 8, 2, mask, 3, Size{4, 1}, CmpOp::kLess), prim::kStepErr);
  EXPECT_EQ(prim::compareC<std::int16_t>(nullptr, 8, 2, mask, 4, Size{4, 1}, CmpOp::kLess), prim::kNullPtr);
  std::int16_t dst[4] = {7, 7, 7, 7};
  EXPECT_EQ(prim::setMasked<std::int16_t>(0, dst, 8, Size{4, 1}, nullptr, 4), prim::kNullPtr);
  // Width 0 is refused as a size error, not treated as an empty region.
  EXPECT_EQ(prim::setMasked<std::int16_t>(0, dst, 8, Size{0, 1}, mask, 4), prim::kSizeErr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mask[i], 7);
    EXPECT_EQ(dst[i], 7);
  }
}

TEST(Compare, SetMaskedWritesWhereverTheMaskIsNonZero) {
  const std::uint8_t mask[8] = {0, 1, 255, 0, 9, 9, 9, 9};  // second row: padding of the mask
  std::int16_t dst[6] = {10, 11, 12, 13, 14, 15};
  // Steps are in bytes and may be negative: -6 goes back three int16 samples and -4 goes back four
  // mask bytes, so region row 1 lies before row 0 in memory.
  ASSERT_EQ(prim::setMasked<std::int16_t>(-2, dst + 3, -6, Size{3, 2}, mask + 4, -4), prim::kOk);
  // Bottom-up: region row 0 is dst[3..5] with mask[4..6]; region row 1 is dst[0..2] with mask[0..2].
  const std::int16_t expected[6] = {10, -2, -2, -2, -2, -2};
  // Only mask[0] is zero. Mask bytes of 1 and 255 count alike.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
}

// The mask of a op b for the five ops, in enum order, worked out by hand.
template <class T>
struct PairCase {
  T a, b;
  std::uint8_t mask[5];
};

template <class T, std::size_t N>
void expectPairTable(const PairCase<T> (&cases)[N]) {
  // The whole table is rerun under each kernel set. expectBinaryResult gets a and b, the expected
  // byte for the op, and a callable that appends the op to the image arguments it passes to
  // compare.
  qvtest::forEveryKernelSet([&] {
    for (const auto& c : cases)
      for (int op = 0; op < 5; ++op) {
        // The unary + prints 8-bit samples as numbers instead of characters.
        SCOPED_TRACE(testing::Message() << +c.a << " op " << op << " " << +c.b);
        qvtest::expectBinaryResult(c.a, c.b, c.mask[op],
                                   [&](auto... args) { return prim::compare<T>(args..., static_cast<CmpOp>(op)); });
      }
  });
}

TEST(Compare, TwoImageComparisonsOfUnsignedAndSignedSamplesAtTheLimits) {
  // The pair 128, 127 would give the opposite answer if bytes were compared as signed.
  const PairCase<std::uint8_t> cases8u[] = {{0, 255, {255, 255, 0, 0, 0}},
                                            {255, 0, {0, 0, 0, 255, 255}},
                                            {7, 7, {0, 255, 255, 255, 0}},
                                            {128, 127, {0, 0, 0, 255, 255}}};
  // The pair -1, 0 would give the opposite answer if 16-bit samples were compared as unsigned.
  const PairCase<std::int16_t> cases16s[] = {{-32768, 32767, {255, 255, 0, 0, 0}},
                                             {-1, 0, {255, 255, 0, 0, 0}},
                                             {32767, -32768, {0, 0, 0, 255, 255}},
                                             {-5, -5, {0, 255, 255, 255, 0}}};
  expectPairTable(cases8u);
  expectPairTable(cases16s);
}

TEST(Compare, FloatComparisonsWithNaNAreFalse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN makes every op false, including kEq. -0 and 0 compare as equal.
  const PairCase<float> cases[] = {{nan, 1.f, {0, 0, 0, 0, 0}},
                                   {1.f, nan, {0, 0, 0, 0, 0}},
                                   {-0.f, 0.f, {0, 255, 255, 255, 0}},
                                   {-inf, inf, {255, 255, 0, 0, 0}}};
  expectPairTable(cases);
}

TEST(Compare, CopyMaskedTakesTheSourceWhereverTheMaskIsSetAndMayRunInPlace) {
  const int w = 37, h = 3, stride = 40;
  const auto mask = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 3, 31);  // 0, 1 or 2
  const auto src = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 32);
  const auto dst0 = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 33);
  qvtest::forEveryKernelSet([&] {
    auto dst = dst0;
    // Offset 1 and width 37 in rows of 40 leave column 0 and columns 38..39 outside the region.
    // The 16-bit steps are stride * 2 because steps are in bytes.
    ASSERT_EQ(
        prim::copyMasked(src.data() + 1, stride * 2, dst.data() + 1, stride * 2, Size{w, h}, mask.data() + 1, stride),
        prim::kOk);
    for (int i = 0; i < stride * h; ++i) {
      const bool inside = i % stride >= 1 && i % stride <= w;
      EXPECT_EQ(dst[i], inside && mask[i] != 0 ? src[i] : dst0[i]) << i;
    }
    auto same = dst0;
    // Copying an image onto itself must leave it unchanged, whatever the mask says.
    ASSERT_EQ(prim::copyMasked(same.data(), stride * 2, same.data(), stride * 2, Size{w, h}, mask.data(), stride),
              prim::kOk);
    EXPECT_EQ(same, dst0);
  });
}

TEST(Compare, TwoImageFormsRefuseBadRegionsAndOpsWithoutWriting) {
  const std::uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  qvtest::forEveryKernelSet([&] {
    EXPECT_EQ(prim::compare<std::uint8_t>(a, 4, a, 4, out, 4, Size{4, 2}, static_cast<CmpOp>(-1)), prim::kBadArg);
    EXPECT_EQ(prim::compare<std::uint8_t>(a, 4, nullptr, 4, out, 4, Size{4, 2}, CmpOp::kLess), prim::kNullPtr);
    EXPECT_EQ(prim::compare<std::uint8_t>(a, 4, a, 4, out, 4, Size{0, 2}, CmpOp::kLess), prim::kSizeErr);
    // An output step of 2 bytes is shorter than the width of 4.
    EXPECT_EQ(prim::compare<std::uint8_t>(a, 4, a, 4, out, 2, Size{4, 2}, CmpOp::kLess), prim::kStepErr);
    EXPECT_EQ(prim::copyMasked<std::uint8_t>(a, 4, out, 4, Size{4, 2}, nullptr, 4), prim::kNullPtr);
    EXPECT_EQ(prim::copyMasked<std::uint8_t>(a, 4, out, 4, Size{4, -2}, a, 4), prim::kSizeErr);
    EXPECT_EQ(prim::copyMasked<std::uint8_t>(a, 4, out, 4, Size{4, 2}, a, 3), prim::kStepErr);
  });
  // The check runs after every kernel set, so no form wrote into out.
  for (std::uint8_t v : out) EXPECT_EQ(v, 7);
}

}  // namespace
