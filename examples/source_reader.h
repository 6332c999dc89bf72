// The source frames of a YUV4MPEG2 stream, read and converted to the engines' A, R, G, B pixels on a thread of their
// own while the engine computes, into a ring of frames by index.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "examples/y4m_io.h"

namespace example {

// A frame as the engines fetch it: rows of width A, R, G, B pixels, packed.
struct ArgbFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The frames of the stream that the engine may still ask for: the last `capacity` read, by index.
class FrameRing {
 public:
  explicit FrameRing(int capacity) : slots_(static_cast<std::size_t>(capacity)) {}
  // The slot for the next frame; it becomes frame count() once the caller has filled it and called commit().
  ArgbFrame& next() { return slots_[static_cast<std::size_t>(count_ % capacity())]; }
  void commit() { ++count_; }
  long long count() const { return count_; }
  long long capacity() const { return static_cast<long long>(slots_.size()); }
  // Frame n, or null when it was never read or has left the ring.
  const ArgbFrame* frame(long long n) const {
    if (n < 0 || n >= count_ || n < count_ - capacity()) return nullptr;
    return &slots_[static_cast<std::size_t>(n % capacity())];
  }

 private:
  std::vector<ArgbFrame> slots_;
  long long count_ = 0;
};

// Reads the frames after the header from `in` on its own thread into a ring of `capacity` frames. The reader keeps
// every frame from the one named by keepFrom() on, so it runs at most `capacity` frames ahead of it, and stops at
// the end of the stream or at the first read error. The frames are asked for from one other thread.
class SourceReader {
 public:
  SourceReader(std::FILE* in, const Y4mHeader& header, int capacity);
  // Stops the thread; a frame being read is read to its end first.
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Waits until frame n was read, or the stream ended or failed before it. The frame (it stays until keepFrom()
  // passes it), or null: error() then tells a read error from the end of the stream.
  const ArgbFrame* await(long long n);
  // Frames before n will not be asked for again: their slots may take later frames.
  void keepFrom(long long n);
  // The frames read so far.
  long long count();
  // The read error once the reader stopped on one, else "".
  std::string error();

 private:
  void run();

  std::FILE* in_;
  Y4mHeader header_;
  std::mutex mutex_;
  std::condition_variable changed_;
  FrameRing ring_;
  long long keepFrom_ = 0;
  bool done_ = false;  // the end of the stream or a read error was met
  bool stop_ = false;
  std::string error_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace example
