// The 3 x 3 Gaussian, (1, 2, 1) x (1, 2, 1) / 16 rounded to nearest with ties to even, of an image's interior:
// dst(x, y) for 1 <= x < w - 1, 1 <= y < h - 1 (w x h the source's size, of plane 0 for the P3 member). dst's
// outer row and column on every side are not written; dst is not resized.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// 1; also 1 with nothing written for a source without interior (smaller than 3 x 3). 0, with nothing written,
// when dst is smaller than the source.
int gauss3x3_16s(const PIMG<short>* src, PIMG<short>* dst);
int gauss3x3_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst);
int gauss3x3_8uP3Y(const PIMG3<unsigned char>* src, PIMG<unsigned char>* dst);

}  // namespace rklib
