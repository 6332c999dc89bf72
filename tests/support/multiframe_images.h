// Plain-record images for the multi-frame kernel tests: each a sub-view of a larger record whose margin holds a
// marker, so that the row step differs from the width and writes outside the view show up.
#pragma once

#include <cstdint>
#include <vector>

#include "rklib/src/records/pimg.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/pimg_samples.h"
#include "tests/support/pimg_view.h"

namespace qvtest {

// One plane of w x h inside a record padded by 2 columns on the left, 3 on the right, 1 row above
// and 2 below. For example, w = 5 and h = 4 give a 10 x 7 record whose row step exceeds the view's
// width.
template <class T>
class TestPlane {
 public:
  static constexpr int kLeft = 2, kTop = 1, kRight = 3, kBottom = 2;

  TestPlane(int w, int h, T marker = T(0x5a)) : marker_(marker) {
    allocImg(owner_.get(), makeSize(w + kLeft + kRight, h + kTop + kBottom));
    // The whole record, the view's area included, starts at the marker; tests then fill the view
    // themselves.
    fillRecord(*owner_, 1, [marker](int, int, int) { return marker; });
    view = subView(*owner_, kLeft, kTop, w, h);
  }
  // The view points into the record owner_ holds, so copies are refused.
  TestPlane(const TestPlane&) = delete;
  TestPlane& operator=(const TestPlane&) = delete;

  TestPlane& random(double lo, double hi, std::uint64_t seed) {
    fillRandom(view, lo, hi, seed);
    return *this;
  }
  ref::Plane ref() const { return ref::fromRecord(view); }
  // Compares every sample outside the view rectangle with marker_; a kernel that writes past the
  // view's width or height makes this false.
  bool marginIntact() const {
    for (int y = 0; y < owner_->height; ++y)
      for (int x = 0; x < owner_->width; ++x) {
        const bool inside = x >= kLeft && y >= kTop && x < kLeft + view.width && y < kTop + view.height;
        if (!inside && owner_->row(y)[x] != marker_) return false;
      }
    return true;
  }

  PIMG<T> view{};

 private:
  T marker_;
  ScopedImg<PIMG<T>> owner_;
};

// Three planes with the same margins as TestPlane, sharing one step, and the view cut at the same
// offset in each plane.
template <class T>
class TestFrame {
 public:
  static constexpr int kLeft = 2, kTop = 1;

  TestFrame(int w, int h, T marker = T(0x5a)) : marker_(marker) {
    allocImg3(owner_.get(), makeSize(w + kLeft + 3, h + kTop + 2));
    // Each plane is filled with the marker over the full record width and height.
    for (int k = 0; k < 3; ++k)
      fillRecord(PIMG<T>{owner_->data[k], owner_->step, owner_->width, owner_->height}, 1,
                 [marker](int, int, int) { return marker; });
    view = subView(*owner_, kLeft, kTop, w, h);
  }
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  TestFrame& random(double lo, double hi, std::uint64_t seed) {
    fillRandom3(view, lo, hi, seed);
    return *this;
  }
  ref::Frame ref() const { return ref::fromRecord(view); }
  // Plane k of the view as a one-plane record, with the frame's row step.
  PIMG<T> plane(int k) const { return PIMG<T>{view.data[k], view.step, view.width, view.height}; }
  bool marginIntact() const {
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < owner_->height; ++y)
        for (int x = 0; x < owner_->width; ++x) {
          const bool inside = x >= kLeft && y >= kTop && x < kLeft + view.width && y < kTop + view.height;
          if (!inside && owner_->row(k, y)[x] != marker_) return false;
        }
    return true;
  }

  PIMG3<T> view{};

 private:
  T marker_;
  ScopedImg<PIMG3<T>> owner_;
};

}  // namespace qvtest
