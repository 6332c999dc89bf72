// Output frames converted from the engines' A, R, G, B pixels and written as YUV4MPEG2 on a thread of their own,
// while the engine computes the next ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "examples/y4m_io.h"

namespace example {

// A few ARGB buffers of one frame size, handed out in turn: the caller fills the one buffer() gives and queues it
// with submit(); the thread converts and writes the queued frames in order and gives their buffers back. Each frame
// goes out whole: it is flushed once written, and a hard stop (exitBetweenFrames) waits for it.
class FrameWriter {
 public:
  // Makes the buffers and the conversion target (std::bad_alloc when memory runs short); nothing is written yet.
  FrameWriter(int width, int height, bool is444, ChromaSiting siting, int buffers);
  // Writes what is queued, as finish().
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Starts the thread, which writes the stream header `header` to `out` first, then the frames as they come.
  void start(std::FILE* out, std::string header);
  // A buffer for the next frame, rows of 4 x width bytes: waits until the thread has one back. Null once a write
  // failed.
  std::uint8_t* buffer();
  // Queues the buffer buffer() gave last as output frame `index` (the number named in the error message).
  void submit(long long index);
  // Waits until every queued frame was written, or the first write failed, and ends the thread.
  void finish();
  // After finish(): the frames written, and "cannot write frame N" after a failed write, else "".
  long long written() const { return written_; }
  const std::string& error() const { return error_; }

 private:
  struct Queued {
    int buffer;
    long long index;
  };
  void run();
  bool writeWhole(long long index);

  std::FILE* out_ = nullptr;
  std::string header_;
  std::ptrdiff_t stride_;
  YuvFrame frame_;  // the thread's conversion target
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> free_;
  std::deque<Queued> queue_;
  int filling_ = -1;  // the buffer the caller holds
  bool closing_ = false;
  bool failed_ = false;
  long long written_ = 0;
  std::string error_;
  std::thread thread_;
};

// Ends the process with `status` (async-signal-safe, for a second Ctrl-C): at once when no frame is being written,
// else as soon as the frames being written are out, so that the output always ends on a whole frame. Called again
// before that (an output that stalls inside a frame), at once. `message` goes to standard error first.
void exitBetweenFrames(int status, const char* message);

}  // namespace example
