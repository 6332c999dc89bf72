// Work images of the filters: sizing a caller's work record and moving row bands between planes. Internal to
// the filters of this library.
#pragma once

#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/records/pimg.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Makes sure the work record holds at least width x height samples: a larger one is used as it is, a smaller
// one (or one without a block) is given exactly that size.
template <class T>
void coverWork(PIMG<T>* work, int width, int height) {
  const bool empty = static_cast<long long>(width) * height == 0;
  if (work->width >= width && work->height >= height && (work->data != nullptr || empty)) return;
  releaseImg(work);
  fitImg(work, makeSize(width, height));
}

template <class T>
void coverWork(PIMG3<T>* work, int width, int height) {
  const bool empty = static_cast<long long>(width) * height == 0;
  if (work->width >= width && work->height >= height && (work->data[0] != nullptr || empty)) return;
  releaseImg3(work);
  fitImg3(work, makeSize(width, height));
}

// A width x height record of the samples a covering work record holds (sharing its block).
template <class T>
PIMG<T> workView(const PIMG<T>& work, int width, int height) {
  return PIMG<T>{work.data, work.step, width, height};
}
template <class T>
PIMG3<T> workView(const PIMG3<T>& work, int width, int height) {
  return PIMG3<T>{{work.data[0], work.data[1], work.data[2]}, work.step, width, height};
}

// Gives the work record exactly width x height, keeping it (and its contents) when it already has that size. A
// record that carries a size but no block (a record built by hand) is allocated anew.
template <class T>
void sizeWork(PIMG<T>* work, int width, int height) {
  if (work->data == nullptr) releaseImg(work);
  fitImg(work, makeSize(width, height));
}

// copyImg, checked (MemoryException when the move fails). An empty source has nothing to move: the copy refuses
// it, the destination still takes its size, and that is no failure.
template <class S, class D>
void copyRecord(const PIMG<S>* src, PIMG<D>* dst) {
  const prim::Status moved = copyImg(src, dst);
  if (src->width > 0 && src->height > 0) checkStatus(moved, MemoryException{});
}

// Copies `rows` rows from row y0 of a plane to the same rows of another; nothing for an empty band.
template <class T>
void copyRows(const T* src, int srcStep, T* dst, int dstStep, int width, int y0, int rows) {
  if (rows <= 0 || width <= 0) return;
  checkStatus(prim::copy(prim::rowAt(src, srcStep, y0), srcStep, prim::rowAt(dst, dstStep, y0), dstStep,
                         prim::Size{width, rows}),
              MemoryException{});
}

}  // namespace rklib
