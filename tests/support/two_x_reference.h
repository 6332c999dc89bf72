// Test-side copies of the tables and weight rules of the 2x kernels, written from their definitions so that the
// tests do not read the tables they check.
#pragma once

#include <utility>
#include <vector>

namespace qvtest::ref {

// The symmetric pairs of every phase in PhaseSet order, as (ox, oy): pair (ox, oy) of phase (dx, dy) at p is
// p + (ox, oy) and p + (dx - ox, dy - oy).
// clang-format off
inline const std::vector<std::vector<std::pair<int, int>>> kPhasePairs = {
    {{0, -1}, {1, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, -3}, {2, -1}, {2, 1}, {2, 3},
     {3, -2}, {3, -1}, {3, 1}, {3, 2}},
    {{1, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, -3}, {2, -1}, {2, 1}, {2, 3}, {3, -1},
     {3, 1}, {4, -1}, {4, 1}},
    {{0, 0}, {1, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, -1}, {2, 0}, {2, 1},
     {2, 2}, {3, 0}, {3, 1}},
    {{1, -3}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, -2}, {2, 0}, {2, 1}, {2, 3},
     {3, -1}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}},
};
// clang-format on

// The Gaussian weight curve of strength s at a float cost x: knots at m x s with exp(-m^2) to five digits, a last
// knot (lastLevel, lastValue), linear between knots in single precision (difference, product, quotient, sum); a
// cost outside the knots passes through.
inline float curveWeight(float x, float s, float lastLevel, float lastValue) {
  static const float m[12] = {0.f, 0.15f, 0.25f, 0.5f, 1.f, 1.25f, 1.5f, 1.75f, 2.f, 2.25f, 3.f, 5.f};
  static const float v[12] = {1.f,     0.97775f,  0.93941f,  0.7788f,    0.36788f,    0.20961f,
                              0.1054f, 0.046771f, 0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f};
  float level[13], value[13];
  for (int k = 0; k < 12; ++k) {
    level[k] = m[k] * s;
    value[k] = v[k];
  }
  level[12] = lastLevel;
  value[12] = lastValue;
  for (int k = 0; k < 12; ++k)
    if (level[k] <= x && x < level[k + 1])
      return value[k] + (x - level[k]) * (value[k + 1] - value[k]) / (level[k + 1] - level[k]);
  return x;
}

}  // namespace qvtest::ref
