// Image files for the example host: 8- and 16-bit PNG, baseline JPEG and binary PPM (P6), read into and written
// from interleaved RGB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace example {

struct Image {
  int width = 0;
  int height = 0;
  int bits = 8;                         // 8 or 16
  std::vector<std::uint8_t> pixels;     // rows of width x 3 samples; 16-bit samples in native byte order
  int stride() const { return width * 3 * (bits / 8); }
};

// Reads a PNG (any colour type, alpha dropped, grey expanded), a JPEG or a P6 PPM, told apart by their first
// bytes. Returns false with a message in `error` when the file cannot be read.
bool readImage(const std::string& path, Image& image, std::string& error);

// Writes by the name's extension: .png (8 or 16 bits), .ppm (maxval 255 or 65535), .jpg/.jpeg (8 bits only,
// quality 95). Returns false with a message in `error`.
bool writeImage(const std::string& path, const Image& image, std::string& error);

}  // namespace example
