// The bytes a host reads, in order: a file, a pipe or a device through its descriptor, or bytes already in memory.
// The image and YUV4MPEG2 readers take them through ByteInput, so that a read that waits for data can be cut short
// by a stop signal, and a reader can ask how many bytes are left when that is known.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace example {

// How long a wait for input lasts before a host looks again whether a stop signal came: the longest a stop waits.
inline constexpr int kStopPollMilliseconds = 50;

// The bytes of a stream, read in order. A short read tells the end of the stream from a failure through error()
// and stopped(): it is the end only when neither is set.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Up to `size` bytes into `data`; fewer only at the end of the stream, on a read error or once stopped.
  virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
  // The next byte, or -1 at the end of the stream, on a read error or once stopped: a read of one byte, unless the
  // input has a quicker way.
  virtual int get() {
    std::uint8_t byte = 0;
    return read(&byte, 1) == 1 ? byte : -1;
  }
  // The bytes left before the end when the input is a regular file or memory, else -1.
  virtual long long bytesLeft() = 0;
  // Cuts short a read that waits for data, and every later one (from any thread; inputs that never wait ignore it).
  virtual void stop() {}
  // True once a read was cut short by stop() or by a cancellation (its short count is no fault of the stream).
  virtual bool stopped() const { return false; }
  // The system's error number (errno) of the first read that failed, else 0 (inputs that cannot fail keep 0).
  virtual int error() const { return 0; }
};

// Bytes in memory, of known length; never fails or waits.
class MemoryInput : public ByteInput {
 public:
  MemoryInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t read(std::uint8_t* data, std::size_t size) override;
  int get() override { return at_ < size_ ? data_[at_++] : -1; }
  long long bytesLeft() override { return static_cast<long long>(size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A file descriptor as a ByteInput, through a buffer of its own. A read waits for data in short polls, so that a
// stalled pipe never holds it: stop() from another thread, or `cancel` becoming non-zero (a stop signal), cuts it
// short within a poll. A failed poll or read (EIO, a directory, a closed descriptor) is kept as error().
class DescriptorInput : public ByteInput {
 public:
  explicit DescriptorInput(int fd, const std::atomic<int>* cancel = nullptr);
  std::size_t read(std::uint8_t* data, std::size_t size) override;
  long long bytesLeft() override;
  void stop() override { stop_ = true; }
  bool stopped() const override { return cut_; }
  int error() const override { return error_; }

 private:
  // One read(2) of up to `size` bytes once data is there: the count, 0 at the end, -1 on an error or once stopped.
  long readSome(std::uint8_t* data, std::size_t size);
  // -1 after keeping `errno` as the input's error.
  long fail();

  int fd_;
  const std::atomic<int>* cancel_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<int> error_{0};
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0, end_ = 0;  // the bytes of buffer_ not yet taken
};

// The bytes from `position` to the end of the file open as `fd` when it is a regular file, else -1.
long long regularFileBytesLeft(int fd, long long position);

}  // namespace example
