#include "prim/resize/resize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/core/saturate.h"

namespace prim {
namespace {

constexpr double kCubicA = -0.5;

// Source index and weight of every tap, four per destination sample along one axis.
struct Taps {
  AlignedArray<int> index;
  AlignedArray<float> weight;
};

bool makeTaps(int srcLen, int dstLen, double factor, Taps& taps) {
  const std::size_t n = static_cast<std::size_t>(dstLen) * 4;
  taps.index = alignedArray<int>(n);
  taps.weight = alignedArray<float>(n);
  if (!taps.index || !taps.weight) return false;
  for (int d = 0; d < dstLen; ++d) {
    const double pos = (d + 0.5) / factor - 0.5;
    const double base = std::floor(pos);
    const double f = pos - base;
    const double w[4] = {cubicWeight(1.0 + f), cubicWeight(f), cubicWeight(1.0 - f), cubicWeight(2.0 - f)};
    const int first = truncate<int>(std::fmin(std::fmax(base - 1.0, -4.0), static_cast<double>(srcLen)));
    for (int k = 0; k < 4; ++k) {
      int s = first + k;
      s = s < 0 ? 0 : (s >= srcLen ? srcLen - 1 : s);
      taps.index[std::size_t(d) * 4 + k] = s;
      taps.weight[std::size_t(d) * 4 + k] = static_cast<float>(w[k]);
    }
  }
  return true;
}

void resizeRow(const float* src, float* dst, int dstWidth, const int* index, const float* weight) {
  for (int x = 0; x < dstWidth; ++x) {
    const int* i = index + std::size_t(x) * 4;
    const float* w = weight + std::size_t(x) * 4;
    dst[x] = ((w[0] * src[i[0]] + w[1] * src[i[1]]) + w[2] * src[i[2]]) + w[3] * src[i[3]];
  }
}

void blendRows(const float* const rows[4], const float* w, float* dst, int width) {
  const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
  const float *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
#pragma omp simd
  for (int x = 0; x < width; ++x) dst[x] = ((w0 * r0[x] + w1 * r1[x]) + w2 * r2[x]) + w3 * r3[x];
}

// Contiguous taps of the integer resizers: output d reads source samples first[d] .. first[d] + n - 1 with the
// weights weight[d * n + k]; every index lies inside the source, the weights of outside positions having been
// added to the edge sample's.
struct SpanTaps {
  int n = 0;
  AlignedArray<int> first;
  AlignedArray<float> weight;
};

// Clamped source range and weights of one output, in double.
struct OutputWeights {
  int lo = 0;
  int hi = 0;
  double w[8] = {};  // Lanczos uses six; super-sampling goes through the vector below
  std::vector<double> many;
};

int clampIndex(double i, int len) {
  return truncate<int>(std::fmin(std::fmax(i, 0.0), static_cast<double>(len - 1)));
}

// The weights of output d along an axis of srcLen samples, before normalisation.
void lanczosWeights(int d, double factor, int srcLen, OutputWeights& o) {
  const double pos = (d + 0.5) / factor - 0.5;
  const double base = std::floor(pos);
  o.lo = clampIndex(base - 2.0, srcLen);
  o.hi = clampIndex(base + 3.0, srcLen);
  std::fill(std::begin(o.w), std::end(o.w), 0.0);
  for (int k = -2; k <= 3; ++k) {
    const double i = base + k;
    o.w[clampIndex(i, srcLen) - o.lo] += lanczos3Weight(pos - i);
  }
}

void superSampleWeights(int d, double factor, int srcLen, OutputWeights& o) {
  const double a = d / factor;
  const double b = (d + 1) / factor;
  o.lo = clampIndex(std::floor(a), srcLen);
  o.hi = clampIndex(std::ceil(b) - 1.0, srcLen);
  const int span = o.hi - o.lo + 1;  // at most srcLen
  o.many.assign(static_cast<std::size_t>(span), 0.0);
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = o.lo; i <= o.hi; ++i) {
    // The edge samples also stand for everything beyond them.
    const double left = i == 0 ? -inf : i;
    const double right = i == srcLen - 1 ? inf : i + 1.0;
    o.many[static_cast<std::size_t>(i - o.lo)] = std::fmax(0.0, std::fmin(b, right) - std::fmax(a, left));
  }
}

void outputWeights(int d, double factor, int srcLen, ResizeKernel kernel, OutputWeights& o) {
  if (kernel == ResizeKernel::kLanczos3)
    lanczosWeights(d, factor, srcLen, o);
  else
    superSampleWeights(d, factor, srcLen, o);
}

bool makeSpanTaps(int srcLen, int dstLen, double factor, ResizeKernel kernel, SpanTaps& taps) {
  OutputWeights o;
  // Six taps for Lanczos; the widest clamped interval for super-sampling (a cheap pass without the weights).
  int n = std::min(6, srcLen);
  if (kernel == ResizeKernel::kSuperSample) {
    n = 1;
    for (int d = 0; d < dstLen; ++d)
      n = std::max(n, clampIndex(std::ceil((d + 1) / factor) - 1.0, srcLen) - clampIndex(std::floor(d / factor), srcLen) + 1);
  }
  const std::size_t count = static_cast<std::size_t>(dstLen) * static_cast<std::size_t>(n);
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(float) / 2) return false;
  taps.n = n;
  taps.first = alignedArray<int>(static_cast<std::size_t>(dstLen));
  taps.weight = alignedArray<float>(count);
  if (!taps.first || !taps.weight) return false;
  for (int d = 0; d < dstLen; ++d) {
    outputWeights(d, factor, srcLen, kernel, o);
    const double* w = kernel == ResizeKernel::kLanczos3 ? o.w : o.many.data();
    const int span = o.hi - o.lo + 1;
    double sum = 0.0;
    for (int k = 0; k < span; ++k) sum += w[k];
    // Factors so small that the interval ends overflow leave no usable weights: the edge sample then stands alone.
    if (!(sum > 0.0) || !std::isfinite(sum)) {
      o.many.assign(static_cast<std::size_t>(span), 0.0);
      o.many[0] = 1.0;
      w = o.many.data();
      sum = 1.0;
    }
    // Near the end of the source the window moves left so that it stays inside; the extra taps weigh 0.
    const int first = std::min(o.lo, srcLen - n);
    taps.first[d] = first;
    float* out = taps.weight.get() + static_cast<std::size_t>(d) * n;
    for (int k = 0; k < n; ++k) {
      const int j = first + k - o.lo;
      out[k] = j >= 0 && j < span ? static_cast<float>(w[j] / sum) : 0.0f;
    }
  }
  return true;
}

