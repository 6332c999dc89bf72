// The input picture of the oriented-filter benchmarks.
#pragma once

#include "prim/core/geometry.h"

namespace qvbench {

// Shading with edges and grain in 16-bit sample units. The routines work in place, so later iterations see
// their own output: their cost does not depend on the values.
template <class T>
void fillPicture(T* row0, int step, int w, int h, int plane) {
  for (int y = 0; y < h; ++y) {
    T* r = prim::rowAt(row0, step, y);
    for (int x = 0; x < w; ++x)
      r[x] = static_cast<T>(4000 + 3 * x + 2 * y + 900 * plane + ((x / 37 + y / 23) % 2) * 3000 +
                            (x * 7919 + y * 104729) % 400);
  }
}

}  // namespace qvbench
