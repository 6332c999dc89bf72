// Binary PPM (P6), read and written. Samples of any maxval from 1 to 65535 are read: 8-bit up to 255, 16-bit above,
// scaled to the full range unless the maxval is 255 or 65535, whose samples are kept as they are.
#include <cstring>
#include <limits>
#include <utility>

#include "examples/image_formats.h"

namespace example {
namespace {

// A PPM side above this is refused.
constexpr long kMaxPpmSide = 100000;

// Next header number, skipping white space and comments; false at the first byte that cannot belong to it.
bool ppmNumber(ByteInput& in, long& value) {
  int c = in.get();
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = in.get();
    if (c != '#') break;
    while (c != '\n' && c >= 0) c = in.get();
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 1000000) return false;
    c = in.get();
  }
  // Exactly one white-space byte ends the header's last number.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Scales samples of maxval `maxval` in place to the full range of `Sample` (255 or 65535), rounding to nearest with
// halves up as the netpbm readers do, so that a file of maxval 1000 is as bright as the same picture at 65535. A
// sample above the maxval is not a value the file can mean: the file is refused.
template <typename Sample>
bool scaleSamples(std::uint8_t* samples, std::size_t bytes, long maxval, std::string& error) {
  constexpr std::uint32_t kFull = std::numeric_limits<Sample>::max();
  const auto divisor = static_cast<std::uint32_t>(maxval);
  for (std::size_t at = 0; at < bytes; at += sizeof(Sample)) {
    Sample value;
    std::memcpy(&value, samples + at, sizeof value);
    if (value > divisor) {
      error = "PPM sample " + std::to_string(value) + " above its maxval " + std::to_string(maxval);
      return false;
    }
    value = static_cast<Sample>((std::uint32_t{value} * kFull + divisor / 2) / divisor);
    std::memcpy(samples + at, &value, sizeof value);
  }
  return true;
}

}  // namespace

bool readPpm(ImageInput& in, Image& image, std::string& error) {
  long w = 0;
  long h = 0;
  long maxval = 0;
  if (in.get() != 'P' || in.get() != '6' || !ppmNumber(in, w) || !ppmNumber(in, h) || !ppmNumber(in, maxval) ||
      w <= 0 || h <= 0 || w > kMaxPpmSide || h > kMaxPpmSide || maxval <= 0 || maxval > 65535) {
    error = "not a binary PPM";
    return false;
  }
  const int bits = maxval < 256 ? 8 : 16;
  std::size_t bytes = 0;
  const auto shorter = [&](unsigned long long follow) {
    error = "PPM shorter than its header says: " + pixelsText(w, h) + " need " + std::to_string(bytes) +
            " bytes of samples, " + std::to_string(follow) + " follow the header";
    return false;
  };
  const long long left = in.bytesLeft();
  if (!rgbBytes(w, h, bits, bytes) || (left >= 0 && bytes > static_cast<unsigned long long>(left)))
    return shorter(static_cast<unsigned long long>(left));
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.bits = bits;
  // Where the length is known the samples are there, and are held at once; from a stream, as they come.
  if (left >= 0) image.pixels.reserve(bytes);
  const auto rowBytes = static_cast<std::size_t>(image.stride());
  for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
    const std::size_t got = in.read(growToRow(image.pixels, y, rowBytes, static_cast<std::size_t>(h)), rowBytes);
    if (got < rowBytes) return shorter(y * rowBytes + got);
  }
  // The samples are checked once all have come, so that a file is refused alike whether its length was known
  // beforehand or not: a short one as short, not as the first sample above its maxval.
  if (bits == 8 && maxval != 255) return scaleSamples<std::uint8_t>(image.pixels.data(), bytes, maxval, error);
  if (bits == 16 && hostIsLittleEndian())
    for (std::size_t i = 0; i + 1 < image.pixels.size(); i += 2) std::swap(image.pixels[i], image.pixels[i + 1]);
  if (bits == 16 && maxval != 65535) return scaleSamples<std::uint16_t>(image.pixels.data(), bytes, maxval, error);
  return true;
}

bool writePpm(std::FILE* f, const Image& image, std::string& error) {
  std::fprintf(f, "P6\n%d %d\n%d\n", image.width, image.height, image.bits == 16 ? 65535 : 255);
  std::vector<std::uint8_t> bytes(image.pixels);
  if (image.bits == 16 && hostIsLittleEndian())
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    error = "PPM could not be written";
    return false;
  }
  return true;
}

}  // namespace example
