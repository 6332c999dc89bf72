// Line clamps: an interpolated three-plane pixel clamped between its two source neighbours, deciding on Y.
//
// For r = 0 .. rows - 1 and j = 0 .. width - 1, with s1 = src(x + j, y + r) and s2 = src(x + j, y + r + 1)
// (fieldClampV_8uP3) or src(x + j + 1, y + r) (fieldClampH_8uP3), and d = dst(x + j, y + r): lo and hi are s1 and
// s2 ordered by Y (s1 first when the lumas are equal); d takes all three samples of lo when Y(d) < Y(lo), of hi
// when Y(d) > Y(hi), and is otherwise unchanged. Every read and written window lies inside its image (asserted).
// src may be dst: each pixel reads its neighbours before it is written. Returns 1.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

int fieldClampV_8uP3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int x, int y, int width, int rows);
int fieldClampH_8uP3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int x, int y, int width, int rows);

}  // namespace rklib
