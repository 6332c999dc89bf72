/*
 * Turns matching costs into weights. expWeightTable and slotWeightTable fill 256-entry byte tables
 * of the Gaussian, and applyLut_8u maps a cost region through such a table. expWeightCurve scales
 * fixed knots by a strength into a piecewise-linear curve.
 */
#include "rklib/src/multiframe/weight_tables.h"

#include <algorithm>
#include <cmath>

#include "prim/core/saturate.h"
#include "prim/lut/lut.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

void expWeightTable(double strength, double factor, std::uint8_t table[kWeightTableSize]) {
  for (int i = 0; i < kWeightTableSize; ++i) {
    const double x = i / strength;
    // With strength 10 and factor 255, i = 10 gives exp(-1) x 255 = 93.8, stored as 93. For any
    // positive strength, i = 0 gives trunc(factor).
    table[i] = prim::truncate<std::uint8_t>(std::exp(-(x * x)) * factor);
  }
}

void slotWeightTable(double strength, std::uint8_t table[kWeightTableSize]) {
  if (strength > 0) {  // infinity included: i / s = 0, every entry 255
    expWeightTable(strength, 255.0, table);
  } else {
    // A NaN strength fails the comparison above and lands here too.
    std::fill(table, table + kWeightTableSize, std::uint8_t{0});
    table[0] = 255;
  }
  // This is set after either branch, so it also overrides a non-zero last entry from the formula.
  table[kWeightTableSize - 1] = 0;
}

int applyLut_8u(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, const ImgSize* size,
                const std::uint8_t lut[kWeightTableSize]) {
  if (size == nullptr || size->height <= 0) return 0;
  // A zero width returns the height without calling the lookup.
  if (size->width <= 0) return size->height;
  const prim::Status status = prim::lookup(src, srcStep, dst, dstStep, prim::Size{size->width, size->height}, lut);
  return status == prim::kOk ? size->height : 0;
}

namespace {

// The knots' cost multipliers and exp(-m^2) to five significant digits.
constexpr float kCurveMultipliers[kExpCurveKnots - 1] = {0.f,  0.15f, 0.25f, 0.5f,  1.f, 1.25f,
                                                         1.5f, 1.75f, 2.f,   2.25f, 3.f, 5.f};
constexpr float kCurveWeights[kExpCurveKnots - 1] = {1.f,       0.97775f,   0.93941f,    0.7788f,
                                                     0.36788f,  0.20961f,   0.1054f,     0.046771f,
                                                     0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f};

}  // namespace

ExpWeightCurve expWeightCurve(float strength, float lastLevel, float lastValue) {
  ExpWeightCurve curve{};
  for (int k = 0; k < kExpCurveKnots - 1; ++k) {
    // With strength 100, the fifth knot lies at cost 100 with weight 0.36788.
    curve.levels[k] = kCurveMultipliers[k] * strength;
    curve.values[k] = kCurveWeights[k];
  }
  curve.levels[kExpCurveKnots - 1] = lastLevel;
  curve.values[kExpCurveKnots - 1] = lastValue;
  return curve;
}

}  // namespace rklib
