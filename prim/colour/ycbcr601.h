// 8-bit BT.601 studio-swing conversions in 16-bit fixed point, each result rounded half up (floor(v + 1/2))
// and saturated to 0..255:
//   Y  = (16843 R + 33030 G +  6423 B) / 65536 + 16
//   Cb = (-9699 R - 19071 G + 28770 B) / 65536 + 128
//   Cr = (28770 R - 24117 G -  4653 B) / 65536 + 128
//   R = (76282 (Y - 16) + 104593 (Cr - 128)) / 65536
//   G = (76282 (Y - 16) -  25689 (Cb - 128) - 53279 (Cr - 128)) / 65536
//   B = (76282 (Y - 16) + 132184 (Cb - 128)) / 65536
// Interleaved pixels hold `channels` samples (3 or 4) with R, G, B in samples first .. first + 2 (first 0 or,
// for four-sample pixels, 1); the other sample is neither read nor written. The three planes share one row step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// kChannelErr for a pixel layout other than the ones above.
Status rgbToYCbCr601(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* const dst[3],
                     std::ptrdiff_t dstStep, Size size, int channels = 3, int first = 0);
Status yCbCr601ToRgb(const std::uint8_t* const src[3], std::ptrdiff_t srcStep, std::uint8_t* dst,
                     std::ptrdiff_t dstStep, Size size, int channels = 3, int first = 0);

}  // namespace prim
