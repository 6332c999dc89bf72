#include "prim/compare/compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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
  EXPECT_EQ(prim::compareC<std::int16_t>(src, 8, 2, mask, 4, Size{4, 1}, static_cast<CmpOp>(5)), prim::kBadArg);
  EXPECT_EQ(prim::compareC<std::int16_t>(src, 8, 2, mask, 3, Size{4, 1}, CmpOp::kLess), prim::kStepErr);
  EXPECT_EQ(prim::compareC<std::int16_t>(nullptr, 8, 2, mask, 4, Size{4, 1}, CmpOp::kLess), prim::kNullPtr);
  std::int16_t dst[4] = {7, 7, 7, 7};
  EXPECT_EQ(prim::setMasked<std::int16_t>(0, dst, 8, Size{4, 1}, nullptr, 4), prim::kNullPtr);
  EXPECT_EQ(prim::setMasked<std::int16_t>(0, dst, 8, Size{0, 1}, mask, 4), prim::kSizeErr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mask[i], 7);
    EXPECT_EQ(dst[i], 7);
  }
}

TEST(Compare, SetMaskedWritesWhereverTheMaskIsNonZero) {
  const std::uint8_t mask[8] = {0, 1, 255, 0, 9, 9, 9, 9};  // second row: padding of the mask
  std::int16_t dst[6] = {10, 11, 12, 13, 14, 15};
  ASSERT_EQ(prim::setMasked<std::int16_t>(-2, dst + 3, -6, Size{3, 2}, mask + 4, -4), prim::kOk);
  // Bottom-up: region row 0 is dst[3..5] with mask[4..6]; region row 1 is dst[0..2] with mask[0..2].
  const std::int16_t expected[6] = {10, -2, -2, -2, -2, -2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
}

}  // namespace
