// Slow references of the global motion searches, for the tests of the multi-frame kernels.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "tests/support/diff_map_reference.h"

namespace qvtest::ref {

// The SAD of the w x h blocks of a at (ax, ay) and of b at (bx, by): rows summed in integers, row sums in double.
inline double sad(const Plane& a, int ax, int ay, const Plane& b, int bx, int by, int w, int h) {
  double s = 0;
  for (int y = 0; y < h; ++y) {
    long long row = 0;
    for (int x = 0; x < w; ++x) row += std::abs(a.at(ax + x, ay + y) - b.at(bx + x, by + y));
    s += static_cast<double>(row);
  }
  return s;
}

// Every (x, y) with y from ys (outer) and x from xs (inner), then the four diagonal neighbours of the winner in the
// order (-1, -1), (1, -1), (-1, 1), (1, 1); a candidate replaces the best (1e50 at first) only when strictly cheaper.
template <class Cost>
std::pair<int, int> gridSearch(std::initializer_list<int> xs, std::initializer_list<int> ys, Cost cost) {
  double best = 1e50;
  std::pair<int, int> at{0, 0};
  const auto consider = [&](int x, int y) {
    const double c = cost(x, y);
    if (c < best) {
      best = c;
      at = {x, y};
    }
  };
  for (const int y : ys)
    for (const int x : xs) consider(x, y);
  const std::pair<int, int> centre = at;
  for (const auto& d : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{1, 1}})
    consider(centre.first + d.first, centre.second + d.second);
  return at;
}

}  // namespace qvtest::ref
