// Float plane records for tests: a view into a larger owned record with a margin of a marker value on every side,
// so that the row step differs from the width and writes outside the view show up.
#pragma once

#include <functional>
#include <vector>

#include "rklib/src/records/pimg.h"
#include "tests/support/pimg_view.h"

using namespace rklib;

namespace qvtest {

class PlaneRecord {
 public:
  static constexpr int kMargin = 4;
  static constexpr float kMarker = -777.f;

  PlaneRecord(int width, int height, const std::function<float(int, int)>& value) {
    allocImg_32f(owner_.get(), width + 2 * kMargin + 3, height + 2 * kMargin);
    EXPECT_EQ(setImg_32f(kMarker, owner_.get()), prim::kOk);
    view = subView(*owner_, kMargin, kMargin, width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) view.row(y)[x] = value(x, y);
  }
  PlaneRecord(const PlaneRecord&) = delete;
  PlaneRecord& operator=(const PlaneRecord&) = delete;

  float at(int x, int y) const { return view.row(y)[x]; }
  std::vector<float> samples() const { return samplesOf(view); }
  // Whether every sample outside the view still holds the marker.
  bool marginIntact() const {
    for (int y = 0; y < owner_->height; ++y)
      for (int x = 0; x < owner_->width; ++x) {
        const bool inside = x >= kMargin && y >= kMargin && x < kMargin + view.width && y < kMargin + view.height;
        if (!inside && owner_->row(y)[x] != kMarker) return false;
      }
    return true;
  }

  static std::vector<float> samplesOf(const PIMG<float>& img) {
    std::vector<float> v;
    for (int y = 0; y < img.height; ++y) v.insert(v.end(), img.row(y), img.row(y) + img.width);
    return v;
  }

  PIMG<float> view{};

 private:
  ScopedImg<PIMG<float>> owner_;
};

}  // namespace qvtest
