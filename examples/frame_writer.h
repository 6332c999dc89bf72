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
// goes out whole: it is flushed once written, and a hard stop waits for it (a WholeWrite of examples/stop_signals.h).
// After a failed write an output that is a regular file is cut back to the header and the whole frames before the
// failure, and what stdio still holds for it is dropped, so that the file never ends inside a frame; the hard stop
// waits for the cut too. The thread takes no stop signal (SIGINT, SIGTERM, SIGHUP): a hard stop must not wait on the
// very thread that finishes the frame.
class FrameWriter {
 public:
  // Makes the buffers and the conversion target for frames of width x height in the sampling, siting and colour range
  // of `format` (std::bad_alloc when memory runs short); nothing is written yet.
  FrameWriter(int width, int height, const Y4mHeader& format, int buffers);
  // Writes what is queued, as finish().
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Starts the thread, which writes the stream header `header` to `out` first, then the frames as they come. Nothing
  // may have been written to `out` before; a file open to append keeps what it held.
  void start(std::FILE* out, std::string header);
  // A buffer for the next frame, rows of 4 x width bytes: waits until the thread has one back. Null once a write
  // failed.
  std::uint8_t* buffer();
  // Queues the buffer buffer() gave last as output frame `index`, counted from 0 (the message names it from 1).
  void submit(long long index);
  // Waits until every queued frame was written, or the first write failed, and ends the thread.
  void finish();
  // After finish(): the frames written, and after a failed write "cannot write frame N (<the system's reason>)",
  // frames counted from 1 (or "cannot write the stream header (...)"), else "".
  long long written() const { return written_; }
  const std::string& error() const { return error_; }

 private:
  struct Queued {
    int buffer;
    long long index;
  };
  void run();
  // Writes the header (index -1) or the converted frame and flushes it, cutting the output back to whole frames when
  // that fails: 0, or the system's error number (EIO where the stream gives none).
  int writeWhole(long long index);
  // The message of a failed write of frame `index` (-1: the header) for error number `reason`.
  static std::string writeError(long long index, int reason);
  // After a failed write: drops what stdio holds and cuts a regular file back to the whole frames written.
  void cutToWholeFrames(bool headerWritten);
  // What the error message adds when the cut failed, else "".
  std::string cutFailureText() const;

  std::FILE* out_ = nullptr;
  long long start_ = -1;  // where the stream begins in the output, a regular file; else -1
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
  int cutFailure_ = 0;  // errno of a failed cut
  std::string error_;
  std::thread thread_;
};

}  // namespace example
