#include "prim/filter2d/filter2d.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

#include "prim/core/cpu.h"
#include "prim/core/rows.h"
#include "prim/core/spans.h"
#include "prim/core/wide.h"
#include "prim/core/saturate.h"
#include "prim/filter/divide.h"
#include "prim/filter2d/masks.h"

namespace prim {
namespace {

// Columns are accumulated in chunks held on the stack, so that the inner loops run over contiguous samples.
constexpr int kChunk = 256;
// Widest box mask: its column sums of one chunk sit on the stack too.
constexpr int kMaxBoxSide = 63;

// Largest |sample| of T.
template <class T>
constexpr std::int64_t kSampleMagnitude =
    std::max<std::int64_t>(-static_cast<std::int64_t>(std::numeric_limits<T>::lowest()), std::numeric_limits<T>::max());

// The reference kernel: every output formed on its own in 64 bits, taps in order, then divided exactly.
// tap(r, c) gives the weight of mask row r, column c; the mask is applied turned by 180 degrees about the anchor.
template <class T, class Tap>
void referenceFilter(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Size kernel,
                     int anchorX, int anchorY, std::int64_t divisor, Tap tap) {
  for (int y = 0; y < size.height; ++y) {
    T* out = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x) {
      std::int64_t sum = 0;
      for (int r = 0; r < kernel.height; ++r) {
        const T* in = rowAt(src, srcStep, y + anchorY - r);
        for (int c = 0; c < kernel.width; ++c) sum += std::int64_t{tap(r, c)} * in[x + anchorX - c];
      }
      out[x] = saturate<T>(divideEven(sum, divisor));
    }
  }
}

// Division of 32-bit sums by a fixed divisor, in lanes: a rounding shift for powers of two, else the float
// reciprocal estimate corrected to the exact quotient.
struct LaneDivisor {
  std::int32_t divisor = 1;
  int shift = -1;  // log2(divisor) when it is a power of two
  float inverse = 1.f;

