// 8-bit BT.601 studio-swing conversions in 16-bit fixed point, each result rounded half up (floor(v + 1/2))
// and saturated to 0..255:
//   Y  = (16843 R + 33030 G +  6423 B) / 65536 + 16
//   Cb = (-9699 R - 19071 G + 28770 B) / 65536 + 128
//   Cr = (28770 R - 24117 G -  4653 B) / 65536 + 128
//   R = (76282 (Y - 16) + 104593 (Cr - 128)) / 65536
//   G = (76282 (Y - 16) -  25689 (Cb - 128) - 53279 (Cr - 128)) / 65536
//   B = (76282 (Y - 16) + 132184 (Cb - 128)) / 65536
// Interleaved pixels hold R, G, B in samples 0, 1, 2; the three planes share one row step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

Status rgbToYCbCr601(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* const dst[3],
                     std::ptrdiff_t dstStep, Size size);
Status yCbCr601ToRgb(const std::uint8_t* const src[3], std::ptrdiff_t srcStep, std::uint8_t* dst,
                     std::ptrdiff_t dstStep, Size size);

}  // namespace prim
