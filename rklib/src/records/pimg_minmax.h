// Per-pixel selection helpers on plain records: sorted lists of the k smallest values seen so far, and
// running minima and maxima of frame regions. The mask (caller-owned, at least the region's size) is
// overwritten with 255 where the last comparison held and 0 elsewhere, as a compare-and-masked-copy pair
// would leave it. Results: prim::kOk, or a negative prim status without writing when the records do not fit.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Inserts image into list[0..k-1] (ascending per pixel, list[0] the smallest) over the image's size: the new
// value goes behind all list values less than or equal to it, larger ones move up one place and list[k-1]'s
// old value drops out. The mask ends as image < (old) list[0].
int insertKMin_16s(const PIMG<short>* image, PIMG<short>* list, int k, PIMG<unsigned char>* mask);
int insertKMin_8u(const PIMG<unsigned char>* image, PIMG<unsigned char>* list, int k, PIMG<unsigned char>* mask);
// The members by element type.
inline int insertKMin(const PIMG<short>* image, PIMG<short>* list, int k, PIMG<unsigned char>* mask) {
  return insertKMin_16s(image, list, k, mask);
}
inline int insertKMin(const PIMG<unsigned char>* image, PIMG<unsigned char>* list, int k, PIMG<unsigned char>* mask) {
  return insertKMin_8u(image, list, k, mask);
}

// Over acc's size: where the frame's region at (x, y) is strictly below (Min) or above (Max) acc, acc takes
// it. The three-plane members decide on plane 0 and move all three planes, so a pixel's three values always
// come from the same record.
int accumMin_16s(const PIMG<short>* frame, int x, int y, PIMG<short>* acc, PIMG<unsigned char>* mask);
int accumMax_16s(const PIMG<short>* frame, int x, int y, PIMG<short>* acc, PIMG<unsigned char>* mask);
int accumMin_8u(const PIMG<unsigned char>* frame, int x, int y, PIMG<unsigned char>* acc, PIMG<unsigned char>* mask);
int accumMax_8u(const PIMG<unsigned char>* frame, int x, int y, PIMG<unsigned char>* acc, PIMG<unsigned char>* mask);
int accumMin_8u_P3(const PIMG3<unsigned char>* frame, int x, int y, PIMG3<unsigned char>* acc,
                   PIMG<unsigned char>* mask);
int accumMax_8u_P3(const PIMG3<unsigned char>* frame, int x, int y, PIMG3<unsigned char>* acc,
                   PIMG<unsigned char>* mask);

}  // namespace rklib
