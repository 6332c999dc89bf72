#include "examples/frame_writer.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

namespace example {

namespace {

// The frames being written (low bits) and, once a hard stop was asked for, kExit with the status to end with.
constexpr unsigned kExit = 1u << 31;
std::atomic<unsigned> gWriting{0};
std::atomic<int> gExitStatus{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

[[noreturn]] void exitNow() { ::_exit(gExitStatus.load()); }

// Marks a frame as being written; once a hard stop was asked for, ends the process instead.
void enterFrame() {
  if ((gWriting.fetch_add(1) & kExit) != 0) exitNow();
}

// The frame is out: ends the process when a hard stop waits for it.
void leaveFrame() {
  const unsigned before = gWriting.fetch_sub(1);
  if ((before & kExit) != 0 && (before & ~kExit) == 1) exitNow();
}

}  // namespace

void exitBetweenFrames(int status, const char* message) {
  gExitStatus = status;
  if (message != nullptr) {
    const ssize_t ignored = ::write(2, message, std::strlen(message));
    (void)ignored;
  }
  // Asked for again (a third Ctrl-C, say while the output stalls inside a frame): at once.
  const unsigned before = gWriting.fetch_or(kExit);
  if ((before & ~kExit) == 0 || (before & kExit) != 0) exitNow();
}

FrameWriter::FrameWriter(int width, int height, bool is444, ChromaSiting siting, int buffers)
    : stride_(static_cast<std::ptrdiff_t>(width) * 4) {
  // Sample 0 of a pixel is neither written by the engines nor read here; it is set once so that no byte is unset.
  buffers_.resize(static_cast<std::size_t>(buffers));
  for (std::vector<std::uint8_t>& b : buffers_) b.assign(static_cast<std::size_t>(stride_) * height, 255);
  frame_.resize(width, height, is444);
  frame_.siting = siting;
  for (int b = buffers - 1; b >= 0; --b) free_.push_back(b);
}

FrameWriter::~FrameWriter() { finish(); }

void FrameWriter::start(std::FILE* out, std::string header) {
  out_ = out;
  header_ = std::move(header);
  thread_ = std::thread([this] { run(); });
}

// The header (index -1) or a converted frame, written and flushed as one piece.
bool FrameWriter::writeWhole(long long index) {
  enterFrame();
  const bool ok =
      (index < 0 ? std::fputs(header_.c_str(), out_) >= 0 : writeY4mFrame(out_, frame_)) && std::fflush(out_) == 0;
  leaveFrame();
  return ok;
}

void FrameWriter::run() {
  const bool headerWritten = writeWhole(-1);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!headerWritten) {
    failed_ = true;
    error_ = "cannot write the stream header";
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
      bool ok = false;
      std::string error = "cannot write frame " + std::to_string(q.index);
      try {
        argbToYuv(buffers_[static_cast<std::size_t>(q.buffer)].data(), stride_, frame_);
        ok = writeWhole(q.index);
      } catch (const std::bad_alloc&) {
        error = "not enough memory to convert frame " + std::to_string(q.index);
      }
      lock.lock();
      if (ok) {
        ++written_;
      } else {
        failed_ = true;
        error_ = error;
      }
    }
    free_.push_back(q.buffer);
    changed_.notify_all();
  }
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
