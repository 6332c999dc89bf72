#include "prim/resize/resize.h"

#include <cmath>
#include <memory>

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

}  // namespace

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
