#include "examples/frame_writer.h"

namespace example {

FrameWriter::FrameWriter(std::FILE* out, int width, int height, bool is444, int buffers)
    : out_(out), stride_(static_cast<std::ptrdiff_t>(width) * 4) {
  frame_.resize(width, height, is444);
  // Sample 0 of a pixel is neither written by the engines nor read here; it is set once so that no byte is unset.
  buffers_.assign(static_cast<std::size_t>(buffers), std::vector<std::uint8_t>(static_cast<std::size_t>(stride_) * height, 255));
  for (int b = buffers - 1; b >= 0; --b) free_.push_back(b);
  thread_ = std::thread([this] { run(); });
}

FrameWriter::~FrameWriter() { finish(); }

void FrameWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const Queued q = queue_.front();
    queue_.pop_front();
    // After a failed write the rest of the queue is dropped, as a serial writer would have stopped there.
    if (!failed_) {
      lock.unlock();
      argbToYuv(buffers_[static_cast<std::size_t>(q.buffer)].data(), stride_, frame_);
      const bool ok = writeY4mFrame(out_, frame_);
      lock.lock();
      if (ok) {
        ++written_;
      } else {
        failed_ = true;
        error_ = "cannot write frame " + std::to_string(q.index);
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
