// The search pattern and the block cost shared by the global motion searches of the multi-frame kernels. Internal
// to rklib/src/multiframe.
#pragma once

#include <cassert>

#include "prim/stats/norm.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/region_steps.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The grid of step 2, dy = 1 - rangeY, 3 - rangeY, ... while dy < rangeY (outer) and dx likewise (inner), then the
// four diagonal neighbours (cx - 1, cy - 1), (cx + 1, cy - 1), (cx - 1, cy + 1), (cx + 1, cy + 1) of the grid's
// winner (cx, cy). A candidate replaces the best only when strictly cheaper (the best starts at 1e50), so of equal
// costs the one met first stays. cost(dx, dy) returns a double.
template <class Cost>
void searchGrid(int rangeX, int rangeY, const Cost& cost, int* dx, int* dy) {
  double best = 1e50;
  int bestX = 0, bestY = 0;
  const auto consider = [&](int cx, int cy) {
    const double c = cost(cx, cy);
    if (c < best) {
      best = c;
      bestX = cx;
      bestY = cy;
    }
  };
  for (int cy = 1 - rangeY; cy < rangeY; cy += 2)
    for (int cx = 1 - rangeX; cx < rangeX; cx += 2) consider(cx, cy);
  const int centreX = bestX, centreY = bestY;
  consider(centreX - 1, centreY - 1);
  consider(centreX + 1, centreY - 1);
  consider(centreX - 1, centreY + 1);
  consider(centreX + 1, centreY + 1);
  *dx = bestX;
  *dy = bestY;
}

// The sum of absolute differences of the block of a at (ax, ay) and the block of b at (bx, by), both of `size`:
// every row summed in integers, the row sums added in double. 0 for a block without area.
template <class T>
double blockSad(const PIMG<T>& a, int ax, int ay, const PIMG<T>& b, int bx, int by, prim::Size size) {
  if (size.width <= 0 || size.height <= 0) return 0.0;
  assert(a.data != nullptr && windowInside(&a, ax, ay, size.width, size.height));
  assert(b.data != nullptr && windowInside(&b, bx, by, size.width, size.height));
  double sad = 0.0;
  checkStatus(prim::normDiffL1(a.row(ay) + ax, a.step, b.row(by) + bx, b.step, size, &sad), MemoryException{});
  return sad;
}

}  // namespace rklib
