#include "prim/multirate/multirate.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace prim {
namespace {

// Outputs per chunk of a row pass: the local work arrays stay small and in cache.
// The inner loops are marked `omp simd`: every element is computed on its own (no reduction, so no reordering
// of sums), and destinations never overlap sources.
constexpr int kChunk = 256;

// Terms summed in one sweep over the outputs; longer filters continue in further sweeps.
constexpr int kSweepTerms = 10;

// acc[i] = (acc[i] +) c[0] * s[0][i] + c[1] * s[1][i] + ... + c[N-1] * s[N-1][i], strictly left to right.
template <bool kContinue, std::size_t... T>
inline void sumTerms(float* acc, int count, const float* c, const float* const* s, std::index_sequence<T...>) {
  const float coef[] = {c[T]...};
  const float* const src[] = {s[T]...};
#pragma omp simd
  for (int i = 0; i < count; ++i) {
    float a = kContinue ? acc[i] + coef[0] * src[0][i] : coef[0] * src[0][i];
    ((T > 0 ? void(a += coef[T] * src[T][i]) : void()), ...);
    acc[i] = a;
  }
}

template <bool kContinue>
void sumSweep(float* acc, int count, const float* c, const float* const* s, int n) {
  switch (n) {
#define PRIM_SWEEP_CASE(N) \
  case N:                  \
    return sumTerms<kContinue>(acc, count, c, s, std::make_index_sequence<N>{});
    PRIM_SWEEP_CASE(1)
    PRIM_SWEEP_CASE(2)
    PRIM_SWEEP_CASE(3)
    PRIM_SWEEP_CASE(4)
    PRIM_SWEEP_CASE(5)
    PRIM_SWEEP_CASE(6)
    PRIM_SWEEP_CASE(7)
    PRIM_SWEEP_CASE(8)
    PRIM_SWEEP_CASE(9)
    PRIM_SWEEP_CASE(10)
#undef PRIM_SWEEP_CASE
    default:
      break;
  }
}

// acc[i] = sum over the taps t of coef[t * stride] * sourceAt(t)[i], in tap order; zero taps add nothing and are
// skipped, so the sum starts with the first non-zero product.
template <class SourceAt>
inline void weightedSum(float* acc, int count, const float* coef, int coefCount, int stride, SourceAt sourceAt) {
  float c[kMaxMultirateTaps];
  const float* s[kMaxMultirateTaps];
  int n = 0;
  for (int t = 0; t < coefCount; ++t) {
    if (coef[t * stride] == 0.f) continue;
    c[n] = coef[t * stride];
    s[n++] = sourceAt(t);
  }
  if (n == 0) std::fill(acc, acc + count, 0.f);
  for (int first = 0; first < n; first += kSweepTerms) {
    const int m = std::min(kSweepTerms, n - first);
    if (first == 0)
      sumSweep<false>(acc, count, c, s, m);
    else
      sumSweep<true>(acc, count, c + first, s + first, m);
  }
}

// dst[i * kStride] = a[i] + b[i], or dst[i * kStride] += a[i] + b[i] with kAdd.
template <int kStride, bool kAdd>
inline void storeSum(float* dst, const float* a, const float* b, int count) {
#pragma omp simd
  for (int i = 0; i < count; ++i) {
    if constexpr (kAdd)
      dst[i * kStride] += a[i] + b[i];
    else
      dst[i * kStride] = a[i] + b[i];
  }
}

template <int kStride>
inline void storeSum(float* dst, const float* a, const float* b, int count, bool accumulate) {
  (accumulate ? storeSum<kStride, true> : storeSum<kStride, false>)(dst, a, b, count);
}

// Source extent of a pass along one direction; kSizeErr when it does not fit an int.
bool extent(long long length, int* out) {
  if (length <= 0 || length > INT_MAX) return false;
  *out = static_cast<int>(length);
  return true;
}

Status checkTaps(const float* f0, const float* f1, int taps, bool even) {
  if (f0 == nullptr || f1 == nullptr) return kNullPtr;
  if (taps < 1 || taps > kMaxMultirateTaps || (even && taps % 2 != 0)) return kBadArg;
  return kOk;
}

// The arguments of a decimating pass along rows or along columns.
Status checkDecimation(const float* src, std::ptrdiff_t srcStep, const float* lo, std::ptrdiff_t loStep,
                       const float* hi, std::ptrdiff_t hiStep, Size dstSize, const float* hLo, const float* hHi,
                       int taps, bool alongRows) {
  Status s = checkTaps(hLo, hHi, taps, false);
  if (s != kOk) return s;
  if (dstSize.width <= 0 || dstSize.height <= 0) return kSizeErr;
  Size srcSize = dstSize;
  int& filtered = alongRows ? srcSize.width : srcSize.height;
  if (!extent(2LL * filtered + taps - 2, &filtered)) return kSizeErr;
  s = checkRegion(lo, loStep, dstSize, sizeof(float));
  if (s == kOk) s = checkRegion(hi, hiStep, dstSize, sizeof(float));
  if (s == kOk) s = checkRegion(src, srcStep, srcSize, sizeof(float));
  return s;
}

// The arguments of an interpolating pass along rows or along columns.
Status checkInterpolation(const float* a, std::ptrdiff_t aStep, const float* b, std::ptrdiff_t bStep, const float* dst,
                          std::ptrdiff_t dstStep, Size dstSize, const float* gA, const float* gB, int taps,
                          bool alongRows) {
  Status s = checkTaps(gA, gB, taps, true);
  if (s != kOk) return s;
  if (dstSize.width <= 0 || dstSize.height <= 0) return kSizeErr;
  Size srcSize = dstSize;
  int& filtered = alongRows ? srcSize.width : srcSize.height;
  if (filtered % 2 != 0) return kSizeErr;
  filtered = filtered / 2 + taps / 2 - 1;
  s = checkRegion(dst, dstStep, dstSize, sizeof(float));
  if (s == kOk) s = checkRegion(a, aStep, srcSize, sizeof(float));
  if (s == kOk) s = checkRegion(b, bStep, srcSize, sizeof(float));
  return s;
}

}  // namespace

