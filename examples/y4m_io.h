// YUV4MPEG2 streams (8-bit, 4:2:0 or 4:4:4) read and written frame by frame, and the conversion of their frames
// to and from the four-byte A, R, G, B pixels the video engines take (BT.601, studio or full swing as the stream
// says).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "examples/byte_input.h"

namespace example {

// Where the chroma samples of a 4:2:0 frame lie against the luma samples. Vertically they lie between two luma rows
// in both; horizontally between two luma columns (C420jpeg, C420, or no C tag) or on the even luma columns
// (C420mpeg2, the siting of most H.264 and MPEG-2 video).
enum class ChromaSiting { kCentred, kCosited };

struct Y4mHeader {
  int width = 0;
  int height = 0;
  bool is444 = false;             // else 4:2:0 (chroma planes of (width + 1) / 2 x (height + 1) / 2)
  std::string chroma;             // the C tag as read ("" when absent, which means 4:2:0)
  std::vector<std::string> tags;  // every other tag (F, I, A, X...), kept for the output
  // The siting of 4:2:0 chroma, from the C tag.
  ChromaSiting siting = ChromaSiting::kCentred;
  // The colour range, from the tag XCOLORRANGE=FULL or XCOLORRANGE=LIMITED (kept in `tags`); limited without it.
  bool fullRange = false;
};

// Parses the stream header line (without its newline). False with a message for anything that is not an 8-bit
// 4:2:0 or 4:4:4 stream of 1 to 16384 x 1 to 16384 pixels with whole-number tags W, H and F (num:den, each up to
// 2147483647, the signed 32 bits readers take them in) and no colour range other than FULL or LIMITED.
bool parseY4mHeader(const std::string& line, Y4mHeader& header, std::string& error);
// The longest header line read, newline not counted.
inline constexpr std::size_t kY4mHeaderLimit = 4096;
// Doubles the frame rate of `header` (its F tag), as the reduced fraction: 30000:1001 becomes 60000:1001, 25:2
// becomes 25:1. A rate with a zero in it (0:0, unknown) is kept. False with a message, `header` unchanged, where
// the doubled rate has no fraction whose numbers fit the header's 32 bits (2147483647:1).
bool doubleFrameRate(Y4mHeader& header, std::string& error);
// The header line for a stream of `width` x `height` with the tags of `like`, newline included.
std::string formatY4mHeader(const Y4mHeader& like, int width, int height);
// The bytes of one frame of the stream, its "FRAME" line (without parameters) included. Exact in 64 bits for any
// positive int width and height.
std::uint64_t y4mFrameBytes(const Y4mHeader& header);

// One frame: a luma plane and two chroma planes at the header's sampling.
struct YuvFrame {
  int width = 0;
  int height = 0;
  bool is444 = false;
  ChromaSiting siting = ChromaSiting::kCentred;
  bool fullRange = false;  // Y, Cb and Cr from 0 to 255, else limited range (Y from 16 to 235, chroma to 240)
  std::vector<std::uint8_t> y, u, v;

  void resize(int w, int h, bool full);
  int chromaWidth() const { return is444 ? width : (width + 1) / 2; }
  int chromaHeight() const { return is444 ? height : (height + 1) / 2; }
};

// Reads the header line of a stream. False with a message on a read error ("cannot read the header (<reason>)"),
// a line longer than kY4mHeaderLimit or an unsupported stream.
bool readY4mHeader(ByteInput& in, Y4mHeader& header, std::string& error);
// After the header: false with a message when `in` is a regular file too short for one frame of the size the
// header declares, so that a damaged or forged header makes nobody allocate for frames that are not there. `frames`
// gets the frames the file holds when its length after the header is a whole number of them, else -1 (a pipe too).
bool checkY4mLength(ByteInput& in, const Y4mHeader& header, long long& frames, std::string& error);
// Reads the next frame ("FRAME" line and planes): 1, 0 at the end of the stream, -1 with a message on error: the
// system's reason where the input failed (in.error() is then set), else what is wrong with the frame ("truncated
// frame", "bad frame header"). `frame` is sized to the header only once the frame's data begins.
int readY4mFrame(ByteInput& in, const Y4mHeader& header, YuvFrame& frame, std::string& error);
bool writeY4mFrame(std::FILE* out, const YuvFrame& frame);

// The frame as A, R, G, B bytes (A left as it was): 4:2:0 chroma is brought to full size by linear interpolation
// between the chroma samples at their siting, then to RGB by BT.601 at the frame's range, with coefficients of three
// decimals, rounded and clamped. Limited range (studio swing) takes Y 16 to black and 235 to white, as in
// R = 1.164 (Y - 16) + 1.596 (Cr - 128); full range (JFIF) takes Y 0 to black and 255 to white, as in
// R = Y + 1.402 (Cr - 128).
void yuvToArgb(const YuvFrame& frame, std::uint8_t* argb, std::ptrdiff_t stride);
// The inverse into a frame already sized, at its range: RGB to Y, Cb, Cr by the range's forward coefficients (limited
// Y = 0.257 R + 0.504 G + 0.098 B + 16, full Y = 0.299 R + 0.587 G + 0.114 B), and for 4:2:0 each chroma sample the
// rounded mean of the two luma rows about it, over the two columns about it (centred) or over the columns 2i - 1, 2i,
// 2i + 1 weighted 1, 2, 1 (cosited, the edge column repeating).
void argbToYuv(const std::uint8_t* argb, std::ptrdiff_t stride, YuvFrame& frame);

}  // namespace example
