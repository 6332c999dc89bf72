/*
 * Builds 0/255 masks by comparing samples with a constant or with a second region, and writes a
 * value or a source sample through such a mask. withComparison turns the CmpOp into a lambda and
 * hands it to the caller's row loop, so one loop body serves all five comparisons. A code outside
 * the enum returns kBadArg before anything is read or written. In compare and copyMasked,
 * referenceKernels chooses between the plain loops and the vectorised loops.
 */
#include "prim/compare/compare.h"

#include "prim/core/cpu.h"
#include "prim/core/rows.h"

namespace prim {

namespace {

// Runs `run` with the comparison functor of `op`, or returns kBadArg for a code outside the enum.
template <class T, class Run>
Status withComparison(CmpOp op, Run run) {
  switch (op) {
    case CmpOp::kLess:
      return run([](T u, T v) { return u < v; });
    case CmpOp::kLessEq:
      return run([](T u, T v) { return u <= v; });
    case CmpOp::kEq:
      return run([](T u, T v) { return u == v; });
    case CmpOp::kGreaterEq:
      return run([](T u, T v) { return u >= v; });
    case CmpOp::kGreater:
      return run([](T u, T v) { return u > v; });
  }
  // Reached only for a value cast into CmpOp from outside 0..4; run is never called.
  return kBadArg;
}

inline std::uint8_t maskByte(bool on) {
  return static_cast<std::uint8_t>(on ? 255 : 0);
}

}  // namespace

template <class T>
Status compareC(const T* src, std::ptrdiff_t srcStep, T value, std::uint8_t* mask, std::ptrdiff_t maskStep, Size size,
                CmpOp op) {
  return withComparison<T>(op, [&](auto pred) {
    // Each sample yields one mask byte, in a one-channel loop, so the mask has the same width in
    // pixels as src.
    return mapRows<Loop::kSimd>(src, srcStep, mask, maskStep, size, 1, [=](T v) { return maskByte(pred(v, value)); });
  });
}

template <class T>
Status compare(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, std::uint8_t* mask,
               std::ptrdiff_t maskStep, Size size, CmpOp op) {
  // Read once, outside the lambda, so a single call never mixes the two loops.
  const bool reference = referenceKernels();
  return withComparison<T>(op, [&](auto pred) {
    const auto byte = [=](T u, T v) { return maskByte(pred(u, v)); };
    return reference ? zipRows(a, aStep, b, bStep, mask, maskStep, size, 1, byte)
                     : zipRows<Loop::kSimd>(a, aStep, b, bStep, mask, maskStep, size, 1, byte);
  });
}

template <class T>
Status setMasked(T value, T* dst, std::ptrdiff_t dstStep, Size size, const std::uint8_t* mask,
                 std::ptrdiff_t maskStep) {
  // The mask is checked as a one-byte-per-pixel region alongside dst. The loop stores to every dst
  // sample, rewriting its own value where the mask byte is 0, so the compiler can turn it into a
  // blend.
  const Status s = checkRegions(mask, maskStep, 1, dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* m = rowAt(mask, maskStep, y);
    T* d = rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) d[x] = m[x] != 0 ? value : d[x];
  }
  return kOk;
}

template <class T>
Status copyMasked(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                  const std::uint8_t* mask, std::ptrdiff_t maskStep) {
  Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s == kOk) s = checkRegion(mask, maskStep, size, 1);
  if (s != kOk) return s;
  const bool reference = referenceKernels();
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* m = rowAt(mask, maskStep, y);
    const T* r = rowAt(src, srcStep, y);
    T* d = rowAt(dst, dstStep, y);
    // The reference path writes only where the mask is set.
    if (reference) {
      for (int x = 0; x < size.width; ++x)
        if (m[x] != 0) d[x] = r[x];
    } else {
      // Both samples are loaded and every one is stored (its own value where the mask is 0): one blend per row,
      // without the conditional load that keeps the compiler from vectorising.
#pragma omp simd
      for (int x = 0; x < size.width; ++x) {
        // Samples under a 0 mask are rewritten with the value just read, so this path matches the
        // reference path only when src and dst do not partially overlap, which is the rule in the
        // header.
        const T taken = r[x];
        const T kept = d[x];
        d[x] = m[x] != 0 ? taken : kept;
      }
    }
  }
  return kOk;
}

// PRIM_COMPARE_TYPES calls its argument once per element type, and PRIM_INSTANTIATE emits the four
// explicit instantiations for one type. Both macros are undefined right after use.
#define PRIM_COMPARE_TYPES(X) X(std::uint8_t) X(std::int16_t) X(std::uint16_t) X(float)
#define PRIM_INSTANTIATE(T)                                                                                           \
  template Status compareC<T>(const T*, std::ptrdiff_t, T, std::uint8_t*, std::ptrdiff_t, Size, CmpOp);               \
  template Status compare<T>(const T*, std::ptrdiff_t, const T*, std::ptrdiff_t, std::uint8_t*, std::ptrdiff_t, Size, \
                             CmpOp);                                                                                  \
  template Status setMasked<T>(T, T*, std::ptrdiff_t, Size, const std::uint8_t*, std::ptrdiff_t);                     \
  template Status copyMasked<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, const std::uint8_t*,              \
                                std::ptrdiff_t);
PRIM_COMPARE_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_COMPARE_TYPES

}  // namespace prim
