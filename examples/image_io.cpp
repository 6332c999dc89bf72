// Image files by their first bytes (reading) or their name's extension (writing); the formats are in png_io.cpp,
// jpeg_io.cpp and ppm_io.cpp.
#include "examples/image_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <png.h>

#include "examples/byte_input.h"
#include "examples/image_formats.h"

namespace example {
namespace {

std::string extensionOf(const std::string& path) {
  const auto dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// What readImageBytes and readImage say of bytes that carry none of the readers' signatures.
constexpr const char* kNoImageSignature = "neither PNG, JPEG nor binary PPM";
// The first bytes of a file that tell the formats apart: PNG's signature, the longest, is eight bytes.
constexpr std::size_t kSignatureBytes = 8;
// Bytes read ahead at a time at the least, so that a long read-ahead costs few reads.
constexpr std::size_t kReadAheadStep = std::size_t{1} << 16;

using Reader = bool (*)(ImageInput& in, Image& image, std::string& error);

// The reader of the format whose signature `data` starts with, or null. The first kSignatureBytes of a file decide,
// so that a file is refused on those before anything else is read.
Reader readerFor(const std::uint8_t* data, std::size_t size) {
  if (size >= kSignatureBytes && png_sig_cmp(data, 0, kSignatureBytes) == 0) return readPng;
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return readJpeg;
  if (size >= 2 && data[0] == 'P' && data[1] == '6') return readPpm;
  return nullptr;
}

// The image `source` holds, by the reader its first bytes choose. A reader's message says nothing of a short read's
// cause: readImage tells a stop or a read error from the end of the file by the input.
bool readImageFrom(ByteInput& source, Image& image, std::string& error) {
  image = Image{};
  try {
    ImageInput in(source);
    const std::size_t head = in.readAhead(kSignatureBytes);
    const Reader reader = readerFor(in.waiting(), head);
    if (reader == nullptr) {
      error = kNoImageSignature;
      return false;
    }
    return reader(in, image, error);
  } catch (const std::bad_alloc&) {
    error = image.width > 0 ? "not enough memory for " + pixelsText(image.width, image.height) : "not enough memory";
    image.pixels = {};
  }
  return false;
}

// Closes the descriptor readImage opened, however it returns.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

std::size_t ImageInput::read(std::uint8_t* data, std::size_t size) {
  std::size_t taken = std::min(size, kept());
  if (taken > 0) std::memcpy(data, ahead_.data() + aheadAt_, taken);
  aheadAt_ += taken;
  // A long read-ahead is let go once taken (swapping with an empty vector frees without allocating).
  if (aheadAt_ == ahead_.size() && aheadAt_ > 0) {
    std::vector<std::uint8_t>().swap(ahead_);
    aheadAt_ = 0;
  }
  if (taken < size) taken += in_.read(data + taken, size - taken);
  given_ += taken;
  return taken;
}

long long ImageInput::bytesLeft() {
  const long long left = in_.bytesLeft();
  return left < 0 ? -1 : left + static_cast<long long>(kept());
}

std::size_t ImageInput::readAhead(std::size_t size) {
  ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(aheadAt_));
  aheadAt_ = 0;
  // The bytes kept grow as they come (doubling), so that an input that ends early costs only what it held.
  while (ahead_.size() < size) {
    const std::size_t had = ahead_.size();
    const std::size_t want = std::min(size - had, std::max(had, kReadAheadStep));
    ahead_.resize(had + want);
    const std::size_t got = in_.read(ahead_.data() + had, want);
    ahead_.resize(had + got);
    if (got < want) break;
  }
  return std::min(size, ahead_.size());
}

std::uint64_t ImageInput::lengthUpTo(std::uint64_t least) {
  if (const long long left = bytesLeft(); left >= 0) return given_ + static_cast<std::uint64_t>(left);
  if (least > given_ + kept()) readAhead(static_cast<std::size_t>(least - given_));
  return given_ + kept();
}

bool hostIsLittleEndian() {
  const std::uint16_t one = 1;
  std::uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

std::string pixelsText(long long width, long long height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

bool rgbBytes(long long width, long long height, int bits, std::size_t& bytes) {
  const std::size_t pixelBytes = bits == 16 ? 6 : 3;
  std::size_t row = 0;
  return width >= 0 && height >= 0 && !__builtin_mul_overflow(static_cast<std::size_t>(width), pixelBytes, &row) &&
         !__builtin_mul_overflow(row, static_cast<std::size_t>(height), &bytes);
}

std::uint8_t* growToRow(std::vector<std::uint8_t>& pixels, std::size_t y, std::size_t rowBytes, std::size_t height) {
  if ((y + 1) * rowBytes > pixels.size()) {
    const std::size_t rows = std::min(height, std::max<std::size_t>(64, 2 * y));
    // Exactly the rows wanted: a vector left to grow by itself may take twice what the image needs.
    pixels.reserve(rows * rowBytes);
    pixels.resize(rows * rowBytes);
  }
  return pixels.data() + y * rowBytes;
}

bool readImageBytes(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  MemoryInput in(data, size);
  return readImageFrom(in, image, error);
}

bool readImage(const std::string& path, Image& image, std::string& error, const std::atomic<int>* cancel) {
  image = Image{};
  // Without O_NONBLOCK, a FIFO that no one writes yet would hold the open, where no flag can end it; the reads wait
  // in polls that look at `cancel`.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  try {
    DescriptorInput in(file.fd, cancel);
    if (readImageFrom(in, image, error)) return true;
    if (in.stopped())
      error = path + ": stopped";
    else if (in.error() != 0)
      error = "cannot read " + path + ": " + std::strerror(in.error());
    else
      error = path + ": " + error;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read " + path;
  }
  return false;
}

bool outputFormatOf(const std::string& path, ImageFormat& format, std::string& error) {
  const std::string ext = extensionOf(path);
  if (ext == "png") {
    format = ImageFormat::kPng;
  } else if (ext == "ppm") {
    format = ImageFormat::kPpm;
  } else if (ext == "jpg" || ext == "jpeg") {
    format = ImageFormat::kJpeg;
  } else {
    error = path + ": write .png, .ppm or .jpg";
    return false;
  }
  return true;
}

bool formatHoldsSamples(const std::string& path, ImageFormat format, int bits, std::string& error) {
  if (format != ImageFormat::kJpeg || bits == 8) return true;
  error = path + ": JPEG holds 8-bit samples only, and the image has " + std::to_string(bits) +
          "-bit ones (.png and .ppm hold 16-bit samples)";
  return false;
}

bool writeImage(OutputFile& output, ImageFormat format, const Image& image, std::string& error) {
  if (output.stream() == nullptr) {
    error = "cannot write " + output.path() + ": the output file is not open";
    return false;
  }
  std::string encoderError;
  const bool encoded = format == ImageFormat::kPng   ? writePng(output.stream(), image, encoderError)
                       : format == ImageFormat::kPpm ? writePpm(output.stream(), image, encoderError)
                                                     : writeJpeg(output.stream(), image, encoderError);
  // An encoder stops at a failed write; the stream's own reason ("File too large") then tells more than its message.
  if (!encoded && !output.writeFailed()) {
    error = output.path() + ": " + encoderError;
    output.discard();
    return false;
  }
  return output.commit(error);
}

}  // namespace example
