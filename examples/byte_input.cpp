/*
 * Implements the two byte inputs. DescriptorInput::read first hands out what its buffer holds,
 * then refills it through readSome, which waits in polls of kStopPollMilliseconds so that stop()
 * or a non-zero cancel flag ends a wait within one poll. Requests at least as large as the buffer
 * bypass it. bytesLeft counts what the file holds past the descriptor's offset plus the buffered
 * bytes.
 */
#include "examples/byte_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace example {

namespace {

// Reads of at least this many bytes go straight to the caller's memory.
constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

std::size_t MemoryInput::read(std::uint8_t* data, std::size_t size) {
  const std::size_t n = std::min(size, size_ - at_);
  if (n > 0) std::memcpy(data, data_ + at_, n);
  at_ += n;
  return n;
}

DescriptorInput::DescriptorInput(int fd, const std::atomic<int>* cancel)
    : fd_(fd), cancel_(cancel), buffer_(kBufferBytes) {}

long DescriptorInput::fail() {
  int none = 0;
  // Only the first error is kept, since the exchange succeeds only while error_ is 0; an errno of
  // 0 is recorded as EIO so that error() still reports a failure.
  error_.compare_exchange_strong(none, errno != 0 ? errno : EIO);
  return -1;
}

long DescriptorInput::readSome(std::uint8_t* data, std::size_t size) {
  for (;;) {
    if (stop_ || (cancel_ != nullptr && *cancel_ != 0)) {
      cut_ = true;
      return -1;
    }
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kStopPollMilliseconds);
    if (polled < 0 && errno != EINTR) return fail();
    // A timeout (0) or EINTR loops back to look at the stop flags again.
    if (polled <= 0) continue;
    // An error or a closed descriptor is ready too: the read below gives its reason.
    const ssize_t got = ::read(fd_, data, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return got < 0 ? fail() : static_cast<long>(got);
  }
}

std::size_t DescriptorInput::read(std::uint8_t* data, std::size_t size) {
  std::size_t taken = std::min(size, end_ - at_);
  std::memcpy(data, buffer_.data() + at_, taken);
  at_ += taken;
  while (taken < size) {
    const std::size_t want = size - taken;
    // A request this large is read straight into the caller's memory, saving a copy through the
    // buffer.
    if (want >= buffer_.size()) {
      const long got = readSome(data + taken, want);
      if (got <= 0) break;
      taken += static_cast<std::size_t>(got);
      continue;
    }
    const long got = readSome(buffer_.data(), buffer_.size());
    if (got <= 0) break;
    // For example, with want 10 and got 4096, 10 bytes are copied and 4086 stay buffered; with got
    // 4, at_ equals end_ and the loop reads again.
    at_ = std::min(want, static_cast<std::size_t>(got));
    end_ = static_cast<std::size_t>(got);
    std::memcpy(data + taken, buffer_.data(), at_);
    taken += at_;
  }
  return taken;
}

long long DescriptorInput::bytesLeft() {
  const long long left = regularFileBytesLeft(fd_, ::lseek(fd_, 0, SEEK_CUR));
  // The descriptor's offset already lies past the buffered bytes, so they are added back.
  return left < 0 ? -1 : left + static_cast<long long>(end_ - at_);
}

long long regularFileBytesLeft(int fd, long long position) {
  struct stat st {};
  if (position < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size) - position;
}

}  // namespace example
