// What the candidate kernels of this room share: the checks of the frame records they are handed (made before
// anything is written), frame views and copies, the sorted slots of three-plane candidates they own for a call,
// and the blend of those slots with a prior image. Internal to rklib/src/multiframe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "foundation/errors.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Whether a record can be read (and copied) whole: a size of no negative side, and a block for every plane unless
// it has no area.
template <class Record>
bool hasSamples(const Record* img) {
  if (img == nullptr || img->width < 0 || img->height < 0) return false;
  return img->width == 0 || img->height == 0 || holds(img, img->width, img->height);
}

// Whether every record of frames[0 .. count - 1] has a block and at least width x height samples.
template <class Record>
bool allHold(const Record* frames, int count, int width, int height) {
  for (int e = 0; e < count; ++e)
    if (!holds(&frames[e], width, height)) return false;
  return true;
}

// dst = a copy of src, dst taking src's size (MemoryException when that fails).
template <class T>
void copyFrame(const PIMG3<T>* src, PIMG3<T>* dst) {
  checkStatus(static_cast<prim::Status>(copyImg(src, dst)), MemoryException{});
}

// The w x h window of a frame from (x, y), as a record sharing the frame's block.
template <class T>
PIMG3<T> frameAt(const PIMG3<T>* f, int x, int y, int w, int h) {
  return PIMG3<T>{{f->row(0, y) + x, f->row(1, y) + x, f->row(2, y) + x}, f->step, w, h};
}

inline constexpr int kMaxSortedSlots = 12;

// count cost images and count three-plane value images of w x h samples for insertKMinP3_*, in two blocks owned
// here: every cost starts at the empty cost (255 or 32767, which no candidate beats), every value at 0.
template <class T>
class SortedSlots {
 public:
  static constexpr T kEmpty = std::numeric_limits<T>::max();

  SortedSlots(int w, int h, int count) : count_(std::clamp(count, 0, kMaxSortedSlots)) {
    const long long rows = 3LL * count_ * h;
    if (rows > std::numeric_limits<int>::max()) throw MemoryException{};
    allocImg(costs_.get(), makeSize(w, count_ * h));
    allocImg(values_.get(), makeSize(w, static_cast<int>(rows)));
    for (int i = 0; i < count_; ++i) {
      cost[i] = PIMG<T>{costs_->row(i * h), costs_->step, w, h};
      value[i] = PIMG3<T>{
          {values_->row(3 * i * h), values_->row((3 * i + 1) * h), values_->row((3 * i + 2) * h)}, values_->step, w, h};
    }
    empty();
  }
  SortedSlots(const SortedSlots&) = delete;
  SortedSlots& operator=(const SortedSlots&) = delete;

  // Every slot empty again: the empty cost, values 0.
  void empty() {
    const int w = costs_->width;
    for (int r = 0; r < costs_->height; ++r) std::fill(costs_->row(r), costs_->row(r) + w, kEmpty);
    for (int r = 0; r < values_->height; ++r) std::fill(values_->row(r), values_->row(r) + w, T(0));
  }
  int count() const { return count_; }

  PIMG<T> cost[kMaxSortedSlots] = {};
  PIMG3<T> value[kMaxSortedSlots] = {};

 private:
  int count_;
  ScopedImg<PIMG<T>> costs_;
  ScopedImg<PIMG<T>> values_;
};

// The blend of the slots with a prior, row by row over the slots' size: per sample
//   total = w0 + sum of w_k,  acc_p = w0 prior_p + sum of w_k value_kp  (k = 0 .. count - 1, in order),
// w_k = weights[cost of slot k] (a table over every cost the slots can hold), all in single precision. emit(r,
// total, acc) then receives row r of the totals and of the three sums (w samples each).
template <class T, class Emit>
void blendSlots(const PIMG3<T>& prior, const SortedSlots<T>& slots, const float* weights, float w0, Emit emit) {
  const int w = slots.cost[0].width, h = slots.cost[0].height;
  ScopedImg<PIMG<float>> rows;
  allocImg_32f(rows.get(), w, 4);
  float* __restrict total = rows->row(0);
  float* const acc[3] = {rows->row(1), rows->row(2), rows->row(3)};
  for (int r = 0; r < h; ++r) {
    for (int p = 0; p < 3; ++p) {
      const T* __restrict d = prior.row(p, r);
      float* __restrict a = acc[p];
#pragma omp simd
      for (int x = 0; x < w; ++x) a[x] = w0 * static_cast<float>(d[x]);
    }
    std::fill(total, total + w, w0);
    for (int k = 0; k < slots.count(); ++k) {
      const T* __restrict c = slots.cost[k].row(r);
      const T* __restrict v0 = slots.value[k].row(0, r);
      const T* __restrict v1 = slots.value[k].row(1, r);
      const T* __restrict v2 = slots.value[k].row(2, r);
      float* __restrict a0 = acc[0];
      float* __restrict a1 = acc[1];
      float* __restrict a2 = acc[2];
      for (int x = 0; x < w; ++x) {
        const float wk = weights[c[x]];
        total[x] += wk;
        a0[x] += wk * static_cast<float>(v0[x]);
        a1[x] += wk * static_cast<float>(v1[x]);
        a2[x] += wk * static_cast<float>(v2[x]);
      }
    }
    emit(r, static_cast<const float*>(total), acc);
  }
}

}  // namespace rklib
