// YUV4MPEG2 streams (8-bit, 4:2:0 or 4:4:4) read and written frame by frame, and the conversion of their frames
// to and from the four-byte A, R, G, B pixels the video engines take (BT.601 studio swing).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace example {

struct Y4mHeader {
  int width = 0;
  int height = 0;
  bool is444 = false;             // else 4:2:0 (chroma planes of (width + 1) / 2 x (height + 1) / 2)
  std::string chroma;             // the C tag as read ("" when absent, which means 4:2:0)
  std::vector<std::string> tags;  // every other tag (F, I, A, X...), kept for the output
};

// Parses the stream header line (without its newline). False with a message for anything that is not an 8-bit
// 4:2:0 or 4:4:4 stream of positive size.
bool parseY4mHeader(const std::string& line, Y4mHeader& header, std::string& error);
// The header line for a stream of `width` x `height` with the tags of `like`, newline included.
std::string formatY4mHeader(const Y4mHeader& like, int width, int height);

// One frame: a luma plane and two chroma planes at the header's sampling.
struct YuvFrame {
  int width = 0;
  int height = 0;
  bool is444 = false;
  std::vector<std::uint8_t> y, u, v;

  void resize(int w, int h, bool full);
  int chromaWidth() const { return is444 ? width : (width + 1) / 2; }
  int chromaHeight() const { return is444 ? height : (height + 1) / 2; }
};

// Reads the header line of a stream. False with a message on a read error or an unsupported stream.
bool readY4mHeader(std::FILE* in, Y4mHeader& header, std::string& error);
// Reads the next frame ("FRAME" line and planes): 1, 0 at the end of the stream, -1 with a message on error.
int readY4mFrame(std::FILE* in, const Y4mHeader& header, YuvFrame& frame, std::string& error);
bool writeY4mFrame(std::FILE* out, const YuvFrame& frame);

// The frame as A, R, G, B bytes (A left as it was): 4:2:0 chroma is brought to full size by bilinear
// interpolation between the chroma samples (sited between two luma rows and columns), then BT.601 studio swing
// to RGB, rounded and clamped.
void yuvToArgb(const YuvFrame& frame, std::uint8_t* argb, std::ptrdiff_t stride);
// The inverse into a frame already sized: RGB to Y, Cb, Cr, and for 4:2:0 the mean of each 2 x 2 chroma block.
void argbToYuv(const std::uint8_t* argb, std::ptrdiff_t stride, YuvFrame& frame);

}  // namespace example
