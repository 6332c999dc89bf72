// Weights from matching costs: the Gaussian exp(-(c / s)^2) of a cost c for a strength s, as a byte table for
// 8-bit costs and as a piecewise-linear curve for costs held in 16-bit or float images, and the byte lookup that
// applies a table to a region.
#pragma once

#include <cstdint>

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

inline constexpr int kWeightTableSize = 256;

// table[i] = trunc(exp(-(i / strength)^2) x factor) for i = 0..255, in double precision; the factors in use are
// 255 (table[0] = 255) and 254.999 (table[0] = 254, the others as with 255). Built serially: the tables are
// rebuilt inside kernels that tile loops run in parallel, so the build opens no parallel region of its own.
// A strength of 0 or NaN gives a table of 0 (NaN entries truncate to 0).
void expWeightTable(double strength, double factor, std::uint8_t table[kWeightTableSize]);

// The table with which the candidate kernels blend their slots: expWeightTable with the factor 255, its last entry
// 0 so that a slot still holding the empty cost 255 weighs nothing. An infinite strength follows the formula
// (every other entry 255: uniform weights); one that is not positive, or NaN, gives {255, 0, ..., 0}: only exact
// matches weigh, as for a vanishing width.
void slotWeightTable(double strength, std::uint8_t table[kWeightTableSize]);

// dst(x, y) = lut[src(x, y)] over a width x height region (steps in bytes; dst may be src). Returns the number
// of rows processed: the height, also when the width is 0 (nothing written); 0 when the height is not positive
// or a pointer is null or a step shorter than the width (nothing written).
int applyLut_8u(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, const ImgSize* size,
                const std::uint8_t lut[kWeightTableSize]);

// The Gaussian weight as a curve through 13 knots: costs m x strength for m = 0, 0.15, 0.25, 0.5, 1, 1.25, 1.5,
// 1.75, 2, 2.25, 3, 5 (single-precision products), with exp(-m^2) to five significant digits, then a last knot
// (lastLevel, lastValue). A cost c with level[k] <= c < level[k + 1] maps to value[k] + (c - level[k]) x
// (value[k + 1] - value[k]) / (level[k + 1] - level[k]); a cost below level[0] or at or above the last level is
// passed through unchanged, which is the rule of the float piecewise-linear lookup that applies the curve.
// Callers choose the last knot: (1e30, 1e-30) for the float 2x enlargement, (131072, 1e-11) for the 16-bit
// accumulator finish.
inline constexpr int kExpCurveKnots = 13;
struct ExpWeightCurve {
  float levels[kExpCurveKnots];
  float values[kExpCurveKnots];
};
ExpWeightCurve expWeightCurve(float strength, float lastLevel, float lastValue = 1e-30f);

}  // namespace rklib
