// Streams for the video host's tests: a temporary file holding given bytes, the bytes a file holds, a pipe that
// stalls after given bytes, and an input that fails after them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/y4m_io.h"

namespace streamfiles {

// A temporary file holding `bytes`, rewound.
inline std::FILE* fileOf(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Everything `f` holds, written through it or not; `f` is left at its end.
inline std::string contentOf(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string bytes;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, got);
  return bytes;
}

// A pipe holding `bytes` whose writing end stays open: reads past them wait for data that never comes. The bytes
// must fit the pipe's buffer (64 KiB).
struct StalledPipe {
  int fds[2] = {-1, -1};
  explicit StalledPipe(const std::string& bytes) {
    if (::pipe(fds) != 0 || ::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "the pipe does not hold the " << bytes.size() << " bytes";
  }
  ~StalledPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;
};

// An input that gives `bytes` and then fails as a device does (EIO), as a pipe would: its length is not known.
class FailingInput : public example::ByteInput {
 public:
  explicit FailingInput(std::string bytes, int reason = EIO) : bytes_(std::move(bytes)), reason_(reason) {}
  std::size_t read(std::uint8_t* data, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    if (n < size) error_ = reason_;
    return n;
  }
  int get() override {
    std::uint8_t byte = 0;
    return read(&byte, 1) == 1 ? byte : -1;
  }
  long long bytesLeft() override { return -1; }
  int error() const override { return error_; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  int reason_;
  int error_ = 0;
};

}  // namespace streamfiles
