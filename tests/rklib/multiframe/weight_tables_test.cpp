/*
 * Pins down the weight tables. expWeightTable fills 256 bytes with a truncated Gaussian of a given
 * width and peak, and slotWeightTable is the same at peak 255 with its last entry forced to 0.
 * applyLut_8u maps an 8-bit region through a 256-entry table and returns the rows it covered, and
 * expWeightCurve builds knots that prim::lookupLinear interpolates. Expected values are either
 * recomputed from the same formula or worked out by hand.
 */
#include "rklib/src/multiframe/weight_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "prim/lut/lut.h"
#include "tests/support/marked_planes.h"
#include "tests/support/pimg_samples.h"

using namespace rklib;

namespace {

using qvtest::MarkedPlane;

TEST(ExpWeightTable, StrengthTenGivesTheListedEntriesAndReachesZeroAt24) {
  std::uint8_t t255[256], t254[256];
  // Entry i is floor(peak x exp(-(i / s)^2)): for s = 10, i = 1 gives floor(252.46) = 252 and i =
  // 10 gives floor(255 / e) = 93.
  expWeightTable(10.0, 255.0, t255);
  expWeightTable(10.0, 254.999, t254);
  EXPECT_EQ(t255[0], 255);
  EXPECT_EQ(t255[1], 252);
  EXPECT_EQ(t255[2], 245);
  EXPECT_EQ(t255[10], 93);
  // At 23, 255 x exp(-5.29) is about 1.28, still 1; at 24 it is about 0.80 and truncates to 0.
  EXPECT_GT(t255[23], 0);
  for (int i = 24; i < 256; ++i) EXPECT_EQ(t255[i], 0) << i;
  // A peak just under 255 only moves entry 0, since truncation hides the difference everywhere
  // else.
  EXPECT_EQ(t254[0], 254);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(t254[i], t255[i]) << i;
}

TEST(ExpWeightTable, EveryEntryIsTheTruncatedGaussian) {
  for (const double s : {0.5, 3.0, 17.25, 60.0, 400.0}) {
    std::uint8_t t[256];
    expWeightTable(s, 255.0, t);
    for (int i = 0; i < 256; ++i) {
      const double expected = std::floor(255.0 * std::exp(-(i / s) * (i / s)));
      EXPECT_EQ(t[i], static_cast<int>(expected)) << s << " " << i;
    }
  }
  std::uint8_t z[256];
  expWeightTable(0.0, 255.0, z);  // 0 / 0 is NaN: no undefined conversion, a 0 entry
  EXPECT_EQ(z[0], 0);
  // 1 / 0 is infinite and exp of minus infinity is 0, so entry 1 is 0 as well.
  EXPECT_EQ(z[1], 0);
}

TEST(SlotWeightTable, IsTheGaussianOf255WithAnEmptyLastEntry) {
  std::uint8_t table[kWeightTableSize], gauss[kWeightTableSize];
  for (double s : {0.6, 10.0, 107.0, 300.0, 1e30}) {
    // slotWeightTable takes no peak; it matches the 255-peak table in every slot but the last,
    // even for widths so large that every entry is 255.
    slotWeightTable(s, table);
    expWeightTable(s, 255.0, gauss);
    for (int i = 0; i < kWeightTableSize - 1; ++i) EXPECT_EQ(table[i], gauss[i]) << s << " " << i;
    EXPECT_EQ(table[kWeightTableSize - 1], 0) << s;
  }
}

TEST(SlotWeightTable, AWidthThatIsNotPositiveWeighsOnlyExactMatches) {
  std::uint8_t table[kWeightTableSize];
  // Zero, negative zero, negatives, NaN and minus infinity all fall back to weighting only the
  // exact match at index 0.
  for (double s : {0.0, -0.0, -3.0, std::nan(""), -HUGE_VAL}) {
    slotWeightTable(s, table);
    EXPECT_EQ(table[0], 255) << s;
    for (int i = 1; i < kWeightTableSize; ++i) EXPECT_EQ(table[i], 0) << s << " " << i;
  }
}

TEST(SlotWeightTable, AnInfiniteWidthWeighsEverySlotAlike) {
  std::uint8_t table[kWeightTableSize];
  slotWeightTable(HUGE_VAL, table);
  for (int i = 0; i < kWeightTableSize - 1; ++i) EXPECT_EQ(table[i], 255) << i;
  EXPECT_EQ(table[kWeightTableSize - 1], 0);  // a slot still holding the empty cost weighs nothing
}

TEST(ApplyLut, LooksUpEveryRegionSampleAlsoInPlace) {
  std::uint8_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint8_t>(255 - i / 2);
  MarkedPlane<std::uint8_t> src(9, 4), dst(9, 4);
  qvtest::fillRandom(src.view, 0, 256, 3);
  const auto before = qvtest::pixels(src.view);
  const ImgSize size = makeSize(9, 4);
  // The return value is the number of rows processed, 4 here.
  EXPECT_EQ(applyLut_8u(src.view.data, src.view.step, dst.view.data, dst.view.step, &size, lut), 4);
  const auto out = qvtest::pixels(dst.view);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], lut[before[i]]);
  // Source and destination may be the same buffer.
  EXPECT_EQ(applyLut_8u(src.view.data, src.view.step, src.view.data, src.view.step, &size, lut), 4);
  EXPECT_EQ(qvtest::pixels(src.view), out);
  EXPECT_TRUE(dst.paddingIntact());
  EXPECT_TRUE(src.paddingIntact());
}

