// Work images of the filters: sizing a caller's work record and moving whole planes or row bands between
// records. Internal to the filters of this library.
#pragma once

#include <type_traits>

#include "prim/copy/copy.h"
#include "rklib/src/pimg.h"

namespace rkwork {

template <class T>
void allocPlane(PIMG<T>* img, int width, int height) {
  if constexpr (std::is_same_v<T, float>) {
    allocImg_32f(img, width, height);
  } else if constexpr (std::is_same_v<T, short>) {
    allocImg_16s(img, width, height);
  } else {
    static_assert(std::is_same_v<T, unsigned char>);
    allocImg_8u(img, width, height);
  }
}

// Gives the work record exactly width x height, keeping it (and its contents) when the size already matches.
template <class T>
void sizeWork(PIMG<T>* work, int width, int height) {
  if (work->width == width && work->height == height &&
      (work->data != nullptr || static_cast<long long>(width) * height == 0))
    return;
  releaseImgRecord(work);
  allocPlane(work, width, height);
}

// Makes sure the work record holds at least width x height samples; a larger one is kept as it is.
template <class T>
void coverWork(PIMG<T>* work, int width, int height) {
  if (work->width >= width && work->height >= height &&
      (work->data != nullptr || static_cast<long long>(width) * height == 0))
    return;
  releaseImgRecord(work);
  allocPlane(work, width, height);
}

// Copies `rows` rows from row y0 of a plane to the same rows of another; nothing for an empty band.
template <class T>
void copyRows(const T* src, int srcStep, T* dst, int dstStep, int width, int y0, int rows) {
  if (rows <= 0 || width <= 0) return;
  prim::copy(prim::rowAt(src, srcStep, y0), srcStep, prim::rowAt(dst, dstStep, y0), dstStep, prim::Size{width, rows});
}

}  // namespace rkwork
