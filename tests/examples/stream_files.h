// Streams for the video host's tests: a temporary file holding given bytes, the bytes a file holds, a pipe that
// stalls after given bytes, an input that fails after them, a stdio stream as an input, and the YUV4MPEG2 reader and
// the video run over stdio streams.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/rez2x_run.h"
#include "examples/stop_signals.h"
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
  long long bytesLeft() override { return -1; }
  int error() const override { return error_; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  int reason_;
  int error_ = 0;
};

// A stdio stream as a ByteInput (never stopped).
class FileInput : public example::ByteInput {
 public:
  explicit FileInput(std::FILE* in) : in_(in) {}
  std::size_t read(std::uint8_t* data, std::size_t size) override {
    errno = 0;
    const std::size_t got = std::fread(data, 1, size, in_);
    if (got < size) noteError();
    return got;
  }
  long long bytesLeft() override { return example::regularFileBytesLeft(fileno(in_), std::ftell(in_)); }
  int error() const override { return error_; }

 private:
  // Keeps the error number when the stream's error flag is set.
  void noteError() {
    if (error_ == 0 && std::ferror(in_) != 0) error_ = errno != 0 ? errno : EIO;
  }

  std::FILE* in_;
  int error_ = 0;
};

// The YUV4MPEG2 reader on a stdio stream.
inline bool readHeader(std::FILE* in, example::Y4mHeader& header, std::string& error) {
  FileInput input(in);
  return example::readY4mHeader(input, header, error);
}
inline int readFrame(std::FILE* in, const example::Y4mHeader& header, example::YuvFrame& frame, std::string& error) {
  FileInput input(in);
  return example::readY4mFrame(input, header, frame, error);
}

// The video run from a file or pipe, read through its descriptor from where that stands (nothing may be buffered in
// `in`), into `out`.
inline example::Rez2XRun runOnFiles(std::FILE* in, std::FILE* out, const example::Rez2XOptions& options,
                                    std::FILE* progress) {
  example::DescriptorInput input(fileno(in), &example::gStopSignal);
  return example::runRez2X(input, [out](std::string&) { return out; }, options, progress);
}

}  // namespace streamfiles
