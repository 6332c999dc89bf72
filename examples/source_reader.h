// The source frames of a YUV4MPEG2 stream, read and converted to the engines' A, R, G, B pixels on a thread of their
// own while the engine computes, into a ring of frames by index.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "examples/byte_input.h"
#include "examples/y4m_io.h"

namespace example {

// A frame as the engines fetch it: rows of width A, R, G, B pixels, packed.
struct ArgbFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The frames of the stream that the engine may still ask for: the last `capacity` read, by index. The slots start
// empty: the caller makes a slot's pixels when the first frame comes to it, so that the memory held grows with the
// frames that arrive and never runs ahead of them.
class FrameRing {
 public:
  explicit FrameRing(int capacity);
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

// Why the reader stopped before the end of the stream.
enum class ReadFailure {
  kNone,        // it did not (or a stop cut its read short)
  kDamaged,     // a frame was cut short or lacked its FRAME line
  kUnreadable,  // the input failed (EIO, a poll error)
  kNoMemory,    // a frame could not be held
};

// Reads the frames after the header from `in` on its own thread into a ring of `capacity` frames. Nothing the size
// of a frame is made before the frame's data arrives: the read target once a frame begins, a ring slot once its
// first frame is read. The reader keeps every frame from the one named by keepFrom() on, so it runs at most
// `capacity` frames ahead of it, and stops at the end of the stream or at the first failure, which ends the stream
// where it met it: the frames before stay. The frames are asked for from one other thread; once `cancel` is non-zero,
// a frame not yet read is no longer waited for.
class SourceReader {
 public:
  SourceReader(ByteInput& in, const Y4mHeader& header, int capacity, const std::atomic<int>* cancel = nullptr);
  // Stops the thread, cutting short a read that waits for data.
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Waits until frame n was read, or the stream ended or failed before it, or the run was cancelled. The frame (it
  // stays until keepFrom() passes it), or null: failure() then tells a failure from the end of the stream.
  const ArgbFrame* await(long long n);
  // Frames before n will not be asked for again: their slots may take later frames.
  void keepFrom(long long n);
  // The frames read so far.
  long long count();
  // Once the reader stopped on a failure, what it was (frame count() is the frame it could not read), else kNone.
  ReadFailure failure();
  // Its reason in words ("truncated frame", "Input/output error"), else "".
  std::string error();

 private:
  void run();

  ByteInput& in_;
  Y4mHeader header_;
  const std::atomic<int>* cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  FrameRing ring_;
  YuvFrame frame_;  // the thread's read target
  long long keepFrom_ = 0;
  bool done_ = false;  // the end of the stream or a failure was met
  bool stop_ = false;
  ReadFailure failure_ = ReadFailure::kNone;
  std::string error_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace example