// One source row (already in float) along x: out[x] = the sum of the taps in order, in single precision.
template <int N>
void spanRowFixed(const float* src, float* out, int dstWidth, const int* first, const float* weight) {
  for (int x = 0; x < dstWidth; ++x) {
    const float* s = src + first[x];
    const float* w = weight + static_cast<std::size_t>(x) * N;
    float acc = w[0] * s[0];
#pragma GCC unroll 8
    for (int k = 1; k < N; ++k) acc += w[k] * s[k];
    out[x] = acc;
  }
}

void spanRow(const float* src, float* out, int dstWidth, const SpanTaps& taps) {
  const int* first = taps.first.get();
  const float* weight = taps.weight.get();
  switch (taps.n) {
    case 1: return spanRowFixed<1>(src, out, dstWidth, first, weight);
    case 2: return spanRowFixed<2>(src, out, dstWidth, first, weight);
    case 3: return spanRowFixed<3>(src, out, dstWidth, first, weight);
    case 4: return spanRowFixed<4>(src, out, dstWidth, first, weight);
    case 5: return spanRowFixed<5>(src, out, dstWidth, first, weight);
    case 6: return spanRowFixed<6>(src, out, dstWidth, first, weight);
    default: break;
  }
  const int n = taps.n;
  for (int x = 0; x < dstWidth; ++x) {
    const float* s = src + first[x];
    const float* w = weight + static_cast<std::size_t>(x) * n;
    float acc = w[0] * s[0];
    for (int k = 1; k < n; ++k) acc += w[k] * s[k];
    out[x] = acc;
  }
}

