// Image files for the example hosts: 8- and 16-bit PNG, JPEG and binary PPM (P6), read into and written from
// interleaved RGB pixels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "examples/output_file.h"

namespace example {

struct Image {
  int width = 0;
  int height = 0;
  int bits = 8;                         // 8 or 16
  std::vector<std::uint8_t> pixels;     // rows of width x 3 samples; 16-bit samples in native byte order
  bool alphaDropped = false;            // the file read had an alpha channel or transparency, left out of `pixels`
  int stride() const { return width * 3 * (bits / 8); }
};

// Reads a PNG (any colour type, grey expanded, alpha or transparency dropped and told in `alphaDropped`), a JPEG
// (greyscale, YCbCr or RGB; CMYK and YCCK are refused) or a P6 PPM (any maxval; samples scaled to the full range of
// 8 bits for a maxval up to 255 and of 16 bits above, those of maxval 255 and 65535 kept as they are), told apart by
// their first bytes. Returns false with a message in `error` when the file cannot be read; the message starts with
// the path, but for a file that cannot be opened or read ("cannot open <path>: ...", "cannot read <path>: ...").
//
// The file is decoded as its bytes come, so that a source without end (/dev/zero, an endless pipe) is refused as
// soon as what it holds cannot be an image: at its first bytes when they carry none of the signatures, else at the
// first header byte that cannot be a header's (in a JPEG's header, after a few KB without a marker). A PPM or PNG is
// read up to its end and no further. Nothing blocks beyond `cancel`: the path is opened without waiting for a writer
// (a FIFO), and a read that waits for data ends within a short poll once `*cancel` is non-zero, with false and
// "<path>: stopped".
//
// A file is refused rather than read in part: a damaged or cut PNG, JPEG data the decoder warns is missing or
// corrupt (a premature end, corrupt entropy-coded data; warnings about its headers alone, such as an unknown JFIF
// version or padding before a header marker, are not), a PPM shorter than its header says or with a sample above
// its maxval. A header that declares more pixels than the file's length can hold is refused before anything is
// allocated for them, also where that length is known only by reading on (a pipe: as far as the declared pixels
// need at the least); the pixels are held as they are decoded, and running out of memory is reported, not thrown.
// PNG and PPM are read up to 100000 pixels a side; an arithmetic-coded JPEG, whose few bytes can stand for any
// size, up to 64 megapixels.
bool readImage(const std::string& path, Image& image, std::string& error, const std::atomic<int>* cancel = nullptr);

// The same for a whole file already in memory; the message names no file.
bool readImageBytes(const std::uint8_t* data, std::size_t size, Image& image, std::string& error);

// The formats writeImage writes, told by the output name's extension.
enum class ImageFormat { kPng, kPpm, kJpeg };

// The format of an output named `path`: .png, .ppm, or .jpg or .jpeg, in any case. For any other name returns false
// with "<path>: write .png, .ppm or .jpg".
bool outputFormatOf(const std::string& path, ImageFormat& format, std::string& error);

// Whether the format holds samples of `bits`: PNG and PPM hold 8 and 16 bits, JPEG 8 bits only. Returns false with
// a message that names the file and the formats that hold 16-bit samples.
bool formatHoldsSamples(const std::string& path, ImageFormat format, int bits, std::string& error);

// Writes the image to `output`, opened by the caller, in `format`: PNG of 8 or 16 bits, PPM of maxval 255 or 65535,
// JPEG of 8 bits at quality 95; then commits it (OutputFile::commit). The format must hold the image's samples
// (formatHoldsSamples), which a host checks before the work. Returns false with a message in `error` that names the
// file; the output is then as it was.
bool writeImage(OutputFile& output, ImageFormat format, const Image& image, std::string& error);

}  // namespace example