  explicit LaneDivisor(std::int32_t d) : divisor(d), inverse(1.f / static_cast<float>(d)) {
    if ((d & (d - 1)) == 0)
      for (shift = 0; (std::int32_t{1} << shift) != d; ++shift) {
      }
  }
  // Whether sums up to `bound` in magnitude are divided exactly in lanes.
  bool exactFor(std::int64_t bound) const {
    return shift >= 0 ? bound <= (1 << 30) : bound <= (1 << 30) && divisor <= 65536;
  }
  std::int32_t operator()(std::int32_t s) const {
    if (shift == 0) return s;
    if (shift > 0) return scaleDownLanes(s, shift);
    return divideHalfEven(s, divisor, inverse);
  }
};

// The vectorised general convolution: per output row and chunk of columns, one pass per non-zero tap adding
// tap x the shifted source row into 32-bit accumulators, then one dividing pass and the saturating store.
template <class T>
void convolveChunks(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                    const std::int32_t* taps, Size kernel, int anchorX, int anchorY, const LaneDivisor& divide) {
  alignas(32) std::int32_t acc[kChunk];
  for (int y = 0; y < size.height; ++y) {
    T* out = rowAt(dst, dstStep, y);
    for (int x0 = 0; x0 < size.width; x0 += kChunk) {
      const int n = std::min(kChunk, size.width - x0);
      std::fill(acc, acc + n, 0);
      for (int r = 0; r < kernel.height; ++r) {
        const T* in = rowAt(src, srcStep, y + anchorY - r) + x0 + anchorX;
        for (int c = 0; c < kernel.width; ++c) {
          const std::int32_t t = taps[r * kernel.width + c];
          if (t == 0) continue;
          const T* p = in - c;
#pragma omp simd
          for (int x = 0; x < n; ++x) acc[x] += t * static_cast<std::int32_t>(p[x]);
        }
      }
      T* o = out + x0;
      if (divide.shift == 0) {
#pragma omp simd
        for (int x = 0; x < n; ++x) o[x] = saturate<T>(acc[x]);
      } else if (divide.shift > 0) {
        const int shift = divide.shift;
#pragma omp simd
        for (int x = 0; x < n; ++x) o[x] = saturate<T>(scaleDownLanes(acc[x], shift));
      } else {
        const std::int32_t d = divide.divisor;
        const float inv = divide.inverse;
#pragma omp simd
        for (int x = 0; x < n; ++x) o[x] = saturate<T>(divideHalfEven(acc[x], d, inv));
      }
    }
  }
}

// The 3x3 Gaussian in lanes: 8-bit sums (at most 4080) in 16 bits, 16-bit sums in 32.
template <class T>
Status gauss3x3Lanes(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size) {
  using Acc = std::conditional_t<std::is_same_v<T, std::uint8_t>, std::uint16_t, std::int32_t>;
  return map3x3(src, srcStep, dst, dstStep, size, [](const T* a, const T* b, const T* c, int x) {
    const Acc top = static_cast<Acc>(Acc{a[x - 1]} + Acc{a[x + 1]} + 2 * Acc{a[x]});
    const Acc middle = static_cast<Acc>(Acc{b[x - 1]} + Acc{b[x + 1]} + 2 * Acc{b[x]});
    const Acc bottom = static_cast<Acc>(Acc{c[x - 1]} + Acc{c[x + 1]} + 2 * Acc{c[x]});
    const Acc sum = static_cast<Acc>(top + bottom + 2 * middle);
    return saturate<T>(static_cast<std::int32_t>(scaleDownLanes<Acc>(sum, 4)));
  });
}

// The 5x5 Gaussian in lanes: the taps grouped by value (the mask is symmetric in both axes and the diagonal).
template <class T>
void gauss5x5Lanes(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size) {
  const float inv = 1.f / static_cast<float>(kGauss5x5Divisor);
  for (int y = 0; y < size.height; ++y) {
    const T* r0 = rowAt(src, srcStep, y - 2);
    const T* r1 = rowAt(src, srcStep, y - 1);
    const T* r2 = rowAt(src, srcStep, y);
    const T* r3 = rowAt(src, srcStep, y + 1);
    const T* r4 = rowAt(src, srcStep, y + 2);
    T* out = rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) {
      using I = std::int32_t;
      const I corners = I{r0[x - 2]} + r0[x + 2] + r4[x - 2] + r4[x + 2];
      const I sevens = I{r0[x - 1]} + r0[x + 1] + r4[x - 1] + r4[x + 1] + r1[x - 2] + r1[x + 2] + r3[x - 2] + r3[x + 2];
      const I twelves = I{r0[x]} + r4[x] + r2[x - 2] + r2[x + 2];
      const I thirtyOnes = I{r1[x - 1]} + r1[x + 1] + r3[x - 1] + r3[x + 1];
      const I fiftyTwos = I{r1[x]} + r3[x] + r2[x - 1] + r2[x + 1];
      const I sum = 2 * corners + 7 * sevens + 12 * twelves + 31 * thirtyOnes + 52 * fiftyTwos + 127 * I{r2[x]};
      if constexpr (std::is_same_v<T, std::uint8_t>)
        out[x] = static_cast<T>(divide571(static_cast<std::uint32_t>(sum)));
      else
        out[x] = saturate<T>(divideHalfEven(sum, kGauss5x5Divisor, inv));
    }
  }
}

// One vectorised store loop per division rule, so the rule is chosen once per chunk.
template <class T, class Sum, class Divide>
void storeDivided(T* out, const Sum* sums, int n, Divide divide) {
#pragma omp simd
  for (int x = 0; x < n; ++x) out[x] = saturate<T>(divide(sums[x]));
}

// Sums of `width` neighbouring column sums, divided and stored in one pass: for the narrow masks the engines use
// the width is a constant, so each output's sum stays in registers. The rounded mean of samples of T lies within
// their range, so it needs no saturation.
template <int... C, class T, class Sum, class Divide>
void storeRowSums(std::integer_sequence<int, C...>, T* out, const Sum* columns, int n, Divide divide) {
  forEachSpan<T>(n, [&](int x0, auto count) PRIM_SPAN_INLINE {
    const Sum* __restrict in = columns + x0;
    T* __restrict o = out + x0;
    const Divide div = divide;
#pragma omp simd
    for (int x = 0; x < count; ++x) o[x] = static_cast<T>(div(static_cast<Sum>((in[x + C] + ...))));
  });
}

// Any other width: the row sums built a column at a time in `acc`, then divided.
template <class T, class Sum, class Divide>
void storeRowSums(T* out, const Sum* columns, int n, int width, Sum* acc, Divide divide) {
  std::copy(columns, columns + n, acc);
  for (int c = 1; c < width; ++c) {
    const Sum* p = columns + c;
#pragma omp simd
    for (int x = 0; x < n; ++x) acc[x] = static_cast<Sum>(acc[x] + p[x]);
  }
  storeDivided(out, acc, n, divide);
}

