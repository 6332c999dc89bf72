#include "prim/morph/morph.h"

#include "prim/core/rows.h"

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
  return map3x3(src, srcStep, dst, dstStep, size, [pick](const T* above, const T* here, const T* below, int x) {
    const T left = pick(pick(above[x - 1], here[x - 1]), below[x - 1]);
    const T centre = pick(pick(above[x], here[x]), below[x]);
    const T right = pick(pick(above[x + 1], here[x + 1]), below[x + 1]);
    return pick(pick(left, centre), right);
  });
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
