// Planes of the plain records as one-plane records, so that a kernel is written once for one-plane and
// three-plane images, and the rounded mean of two plane regions. Internal to the multi-frame kernels.
#pragma once

#include "prim/arith/add_sub.h"
#include "foundation/errors.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The sample type of a record.
template <class Record>
struct SampleOfRecord;
template <class T>
struct SampleOfRecord<PIMG<T>> {
  using type = T;
};
template <class T>
struct SampleOfRecord<PIMG3<T>> {
  using type = T;
};
template <class Record>
using SampleOf = typename SampleOfRecord<Record>::type;

template <class T>
constexpr int planeCount(const PIMG<T>*) {
  return 1;
}
template <class T>
constexpr int planeCount(const PIMG3<T>*) {
  return 3;
}

// Plane p of a record (0 for a one-plane record), sharing its block.
template <class T>
PIMG<T> planeRecord(const PIMG<T>* img, int) {
  return *img;
}
template <class T>
PIMG<T> planeRecord(const PIMG3<T>* img, int p) {
  return PIMG<T>{img->data[p], img->step, img->width, img->height};
}

// Whether a record has a block (every plane of it) and at least width x height samples.
template <class Record>
bool holds(const Record* img, int width, int height) {
  if (img->width < width || img->height < height) return false;
  for (int p = 0; p < planeCount(img); ++p)
    if (planeRecord(img, p).data == nullptr) return false;
  return true;
}

// dst = (a + b) / 2 rounded to nearest with ties to even (the addition with scale factor 1); dst may be a or b.
template <class T>
void averageRegions(const T* a, int aStep, const T* b, int bStep, T* dst, int dstStep, prim::Size size) {
  checkStatus(prim::add(a, aStep, b, bStep, dst, dstStep, size, 1, 1), MemoryException{});
}

}  // namespace rklib
