// Frame sets in host layouts for the tests of the plain entry functions: n frames of four-sample 8-bit pixels
// (ArgbBuffer, markers in byte 0 and the row padding) or of packed three-sample pixels, every colour sample given by
// sample(x, y, c, t) for c = 1, 2, 3 (R, G, B) and frame t, saturated to the sample type after `scale`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/argb_buffer.h"

namespace qvtest {

using HostSample = std::function<int(int x, int y, int c, int t)>;

template <class T>
T hostSampleAs(int v) {
  return static_cast<T>(std::clamp<int>(v, std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max()));
}

struct ArgbFrameSet {
  ArgbFrameSet(int W, int H, int n, const HostSample& sample) {
    frames.reserve(n);
    for (int t = 0; t < n; ++t) {
      frames.emplace_back(W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          for (int c = 1; c < 4; ++c) frames[t].at(x, y, c) = hostSampleAs<unsigned char>(sample(x, y, c, t));
    }
    for (auto& f : frames) {
      ptrs.push_back(static_cast<const unsigned char*>(f.data()));
      strides.push_back(f.stride);
    }
  }
  std::vector<ArgbBuffer<unsigned char>> frames;
  std::vector<const unsigned char*> ptrs;
  std::vector<int> strides;
};

template <class T>
struct PackedFrameSet {
  PackedFrameSet(int W, int H, int n, const HostSample& sample, int scale = 1) : W(W) {
    for (int t = 0; t < n; ++t) {
      frames.emplace_back(static_cast<std::size_t>(W) * H * 3);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          for (int c = 0; c < 3; ++c) frames[t][index(x, y, c)] = hostSampleAs<T>(sample(x, y, c + 1, t) * scale);
    }
    original = frames;
    for (auto& f : frames) ptrs.push_back(f.data());
  }
  std::size_t index(int x, int y, int c) const { return (static_cast<std::size_t>(y) * W + x) * 3 + c; }
  T at(int t, int x, int y, int c) const { return frames[t][index(x, y, c)]; }
  T was(int t, int x, int y, int c) const { return original[t][index(x, y, c)]; }
  const T* const* cptrs() const { return ptrs.data(); }

  int W;
  std::vector<std::vector<T>> frames, original;
  std::vector<T*> ptrs;
};

// What `run` returns when every block the allocator hands out starts as `fill` (poison invariance: compare 0x00
// with 0xff).
template <class Run>
auto withFreshBlocksFilled(int fill, Run run) {
  prim::hooks::fillNewBlocks(fill);
  auto out = run();
  prim::hooks::fillNewBlocks(-1);
  return out;
}

}  // namespace qvtest
