/*
 * Applies the 3 x 3 Gaussian to the interior of a one-plane image through one shared template. The
 * 16-bit, 8-bit and Y-plane entry points differ only in how they pass the source record.
 */
#include "rklib/src/multiframe/interior_gauss.h"

#include "prim/filter2d/filter2d.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

template <class T>
int gaussInterior(const PIMG<T>& src, PIMG<T>* dst) {
  const int w = src.width, h = src.height;
  if (w < 3 || h < 3) return 1;
  // Tested only after the small-image exit, so a source without interior returns 1 whatever dst
  // is.
  if (!holds(dst, w, h) || src.data == nullptr) return 0;
  checkStatus(prim::filterGauss3x3(src.row(1) + 1, src.step, dst->row(1) + 1, dst->step, prim::Size{w - 2, h - 2}),
              MemoryException{});
  return 1;
}

}  // namespace

int gauss3x3_16s(const PIMG<short>* src, PIMG<short>* dst) {
  return gaussInterior(*src, dst);
}
int gauss3x3_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst) {
  return gaussInterior(*src, dst);
}
int gauss3x3_8uP3Y(const PIMG3<unsigned char>* src, PIMG<unsigned char>* dst) {
  return gaussInterior(planeRecord(src, 0), dst);
}

}  // namespace rklib