template <class T, class Sum, class Divide>
void storeBoxRow(T* out, const Sum* columns, int n, int width, Sum* acc, Divide divide) {
  if (width == 3)
    storeRowSums(std::make_integer_sequence<int, 3>{}, out, columns, n, divide);
  else if (width == 5)
    storeRowSums(std::make_integer_sequence<int, 5>{}, out, columns, n, divide);
  else
    storeRowSums(out, columns, n, width, acc, divide);
}

// The box mean by running sums: per chunk of columns, the column sums over the window's rows are formed once at
// the top and then moved down a row at a time (the row entering added, the row leaving subtracted, from one buffer
// of sums into the other); each output then sums mask.width neighbouring column sums and is divided exactly by the
// area. The sums are the same integers as the window's own, so the output is too, and a taller window costs no
// more per row. Sum holds every window sum (16-bit lanes hold twice as many a vector as 32-bit ones).
template <class Sum, class T, class Divide>
void boxRunningSums(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Size mask,
                    Divide divide) {
  const int rx = mask.width / 2, ry = mask.height / 2;
  alignas(32) Sum sums[2][kChunk + kMaxBoxSide];
  alignas(32) Sum acc[kChunk];
  for (int x0 = 0; x0 < size.width; x0 += kChunk) {
    const int n = std::min(kChunk, size.width - x0);
    const int span = n + mask.width - 1;
    Sum* columns = sums[0];
    Sum* next = sums[1];
    std::fill(columns, columns + span, Sum(0));
    for (int r = -ry; r < ry; ++r) {
      const T* in = rowAt(src, srcStep, r) + x0 - rx;
#pragma omp simd
      for (int j = 0; j < span; ++j) columns[j] = static_cast<Sum>(columns[j] + in[j]);
    }
    for (int y = 0; y < size.height; ++y) {
      // The window moves to rows y - ry .. y + ry: the row below enters, the top row of the previous one leaves
      // (on the first row nothing leaves: the row read as leaving is the entering one, masked off).
      const T* entering = rowAt(src, srcStep, y + ry) + x0 - rx;
      const T* leaving = y == 0 ? entering : rowAt(src, srcStep, y - ry - 1) + x0 - rx;
      const Sum leaves = y == 0 ? Sum(0) : static_cast<Sum>(~Sum(0));
      forEachSpan<T>(span, [&](int j0, auto count) PRIM_SPAN_INLINE {
        const Sum* __restrict c = columns + j0;
        const T* __restrict in = entering + j0;
        const T* __restrict gone = leaving + j0;
        Sum* __restrict o = next + j0;
        const Sum taken = leaves;
#pragma omp simd
        for (int j = 0; j < count; ++j) o[j] = static_cast<Sum>(c[j] + in[j] - (static_cast<Sum>(gone[j]) & taken));
      });
      std::swap(columns, next);
      storeBoxRow(rowAt(dst, dstStep, y) + x0, columns, n, mask.width, acc, divide);
    }
  }
}

template <class T>
void boxLanes(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Size mask) {
  const std::int32_t area = mask.width * mask.height;
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    NearestDivide16 divide;
    if (divide.fit(area, area * 255)) {
      boxRunningSums<std::uint16_t>(src, srcStep, dst, dstStep, size, mask, divide);
      return;
    }
  }
  const float inv = 1.f / static_cast<float>(area);
  const float halfArea = 0.5f * static_cast<float>(area);
  // The area of odd sides is odd; small sums are divided in float lanes.
  if (static_cast<std::int64_t>(area) * kSampleMagnitude<T> < (std::int64_t{1} << 21))
    boxRunningSums<std::int32_t>(src, srcStep, dst, dstStep, size, mask,
                                 [=](std::int32_t s) { return divideOddNearest(s, halfArea, inv); });
  else
    boxRunningSums<std::int32_t>(src, srcStep, dst, dstStep, size, mask,
                                 [=](std::int32_t s) { return divideHalfEven(s, area, inv); });
}

template <class T>
Status checkFilter(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size) {
  return checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
}

}  // namespace

