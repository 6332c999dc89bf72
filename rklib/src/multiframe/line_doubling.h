// Line doubling: 2x enlargement of a region of one plane by plain averaging. Type 1 doubles the rows, type 2 the
// rows and the columns. The source samples reappear unchanged; each new sample is the mean of its two nearest
// source samples (four on the diagonal, as the mean of two horizontal means), rounded to nearest with ties to
// even. With s(j, i) = src(x0 + j, y0 + i), 0 <= j < width, 0 <= i < height, and avg the rounded mean:
//
//   type 1: dst(j, 2i) = s(j, i)                 dst(j, 2i + 1) = avg(s(j, i), s(j, i + 1))
//   type 2: dst(2j, 2i) = s(j, i)                dst(2j + 1, 2i) = avg(s(j, i), s(j + 1, i))
//           dst(2j, 2i + 1) = avg(s(j, i), s(j, i + 1))
//           dst(2j + 1, 2i + 1) = avg(avg(s(j, i), s(j + 1, i)), avg(s(j, i + 1), s(j + 1, i + 1)))
//
// The averages read one row below the region (row y0 + height) and, for type 2, one column to its right
// (column x0 + width): the caller's border must hold them. The result is written from dst's top-left corner,
// width x 2 height samples (type 1) or 2 width x 2 height (type 2); dst is not resized.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// 1 for type 1 or 2 (an empty region writes nothing), 0 for any other type. Also 0, with nothing written, when
// dst is smaller than the result. The region-sized work images are all allocated before the first write:
// MemoryException leaves dst untouched.
int lineScale2x_8u(const PIMG<unsigned char>* src, int width, int height, int x0, int y0, PIMG<unsigned char>* dst,
                   int type);
int lineScale2x_16s(const PIMG<short>* src, int width, int height, int x0, int y0, PIMG<short>* dst, int type);

}  // namespace rklib
