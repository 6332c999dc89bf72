#include "examples/frame_writer.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "examples/stop_signals.h"

namespace example {

namespace {

// Where a stream written to `fd` begins: for a regular file, its end when it is open to append, else the current
// offset; -1 for anything else (a pipe, a terminal, a device), which cannot be cut back.
long long streamStart(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_APPEND) != 0) return static_cast<long long>(st.st_size);
  return static_cast<long long>(::lseek(fd, 0, SEEK_CUR));
}

}  // namespace

FrameWriter::FrameWriter(int width, int height, const Y4mHeader& format, int buffers)
    : stride_(static_cast<std::ptrdiff_t>(width) * 4) {
  // Sample 0 of a pixel is neither written by the engines nor read here; it is set once so that no byte is unset.
  buffers_.resize(static_cast<std::size_t>(buffers));
  for (std::vector<std::uint8_t>& b : buffers_) b.assign(static_cast<std::size_t>(stride_) * height, 255);
  frame_.resize(width, height, format.is444);
  frame_.siting = format.siting;
  frame_.fullRange = format.fullRange;
  for (int b = buffers - 1; b >= 0; --b) free_.push_back(b);
}

FrameWriter::~FrameWriter() { finish(); }

void FrameWriter::start(std::FILE* out, std::string header) {
  out_ = out;
  start_ = streamStart(fileno(out));
  header_ = std::move(header);
  thread_ = std::thread([this] { run(); });
}

int FrameWriter::writeWhole(long long index) {
  // A hard stop lets the write, and the cut back after a failed one, finish before it ends the process.
  const WholeWrite whole;
  errno = 0;
  const bool ok =
      (index < 0 ? std::fputs(header_.c_str(), out_) >= 0 : writeY4mFrame(out_, frame_)) && std::fflush(out_) == 0;
  const int reason = ok ? 0 : errno != 0 ? errno : EIO;
  if (reason != 0) cutToWholeFrames(index >= 0);
  return reason;
}

std::string FrameWriter::writeError(long long index, int reason) {
  return (index < 0 ? std::string("cannot write the stream header") : "cannot write frame " + std::to_string(index + 1)) +
         " (" + std::strerror(reason) + ")";
}

void FrameWriter::cutToWholeFrames(bool headerWritten) {
  __fpurge(out_);
  if (start_ < 0) return;
  const long long frameBytes = static_cast<long long>(6 + frame_.y.size() + frame_.u.size() + frame_.v.size());
  const long long whole = start_ + (headerWritten ? static_cast<long long>(header_.size()) + written_ * frameBytes : 0);
  if (::ftruncate(fileno(out_), static_cast<off_t>(whole)) != 0) cutFailure_ = errno;
}

void FrameWriter::run() {
  blockStopSignals();
  const int headerFailure = writeWhole(-1);
  std::unique_lock<std::mutex> lock(mutex_);
  if (headerFailure != 0) {
    failed_ = true;
    error_ = writeError(-1, headerFailure) + cutFailureText();
    changed_.notify_all();
  }
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const Queued q = queue_.front();
    queue_.pop_front();
    // After a failed write the rest of the queue is dropped, as a serial writer would have stopped there.
    if (!failed_) {
      lock.unlock();
      int reason = 0;
      std::string error;
      try {
        argbToYuv(buffers_[static_cast<std::size_t>(q.buffer)].data(), stride_, frame_);
        reason = writeWhole(q.index);
        if (reason != 0) error = writeError(q.index, reason);
      } catch (const std::bad_alloc&) {
        error = "not enough memory to convert frame " + std::to_string(q.index + 1);
      }
      lock.lock();
      if (error.empty()) {
        ++written_;
      } else {
        failed_ = true;
        error_ = error + cutFailureText();
      }
    }
    free_.push_back(q.buffer);
    changed_.notify_all();
  }
}

std::string FrameWriter::cutFailureText() const {
  return cutFailure_ == 0 ? "" : "; the part of a frame written stays (" + std::string(std::strerror(cutFailure_)) + ")";
}

std::uint8_t* FrameWriter::buffer() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
  if (failed_) return nullptr;
  filling_ = free_.back();
  free_.pop_back();
  return buffers_[static_cast<std::size_t>(filling_)].data();
}

void FrameWriter::submit(long long index) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({filling_, index});
    filling_ = -1;
  }
  changed_.notify_all();
}

void FrameWriter::finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace example
