/*
 * Computes the L1 norm of the difference of two 8- or 16-bit regions row by row. Each row goes
 * either to an exact 64-bit reference loop or to a faster lane form, which uses chunked 32-bit
 * reductions in general and an SSE2 sum-of-absolute-differences loop for 8-bit samples. The row
 * totals then add up in double.
 */
#include "prim/stats/norm.h"

#include <algorithm>
#include <cstdint>

#include "prim/core/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace prim {
namespace {

// Samples per 32-bit partial sum: 32768 differences of at most 65535 stay below 2^31.
constexpr int kChunk = 32768;

template <class T>
std::int64_t rowL1Reference(const T* a, const T* b, int width) {
  std::int64_t sum = 0;
  for (int x = 0; x < width; ++x) {
    // Widening before subtracting keeps the difference exact; for int16 samples, 32767 - (-32768)
    // = 65535.
    const std::int64_t d = std::int64_t{a[x]} - b[x];
    sum += d < 0 ? -d : d;
  }
  return sum;
}

template <class T>
std::int64_t rowL1Lanes(const T* a, const T* b, int width) {
  std::int64_t sum = 0;
  // A width of 70000 splits into chunks of 32768, 32768 and 4464 samples, each summed in 32 bits
  // and then widened.
  for (int x0 = 0; x0 < width; x0 += kChunk) {
    const int n = std::min(kChunk, width - x0);
    const T* p = a + x0;
    const T* q = b + x0;
    std::int32_t part = 0;
#pragma omp simd reduction(+ : part)
    for (int x = 0; x < n; ++x) {
      const std::int32_t d = static_cast<std::int32_t>(p[x]) - static_cast<std::int32_t>(q[x]);
      part += d < 0 ? -d : d;
    }
    sum += part;
  }
  return sum;
}

#if defined(__SSE2__)
// 8-bit rows: the sum of absolute differences of 16 samples at a time in one instruction, two 64-bit lanes.
template <>
std::int64_t rowL1Lanes<std::uint8_t>(const std::uint8_t* a, const std::uint8_t* b, int width) {
  __m128i lanes = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    // Each _mm_sad_epu8 adds the absolute differences of bytes 0-7 into the low 64-bit lane and
    // those of bytes 8-15 into the high lane.
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(p, q));
  }
  // Both lanes are added, and the samples after the last full block of 16 go through the reference
  // loop: width 40 takes blocks at 0 and 16 and a tail of 8.
  return _mm_cvtsi128_si64(lanes) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)) +
         rowL1Reference(a + x, b + x, width - x);
}
#endif

}  // namespace

template <class T>
Status normDiffL1(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, Size size, double* result) {
  if (result == nullptr) return kNullPtr;
  const Status s = checkRegions(a, aStep, sizeof(T), b, bStep, sizeof(T), size);
  if (s != kOk) return s;
  // Read once, so every row of one call uses the same kernel.
  const bool reference = referenceKernels();
  double total = 0;
  for (int y = 0; y < size.height; ++y) {
    const T* ra = rowAt(a, aStep, y);
    const T* rb = rowAt(b, bStep, y);
    total += static_cast<double>(reference ? rowL1Reference(ra, rb, size.width) : rowL1Lanes(ra, rb, size.width));
  }
  *result = total;
  return kOk;
}

template Status normDiffL1<std::uint8_t>(const std::uint8_t*, std::ptrdiff_t, const std::uint8_t*, std::ptrdiff_t, Size,
                                         double*);
template Status normDiffL1<std::int16_t>(const std::int16_t*, std::ptrdiff_t, const std::int16_t*, std::ptrdiff_t, Size,
                                         double*);

}  // namespace prim
