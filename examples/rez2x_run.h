// Enlarging a YUV4MPEG2 stream 2x through the library's 2x video engine: the source frames are kept in a ring by
// index and served to the engine's fetch callback by time (frame n at time n x kFramePeriod); every output frame
// is asked for in turn and written as YUV4MPEG2 of twice the width and height.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "examples/y4m_io.h"
#include "qvrestore.h"

namespace example {

// The engine's time units per source frame.
inline constexpr int kFramePeriod = 1000;

// The engine's parameters (qvRez2XParam p0 .. p8) with the library's defaults, and what to run.
struct Rez2XOptions {
  float strength = 4.0f;      // p0: blend strength of the three half-pixel phases
  float gridStrength = 0.0f;  // p1: blend strength of the phase on the source grid
  float balance = 0.65f;      // p2: 0 spatial candidates only .. 1 temporal ones only
  float presharpen = 1.1f;    // p3: unsharp gain before matching
  float sharpen = 1.1f;       // p4: sharpening of the enlarged luma
  int candidates = 3;         // p5: candidates kept of each kind
  int chromaMedian = 1;       // p6: chroma median of the sources (0 off, 1..3 sizes)
  int chromaSource = 0;       // p7: 0 middle frame, 1 median of three frames, 2 of five
  int noise = 0;              // p8: output noise
  long long maxFrames = -1;   // frames to write; -1 all
};

// The frames of the stream that the engine may still ask for: the last `capacity` read, by index.
class FrameRing {
 public:
  explicit FrameRing(int capacity) : slots_(static_cast<std::size_t>(capacity)) {}
  // The slot for the next frame; it becomes frame count() once the caller has filled it and called commit().
  YuvFrame& next() { return slots_[static_cast<std::size_t>(count_ % static_cast<long long>(slots_.size()))]; }
  void commit() { ++count_; }
  long long count() const { return count_; }
  // Frame n, or null when it was never read or has left the ring.
  const YuvFrame* frame(long long n) const {
    if (n < 0 || n >= count_ || n < count_ - static_cast<long long>(slots_.size())) return nullptr;
    return &slots_[static_cast<std::size_t>(n % static_cast<long long>(slots_.size()))];
  }

 private:
  std::vector<YuvFrame> slots_;
  long long count_ = 0;
};

struct Rez2XRun {
  long long framesWritten = 0;
  int status = 0;     // 0, or the engine's non-zero result (1 when cancelled by Ctrl-C)
  std::string error;  // set when the run failed
};

// Reads the stream from `in`, writes the enlarged stream to `out`; the progress bar goes to `progress` (null for
// none). totalFrames (or -1 when unknown) is used for the bar only.
Rez2XRun runRez2X(std::FILE* in, std::FILE* out, const Rez2XOptions& options, std::FILE* progress,
                  long long totalFrames);

}  // namespace example