Status decimatePairRows(const float* src, std::ptrdiff_t srcStep, float* lo, std::ptrdiff_t loStep, float* hi,
                        std::ptrdiff_t hiStep, Size dstSize, const float* hLo, const float* hHi, int taps) {
  const Status s = checkDecimation(src, srcStep, lo, loStep, hi, hiStep, dstSize, hLo, hHi, taps, true);
  if (s != kOk) return s;

  // The stride-2 reads are split into even and odd sample streams first so that every tap is a unit-stride loop.
  std::array<float, kChunk + kMaxMultirateTaps> even, odd;
  for (int y = 0; y < dstSize.height; ++y) {
    const float* row = rowAt(src, srcStep, y);
    float* loRow = rowAt(lo, loStep, y);
    float* hiRow = rowAt(hi, hiStep, y);
    for (int n0 = 0; n0 < dstSize.width; n0 += kChunk) {
      const int count = std::min(kChunk, dstSize.width - n0);
      const float* s0 = row + 2 * std::ptrdiff_t(n0);
      const int total = 2 * count + taps - 2;
      const int evens = (total + 1) / 2, odds = total / 2;
#pragma omp simd
      for (int i = 0; i < evens; ++i) even[i] = s0[2 * i];
#pragma omp simd
      for (int i = 0; i < odds; ++i) odd[i] = s0[2 * i + 1];
      const auto at = [&](int k) {
        const int q = taps - 1 - k;
        return (q % 2 != 0 ? odd.data() : even.data()) + q / 2;
      };
      weightedSum(loRow + n0, count, hLo, taps, 1, at);
      weightedSum(hiRow + n0, count, hHi, taps, 1, at);
    }
  }
  return kOk;
}

Status decimatePairColumns(const float* src, std::ptrdiff_t srcStep, float* lo, std::ptrdiff_t loStep, float* hi,
                           std::ptrdiff_t hiStep, Size dstSize, const float* hLo, const float* hHi, int taps) {
  const Status s = checkDecimation(src, srcStep, lo, loStep, hi, hiStep, dstSize, hLo, hHi, taps, false);
  if (s != kOk) return s;

  for (int n = 0; n < dstSize.height; ++n) {
    const auto at = [&](int k) { return rowAt(src, srcStep, 2 * n + taps - 1 - k); };
    weightedSum(rowAt(lo, loStep, n), dstSize.width, hLo, taps, 1, at);
    weightedSum(rowAt(hi, hiStep, n), dstSize.width, hHi, taps, 1, at);
  }
  return kOk;
}

Status interpolatePairRows(const float* a, std::ptrdiff_t aStep, const float* b, std::ptrdiff_t bStep, float* dst,
                           std::ptrdiff_t dstStep, Size dstSize, const float* gA, const float* gB, int taps,
                           bool accumulate) {
  const Status s = checkInterpolation(a, aStep, b, bStep, dst, dstStep, dstSize, gA, gB, taps, true);
  if (s != kOk) return s;
  const int half = taps / 2;

  std::array<float, kChunk> sumA, sumB;
  const int pairs = dstSize.width / 2;
  for (int y = 0; y < dstSize.height; ++y) {
    const float* aRow = rowAt(a, aStep, y);
    const float* bRow = rowAt(b, bStep, y);
    float* out = rowAt(dst, dstStep, y);
    for (int m0 = 0; m0 < pairs; m0 += kChunk) {
      const int count = std::min(kChunk, pairs - m0);
      for (int p = 0; p < 2; ++p) {
        weightedSum(sumA.data(), count, gA + p, half, 2, [&](int j) { return aRow + m0 + half - 1 - j; });
        weightedSum(sumB.data(), count, gB + p, half, 2, [&](int j) { return bRow + m0 + half - 1 - j; });
        // The two phases land on the even and the odd outputs.
        storeSum<2>(out + 2 * std::ptrdiff_t(m0) + p, sumA.data(), sumB.data(), count, accumulate);
      }
    }
  }
  return kOk;
}

Status interpolatePairColumns(const float* a, std::ptrdiff_t aStep, const float* b, std::ptrdiff_t bStep, float* dst,
                              std::ptrdiff_t dstStep, Size dstSize, const float* gA, const float* gB, int taps,
                              bool accumulate) {
  const Status s = checkInterpolation(a, aStep, b, bStep, dst, dstStep, dstSize, gA, gB, taps, false);
  if (s != kOk) return s;
  const int half = taps / 2;

  std::array<float, kChunk> sumA, sumB;
  for (int t = 0; t < dstSize.height; ++t) {
    const int m = t / 2, p = t % 2;
    float* out = rowAt(dst, dstStep, t);
    for (int x0 = 0; x0 < dstSize.width; x0 += kChunk) {
      const int count = std::min(kChunk, dstSize.width - x0);
      weightedSum(sumA.data(), count, gA + p, half, 2, [&](int j) { return rowAt(a, aStep, m + half - 1 - j) + x0; });
      weightedSum(sumB.data(), count, gB + p, half, 2, [&](int j) { return rowAt(b, bStep, m + half - 1 - j) + x0; });
      storeSum<1>(out + x0, sumA.data(), sumB.data(), count, accumulate);
    }
  }
  return kOk;
}

}  // namespace prim
