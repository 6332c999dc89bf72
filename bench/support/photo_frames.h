// What the quality benchmarks of the video kernels share: the bundled photograph, frames held as three planes of
// bytes, rounding to a byte, records of such frames for the kernels, and PSNR.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rklib/src/records/pimg.h"
#include "tests/support/png_image.h"

namespace qvbench {

using PlaneBytes = std::vector<std::uint8_t>;
using FramePlanes = std::array<PlaneBytes, 3>;  // Y, Cb, Cr, rows of the frame's width

// The bundled photograph, read once (empty when it cannot be read).
inline const qvtest::RgbImage& panPhotograph() {
  static const qvtest::RgbImage rgb = qvtest::readPng(std::string(QV_TEST_DATA_DIR) + "/evening-glow.png");
  return rgb;
}

// v rounded to nearest (ties to even) and clamped to 0..255.
inline std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// PSNR in dB of 8-bit samples from the sum of squared differences over n samples.
inline double psnrDb(double sse, double n) {
  return sse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 * n / sse);
}

// Three-plane records of w x h (owned by `owners`) holding planesOf(frame) of every frame, in order.
template <class Frames, class PlanesOf>
std::vector<rklib::PIMG3<std::uint8_t>> frameRecords(
    const Frames& frames, int w, int h, PlanesOf planesOf,
    std::vector<rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>>& owners) {
  owners = std::vector<rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>>(frames.size());
  std::vector<rklib::PIMG3<std::uint8_t>> records;
  for (std::size_t t = 0; t < frames.size(); ++t) {
    const FramePlanes& planes = planesOf(frames[t]);
    rklib::allocImg3_8u(owners[t].get(), w, h);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < h; ++y)
        std::copy_n(planes[p].begin() + static_cast<std::ptrdiff_t>(y) * w, w, owners[t]->row(p, y));
    records.push_back(*owners[t]);
  }
  return records;
}

}  // namespace qvbench