template <class T>
Status filter2D(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                const std::int32_t* taps, Size kernel, int anchorX, int anchorY, int divisor) {
  Status s = checkFilter(src, srcStep, dst, dstStep, size);
  if (s != kOk) return s;
  if (taps == nullptr) return kNullPtr;
  if (kernel.width < 1 || kernel.height < 1 || anchorX < 0 || anchorX >= kernel.width || anchorY < 0 ||
      anchorY >= kernel.height || divisor < 1)
    return kBadArg;
  const std::int64_t count = std::int64_t{kernel.width} * kernel.height;
  std::int64_t tapMagnitude = 0;
  for (std::int64_t i = 0; i < count && tapMagnitude <= std::numeric_limits<std::int32_t>::max(); ++i)
    tapMagnitude += std::llabs(std::int64_t{taps[i]});
  const std::int64_t bound = tapMagnitude * kSampleMagnitude<T>;
  if (tapMagnitude > std::numeric_limits<std::int32_t>::max() || bound > std::numeric_limits<std::int32_t>::max())
    return kBadArg;
  const LaneDivisor divide(divisor);
  if (referenceKernels() || !divide.exactFor(bound)) {
    referenceFilter(src, srcStep, dst, dstStep, size, kernel, anchorX, anchorY, divisor,
                    [taps, kernel](int r, int c) { return taps[r * kernel.width + c]; });
  } else {
    withWideKernels([&] { convolveChunks(src, srcStep, dst, dstStep, size, taps, kernel, anchorX, anchorY, divide); });
  }
  return kOk;
}

template <class T>
Status filterGauss3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size) {
  if (!referenceKernels()) {
    Status s = kOk;
    withWideKernels([&] { s = gauss3x3Lanes(src, srcStep, dst, dstStep, size); });
    return s;
  }
  const Status s = checkFilter(src, srcStep, dst, dstStep, size);
  if (s != kOk) return s;
  referenceFilter(src, srcStep, dst, dstStep, size, Size{3, 3}, 1, 1, kGauss3x3Divisor,
                  [](int r, int c) { return kGauss3x3Taps[r * 3 + c]; });
  return kOk;
}

Status filterGauss3x3(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size) {
  return map3x3(src, srcStep, dst, dstStep, size, [](const float* a, const float* b, const float* c, int x) {
    const float corners = (a[x - 1] + a[x + 1]) + (c[x - 1] + c[x + 1]);
    const float edges = (a[x] + c[x]) + (b[x - 1] + b[x + 1]);
    // 4v + 4v + 8v on a constant: every partial sum exact, so a constant stays exactly constant.
    return ((corners + 4.f * b[x]) + 2.f * edges) * 0.0625f;
  });
}

template <class T>
Status filterGauss5x5(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size) {
  const Status s = checkFilter(src, srcStep, dst, dstStep, size);
  if (s != kOk) return s;
  if (referenceKernels())
    referenceFilter(src, srcStep, dst, dstStep, size, Size{5, 5}, 2, 2, kGauss5x5Divisor,
                    [](int r, int c) { return kGauss5x5Taps[r * 5 + c]; });
  else
    withWideKernels([&] { gauss5x5Lanes(src, srcStep, dst, dstStep, size); });
  return kOk;
}

template <class T>
Status filterBox(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Size mask) {
  const Status s = checkFilter(src, srcStep, dst, dstStep, size);
  if (s != kOk) return s;
  if (mask.width < 1 || mask.height < 1 || mask.width % 2 == 0 || mask.height % 2 == 0 || mask.width > kMaxBoxSide ||
      mask.height > kMaxBoxSide)
    return kBadArg;
  if (referenceKernels())
    referenceFilter(src, srcStep, dst, dstStep, size, mask, mask.width / 2, mask.height / 2,
                    std::int64_t{mask.width} * mask.height, [](int, int) { return 1; });
  else
    withWideKernels([&] { boxLanes(src, srcStep, dst, dstStep, size, mask); });
  return kOk;
}

#define PRIM_FILTER2D_TYPES(X) X(std::uint8_t) X(std::int16_t)
#define PRIM_INSTANTIATE(T)                                                                                            \
  template Status filter2D<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, const std::int32_t*, Size, int, int, \
                              int);                                                                                    \
  template Status filterGauss3x3<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size);                               \
  template Status filterGauss5x5<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size);                               \
  template Status filterBox<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, Size);
PRIM_FILTER2D_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_FILTER2D_TYPES

}  // namespace prim
