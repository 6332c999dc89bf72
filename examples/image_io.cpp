// Image files by their first bytes (reading) or their name's extension (writing); the formats are in png_io.cpp,
// jpeg_io.cpp and ppm_io.cpp.
#include "examples/image_io.h"

#include <fcntl.h>
#include <unistd.h>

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

using Reader = bool (*)(const std::uint8_t* data, std::size_t size, Image& image, std::string& error);

// The reader of the format whose signature `data` starts with, or null. The first kSignatureBytes of a file decide,
// so that readImage can refuse a file on those before it reads on.
Reader readerFor(const std::uint8_t* data, std::size_t size) {
  if (size >= kSignatureBytes && png_sig_cmp(data, 0, kSignatureBytes) == 0) return readPng;
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return readJpeg;
  if (size >= 2 && data[0] == 'P' && data[1] == '6') return readPpm;
  return nullptr;
}

// The whole file, once its first bytes carry an image signature: a regular file in one read of its length, anything
// else (a pipe) until its end. A file without a signature is refused after its first bytes, so that a source without
// end (/dev/zero) or a long pipe of something else is not read into memory first. The message says nothing of a short
// read's cause: readImage tells a stop or a read error from the end of the file by the input.
bool readImageFile(ByteInput& in, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.resize(kSignatureBytes);
  bytes.resize(in.read(bytes.data(), bytes.size()));
  if (readerFor(bytes.data(), bytes.size()) == nullptr) {
    error = kNoImageSignature;
    return false;
  }
  if (const long long left = in.bytesLeft(); left > 0) {
    const std::size_t head = bytes.size();
    bytes.resize(head + static_cast<std::size_t>(left));
    bytes.resize(head + in.read(bytes.data() + head, static_cast<std::size_t>(left)));
  }
  std::uint8_t chunk[65536];
  for (std::size_t got; (got = in.read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  return true;
}

// Closes the descriptor readImage opened, however it returns.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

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

bool readImageBytes(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  image = Image{};
  const Reader reader = readerFor(data, size);
  if (reader == nullptr) {
    error = kNoImageSignature;
    return false;
  }
  try {
    return reader(data, size, image, error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for " + pixelsText(image.width, image.height);
    image.pixels = {};
  }
  return false;
}

bool readImage(const std::string& path, Image& image, std::string& error, const std::atomic<int>* cancel) {
  // Without O_NONBLOCK, a FIFO that no one writes yet would hold the open, where no flag can end it; the reads wait
  // in polls that look at `cancel`.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  try {
    DescriptorInput in(file.fd, cancel);
    const bool whole = readImageFile(in, bytes, error);
    if (in.stopped()) {
      error = path + ": stopped";
      return false;
    }
    if (in.error() != 0) {
      error = "cannot read " + path + ": " + std::strerror(in.error());
      return false;
    }
    if (!whole) {
      error = path + ": " + error;
      return false;
    }
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read " + path;
    return false;
  }
  if (readImageBytes(bytes.data(), bytes.size(), image, error)) return true;
  error = path + ": " + error;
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