TEST(ApplyLut, EmptyRegionsWriteNothing) {
  std::uint8_t lut[256] = {};
  MarkedPlane<std::uint8_t> img(5, 5);
  const auto before = img.all();
  const ImgSize noRows = makeSize(5, 0), noColumns = makeSize(0, 5), negative = makeSize(5, -2);
  EXPECT_EQ(applyLut_8u(img.view.data, img.view.step, img.view.data, img.view.step, &noRows, lut), 0);
  EXPECT_EQ(applyLut_8u(img.view.data, img.view.step, img.view.data, img.view.step, &negative, lut), 0);
  // Zero columns still count as 5 rows, while zero or negative heights return 0; none of the three
  // calls writes a byte.
  EXPECT_EQ(applyLut_8u(img.view.data, img.view.step, img.view.data, img.view.step, &noColumns, lut), 5);
  EXPECT_EQ(img.all(), before);
}

// Looks up a single float cost, with 4-byte strides, through the curve's knots.
float lookUp(const ExpWeightCurve& curve, float cost) {
  float out = 0;
  EXPECT_EQ(prim::lookupLinear(&cost, 4, &out, 4, prim::Size{1, 1}, curve.levels, curve.values, kExpCurveKnots),
            prim::kOk);
  return out;
}

TEST(ExpWeightCurve, KnotsScaleWithStrengthAndInterpolateLinearly) {
  // Levels are the multipliers times the strength 100, values are exp(-m^2), and the last knot
  // sits at the given top level with a default value of 1e-30.
  const ExpWeightCurve curve = expWeightCurve(100.f, 1e30f);
  const float multipliers[] = {0, 0.15f, 0.25f, 0.5f, 1, 1.25f, 1.5f, 1.75f, 2, 2.25f, 3, 5};
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(curve.levels[k], multipliers[k] * 100.f);
    // Five significant digits of the Gaussian.
    const double g = std::exp(-double(multipliers[k]) * multipliers[k]);
    EXPECT_NEAR(curve.values[k], g, g * 5e-5) << k;
  }
  EXPECT_EQ(curve.levels[12], 1e30f);
  EXPECT_EQ(curve.values[12], 1e-30f);
  EXPECT_EQ(lookUp(curve, 0.f), 1.f);
  // 50 is knot 3 exactly, exp(-0.25) = 0.7788; 75 lies halfway to knot 4 at 100, so it gets the
  // mean of the two values.
  EXPECT_EQ(lookUp(curve, 50.f), 0.7788f);
  EXPECT_NEAR(lookUp(curve, 75.f), (0.7788 + 0.36788) / 2, 1e-6);
  // 600 falls between knot 10 at 500, where the value is exp(-25) = 1.3888e-11, and the top knot
  // at 1e30, so the line between them gives almost the value at 500.
  EXPECT_NEAR(lookUp(curve, 600.f), 1.3888e-11 + (1e-30 - 1.3888e-11) * 100 / (1e30 - 500), 1e-15);
  // Below the first knot or at and above the last, the cost passes through.
  EXPECT_EQ(lookUp(curve, -3.f), -3.f);
  EXPECT_EQ(lookUp(curve, 1e30f), 1e30f);

  // A third argument replaces the last knot's value; knot 4 has multiplier 1 and so equals the
  // strength, 8.
  const ExpWeightCurve own = expWeightCurve(8.f, 131072.f, 1e-11f);
  EXPECT_EQ(own.levels[4], 8.f);
  EXPECT_EQ(own.levels[12], 131072.f);
  EXPECT_EQ(own.values[12], 1e-11f);
}

}  // namespace
