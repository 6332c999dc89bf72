// Per-pixel references for the frame converters: the BT.601 conversions written out for one pixel.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "rklib/src/colour/colour.h"

namespace qvtest {

// floor(sum / 65536 + 1/2) + offset, clamped to 0..255.
inline int fixedPoint601(long long sum, int offset) {
  const long long v = static_cast<long long>(std::floor(static_cast<double>(sum) / 65536.0 + 0.5)) + offset;
  return static_cast<int>(std::clamp(v, 0LL, 255LL));
}

inline std::array<int, 3> ycbcr8(int r, int g, int b) {
  return {fixedPoint601(16843LL * r + 33030LL * g + 6423LL * b, 16),
          fixedPoint601(-9699LL * r - 19071LL * g + 28770LL * b, 128),
          fixedPoint601(28770LL * r - 24117LL * g - 4653LL * b, 128)};
}

inline std::array<int, 3> rgb8(int y, int cb, int cr) {
  const long long l = 76282LL * (y - 16);
  return {fixedPoint601(l + 104593LL * (cr - 128), 0),
          fixedPoint601(l - 25689LL * (cb - 128) - 53279LL * (cr - 128), 0),
          fixedPoint601(l + 132184LL * (cb - 128), 0)};
}

// Toward zero, then clamped to the 16-bit range.
inline int truncate16(float v) {
  return static_cast<int>(std::clamp(std::trunc(static_cast<double>(v)), -32768.0, 32767.0));
}

// The library's float conversion of one pixel on the range 0..32767, before truncation.
inline std::array<float, 3> floatPixel(float a, float b, float c, bool toYCbCr) {
  float v[3] = {a, b, c};
  rklib::PIMG3<float> px{{&v[0], &v[1], &v[2]}, static_cast<int>(sizeof(float)), 1, 1};
  if (toYCbCr)
    rklib::RGB2YCbCr_32f_P3(&px, 0.f, 32767.f);
  else
    rklib::YCbCr2RGB_32f_P3(&px, 0.f, 32767.f);
  return {v[0], v[1], v[2]};
}

inline std::array<int, 3> ycbcr16(int r, int g, int b) {
  const auto f = floatPixel(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), true);
  return {truncate16(f[0]), truncate16(f[1]), truncate16(f[2])};
}

inline std::array<int, 3> rgb16(int y, int cb, int cr) {
  const auto f = floatPixel(static_cast<float>(y), static_cast<float>(cb), static_cast<float>(cr), false);
  return {truncate16(f[0]), truncate16(f[1]), truncate16(f[2])};
}

}  // namespace qvtest
