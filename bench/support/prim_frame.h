// Frames for the primitive benchmarks: a w x h region with a 3-sample margin, filled with a fixed texture, and the
// switch to the scalar reference kernels for the "_ref" variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "prim/core/cpu.h"

namespace qvbench {

template <class T>
struct PrimFrame {
  PrimFrame(int w, int h, unsigned seed = 1) : stride(w + 6), pixels(static_cast<std::size_t>(stride) * (h + 6)) {
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<T>(((i + seed) * 7919) % 251);
  }
  T* region() { return pixels.data() + 3 * stride + 3; }
  std::ptrdiff_t step() const { return stride * static_cast<std::ptrdiff_t>(sizeof(T)); }
  int stride;
  std::vector<T> pixels;
};

using KernelChoice = prim::hooks::ReferenceKernelScope;

}  // namespace qvbench
