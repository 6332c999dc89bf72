// Source frames for the video benchmarks: a textured picture (shaded fields, edges, fine detail, a little noise)
// panning by a fixed step per frame, as planes of Y, Cb, Cr samples or as four-sample host pixels.
#pragma once

#include <cmath>
#include <cstdint>

namespace qvbench {

// Sample c (0 luma or red, 1 and 2 chroma or green and blue) of pixel (x, y) in frame `frame`, on 0..1.
inline double movingSample(int x, int y, int frame, int c) {
  const double u = x + 1.0 * frame, v = y + 0.5 * frame;
  double s = 0.45 + 0.2 * std::sin(u * 0.021 + c) * std::cos(v * 0.017 - c);
  s += 0.12 * (std::fmod(std::floor(u / 23) + std::floor(v / 19), 2.0) - 0.5);
  s += 0.05 * std::sin(u * 0.9 + v * 0.4 + 2.0 * c);
  const std::uint32_t hash = (static_cast<std::uint32_t>(x * 73856093) ^ static_cast<std::uint32_t>(y * 19349663) ^
                              static_cast<std::uint32_t>(frame * 83492791 + c)) *
                             2654435761u;
  s += 0.01 * ((hash >> 20) / 4096.0 - 0.5);
  return s < 0 ? 0 : (s > 1 ? 1 : s);
}

}  // namespace qvbench
