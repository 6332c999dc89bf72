// Frame sequences of a texture moving at a constant speed, for the tests of the multi-frame kernels: the matching
// cost of a misaligned block grows with the misalignment, so global searches have a clear winner. Frames are
// sub-views of larger records (qvtest::TestFrame: row step above the width, a marked margin).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/diff_map_reference.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/pimg_samples.h"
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

  // The samples of every frame, frame after frame.
  std::vector<T> bytes() const {
    std::vector<T> all;
    for (const auto& f : owners_) {
      const auto p = pixels3(f->view);
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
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

  std::vector<PIMG3<T>> records;  // the records handed to a kernel (tests may spoil them)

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

// A smooth texture of sines with a little noise, sampled at integer positions, plane by plane.
inline int panTexture(int plane, int x, int y, std::uint64_t seed) {
  const double f = 0.21 + 0.05 * plane, g = 0.17 + 0.03 * plane;
  const double v = 128 + 60 * std::sin(f * x + 0.7 * plane + seed) * std::cos(g * y - 0.3 * seed) +
                   30 * std::sin(0.05 * (x + 2 * y) + plane);
  const std::uint64_t h =
      (static_cast<std::uint64_t>(x * 7919 + y * 104729 + plane * 31) ^ seed) * 0x9e3779b97f4a7c15ULL;
  return std::clamp(static_cast<int>(v) + static_cast<int>((h >> 60) & 7) - 3, 0, 255);
}

// 2 half + 1 8-bit frames of w x h of panTexture panning by whole samples, or flat.
class FrameSequence : public FrameSet<unsigned char> {
 public:
  // Frame e shows the texture moved by (e - half) (gx, gy): frame half + k matches the centre at k (gx, gy).
  FrameSequence(int half, int w, int h, int gx, int gy, std::uint64_t seed = 1)
      : FrameSet<unsigned char>(2 * half + 1, w, h, [=](int e, int k, int x, int y) {
          return panTexture(k, 40 + x - (e - half) * gx, 40 + y - (e - half) * gy, seed);
        }) {}
  // Every frame flat at value[plane].
  FrameSequence(int half, int w, int h, const int value[3])
      : FrameSet<unsigned char>(2 * half + 1, w, h, [=](int, int k, int, int) { return value[k]; }) {}
};

}  // namespace qvtest
