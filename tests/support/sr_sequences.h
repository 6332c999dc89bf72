// Frame sequences and phase images for the tests of the multi-frame 2x kernels: 2 half + 1 three-plane frames of
// a smooth texture panning by whole samples, or flat, each a sub-view of a larger record (row step above the width,
// a marked margin), and four phase images of the centre's size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/records/pimg.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/pimg_samples.h"

namespace qvtest {

// A smooth texture with a little noise, sampled at integer positions, plane by plane.
inline int panTexture(int plane, int x, int y, std::uint64_t seed) {
  const double f = 0.21 + 0.05 * plane, g = 0.17 + 0.03 * plane;
  const double v = 128 + 60 * std::sin(f * x + 0.7 * plane + seed) * std::cos(g * y - 0.3 * seed) +
                   30 * std::sin(0.05 * (x + 2 * y) + plane);
  const std::uint64_t h =
      (static_cast<std::uint64_t>(x * 7919 + y * 104729 + plane * 31) ^ seed) * 0x9e3779b97f4a7c15ULL;
  return std::clamp(static_cast<int>(v) + static_cast<int>((h >> 60) & 7) - 3, 0, 255);
}

class FrameSequence {
 public:
  // Frame e shows the texture moved by (e - half) (gx, gy): frame half + k matches the centre at k (gx, gy).
  FrameSequence(int half, int w, int h, int gx, int gy, std::uint64_t seed = 1) {
    for (int e = 0; e <= 2 * half; ++e) {
      const PIMG3<unsigned char>& f = add(w, h);
      for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            f.row(k, y)[x] =
                static_cast<unsigned char>(panTexture(k, 40 + x - (e - half) * gx, 40 + y - (e - half) * gy, seed));
    }
  }
  // Every frame flat at value[plane].
  FrameSequence(int half, int w, int h, const int value[3]) {
    for (int e = 0; e <= 2 * half; ++e) {
      const PIMG3<unsigned char>& f = add(w, h);
      for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y) std::fill(f.row(k, y), f.row(k, y) + w, static_cast<unsigned char>(value[k]));
    }
  }

  // The samples of every frame, frame after frame.
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> all;
    for (const auto& o : owners_) {
      const auto p = pixels3(o->view);
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  }
  bool marginsIntact() const {
    return std::all_of(owners_.begin(), owners_.end(), [](const auto& o) { return o->marginIntact(); });
  }

  std::vector<PIMG3<unsigned char>> frames;  // the records handed to a kernel (tests may spoil them)

 private:
  const PIMG3<unsigned char>& add(int w, int h) {
    owners_.push_back(std::make_unique<TestFrame<unsigned char>>(w, h));
    frames.push_back(owners_.back()->view);
    return owners_.back()->view;
  }
  std::vector<std::unique_ptr<TestFrame<unsigned char>>> owners_;
};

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
