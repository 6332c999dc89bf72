#include "prim/morph/morph.h"

namespace prim {
namespace {

struct Lesser {
  template <class T>
  T operator()(T a, T b) const {
    return b < a ? b : a;
  }
};
struct Greater {
  template <class T>
  T operator()(T a, T b) const {
    return a < b ? b : a;
  }
};

// The square is separable: the three rows are reduced column by column, then three neighbouring columns.
// Each output is formed from its own nine loads, so the loop has no carried state and vectorises.
template <class T, class Pick>
Status extreme3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Pick pick) {
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const T* above = rowAt(src, srcStep, y - 1);
    const T* here = rowAt(src, srcStep, y);
    const T* below = rowAt(src, srcStep, y + 1);
    T* out = rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) {
      const T left = pick(pick(above[x - 1], here[x - 1]), below[x - 1]);
      const T centre = pick(pick(above[x], here[x]), below[x]);
      const T right = pick(pick(above[x + 1], here[x + 1]), below[x + 1]);
      out[x] = pick(pick(left, centre), right);
    }
  }
  return kOk;
}

}  // namespace

template <class T>
Status min3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size) {
  return extreme3x3(src, srcStep, dst, dstStep, size, Lesser{});
}

template <class T>
Status max3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size) {
  return extreme3x3(src, srcStep, dst, dstStep, size, Greater{});
}

#define PRIM_MORPH_INSTANTIATE(T)                                                \
  template Status min3x3<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size); \
  template Status max3x3<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size);
PRIM_MORPH_INSTANTIATE(float)
PRIM_MORPH_INSTANTIATE(std::uint8_t)
PRIM_MORPH_INSTANTIATE(std::int16_t)
#undef PRIM_MORPH_INSTANTIATE

}  // namespace prim
