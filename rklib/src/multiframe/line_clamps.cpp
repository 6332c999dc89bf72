/*
 * Clamps interpolated three-plane pixels between two source neighbours, below or to the right,
 * through one routine that takes the second neighbour's offset. The choice is made on Y alone,
 * then all three planes are copied from the chosen neighbour.
 */
#include "rklib/src/multiframe/line_clamps.h"

#include <cassert>
#include <cstdint>

#include "rklib/src/multiframe/region_steps.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// (dx, dy) is the offset of the second neighbour from the first.
int clampBetween(const PIMG3<std::uint8_t>* src, PIMG3<std::uint8_t>* dst, int x, int y, int width, int rows, int dx,
                 int dy) {
  if (width <= 0 || rows <= 0) return 1;
  // The source window is widened by the offset because each pixel's second neighbour lies one row
  // below or one column to the right of the window.
  assert(windowInside(src, x, y, width + dx, rows + dy) && windowInside(dst, x, y, width, rows));
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* s1[3];
    const std::uint8_t* s2[3];
    std::uint8_t* d[3];
    for (int k = 0; k < 3; ++k) {
      s1[k] = src->row(k, y + r) + x;
      s2[k] = src->row(k, y + r + dy) + x + dx;
      d[k] = dst->row(k, y + r) + x;
    }
    for (int j = 0; j < width; ++j) {
      const bool firstLow = s1[0][j] <= s2[0][j];
      const std::uint8_t* const* lo = firstLow ? s1 : s2;
      const std::uint8_t* const* hi = firstLow ? s2 : s1;
      const std::uint8_t yd = d[0][j];
      // Example: with neighbour lumas 40 and 90, a d of luma 30 takes all three samples of the
      // luma-40 neighbour, and a d of luma 60 stays as it is.
      const std::uint8_t* const* take = yd < lo[0][j] ? lo : (yd > hi[0][j] ? hi : nullptr);
      if (take == nullptr) continue;
      const std::uint8_t v0 = take[0][j], v1 = take[1][j], v2 = take[2][j];
      d[0][j] = v0;
      d[1][j] = v1;
      d[2][j] = v2;
    }
  }
  return 1;
}

}  // namespace

int fieldClampV_8uP3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int x, int y, int width, int rows) {
  return clampBetween(src, dst, x, y, width, rows, 0, 1);
}
int fieldClampH_8uP3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int x, int y, int width, int rows) {
  return clampBetween(src, dst, x, y, width, rows, 1, 0);
}

}  // namespace rklib
