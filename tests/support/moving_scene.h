// Frame sequences cut from one smooth random texture moving at a constant speed, for the tests of the multi-frame
// kernels: the matching cost of a misaligned block grows with the misalignment, so global searches have a clear
// winner. Frames are sub-views of larger records (qvtest::TestFrame).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/diff_map_reference.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/random_image.h"

namespace qvtest {

// Smooths every plane `passes` times by a 3 x 3 mean (rounded), leaving the 1-sample ring.
inline void boxSmooth(ref::Frame& f, int passes) {
  for (ref::Plane& p : f)
    for (int pass = 0; pass < passes; ++pass) {
      const ref::Plane src = p;
      for (int y = 1; y + 1 < p.h; ++y)
        for (int x = 1; x + 1 < p.w; ++x) {
          int s = 0;
          for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) s += src.at(x + i, y + j);
          p.at(x, y) = (s + 4) / 9;
        }
    }
}

// A w x h three-plane texture: random samples in lo..hi, each plane smoothed twice by a 3 x 3 mean.
inline ref::Frame smoothTexture(int w, int h, std::uint64_t seed, int lo = 16, int hi = 240) {
  Rng rng(seed);
  ref::Frame f;
  for (int k = 0; k < 3; ++k) {
    ref::Plane p(w, h);
    for (auto& v : p.v) v = rng.uniformInt(lo, hi);
    f.push_back(p);
  }
  boxSmooth(f, 2);
  return f;
}

// A w x h three-plane texture of blobs: random values in lo..hi on a grid of `cell` samples, interpolated
// bilinearly and smoothed twice by a 3 x 3 mean, so that a block's matching cost keeps growing with misalignments
// of several samples.
inline ref::Frame blobTexture(int w, int h, std::uint64_t seed, int cell, int lo = 16, int hi = 240) {
  Rng rng(seed);
  ref::Frame f;
  for (int k = 0; k < 3; ++k) {
    ref::Plane g(w / cell + 2, h / cell + 2);
    for (auto& v : g.v) v = rng.uniformInt(lo, hi);
    ref::Plane p(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int i = x / cell, j = y / cell;
        const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
        const double v = (1 - fx) * (1 - fy) * g.at(i, j) + fx * (1 - fy) * g.at(i + 1, j) +
                         (1 - fx) * fy * g.at(i, j + 1) + fx * fy * g.at(i + 1, j + 1);
        p.at(x, y) = static_cast<int>(v + 0.5);
      }
    f.push_back(p);
  }
  boxSmooth(f, 2);
  return f;
}

// count frames of W x H (TestFrame sub-views), every sample given by sample(e, plane, x, y) in the order frame,
// plane, row, column, saturated to T's range; records[e] is frame e.
template <class T>
class FrameSet {
 public:
  template <class Sample>
  FrameSet(int count, int W, int H, Sample sample) {
    for (int e = 0; e < count; ++e) {
      auto f = std::make_unique<TestFrame<T>>(W, H);
      for (int k = 0; k < 3; ++k)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            f->view.row(k, y)[x] =
                static_cast<T>(ref::sat(sample(e, k, x, y), sizeof(T) == 1 ? ref::Depth::k8 : ref::Depth::k16));
      records.push_back(f->view);
      owners_.push_back(std::move(f));
    }
  }

  std::vector<ref::Frame> refs() const {
    std::vector<ref::Frame> r;
    for (const auto& f : owners_) r.push_back(f->ref());
    return r;
  }
  bool marginsIntact() const {
    for (const auto& f : owners_)
      if (!f->marginIntact()) return false;
    return true;
  }
  // Sets every sample of every frame to the same value per plane.
  void flatten(int y, int cb, int cr) {
    for (const auto& f : owners_)
      for (int k = 0; k < 3; ++k)
        for (int r = 0; r < f->view.height; ++r)
          for (int x = 0; x < f->view.width; ++x) f->view.row(k, r)[x] = static_cast<T>(k == 0 ? y : k == 1 ? cb : cr);
  }

  std::vector<PIMG3<T>> records;

 private:
  std::vector<std::unique_ptr<TestFrame<T>>> owners_;
};

// count frames of W x H, frame e the texture's window at (pad - (e - centre) mx, pad - (e - centre) my), its samples
// times `scale` (128 puts 8-bit textures into the 16-bit range), plus uniform noise in -noise .. noise. Frame e read
// at (x + (e - centre) mx, y + (e - centre) my) matches the centre read at (x, y). The texture is smoothTexture, or
// blobTexture of that cell size when cell > 0.
template <class T>
class MovingScene : public FrameSet<T> {
 public:
  static constexpr int kPad = 24;

  MovingScene(int count, int W, int H, int mx, int my, std::uint64_t seed, int scale = 1, int noise = 0, int cell = 0)
      : FrameSet<T>(count, W, H,
                    [scene = cell > 0 ? blobTexture(W + 2 * kPad, H + 2 * kPad, seed, cell)
                                      : smoothTexture(W + 2 * kPad, H + 2 * kPad, seed),
                     rng = Rng(seed ^ 0x5eedULL), centre = count / 2, mx, my, scale,
                     noise](int e, int k, int x, int y) mutable {
                      int v = scene[k].at(x + kPad - (e - centre) * mx, y + kPad - (e - centre) * my) * scale;
                      if (noise > 0) v += rng.uniformInt(-noise, noise);
                      return v;
                    }) {}
};

}  // namespace qvtest