// The rows resized along x that the column pass reads: a window of n consecutive source rows moves down the
// image as the output rows advance, so row r lives in slot r mod n and each source row is resized once.
class RowRing {
 public:
  bool init(int n, int srcWidth, int width) {
    n_ = n;
    slotRow_.assign(static_cast<std::size_t>(n), -1);
    rows_.reset(static_cast<float*>(alignedAllocRows(width * static_cast<int>(sizeof(float)), n, &step_)));
    source_ = alignedArray<float>(static_cast<std::size_t>(srcWidth));
    return rows_ != nullptr && source_ != nullptr;
  }
  template <class T>
  const float* row(int r, const T* src, std::ptrdiff_t srcStep, Size srcSize, int dstWidth, const SpanTaps& taps) {
    const int slot = r % n_;
    float* out = rowAt(rows_.get(), step_, slot);
    if (slotRow_[static_cast<std::size_t>(slot)] != r) {
      // Each source sample feeds several taps: converted to float once.
      const T* in = rowAt(src, srcStep, r);
      float* f = source_.get();
#pragma omp simd
      for (int x = 0; x < srcSize.width; ++x) f[x] = static_cast<float>(in[x]);
      spanRow(f, out, dstWidth, taps);
      slotRow_[static_cast<std::size_t>(slot)] = r;
    }
    return out;
  }

 private:
  int n_ = 0;
  int step_ = 0;
  std::vector<int> slotRow_;
  AlignedArray<float> rows_;
  AlignedArray<float> source_;
};

bool isResizeKernel(ResizeKernel k) { return k == ResizeKernel::kSuperSample || k == ResizeKernel::kLanczos3; }

}  // namespace

double lanczos3Weight(double t) {
  const double a = std::fabs(t);
  if (a >= 3.0) return 0.0;
  if (a == std::floor(a)) return a == 0.0 ? 1.0 : 0.0;
  const double x = 3.14159265358979323846 * a;
  return 3.0 * std::sin(x) * std::sin(x / 3.0) / (x * x);
}

template <class T>
Status resize(const T* src, std::ptrdiff_t srcStep, Size srcSize, T* dst, std::ptrdiff_t dstStep, Size dstSize,
              double xFactor, double yFactor, ResizeKernel kernel) {
  return resizeRows(src, srcStep, srcSize, dst, dstStep, dstSize, xFactor, yFactor, kernel, 0, dstSize.height);
}

template <class T>
Status resizeRows(const T* src, std::ptrdiff_t srcStep, Size srcSize, T* dst, std::ptrdiff_t dstStep, Size dstSize,
                  double xFactor, double yFactor, ResizeKernel kernel, int firstRow, int lastRow) {
  Status s = checkRegion(src, srcStep, srcSize, sizeof(T));
  if (s == kOk) s = checkRegion(dst, dstStep, dstSize, sizeof(T));
  if (s != kOk) return s;
  if (firstRow < 0 || lastRow > dstSize.height || firstRow > lastRow) return kSizeErr;
  if (!std::isfinite(xFactor) || !std::isfinite(yFactor) || !(xFactor > 0.0) || !(yFactor > 0.0) ||
      !isResizeKernel(kernel))
    return kBadArg;
  if (dstSize.width > std::numeric_limits<int>::max() / static_cast<int>(sizeof(float))) return kMemErr;

  SpanTaps xTaps, yTaps;
  RowRing ring;
  const auto acc = alignedArray<float>(static_cast<std::size_t>(dstSize.width));
  if (!acc || !makeSpanTaps(srcSize.width, dstSize.width, xFactor, kernel, xTaps) ||
      !makeSpanTaps(srcSize.height, dstSize.height, yFactor, kernel, yTaps) ||
      !ring.init(yTaps.n, srcSize.width, dstSize.width))
    return kMemErr;

  const int width = dstSize.width;
  float* a = acc.get();
  for (int y = firstRow; y < lastRow; ++y) {
    const int first = yTaps.first[y];
    const float* w = yTaps.weight.get() + static_cast<std::size_t>(y) * yTaps.n;
    // Taps of weight 0 add exactly nothing, so they are skipped and their rows never resized.
    bool started = false;
    for (int k = 0; k < yTaps.n; ++k) {
      if (w[k] == 0.0f) continue;
      const float* r = ring.row(first + k, src, srcStep, srcSize, width, xTaps);
      const float wk = w[k];
      if (!started) {
#pragma omp simd
        for (int x = 0; x < width; ++x) a[x] = wk * r[x];
        started = true;
      } else {
#pragma omp simd
        for (int x = 0; x < width; ++x) a[x] += wk * r[x];
      }
    }
    if (!started) std::fill(a, a + width, 0.0f);
    T* out = rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < width; ++x) out[x] = saturateFloat<T>(a[x]);
  }
  return kOk;
}

