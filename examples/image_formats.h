// The image formats behind readImage and writeImage, one file each (png_io.cpp, jpeg_io.cpp, ppm_io.cpp). A reader
// decodes from an ImageInput as the bytes come, holding no more than its header declares; a writer encodes to an
// open stream. Each returns false with a message in `error` (naming no file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "examples/byte_input.h"
#include "examples/image_io.h"

namespace example {

// The input of a reader: a ByteInput whose next bytes can be read ahead and kept for the reads that follow. The
// first bytes tell the format; and a reader checks what its header declares against the input's length before it
// allocates anything for it, also where that length is not known beforehand (a pipe): it reads ahead just as many
// bytes as the declared image needs at the least, which end early when the input cannot hold it.
class ImageInput : public ByteInput {
 public:
  explicit ImageInput(ByteInput& in) : in_(in) {}
  // These never throw: libpng and libjpeg call them from their own code.
  std::size_t read(std::uint8_t* data, std::size_t size) override;
  long long bytesLeft() override;
  void stop() override { in_.stop(); }
  bool stopped() const override { return in_.stopped(); }
  int error() const override { return in_.error(); }

  // Reads ahead until `size` bytes are kept (fewer at the end of the input, on a read error or once stopped) and
  // returns how many are; waiting() shows them. May throw std::bad_alloc.
  std::size_t readAhead(std::size_t size);
  const std::uint8_t* waiting() const { return ahead_.data() + aheadAt_; }
  // The input's whole length when it is known (a regular file, memory) or when it is less than `least`; else at
  // least `least`, read ahead to tell. May throw std::bad_alloc.
  std::uint64_t lengthUpTo(std::uint64_t least);

 private:
  std::size_t kept() const { return ahead_.size() - aheadAt_; }

  ByteInput& in_;
  std::vector<std::uint8_t> ahead_;
  std::size_t aheadAt_ = 0;  // the first byte of ahead_ not yet taken
  std::uint64_t given_ = 0;  // bytes taken through read() and get()
};

bool hostIsLittleEndian();
// "W x H pixels".
std::string pixelsText(long long width, long long height);
// Bytes of `width` x `height` RGB pixels of `bits` per sample; false when the count overflows.
bool rgbBytes(long long width, long long height, int bits, std::size_t& bytes);
// Row `y` of an image of `height` rows of `rowBytes` each, in `pixels`, which is made to hold it. The pixels grow
// with the rows read (doubling, to the image's size at most), so that a header that promises more rows than the
// data holds costs memory only for the rows read before the data ran out. May throw std::bad_alloc.
std::uint8_t* growToRow(std::vector<std::uint8_t>& pixels, std::size_t y, std::size_t rowBytes, std::size_t height);

// `in` is at the start of the file, whose signature is the format's.
bool readPng(ImageInput& in, Image& image, std::string& error);
bool readJpeg(ImageInput& in, Image& image, std::string& error);
bool readPpm(ImageInput& in, Image& image, std::string& error);

bool writePng(std::FILE* f, const Image& image, std::string& error);
// The image has 8-bit samples (formatHoldsSamples).
bool writeJpeg(std::FILE* f, const Image& image, std::string& error);
bool writePpm(std::FILE* f, const Image& image, std::string& error);

}  // namespace example
