// Fuzzes the video host's YUV4MPEG2 reader: the input is the stream itself. The header is read as the host reads
// it, and a stream whose declared frame the input cannot hold is refused as the host refuses such a file; then the
// frames are read and converted to the engines' pixels and back, at the siting the header states.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "examples/y4m_io.h"
#include "fuzz/fuzz_host.h"

namespace {

// The input bytes as a stream of known length, as a regular file is to the host.
class MemoryInput : public example::ByteInput {
 public:
  MemoryInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t read(std::uint8_t* data, std::size_t size) override {
    const std::size_t n = std::min(size, size_ - at_);
    if (n > 0) std::memcpy(data, data_ + at_, n);
    at_ += n;
    return n;
  }
  int get() override { return at_ < size_ ? data_[at_++] : -1; }
  long long bytesLeft() override { return static_cast<long long>(size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Frames read at most from one input.
constexpr int kFrames = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryInput in(data, size);
  example::Y4mHeader header;
  std::string error;
  if (!example::readY4mHeader(in, header, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(header.width >= 1 && header.width <= 16384 && header.height >= 1 && header.height <= 16384);
  const std::string line = example::formatY4mHeader(header, 2 * header.width, 2 * header.height);
  FUZZ_CHECK(line.compare(0, 10, "YUV4MPEG2 ") == 0 && line.back() == '\n');
  // As the host: a declared frame larger than what is left is refused before anything is allocated for it.
  long long frames = 0;
  if (!example::checkY4mLength(in, header, frames, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }

  example::YuvFrame frame;
  std::vector<std::uint8_t> argb;
  const std::size_t w = static_cast<std::size_t>(header.width), h = static_cast<std::size_t>(header.height);
  for (int n = 0; n < kFrames; ++n) {
    const int got = example::readY4mFrame(in, header, frame, error);
    FUZZ_CHECK(got >= -1 && got <= 1);
    if (got != 1) {
      FUZZ_CHECK(got == 0 || !error.empty());
      return 0;
    }
    FUZZ_CHECK(frame.y.size() == w * h && frame.u.size() == frame.v.size() && frame.siting == header.siting);
    FUZZ_CHECK(frame.u.size() == (header.is444 ? w * h : ((w + 1) / 2) * ((h + 1) / 2)));
    // The conversion leaves sample 0 of every pixel as it was.
    argb.assign(w * h * 4, 0x5A);
    example::yuvToArgb(frame, argb.data(), static_cast<std::ptrdiff_t>(w) * 4);
    for (std::size_t i = 0; i < argb.size(); i += 4) FUZZ_CHECK(argb[i] == 0x5A);
    example::argbToYuv(argb.data(), static_cast<std::ptrdiff_t>(w) * 4, frame);
  }
  return 0;
}
