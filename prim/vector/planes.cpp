/*
 * Provides element-wise add, multiply and divide of one float region into another, and the search
 * for a region's first minimum. The three arithmetic functions share one row loop that validates
 * both regions and applies a lambda to each pair of samples. minIndex validates its arguments,
 * then runs either a plain scan or a two-pass search, chosen by a process-wide flag that the hooks
 * function sets.
 */
#include "prim/vector/planes.h"

#include <atomic>
#include <limits>

namespace prim {
namespace {

// Read with relaxed ordering by minIndex; it only selects which search runs.
std::atomic<bool> gScalarMinIndex{false};

template <class Op>
Status binaryInPlace(const float* src, std::ptrdiff_t srcStep, float* srcDst, std::ptrdiff_t srcDstStep, Size size,
                     Op op) {
  const Status s = checkRegions(src, srcStep, sizeof(float), srcDst, srcDstStep, sizeof(float), size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const float* a = rowAt(src, srcStep, y);
    float* b = rowAt(srcDst, srcDstStep, y);
#pragma omp simd
    // op takes the srcDst sample first, so divInPlace computes srcDst / src.
    for (int x = 0; x < size.width; ++x) b[x] = op(b[x], a[x]);
  }
  return kOk;
}

void minIndexScalar(const float* src, std::ptrdiff_t srcStep, Size size, float* value, int* x, int* y) {
  float best = std::numeric_limits<float>::infinity();
  int bx = -1, by = -1;
  for (int j = 0; j < size.height; ++j) {
    const float* row = rowAt(src, srcStep, j);
    for (int i = 0; i < size.width; ++i) {
      // Strict < keeps the earliest of equal values, and the equality branch lets the first sample
      // win when it is +inf and nothing smaller has been seen; a NaN sample fails both tests.
      if (row[i] < best || (bx < 0 && row[i] == best)) {
        best = row[i];
        bx = i;
        by = j;
      }
    }
  }
  // Only a region made up entirely of NaN samples leaves bx at -1.
  if (bx < 0) {
    bx = by = 0;
    best = src[0];
  }
  *value = best;
  *x = bx;
  *y = by;
}

// The row minima vectorise; only the row holding the smallest of them is scanned for its first occurrence.
void minIndexTwoPass(const float* src, std::ptrdiff_t srcStep, Size size, float* value, int* x, int* y) {
  float best = std::numeric_limits<float>::infinity();
  int by = -1;
  for (int j = 0; j < size.height; ++j) {
    const float* row = rowAt(src, srcStep, j);
    float m = std::numeric_limits<float>::infinity();
#pragma omp simd reduction(min : m)
    for (int i = 0; i < size.width; ++i) m = row[i] < m ? row[i] : m;
    // Strict < across rows keeps the earliest row among equal minima: row minima 3, 1, 1 give by =
    // 1, and that row is then scanned for the first column holding 1.
    if (m < best || (by < 0 && m == best)) {
      best = m;
      by = j;
    }
  }
  int bx = -1;
  if (by >= 0) {
    const float* row = rowAt(src, srcStep, by);
    for (int i = 0; i < size.width && bx < 0; ++i)
      if (row[i] == best) bx = i;
  }
  if (bx < 0) {
    bx = by = 0;
    best = src[0];
  }
  *value = best;
  *x = bx;
  *y = by;
}

}  // namespace

Status addInPlace(const float* src, std::ptrdiff_t srcStep, float* srcDst, std::ptrdiff_t srcDstStep, Size size) {
  return binaryInPlace(src, srcStep, srcDst, srcDstStep, size, [](float b, float a) { return b + a; });
}

Status mulInPlace(const float* src, std::ptrdiff_t srcStep, float* srcDst, std::ptrdiff_t srcDstStep, Size size) {
  return binaryInPlace(src, srcStep, srcDst, srcDstStep, size, [](float b, float a) { return b * a; });
}

Status divInPlace(const float* src, std::ptrdiff_t srcStep, float* srcDst, std::ptrdiff_t srcDstStep, Size size) {
  return binaryInPlace(src, srcStep, srcDst, srcDstStep, size, [](float b, float a) { return b / a; });
}

Status minIndex(const float* src, std::ptrdiff_t srcStep, Size size, float* value, int* x, int* y) {
  if (value == nullptr || x == nullptr || y == nullptr) return kNullPtr;
  const Status s = checkRegion(src, srcStep, size, sizeof(float));
  if (s != kOk) return s;
  if (gScalarMinIndex.load(std::memory_order_relaxed))
    minIndexScalar(src, srcStep, size, value, x, y);
  else
    minIndexTwoPass(src, srcStep, size, value, x, y);
  return kOk;
}

namespace hooks {
void useScalarMinIndex(bool on) { gScalarMinIndex.store(on); }
}  // namespace hooks

}  // namespace prim
