/*
 * Implements the smoothing steps on plane views: a 3x3 cross median that keeps the source's outer
 * ring, a box mean over the interior inside a border, and a 9-tap Gaussian used only above a sigma
 * threshold, with the templates instantiated for 8-bit and 16-bit samples.
 */
#include "rklib/src/multiframe/region_steps.h"

#include "prim/filter2d/filter2d.h"
#include "prim/median/median.h"
#include "foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

template <class T>
void crossMedianInto(const PIMG<T>& src, const PIMG<T>& dst) {
  const int w = src.width, h = src.height;
  if (w <= 0 || h <= 0) return;
  // With fewer than 3 samples in either direction there is no interior, so the plane is copied
  // whole.
  if (w < 3 || h < 3) {
    copyPlane<T>({src.data, src.step}, {dst.data, dst.step}, w, h);
    return;
  }
  checkStatus(prim::median(src.row(1) + 1, src.step, dst.row(1) + 1, dst.step, prim::Size{w - 2, h - 2},
                           prim::MedianMask{prim::MedianShape::kCross, 3, 3}),
              MemoryException{});
  // The median writes only the interior; the first and last rows and columns are copied from src.
  std::copy(src.row(0), src.row(0) + w, dst.row(0));
  std::copy(src.row(h - 1), src.row(h - 1) + w, dst.row(h - 1));
  for (int r = 1; r < h - 1; ++r) {
    dst.row(r)[0] = src.row(r)[0];
    dst.row(r)[w - 1] = src.row(r)[w - 1];
  }
}

template <class T>
void boxMeanInto(const PIMG<T>& src, const PIMG<T>& dst, int r, int border) {
  assert((r == 1 || r == 2) && border >= r);
  const int w = src.width - 2 * border, h = src.height - 2 * border;
  if (w <= 0 || h <= 0) return;
  const int side = 2 * r + 1;
  // Because border >= r, every (2r + 1)-square window of the interior lies inside src.
  checkStatus(prim::filterBox(src.row(border) + border, src.step, dst.row(border) + border, dst.step, prim::Size{w, h},
                              prim::Size{side, side}),
              MemoryException{});
}

void gaussIfWide(PIMG<unsigned char>* img, float sigma, PIMG<unsigned char>* work) {
  // The negated compare also skips a NaN sigma.
  if (!(sigma > 0.8f) || img->width <= 0 || img->height <= 0) return;
  assert(work->width >= img->width && work->height >= img->height && work->data != nullptr);
  gauss9_8u(img, sigma, sigma, work);
}

template void crossMedianInto(const PIMG<std::uint8_t>&, const PIMG<std::uint8_t>&);
template void crossMedianInto(const PIMG<std::int16_t>&, const PIMG<std::int16_t>&);
template void boxMeanInto(const PIMG<std::uint8_t>&, const PIMG<std::uint8_t>&, int, int);
template void boxMeanInto(const PIMG<std::int16_t>&, const PIMG<std::int16_t>&, int, int);

}  // namespace rklib
