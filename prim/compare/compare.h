// Compares into an 8-bit mask (255 where the comparison holds, 0 elsewhere) and writes through such a mask.
//
// One-channel regions (pointer to the first sample, row step in bytes, size in pixels); steps may be negative.
// Errors, with nothing written: kNullPtr, kSizeErr (a size <= 0), kStepErr, kBadArg (an op outside the enum).
// T = std::uint8_t, std::int16_t, std::uint16_t or float; float comparisons with NaN are false (mask 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// The comparison codes hosts of the primitives have always used: less = 0 ... greater = 4.
enum class CmpOp : int { kLess = 0, kLessEq = 1, kEq = 2, kGreaterEq = 3, kGreater = 4 };

// mask = (src op value) ? 255 : 0.
template <class T>
Status compareC(const T* src, std::ptrdiff_t srcStep, T value, std::uint8_t* mask, std::ptrdiff_t maskStep, Size size,
                CmpOp op);

// mask = (a op b) ? 255 : 0, sample by sample; with kLess, 255 where a is strictly below b. The mask may be one of
// the sources only when T is std::uint8_t and the steps are equal.
template <class T>
Status compare(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, std::uint8_t* mask,
               std::ptrdiff_t maskStep, Size size, CmpOp op);

// dst = value where mask is not 0; other samples are left alone.
template <class T>
Status setMasked(T value, T* dst, std::ptrdiff_t dstStep, Size size, const std::uint8_t* mask, std::ptrdiff_t maskStep);

// dst = src where mask is not 0; other samples of dst are left alone. src and dst must not overlap unless equal.
template <class T>
Status copyMasked(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                  const std::uint8_t* mask, std::ptrdiff_t maskStep);

}  // namespace prim
