#include "examples/source_reader.h"

#include <chrono>
#include <new>

namespace example {

FrameRing::FrameRing(int capacity) : slots_(static_cast<std::size_t>(capacity)) {}

namespace {

// Makes a ring slot for frames of width x height when it has none yet (alpha 255: the engines never read it, and no
// byte they are given is unset).
void makeSlot(ArgbFrame& slot, int width, int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (slot.pixels.size() == bytes) return;
  slot.pixels.assign(bytes, 255);
  slot.width = width;
  slot.height = height;
}

}  // namespace

SourceReader::SourceReader(ByteInput& in, const Y4mHeader& header, int capacity, const std::atomic<int>* cancel)
    : in_(in), header_(header), cancel_(cancel), ring_(capacity) {
  thread_ = std::thread([this] { run(); });
}

SourceReader::~SourceReader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  in_.stop();
  changed_.notify_all();
  thread_.join();
}

void SourceReader::run() {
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
    int read = -1;
    ReadFailure failure = ReadFailure::kNone;
    try {
      read = readY4mFrame(in_, header_, frame_, error);
      if (read == 1) {
        makeSlot(*slot, frame_.width, frame_.height);
        yuvToArgb(frame_, slot->pixels.data(), static_cast<std::ptrdiff_t>(frame_.width) * 4);
      } else if (read < 0) {
        failure = in_.error() != 0 ? ReadFailure::kUnreadable : ReadFailure::kDamaged;
      }
    } catch (const std::bad_alloc&) {
      read = -1;
      failure = ReadFailure::kNoMemory;
      error = "not enough memory";
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (read == 1)
        ring_.commit();
      else
        done_ = true;
      // A read cut short by a stop or by a stop signal is no fault of the stream.
      if (read < 0 && !in_.stopped()) {
        failure_ = failure;
        error_ = error;
      }
    }
    changed_.notify_all();
    if (read != 1) return;
  }
}

const ArgbFrame* SourceReader::await(long long n) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [&] { return done_ || ring_.count() > n; };
  while (!changed_.wait_for(lock, std::chrono::milliseconds(kStopPollMilliseconds), ready))
    if (cancel_ != nullptr && *cancel_ != 0) return nullptr;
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

ReadFailure SourceReader::failure() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

std::string SourceReader::error() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace example
