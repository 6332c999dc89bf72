/*
 * Enlarges a region of one plane 2x, by rows (type 1) or by rows and columns (type 2), using
 * source copies and rounded neighbour means. Region-sized work images hold the copy and the means.
 * All of them are allocated before dst is touched, then they are scattered into dst as whole rows
 * (type 1) or as single interleaved samples (type 2).
 */
#include "rklib/src/multiframe/line_doubling.h"

#include <cassert>

#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

template <class T>
int lineScale2x(const PIMG<T>* src, int width, int height, int x0, int y0, PIMG<T>* dst, int type) {
  if (type != 1 && type != 2) return 0;
  if (width <= 0 || height <= 0) return 1;
  const int columns = type == 2 ? 2 : 1;
  // Rejects before any allocation or write. For type 2 the width doubles, and the products are
  // formed in 64 bits so that a large region cannot overflow the comparison.
  if (static_cast<long long>(width) * columns > dst->width || 2LL * height > dst->height || !holds(dst, 0, 0)) return 0;
  assert(src->data != nullptr && x0 >= 0 && y0 >= 0 && x0 + width + (columns - 1) <= src->width &&
         y0 + height + 1 <= src->height);

  const prim::Size region{width, height};
  const ImgSize size = makeSize(width, height);
  ScopedImg<PIMG<T>> copy, below, right, diagonal;
  allocImg(copy.get(), size);
  allocImg(below.get(), size);
  if (type == 2) {
    allocImg(right.get(), size);
    allocImg(diagonal.get(), size);
  }

  const T* s = src->row(y0) + x0;
  const T* sNext = src->row(y0 + 1) + x0;
  checkStatus(prim::copy(s, src->step, copy->data, copy->step, region), MemoryException{});
  // Each source row is averaged with the row beneath it, so one row below the region must be
  // readable.
  averageRegions(s, src->step, sNext, src->step, below->data, below->step, region);

  if (type == 1) {
    // Even rows from the copy, odd rows from the vertical means: two block copies at twice the row step.
    const std::ptrdiff_t pairStep = 2 * static_cast<std::ptrdiff_t>(dst->step);
    // Because dst's row step is doubled, the copy lands on rows 0, 2, 4, … and the means, which
    // start one row down, land on rows 1, 3, 5, ….
    checkStatus(prim::copy(copy->data, copy->step, dst->data, pairStep, region), MemoryException{});
    checkStatus(prim::copy(below->data, below->step, dst->row(1), pairStep, region), MemoryException{});
    return 1;
  }

  // Horizontal means of each row with its right neighbour: for type 2, the column right of the
  // region must also be readable.
  averageRegions(s, src->step, s + 1, src->step, right->data, right->step, region);
  averageRegions(sNext, src->step, sNext + 1, src->step, diagonal->data, diagonal->step, region);
  // The diagonal sample is the mean of the two horizontal means, written in place over the lower
  // row's horizontal means. For example, 10 and 13 give 11.5, which rounds to the even 12.
  averageRegions<T>(right->data, right->step, diagonal->data, diagonal->step, diagonal->data, diagonal->step, region);
  for (int i = 0; i < height; ++i) {
    const T* c = copy->row(i);
    const T* r = right->row(i);
    const T* b = below->row(i);
    const T* g = diagonal->row(i);
    T* even = dst->row(2 * i);
    T* odd = dst->row(2 * i + 1);
    // Each source sample fans out to a 2 x 2 block: copy and right mean on the even row, below
    // mean and diagonal on the odd row.
    for (int j = 0; j < width; ++j) {
      even[2 * j] = c[j];
      even[2 * j + 1] = r[j];
      odd[2 * j] = b[j];
      odd[2 * j + 1] = g[j];
    }
  }
  return 1;
}

}  // namespace

int lineScale2x_8u(const PIMG<unsigned char>* src, int width, int height, int x0, int y0, PIMG<unsigned char>* dst,
                   int type) {
  return lineScale2x(src, width, height, x0, y0, dst, type);
}
int lineScale2x_16s(const PIMG<short>* src, int width, int height, int x0, int y0, PIMG<short>* dst, int type) {
  return lineScale2x(src, width, height, x0, y0, dst, type);
}

}  // namespace rklib
