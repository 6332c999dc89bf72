// Element-wise integer kernels with a scale factor, shared by the constant and the two-image forms: `op` forms the
// exact result from a sample and a constant, or from two samples, which is divided by 2^scaleFactor rounding to
// nearest with ties to even, then saturated to T.
//
// The reference kernel computes in 64 bits with scaleDown. The vectorised kernel computes in the lanes the caller
// names, with scaleDownLanes; the caller names lanes only where every result of op, plus the rounding bias
// 2^scaleFactor, fits in them, and kReference otherwise, so both kernels give the same bytes for every argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/cpu.h"
#include "prim/core/rows.h"
#include "prim/core/saturate.h"

namespace prim {

enum class Lanes { kReference, kInt16, kUint16, kInt32 };

namespace detail {

// The store of the vectorised kernels: op's exact result in Lane, divided with rounding, saturated to T. The scale
// factor is chosen once per call: Shift 0 leaves the division out, a positive Shift is a constant (the factors the
// video kernels use: 1 for averages, 2, 5 for gains in 1/32, 6 for gains in 1/64), which lets the compiler keep
// the arithmetic in narrow lanes; -1 takes sf at run time.
template <class Lane, class T, int Shift>
struct ScaledStore {
  int sf;
  template <class V>
  T operator()(V exact) const {
    const Lane v = static_cast<Lane>(exact);
    if constexpr (Shift == 0)
      return saturate<T>(v);
    else
      return saturate<T>(scaleDownLanes<Lane>(v, Shift > 0 ? Shift : sf));
  }
};

template <class Lane, class T, class Run>
Status withStore(int scaleFactor, Run run) {
  if (scaleFactor == 0) return run(ScaledStore<Lane, T, 0>{0});
  if (scaleFactor == 1) return run(ScaledStore<Lane, T, 1>{1});
  if (scaleFactor == 2) return run(ScaledStore<Lane, T, 2>{2});
  if (scaleFactor == 5) return run(ScaledStore<Lane, T, 5>{5});
  if (scaleFactor == 6) return run(ScaledStore<Lane, T, 6>{6});
  return run(ScaledStore<Lane, T, -1>{scaleFactor});
}

// The constant is converted to the lanes once, outside the loop, so that the compiler sees a 16-bit operand.
template <class Lane, class T, class Op>
Status mapLanes(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
                int value, int scaleFactor, Op op) {
  const Lane c = static_cast<Lane>(value);
  const auto run = [&](auto store) {
    return mapRows<Loop::kSimd>(src, srcStep, dst, dstStep, size, channels,
                                [=](T v) { return store(op(static_cast<Lane>(v), c)); });
  };
  return withStore<Lane, T>(scaleFactor, run);
}

template <class Lane, class T, class Op>
Status zipLanes(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
                Size size, int channels, int scaleFactor, Op op) {
  const auto run = [&](auto store) {
    return zipRows<Loop::kSimd>(a, aStep, b, bStep, dst, dstStep, size, channels,
                                [=](T u, T v) { return store(op(static_cast<Lane>(u), static_cast<Lane>(v))); });
  };
  return withStore<Lane, T>(scaleFactor, run);
}

}  // namespace detail

template <class T, class Op>
Status mapScaled(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
                 int value, int scaleFactor, Lanes lanes, Op op) {
  if (referenceKernels() || scaleFactor < 0 || scaleFactor > 30) lanes = Lanes::kReference;
  switch (lanes) {
    case Lanes::kInt16:
      return detail::mapLanes<std::int16_t>(src, srcStep, dst, dstStep, size, channels, value, scaleFactor, op);
    case Lanes::kUint16:
      return detail::mapLanes<std::uint16_t>(src, srcStep, dst, dstStep, size, channels, value, scaleFactor, op);
    case Lanes::kInt32:
      return detail::mapLanes<std::int32_t>(src, srcStep, dst, dstStep, size, channels, value, scaleFactor, op);
    case Lanes::kReference:
      break;
  }
  return mapRows(src, srcStep, dst, dstStep, size, channels,
                 [=](T v) { return saturateScaled<T>(op(std::int64_t{v}, std::int64_t{value}), scaleFactor); });
}

template <class T, class Op>
Status zipScaled(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
                 Size size, int channels, int scaleFactor, Lanes lanes, Op op) {
  if (referenceKernels() || scaleFactor < 0 || scaleFactor > 30) lanes = Lanes::kReference;
  switch (lanes) {
    case Lanes::kInt16:
      return detail::zipLanes<std::int16_t>(a, aStep, b, bStep, dst, dstStep, size, channels, scaleFactor, op);
    case Lanes::kUint16:
      return detail::zipLanes<std::uint16_t>(a, aStep, b, bStep, dst, dstStep, size, channels, scaleFactor, op);
    case Lanes::kInt32:
      return detail::zipLanes<std::int32_t>(a, aStep, b, bStep, dst, dstStep, size, channels, scaleFactor, op);
    case Lanes::kReference:
      break;
  }
  return zipRows(a, aStep, b, bStep, dst, dstStep, size, channels,
                 [=](T u, T v) { return saturateScaled<T>(op(std::int64_t{u}, std::int64_t{v}), scaleFactor); });
}

}  // namespace prim
