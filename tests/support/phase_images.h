// Phase images for the tests of the multi-frame 2x kernels: four images of a frame's size, each a sub-view of a
// larger record (row step above the width, a marked margin).
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/records/pimg.h"
#include "tests/support/multiframe_images.h"

namespace qvtest {

// Four phase images of w x h, every sample (margin included) at the marker.
class PhaseImages {
 public:
  PhaseImages(int w, int h, unsigned char marker = 7) {
    for (int p = 0; p < 4; ++p) {
      owners_.push_back(std::make_unique<TestFrame<unsigned char>>(w, h, marker));
      img[p] = owners_.back()->view;
      for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y) std::fill(img[p].row(k, y), img[p].row(k, y) + w, marker);
    }
  }
  // The four phase filters of a frame, into images filled with the marker as a kernel's are.
  static PhaseImages filtersOf(const PIMG3<unsigned char>& m, unsigned char marker = 7) {
    PhaseImages out(m.width, m.height, marker);
    for (int p = 0; p < 4; ++p) phaseFilter_8uC3(&m, &out.img[p], p & 1, p >> 1);
    return out;
  }
  bool marginsIntact() const {
    return std::all_of(owners_.begin(), owners_.end(), [](const auto& o) { return o->marginIntact(); });
  }

  PIMG3<unsigned char> img[4];

 private:
  std::vector<std::unique_ptr<TestFrame<unsigned char>>> owners_;
};

}  // namespace qvtest
