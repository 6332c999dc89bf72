// The image formats behind readImage and writeImage, one file each (png_io.cpp, jpeg_io.cpp, ppm_io.cpp). A reader
// sees the whole file in memory, so that the file's length bounds what its header may declare; a writer encodes to
// an open stream. Each returns false with a message in `error` (naming no file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "examples/image_io.h"

namespace example {

// The bytes of a whole file, read in order.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  int next() { return pos < size ? data[pos++] : EOF; }
};

bool hostIsLittleEndian();
// "W x H pixels".
std::string pixelsText(long long width, long long height);
// Bytes of `width` x `height` RGB pixels of `bits` per sample; false when the count overflows.
bool rgbBytes(long long width, long long height, int bits, std::size_t& bytes);

bool readPng(const std::uint8_t* data, std::size_t size, Image& image, std::string& error);
bool writePng(std::FILE* f, const Image& image, std::string& error);
bool readJpeg(const std::uint8_t* data, std::size_t size, Image& image, std::string& error);
// The image has 8-bit samples (formatHoldsSamples).
bool writeJpeg(std::FILE* f, const Image& image, std::string& error);
bool readPpm(const std::uint8_t* data, std::size_t size, Image& image, std::string& error);
bool writePpm(std::FILE* f, const Image& image, std::string& error);

}  // namespace example
