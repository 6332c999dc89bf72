// Moving between a 2x plane and its four phase images (PhaseSet order: (0,0), (1,0), (0,1), (1,1); phase (dx, dy)
// holds the plane's samples at (2x + dx, 2y + dy)).
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// out(2i, 2j) = P00(i, j), out(2i, 2j + 1) = P10(i, j), out(2i + 1, 2j) = P01(i, j), out(2i + 1, 2j + 1) = P11(i, j)
// for every row i and column j of P00; out's samples beyond 2 x P00's size are left alone. Returns 1 (also for an
// empty P00), or 0 without writing when out is narrower or lower than twice P00, or when one of the other phases is
// smaller than P00 or an image lacks its block. Rows are spread over threads outside parallel regions.
int interleavePhases_8u(const PIMG<unsigned char>* P00, const PIMG<unsigned char>* P10, const PIMG<unsigned char>* P01,
                        const PIMG<unsigned char>* P11, PIMG<unsigned char>* out);
int interleavePhases_16s(const PIMG<short>* P00, const PIMG<short>* P10, const PIMG<short>* P01, const PIMG<short>* P11,
                         PIMG<short>* out);

// The inverse split: P00(i, j) = src(2i, 2j), P10(i, j) = src(2i, 2j + 1), P01(i, j) = src(2i + 1, 2j),
// P11(i, j) = src(2i + 1, 2j + 1) over P00's size. Returns 1, or 0 without writing unless src is exactly twice as
// wide and twice as high as P00 and the other phases are at least P00's size (with blocks where samples are due).
int deinterleavePhases_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* P00, PIMG<unsigned char>* P10,
                          PIMG<unsigned char>* P01, PIMG<unsigned char>* P11);

}  // namespace rklib
