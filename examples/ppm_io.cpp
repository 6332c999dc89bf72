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

// Next header number, skipping white space and comments.
bool ppmNumber(Bytes& in, long& value) {
  int c = in.next();
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = in.next();
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = in.next();
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 1000000) return false;
    c = in.next();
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

bool readPpm(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  Bytes in{data, size, 0};
  long w = 0;
  long h = 0;
  long maxval = 0;
  if (in.next() != 'P' || in.next() != '6' || !ppmNumber(in, w) || !ppmNumber(in, h) || !ppmNumber(in, maxval) ||
      w <= 0 || h <= 0 || w > kMaxPpmSide || h > kMaxPpmSide || maxval <= 0 || maxval > 65535) {
    error = "not a binary PPM";
    return false;
  }
  const int bits = maxval < 256 ? 8 : 16;
  std::size_t bytes = 0;
  if (!rgbBytes(w, h, bits, bytes) || bytes > size - in.pos) {
    error = "PPM shorter than its header says: " + pixelsText(w, h) + " need " + std::to_string(bytes) +
            " bytes of samples, " + std::to_string(size - in.pos) + " follow the header";
    return false;
  }
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.bits = bits;
  image.pixels.assign(data + in.pos, data + in.pos + bytes);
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