#define PRIM_RESIZE_TYPES(X) X(std::uint8_t) X(std::uint16_t)
#define PRIM_INSTANTIATE(T)                                                                                    \
  template Status resize<T>(const T*, std::ptrdiff_t, Size, T*, std::ptrdiff_t, Size, double, double, \
                            ResizeKernel);                                                                \
  template Status resizeRows<T>(const T*, std::ptrdiff_t, Size, T*, std::ptrdiff_t, Size, double, double, \
                                ResizeKernel, int, int);
PRIM_RESIZE_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_RESIZE_TYPES

double cubicWeight(double t) {
  const double a = std::fabs(t);
  if (a <= 1.0) return ((kCubicA + 2.0) * a - (kCubicA + 3.0)) * a * a + 1.0;
  if (a < 2.0) return ((kCubicA * a - 5.0 * kCubicA) * a + 8.0 * kCubicA) * a - 4.0 * kCubicA;
  return 0.0;
}

Status resizeCubic(const float* src, std::ptrdiff_t srcStep, Size srcSize, float* dst, std::ptrdiff_t dstStep,
                   Size dstSize, double xFactor, double yFactor) {
  Status s = checkRegion(src, srcStep, srcSize, sizeof(float));
  if (s == kOk) s = checkRegion(dst, dstStep, dstSize, sizeof(float));
  if (s != kOk) return s;
  if (!std::isfinite(xFactor) || !std::isfinite(yFactor) || !(xFactor > 0.0) || !(yFactor > 0.0)) return kBadArg;

  Taps xTaps, yTaps;
  if (!makeTaps(srcSize.width, dstSize.width, xFactor, xTaps) ||
      !makeTaps(srcSize.height, dstSize.height, yFactor, yTaps))
    return kMemErr;
  // Every source row resized along x once; the column pass then reads four of them per destination row.
  int rowsStep = 0;
  AlignedArray<float> rows(static_cast<float*>(
      alignedAllocRows(dstSize.width * static_cast<int>(sizeof(float)), srcSize.height, &rowsStep)));
  if (!rows) return kMemErr;
  for (int y = 0; y < srcSize.height; ++y)
    resizeRow(rowAt(src, srcStep, y), rowAt(rows.get(), rowsStep, y), dstSize.width, xTaps.index.get(),
              xTaps.weight.get());
  for (int y = 0; y < dstSize.height; ++y) {
    const int* i = yTaps.index.get() + std::size_t(y) * 4;
    const float* const taps[4] = {rowAt(rows.get(), rowsStep, i[0]), rowAt(rows.get(), rowsStep, i[1]),
                                  rowAt(rows.get(), rowsStep, i[2]), rowAt(rows.get(), rowsStep, i[3])};
    blendRows(taps, yTaps.weight.get() + std::size_t(y) * 4, rowAt(dst, dstStep, y), dstSize.width);
  }
  return kOk;
}

}  // namespace prim
