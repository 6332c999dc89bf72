// Reading PNG files into packed 8-bit RGB, for tests and benchmarks on the bundled photographs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows of 3 x width samples, top row first
};

// Any PNG (grey, palette, alpha, 16-bit) converted to 8-bit RGB; an empty image when the file cannot be read.
RgbImage readPng(const std::string& path);

// Peak signal-to-noise ratio in dB of two equally sized 8-bit sample arrays (infinity when they are equal).
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace qvtest
