#include "prim/pyramid/pyramid.h"

#include <limits>

namespace prim {
namespace {

// Index i of a line of n samples mirrored about its end samples (-1 -> 1, n -> n - 2), folded as often as a
// line shorter than the kernel needs.
int mirrorIndex(int i, int n) {
  if (n == 1) return 0;
  const int period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// Work rows are kept 32-byte aligned inside the caller's buffer.
constexpr int kAlign = 32;

float* alignedRow(std::uint8_t* buffer, std::ptrdiff_t offsetFloats) {
  const auto base = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t aligned = (base + kAlign - 1) / kAlign * kAlign;
  return reinterpret_cast<float*>(aligned) + offsetFloats;
}

Status bufferBytes(int width, int rows, int pad, int* bytes) {
  if (bytes == nullptr) return kNullPtr;
  if (width <= 0) return kSizeErr;
  // Rows of width + 2 pad floats, each rounded to 8 floats so that the next row starts aligned.
  const long long rowFloats = (static_cast<long long>(width) + 2 * pad + 7) / 8 * 8;
  const long long total = rowFloats * rows * static_cast<long long>(sizeof(float)) + kAlign;
  if (total > std::numeric_limits<int>::max()) return kSizeErr;
  *bytes = static_cast<int>(total);
  return kOk;
}

int rowFloats(int width, int pad) {
  return (width + 2 * pad + 7) / 8 * 8;
}

// (1, 4, 6, 4, 1) in an order that is exact on a constant: 2v + 6v rounds to exactly 8v, and 8v + 8v is exact.
inline float reduceTaps(float a, float b, float c, float d, float e) {
  return ((a + e) + 6.f * c) + 4.f * (b + d);
}

}  // namespace

Size pyramidReducedSize(Size src) {
  return Size{(src.width + 1) / 2, (src.height + 1) / 2};
}

Status pyramidReduceBufferSize(int width, int* bytes) {
  return bufferBytes(width, 1, 2, bytes);
}

Status pyramidExpandBufferSize(int width, int* bytes) {
  return bufferBytes(width, 2, 1, bytes);
}

Status pyramidReduce(const float* src, std::ptrdiff_t srcStep, Size srcSize, float* dst, std::ptrdiff_t dstStep,
                     std::uint8_t* buffer) {
  const Size dstSize = pyramidReducedSize(srcSize);
  Status s = checkRegion(src, srcStep, srcSize, sizeof(float));
  if (s == kOk) s = checkRegion(dst, dstStep, dstSize, sizeof(float));
  if (s == kOk && buffer == nullptr) s = kNullPtr;
  if (s != kOk) return s;
  const int w = srcSize.width;
  // t[-2 .. w + 1]: the vertically filtered row with its mirrored margins.
  float* t = alignedRow(buffer, 0) + 2;
  for (int y = 0; y < dstSize.height; ++y) {
    const float* r0 = rowAt(src, srcStep, mirrorIndex(2 * y - 2, srcSize.height));
    const float* r1 = rowAt(src, srcStep, mirrorIndex(2 * y - 1, srcSize.height));
    const float* r2 = rowAt(src, srcStep, mirrorIndex(2 * y, srcSize.height));
    const float* r3 = rowAt(src, srcStep, mirrorIndex(2 * y + 1, srcSize.height));
    const float* r4 = rowAt(src, srcStep, mirrorIndex(2 * y + 2, srcSize.height));
#pragma omp simd
    for (int x = 0; x < w; ++x) t[x] = reduceTaps(r0[x], r1[x], r2[x], r3[x], r4[x]);
    for (int x = -2; x < 0; ++x) t[x] = t[mirrorIndex(x, w)];
    for (int x = w; x < w + 2; ++x) t[x] = t[mirrorIndex(x, w)];
    float* d = rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < dstSize.width; ++x) {
      const float* c = t + 2 * x;
      d[x] = reduceTaps(c[-2], c[-1], c[0], c[1], c[2]) * (1.f / 256.f);
    }
  }
  return kOk;
}

namespace {

// One axis of expand on a line t[-1 .. w] whose margins are set: out(2x), out(2x + 1).
inline float expandEven(float before, float at, float after) {
  return ((before + after) + 6.f * at) * 0.125f;
}
inline float expandOdd(float at, float after) {
  return (at + after) * 0.5f;
}

}  // namespace

Status pyramidExpand(const float* src, std::ptrdiff_t srcStep, Size srcSize, float* dst, std::ptrdiff_t dstStep,
                     std::uint8_t* buffer) {
  if (srcSize.width > std::numeric_limits<int>::max() / 2 || srcSize.height > std::numeric_limits<int>::max() / 2)
    return kSizeErr;
  const Size dstSize{srcSize.width * 2, srcSize.height * 2};
  Status s = checkRegion(src, srcStep, srcSize, sizeof(float));
  if (s == kOk) s = checkRegion(dst, dstStep, dstSize, sizeof(float));
  if (s == kOk && buffer == nullptr) s = kNullPtr;
  if (s != kOk) return s;
  const int w = srcSize.width, h = srcSize.height;
  const int before = w > 1 ? 1 : 0;  // s(-1) mirrors s(1); a one-sample line has only s(0)
  float* even = alignedRow(buffer, 0) + 1;
  float* odd = alignedRow(buffer, rowFloats(w, 1)) + 1;
  for (int y = 0; y < h; ++y) {
    const float* a = rowAt(src, srcStep, y > 0 ? y - 1 : (h > 1 ? 1 : 0));
    const float* b = rowAt(src, srcStep, y);
    const float* c = rowAt(src, srcStep, y + 1 < h ? y + 1 : h - 1);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      even[x] = expandEven(a[x], b[x], c[x]);
      odd[x] = expandOdd(b[x], c[x]);
    }
    float* lines[2] = {even, odd};
    for (int k = 0; k < 2; ++k) {
      float* t = lines[k];
      t[-1] = t[before];
      t[w] = t[w - 1];
      float* d = rowAt(dst, dstStep, 2 * y + k);
#pragma omp simd
      for (int x = 0; x < w; ++x) {
        d[2 * x] = expandEven(t[x - 1], t[x], t[x + 1]);
        d[2 * x + 1] = expandOdd(t[x], t[x + 1]);
      }
    }
  }
  return kOk;
}

}  // namespace prim
