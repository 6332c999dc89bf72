// Fuzzes the video host's YUV4MPEG2 reader: the input is the stream itself. The header is read as the host reads
// it, and its frame rate doubled as the deinterlacing modes double it: the reduced fraction of twice the rate, read
// back from the header written, or a refusal that leaves the header as it was. A stream whose declared frame the
// input cannot hold is refused as the host refuses such a file; then the frames are read and converted to the
// engines' pixels and back, at the siting and in the colour range the header states.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "examples/y4m_io.h"
#include "fuzz/fuzz_host.h"

namespace {

// Frames read at most from one input.
constexpr int kFrames = 4;

// The numbers of the frame rate of `header` (its F tag, which the reader checked to be num:den up to INT32_MAX), or
// false where it has none.
bool frameRate(const example::Y4mHeader& header, unsigned long long& num, unsigned long long& den) {
  for (const std::string& tag : header.tags) {
    if (tag.empty() || tag[0] != 'F') continue;
    num = std::strtoull(tag.c_str() + 1, nullptr, 10);
    den = std::strtoull(tag.c_str() + tag.find(':') + 1, nullptr, 10);
    return true;
  }
  return false;
}

// Doubles the header's frame rate and checks the result against the rate it had.
void checkDoubledRate(const example::Y4mHeader& header) {
  example::Y4mHeader doubled = header;
  std::string error;
  if (!example::doubleFrameRate(doubled, error)) {
    FUZZ_CHECK(!error.empty() && doubled.tags == header.tags);
    return;
  }
  unsigned long long num = 0, den = 0, twiceNum = 0, twiceDen = 0;
  if (!frameRate(header, num, den)) {
    FUZZ_CHECK(doubled.tags == header.tags);
    return;
  }
  // The header written with the doubled rate is read back: its numbers fit.
  std::string line = example::formatY4mHeader(doubled, header.width, header.height);
  line.pop_back();
  example::Y4mHeader back;
  FUZZ_CHECK(example::parseY4mHeader(line, back, error) && frameRate(back, twiceNum, twiceDen));
  if (num == 0 || den == 0) {
    FUZZ_CHECK(twiceNum == num && twiceDen == den);
    return;
  }
  // Twice num / den, reduced: the products stay below 2^63.
  FUZZ_CHECK(twiceNum * den == 2 * num * twiceDen && std::gcd(twiceNum, twiceDen) == 1);
  FUZZ_CHECK(twiceNum <= INT32_MAX && twiceDen <= INT32_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  example::MemoryInput in(data, size);
  example::Y4mHeader header;
  std::string error;
  if (!example::readY4mHeader(in, header, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(header.width >= 1 && header.width <= 16384 && header.height >= 1 && header.height <= 16384);
  const std::string line = example::formatY4mHeader(header, 2 * header.width, 2 * header.height);
  FUZZ_CHECK(line.compare(0, 10, "YUV4MPEG2 ") == 0 && line.back() == '\n');
  checkDoubledRate(header);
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
    FUZZ_CHECK(frame.y.size() == w * h && frame.u.size() == frame.v.size() && frame.siting == header.siting &&
               frame.fullRange == header.fullRange);
    FUZZ_CHECK(frame.u.size() == (header.is444 ? w * h : ((w + 1) / 2) * ((h + 1) / 2)));
    // The conversion leaves sample 0 of every pixel as it was.
    argb.assign(w * h * 4, 0x5A);
    example::yuvToArgb(frame, argb.data(), static_cast<std::ptrdiff_t>(w) * 4);
    for (std::size_t i = 0; i < argb.size(); i += 4) FUZZ_CHECK(argb[i] == 0x5A);
    example::argbToYuv(argb.data(), static_cast<std::ptrdiff_t>(w) * 4, frame);
  }
  return 0;
}
