#include "examples/source_reader.h"

namespace example {

SourceReader::SourceReader(std::FILE* in, const Y4mHeader& header, int capacity)
    : in_(in), header_(header), ring_(capacity), thread_([this] { run(); }) {}

SourceReader::~SourceReader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SourceReader::run() {
  YuvFrame frame;
  std::string error;
  for (;;) {
    ArgbFrame* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The slot of the next frame still holds frame count - capacity until keepFrom passes it.
      changed_.wait(lock, [&] { return stop_ || ring_.count() < keepFrom_ + ring_.capacity(); });
      if (stop_) return;
      slot = &ring_.next();
    }
    // The slot is neither served nor touched by the other thread until it is committed.
    const int read = readY4mFrame(in_, header_, frame, error);
    if (read == 1) {
      if (slot->width != frame.width || slot->height != frame.height) {
        slot->width = frame.width;
        slot->height = frame.height;
        slot->pixels.assign(static_cast<std::size_t>(frame.width) * frame.height * 4, 255);
      }
      yuvToArgb(frame, slot->pixels.data(), static_cast<std::ptrdiff_t>(frame.width) * 4);
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (read == 1)
        ring_.commit();
      else
        done_ = true;
      if (read < 0) error_ = error;
    }
    changed_.notify_all();
    if (read != 1) return;
  }
}

const ArgbFrame* SourceReader::await(long long n) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_ || ring_.count() > n; });
  return n < keepFrom_ ? nullptr : ring_.frame(n);
}

void SourceReader::keepFrom(long long n) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (n <= keepFrom_) return;
    keepFrom_ = n;
  }
  changed_.notify_all();
}

long long SourceReader::count() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ring_.count();
}

std::string SourceReader::error() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace example
