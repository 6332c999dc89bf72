#include "examples/image_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "examples/byte_input.h"
#include "examples/image_formats.h"
#include "tests/examples/image_files.h"
#include "tests/examples/stream_files.h"
#include "tests/support/random_image.h"
#include "tests/support/temp_dir.h"

namespace {

example::Image randomImage(int w, int h, int bits, std::uint64_t seed) {
  example::Image img;
  img.width = w;
  img.height = h;
  img.bits = bits;
  img.pixels = qvtest::randomSamples<std::uint8_t>(static_cast<std::size_t>(img.stride()) * h, 0, 256, seed);
  return img;
}

TEST(ImageIo, LosslessFormatsRoundTripBothDepths) {
  qvtest::TempDir dir;
  for (const char* name : {"a.png", "a.ppm", "A.PNG"})
    for (int bits : {8, 16}) {
      SCOPED_TRACE(::testing::Message() << name << " " << bits);
      const auto img = randomImage(13, 7, bits, bits);
      std::string error;
      ASSERT_TRUE(imagefiles::writeImage(dir.file(name), img, error)) << error;
      example::Image back;
      ASSERT_TRUE(example::readImage(dir.file(name), back, error)) << error;
      EXPECT_EQ(back.width, 13);
      EXPECT_EQ(back.height, 7);
      EXPECT_EQ(back.bits, bits);
      EXPECT_EQ(back.pixels, img.pixels);
    }
}

TEST(ImageIo, SixteenBitPpmIsBigEndianOnDisk) {
  qvtest::TempDir dir;
  example::Image img;
  img.width = 1;
  img.height = 1;
  img.bits = 16;
  const std::uint16_t samples[3] = {0x0102, 0x0304, 0xfffe};
  img.pixels.resize(6);
  std::memcpy(img.pixels.data(), samples, 6);
  std::string error;
  ASSERT_TRUE(imagefiles::writeImage(dir.file("x.ppm"), img, error));
  const std::string bytes = qvtest::readFile(dir.file("x.ppm"));
  EXPECT_EQ(bytes, std::string("P6\n1 1\n65535\n\x01\x02\x03\x04\xff\xfe", 19));
}

TEST(ImageIo, JpegRoundTripIsClose) {
  qvtest::TempDir dir;
  example::Image img;
  img.width = 32;
  img.height = 16;
  img.pixels.resize(static_cast<std::size_t>(img.stride()) * img.height);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(100 + (i % 3) * 40);
  std::string error;
  ASSERT_TRUE(imagefiles::writeImage(dir.file("p.jpg"), img, error)) << error;
  example::Image back;
  ASSERT_TRUE(example::readImage(dir.file("p.jpg"), back, error)) << error;
  ASSERT_EQ(back.pixels.size(), img.pixels.size());
  for (std::size_t i = 0; i < img.pixels.size(); ++i) EXPECT_NEAR(back.pixels[i], img.pixels[i], 4);
  img.bits = 16;
  EXPECT_FALSE(imagefiles::writeImage(dir.file("q.jpg"), img, error));
}

// ---- Files made in memory: valid encodings, then damaged or given another size. ----

void writeBytes(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

std::string encoded(const example::Image& img, const char* name) {
  qvtest::TempDir dir;
  std::string error;
  EXPECT_TRUE(imagefiles::writeImage(dir.file(name), img, error)) << error;
  return qvtest::readFile(dir.file(name));
}

// A JPEG of `samples` (rows of `width` x `components`, in `inputSpace`), coded with libjpeg's defaults as `choose`
// changes them.
template <typename Choose>
std::string jpegOf(int width, int height, int components, J_COLOR_SPACE inputSpace, const std::uint8_t* samples,
                   Choose choose) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = inputSpace;
  jpeg_set_defaults(&cinfo);
  choose(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples) + static_cast<std::size_t>(cinfo.next_scanline) * width * components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// A JPEG written with libjpeg's own coding choices: progressive and/or arithmetic-coded (the hosts write neither).
std::string encodedJpeg(const example::Image& img, bool progressive, bool arithmetic) {
  return jpegOf(img.width, img.height, 3, JCS_RGB, img.pixels.data(), [&](jpeg_compress_struct& cinfo) {
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
  });
}

// A four-component JPEG coded as `space` (JCS_CMYK or JCS_YCCK).
std::string fourComponentJpeg(J_COLOR_SPACE space) {
  const auto samples = qvtest::randomSamples<std::uint8_t>(16 * 8 * 4, 0, 256, 3);
  return jpegOf(16, 8, 4, JCS_CMYK, samples.data(),
                [&](jpeg_compress_struct& cinfo) { jpeg_set_colorspace(&cinfo, space); });
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// The PNG with its IHDR saying width x height (CRC made to match).
std::string pngSized(std::string png, std::uint32_t width, std::uint32_t height) {
  putBigEndian(png, 16, width, 4);
  putBigEndian(png, 20, height, 4);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  putBigEndian(png, 29, static_cast<std::uint32_t>(crc), 4);
  return png;
}

// Offset of the first marker 0xff `code` (or of any frame header marker, code 0), or of the one `later` markers of
// that code after it.
std::size_t markerAt(const std::string& jpeg, int code, int later = 0) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    const auto c = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xff &&
        (code != 0 ? c == code : c >= 0xc0 && c <= 0xcb && c != 0xc4 && c != 0xc8) && later-- == 0)
      return i;
  }
  ADD_FAILURE() << "no marker " << code;
  return 0;
}

// The JPEG with its frame header saying width x height.
std::string jpegSized(std::string jpeg, std::uint32_t width, std::uint32_t height) {
  const std::size_t sof = markerAt(jpeg, 0);
  putBigEndian(jpeg, sof + 5, height, 2);
  putBigEndian(jpeg, sof + 7, width, 2);
  return jpeg;
}

// The JPEG made `bytes` longer by comment segments after its start marker.
std::string jpegPadded(const std::string& jpeg, std::size_t bytes) {
  std::string padding;
  while (padding.size() < bytes) {
    const std::uint32_t length = 60000;
    std::string segment("\xff\xfe\0\0", 4);
    putBigEndian(segment, 2, length, 2);
    padding += segment + std::string(length - 2, 'x');
  }
  return jpeg.substr(0, 2) + padding + jpeg.substr(2);
}

// The JPEG with 16 bytes in the middle of its scan data turned to one-bits (stuffed 0xff 0x00 pairs): no Huffman
// code is sixteen one-bits long, so the decoder meets a code it does not know.
std::string jpegCorruptScan(std::string jpeg) {
  const std::size_t sos = markerAt(jpeg, 0xda);
  const std::size_t data =
      sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]));
  const std::size_t middle = (data + jpeg.size() - 2) / 2;
  for (std::size_t i = 0; i < 16; i += 2) jpeg.replace(middle + i, 2, std::string("\xff\0", 2));
  return jpeg;
}

// The JPEG with its JFIF marker giving version major.minor.
std::string jpegWithJfifVersion(std::string jpeg, int major, int minor) {
  const std::size_t app0 = markerAt(jpeg, 0xe0);
  EXPECT_EQ(jpeg.substr(app0 + 4, 5), std::string("JFIF\0", 5));
  jpeg[app0 + 9] = static_cast<char>(major);
  jpeg[app0 + 10] = static_cast<char>(minor);
  return jpeg;
}

// A 4 x 2 PPM of maxval `maxval` whose samples run evenly from 0 to the maxval.
std::vector<long> ppmSamples(long maxval) {
  std::vector<long> samples(24);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<long>(i) * maxval / 23;
  return samples;
}

std::string ppmOf(long maxval, const std::vector<long>& samples) {
  std::string bytes = "P6\n4 2\n" + std::to_string(maxval) + "\n";
  for (long v : samples) {
    if (maxval > 255) bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 0xff);
  }
  return bytes;
}

// What the PPM of ppmOf reads as: each sample scaled to 255 (maxval up to 255) or 65535 and rounded, halves up.
example::Image ppmRead(long maxval, const std::vector<long>& samples) {
  example::Image img;
  img.width = 4;
  img.height = 2;
  img.bits = maxval > 255 ? 16 : 8;
  const double full = maxval > 255 ? 65535.0 : 255.0;
  for (long v : samples) {
    const auto scaled = static_cast<std::uint16_t>(std::floor(v * full / maxval + 0.5));
    if (img.bits == 8) {
      img.pixels.push_back(static_cast<std::uint8_t>(scaled));
    } else {
      img.pixels.resize(img.pixels.size() + 2);
      std::memcpy(img.pixels.data() + img.pixels.size() - 2, &scaled, 2);
    }
  }
  return img;
}

// A smooth image, which JPEG codes closely.
example::Image gradientImage(int w, int h) {
  example::Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) img.pixels.push_back(static_cast<std::uint8_t>(16 + 2 * x + 2 * y + 50 * c));
  return img;
}

// A PNG of `samples` in libpng's simplified `format` (with `colourMap` for a palette format).
std::string pngOf(int w, int h, png_uint_32 format, const std::vector<std::uint8_t>& samples,
                  const std::vector<std::uint8_t>& colourMap = {}) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colourMap.size() / 4);
  std::string bytes(PNG_IMAGE_PNG_SIZE_MAX(image), '\0');
  png_alloc_size_t size = bytes.size();
  const void* map = colourMap.empty() ? nullptr : colourMap.data();
  EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, samples.data(), 0, map), 0) << image.message;
  bytes.resize(size);
  return bytes;
}

// An image of the colour channels of interleaved samples with `channels` per pixel (grey ones expanded to RGB).
example::Image colourOf(int w, int h, int channels, const std::vector<std::uint8_t>& samples) {
  example::Image img;
  img.width = w;
  img.height = h;
  for (std::size_t at = 0; at < samples.size(); at += channels)
    for (int c = 0; c < 3; ++c) img.pixels.push_back(samples[at + (channels < 3 ? 0 : c)]);
  return img;
}

double meanAbsoluteError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// An Adam7-interlaced PNG of the image (8- or 16-bit RGB), which the hosts never write.
std::string interlacedPng(const example::Image& img) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string bytes;
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), img.bits,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::uint16_t one = 1;
  if (img.bits == 16 && *reinterpret_cast<const std::uint8_t*>(&one) == 1) png_set_swap(png);
  std::vector<png_bytep> rows(static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y)
    rows[y] = const_cast<png_bytep>(img.pixels.data()) + static_cast<std::size_t>(y) * img.stride();
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// ---- Reads through FIFOs, each bounded so that a read that hangs fails the test rather than hanging it. ----

// Far longer than any read here takes.
constexpr auto kHangBound = std::chrono::seconds(20);

// Waits until `ready()`, for kHangBound at most; false when it never was.
template <typename Ready>
bool waitUntil(Ready ready) {
  for (const auto end = std::chrono::steady_clock::now() + kHangBound; !ready();)
    if (std::chrono::steady_clock::now() > end) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Writes into a FIFO from a thread: `bytes`, and then as `then` says: closes the FIFO; or holds it open writing nothing
// more (a stalled writer) until the reader closes its end or release(); or writes `tail` over and over until the
// reader closes its end. The FIFO holds a page at most, so that what has been written tells how far the reader read,
// to within a few KB. The thread blocks SIGPIPE, so that a reader that stops early ends the writes with EPIPE, not
// the test.
class FifoWriter {
 public:
  enum class Then { kClose, kStall, kRepeatTail };

  FifoWriter(std::string path, std::string bytes, Then then = Then::kClose, std::string tail = "")
      : path_(std::move(path)) {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0) << path_;
    // Written a KB or so at a time, so that the count of bytes written is close to what the reader took.
    while (!tail.empty() && tail.size() < 1024) tail += tail;
    thread_ = std::thread([this, bytes = std::move(bytes), then, tail = std::move(tail)] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const int fd = open(path_.c_str(), O_WRONLY);
      opened_ = true;
      if (fd < 0) return;
      fcntl(fd, F_SETPIPE_SZ, 4096);
      bool writing = writeAll(fd, bytes);
      while (writing && then == Then::kRepeatTail) writing = writeAll(fd, tail);
      // A reader that closes its end makes the writing end report an error.
      for (pollfd end{fd, 0, 0}; writing && then == Then::kStall && !released_ && poll(&end, 1, 1) == 0;) {
        int unread = 0;
        drained_ = ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
      }
      close(fd);
    });
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  ~FifoWriter() { wait(); }

  // Whether the reader has taken all the stalled writer wrote.
  bool drained() const { return drained_; }
  // Ends a stall: the FIFO is closed.
  void release() { released_ = true; }
  // Waits for the writer to end (a reader that opens and closes at once lets a writer still waiting to open go on,
  // into EPIPE); returns the bytes written.
  std::size_t wait() {
    while (thread_.joinable() && !opened_) {
      const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      std::this_thread::yield();
    }
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
      written_ += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  std::string path_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> released_{false};
  std::atomic<bool> drained_{false};
  std::atomic<std::size_t> written_{0};
  std::thread thread_;
};

// readImage of `path` on a thread of its own, with a cancel flag.
class BoundedRead {
 public:
  explicit BoundedRead(std::string path)
      : path_(std::move(path)),
        done_(std::async(std::launch::async, [this] { return example::readImage(path_, image, error, &cancel_); })) {}
  BoundedRead(const BoundedRead&) = delete;
  BoundedRead& operator=(const BoundedRead&) = delete;
  ~BoundedRead() {
    cancel();
    if (done_.valid()) done_.wait();
  }

  void cancel() { cancel_ = SIGINT; }
  // What readImage returned. A read that has not ended after kHangBound fails the test, and is then cancelled and
  // `unblock` called, for a read that the flag cannot end.
  bool result(const std::function<void()>& unblock = {}) {
    if (done_.wait_for(kHangBound) != std::future_status::ready) {
      ADD_FAILURE() << "the read of " << path_ << " did not end";
      cancel();
      if (unblock) unblock();
    }
    return done_.get();
  }

  example::Image image;
  std::string error;

 private:
  std::string path_;
  std::atomic<int> cancel_{0};
  std::future<bool> done_;
};

// The ways the readers take a file's bytes.
enum class Way { kMemory, kFile, kFifo };
const Way kEveryWay[] = {Way::kMemory, Way::kFile, Way::kFifo};
const char* nameOf(Way way) { return way == Way::kMemory ? "memory" : way == Way::kFile ? "file" : "fifo"; }

// Reads `content` from memory, from a regular file or through a FIFO that a thread writes it into whole, as a file
// called `name` in `dir`. The message of readImage is checked to start with the path, and left without it.
bool readAs(Way way, const std::string& content, const qvtest::TempDir& dir, const std::string& name,
            example::Image& image, std::string& error) {
  if (way == Way::kMemory)
    return example::readImageBytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), image,
                                   error);
  const std::string path = dir.file(name + "." + nameOf(way));
  ::unlink(path.c_str());  // a name read before
  bool read = false;
  if (way == Way::kFile) {
    writeBytes(path, content);
    read = example::readImage(path, image, error);
  } else {
    FifoWriter writer(path, content);
    BoundedRead reader(path);
    read = reader.result();
    image = std::move(reader.image);
    error = std::move(reader.error);
  }
  if (!read) {
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    error.erase(0, std::min(error.size(), path.size() + 2));
  }
  return read;
}

struct FileCase {
  const char* name;
  std::string content;
  const char* message;  // part of the error expected
};

std::vector<FileCase> damagedFiles() {
  const example::Image photo = randomImage(64, 48, 8, 5);
  const std::string png = encoded(photo, "a.png");
  const std::string jpeg = encoded(photo, "a.jpg");
  const std::string progressive = encodedJpeg(photo, true, false);
  const std::string arithmetic = encodedJpeg(photo, false, true);
  return {
      {"empty", "", "neither PNG, JPEG nor binary PPM"},
      {"text", "hello world", "neither PNG, JPEG nor binary PPM"},
      {"short.ppm", "P6\n4 4\n255\nabc", "PPM shorter than its header says: 4 x 4 pixels need 48 bytes"},
      {"huge.ppm", "P6\n100000 100000\n255\n" + std::string(102, '\0'),
       "PPM shorter than its header says: 100000 x 100000 pixels need 30000000000 bytes of samples, 102 follow"},
      {"huge16.ppm", "P6\n65500 65500\n65535\n" + std::string(6, '\0'), "PPM shorter than its header says"},
      {"hugeNumber.ppm", "P6\n99999999 2\n255\n", "not a binary PPM"},
      {"badmax.ppm", "P6\n2 2\n0\n", "not a binary PPM"},
      {"aboveMaxval.ppm", std::string("P6\n1 1\n100\n\x32\x65\x00", 14), "PPM sample 101 above its maxval 100"},
      {"aboveMaxval16.ppm", std::string("P6\n1 1\n1000\n\x03\xe8\x04\xd2\x00\x00", 18),
       "PPM sample 1234 above its maxval 1000"},
      // Short as well: refused as short, whether its length is known before the samples are read or not.
      {"shortAboveMaxval.ppm", std::string("P6\n2 1\n100\n\xff\0\0\0\0", 16), "PPM shorter than its header says"},
      {"header.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a readable PNG"},
      {"cut.png", png.substr(0, png.size() / 2), "damaged PNG"},
      {"cutInterlaced.png", interlacedPng(photo).substr(0, png.size() / 2), "damaged PNG"},
      {"huge.png", pngSized(png, 100000, 100000), "PNG header declares 100000 x 100000 pixels, more than"},
      {"hugeInterlaced.png", pngSized(interlacedPng(photo), 100000, 100000), "PNG header declares 100000 x 100000"},
      {"wide.png", pngSized(png, 100001, 1), "more than 100000 a side"},
      {"header.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10), "not a readable JPEG"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3), "cannot decode JPEG (Premature end of JPEG file)"},
      {"corrupt.jpg", jpegCorruptScan(jpeg), "cannot decode JPEG (Corrupt JPEG data"},
      {"cutProgressive.jpg", progressive.substr(0, progressive.size() * 2 / 3), "cannot decode JPEG"},
      {"huge.jpg", jpegSized(jpeg, 40000, 40000), "JPEG header declares 40000 x 40000 pixels, more than"},
      {"hugeProgressive.jpg", jpegSized(progressive, 40000, 40000), "JPEG header declares 40000 x 40000 pixels"},
      // Long enough for the size: the data runs out in the first rows.
      {"large.jpg", jpegSized(jpegPadded(jpeg, 200000), 4000, 4000), "cannot decode JPEG"},
      {"largeProgressive.jpg", jpegSized(jpegPadded(progressive, 200000), 4000, 4000), "cannot decode JPEG"},
      {"hugeArithmetic.jpg", jpegSized(arithmetic, 40000, 40000),
       "arithmetic-coded JPEG of 40000 x 40000 pixels: such files are read up to 64 megapixels"},
      {"cmyk.jpg", fourComponentJpeg(JCS_CMYK), "CMYK JPEG is not supported"},
      {"ycck.jpg", fourComponentJpeg(JCS_YCCK), "YCCK JPEG is not supported"},
  };
}

// Refused alike from memory, from a regular file, whose length is known, and through a FIFO, whose length is known
// only at its end.
TEST(ImageIo, DamagedCutAndHugeHeaderFilesAreRefusedWithAMessage) {
  qvtest::TempDir dir;
  for (const FileCase& f : damagedFiles()) {
    std::string first;
    for (const Way way : kEveryWay) {
      SCOPED_TRACE(::testing::Message() << f.name << " from " << nameOf(way));
      example::Image img;
      std::string error;
      EXPECT_FALSE(readAs(way, f.content, dir, f.name, img, error));
      EXPECT_NE(error.find(f.message), std::string::npos) << error;
      if (way == Way::kMemory)
        first = error;
      else
        EXPECT_EQ(error, first);
    }
  }
}

TEST(ImageIo, ValidFilesOfEveryCodingAreRead) {
  const example::Image photo = gradientImage(40, 24);
  example::Image flat;
  flat.width = 1200;
  flat.height = 1000;
  flat.pixels.assign(static_cast<std::size_t>(flat.stride()) * flat.height, 0);
  const example::Image noisy = randomImage(300, 200, 8, 7);
  const example::Image deep = randomImage(70, 90, 16, 8);
  const auto rgba = qvtest::randomSamples<std::uint8_t>(5 * 3 * 4, 0, 256, 11);
  const auto greyAlpha = qvtest::randomSamples<std::uint8_t>(5 * 3 * 2, 0, 256, 12);
  const std::vector<std::uint8_t> colourMap = {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 128};
  const auto indices = qvtest::randomSamples<std::uint8_t>(5 * 3, 0, 3, 13);
  std::vector<std::uint8_t> palettePixels;
  for (std::uint8_t i : indices) palettePixels.insert(palettePixels.end(), &colourMap[i * 4], &colourMap[i * 4 + 4]);
  struct ValidFile {
    std::string name;
    std::string content;
    example::Image image;
    double meanError;  // most mean absolute difference from `image`, over the samples: 0 for a lossless coding
    bool alphaDropped;
  };
  std::vector<ValidFile> files = {
      {"progressive", encodedJpeg(photo, true, false), photo, 2, false},
      {"arithmetic", encodedJpeg(photo, false, true), photo, 2, false},
      {"arithmetic progressive", encodedJpeg(photo, true, true), photo, 2, false},
      // Deflate near its largest ratio: the size bound must not refuse it.
      {"flat png", encoded(flat, "flat.png"), flat, 0, false},
      {"flat jpeg", encoded(flat, "flat.jpg"), flat, 0.5, false},
      {"interlaced png", interlacedPng(noisy), noisy, 0, false},
      {"interlaced 16-bit png", interlacedPng(deep), deep, 0, false},
      {"16-bit png", encoded(deep, "deep.png"), deep, 0, false},
      {"many rows of ppm", encoded(noisy, "noisy.ppm"), noisy, 0, false},
      {"many rows of 16-bit ppm", encoded(deep, "deep.ppm"), deep, 0, false},
      {"padded", jpegPadded(encoded(photo, "p.jpg"), 100000), photo, 2, false},
      // A header warning about a version the decoder does not know does not concern the image data.
      {"jfif 2.01", jpegWithJfifVersion(encoded(photo, "p.jpg"), 2, 1), photo, 2, false},
      {"rgba png", pngOf(5, 3, PNG_FORMAT_RGBA, rgba), colourOf(5, 3, 4, rgba), 0, true},
      {"grey alpha png", pngOf(5, 3, PNG_FORMAT_GA, greyAlpha), colourOf(5, 3, 2, greyAlpha), 0, true},
      {"palette trns png", pngOf(5, 3, PNG_FORMAT_RGBA_COLORMAP, indices, colourMap), colourOf(5, 3, 4, palettePixels),
       0, true},
  };
  for (long maxval : {1L, 100L, 255L, 1000L, 4095L, 65535L})
    files.push_back({"ppm of maxval " + std::to_string(maxval), ppmOf(maxval, ppmSamples(maxval)),
                     ppmRead(maxval, ppmSamples(maxval)), 0, false});
  qvtest::TempDir dir;
  for (const auto& f : files) {
    example::Image first;
    for (const Way way : kEveryWay) {
      SCOPED_TRACE(::testing::Message() << f.name << " from " << nameOf(way));
      example::Image back;
      std::string error;
      if (!readAs(way, f.content, dir, f.name, back, error)) {
        ADD_FAILURE() << error;
        continue;
      }
      EXPECT_EQ(back.width, f.image.width);
      EXPECT_EQ(back.height, f.image.height);
      EXPECT_EQ(back.bits, f.image.bits);
      EXPECT_EQ(back.alphaDropped, f.alphaDropped);
      if (f.meanError == 0)
        EXPECT_EQ(back.pixels, f.image.pixels);
      else if (back.pixels.size() != f.image.pixels.size())
        ADD_FAILURE() << back.pixels.size() << " samples, not " << f.image.pixels.size();
      else
        EXPECT_LE(meanAbsoluteError(back.pixels, f.image.pixels), f.meanError);
      // Whichever way its bytes come, a file is the same image.
      if (way == Way::kMemory)
        first = back;
      else
        EXPECT_EQ(back.pixels, first.pixels);
    }
  }
}

// Zero bytes before a marker of the header are padding, which other decoders read past to the same pixels; after a
// scan they are coded data the decoder did not account for, the mark of a damaged scan. (Right after a scan's coded
// data, as before the end marker, libjpeg takes them into the scan's last bits without a word: not tried.)
TEST(ImageIo, JpegPaddingBeforeAHeaderMarkerIsReadAndAfterAScanIsRefused) {
  const example::Image photo = randomImage(40, 24, 8, 9);
  const std::string jpeg = encoded(photo, "p.jpg");
  const std::string progressive = encodedJpeg(photo, true, false);
  const auto padded = [](const std::string& file, std::size_t at) {
    return file.substr(0, at) + std::string(2, '\0') + file.substr(at);
  };
  struct Case {
    const char* name;
    std::string plain;
    std::string padded;
    bool read;
  };
  const Case cases[] = {
      {"before the quantisation table", jpeg, padded(jpeg, markerAt(jpeg, 0xdb)), true},
      {"before the frame header", jpeg, padded(jpeg, markerAt(jpeg, 0)), true},
      {"before the first scan", jpeg, padded(jpeg, markerAt(jpeg, 0xda)), true},
      {"progressive, before a table", progressive, padded(progressive, markerAt(progressive, 0xc4)), true},
      // The tables of the second scan follow the first scan's data; its header follows them.
      {"progressive, before the second scan", progressive, padded(progressive, markerAt(progressive, 0xda, 1)),
       false},
  };
  qvtest::TempDir dir;
  for (const Case& c : cases) {
    example::Image plain;
    std::string error;
    ASSERT_TRUE(readAs(Way::kMemory, c.plain, dir, "plain", plain, error)) << error;
    for (const Way way : kEveryWay) {
      SCOPED_TRACE(::testing::Message() << c.name << " from " << nameOf(way));
      example::Image back;
      const bool read = readAs(way, c.padded, dir, "padded", back, error);
      EXPECT_EQ(read, c.read) << error;
      if (c.read)
        EXPECT_EQ(back.pixels, plain.pixels);
      else
        EXPECT_EQ(error, "cannot decode JPEG (Corrupt JPEG data: 2 extraneous bytes before marker 0xda)");
    }
  }
}

TEST(ImageIo, MissingFileAndUnknownExtensionAreRefused) {
  qvtest::TempDir dir;
  example::Image img;
  std::string error;
  EXPECT_FALSE(example::readImage(dir.file("missing.png"), img, error));
  EXPECT_EQ(error, "cannot open " + dir.file("missing.png") + ": No such file or directory");
  EXPECT_FALSE(example::readImage(dir.path(), img, error));
  EXPECT_EQ(error, "cannot read " + dir.path() + ": Is a directory");
  EXPECT_FALSE(imagefiles::writeImage(dir.file("out.bmp"), randomImage(2, 2, 8, 1), error));
}

// A read that fails part-way is no end of the file: a JPEG's decoder is not told of an end that did not come (it
// would warn of a premature end), and readImage names the system's reason, which the input keeps.
TEST(ImageIo, AJpegReadErrorIsNotTakenForTheEndOfTheFile) {
  const std::string jpeg = encoded(randomImage(64, 48, 8, 5), "a.jpg");
  const std::string cut = jpeg.substr(0, jpeg.size() * 2 / 3);
  example::Image img;
  std::string error;
  example::MemoryInput ended(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size());
  example::ImageInput endedInput(ended);
  EXPECT_FALSE(example::readJpeg(endedInput, img, error));
  EXPECT_EQ(error, "cannot decode JPEG (Premature end of JPEG file)");
  streamfiles::FailingInput failing(cut, EIO);
  example::ImageInput failingInput(failing);
  EXPECT_FALSE(example::readJpeg(failingInput, img, error));
  EXPECT_EQ(error, "cannot decode JPEG (Input file read error)");
  EXPECT_EQ(failingInput.error(), EIO);
}

// A PPM or PNG is read to its declared end, and what follows is left unread.
TEST(ImageIo, APpmOrPngIsReadToItsEndAndNoFurther) {
  const example::Image img = randomImage(30, 20, 8, 4);
  const std::string after = "what follows";
  for (const char* name : {"a.ppm", "a.png"}) {
    SCOPED_TRACE(name);
    const std::string bytes = encoded(img, name) + after;
    example::MemoryInput memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    example::ImageInput in(memory);
    example::Image back;
    std::string error;
    EXPECT_TRUE(std::string(name) == "a.ppm" ? example::readPpm(in, back, error) : example::readPng(in, back, error))
        << error;
    EXPECT_EQ(back.pixels, img.pixels);
    std::string left(after.size() + 1, '\0');
    left.resize(in.read(reinterpret_cast<std::uint8_t*>(left.data()), left.size()));
    EXPECT_EQ(left, after);
  }
}

// ---- Files that are not regular: devices and FIFOs. ----

// Without a check of the first bytes, these were read to their end, which /dev/zero and an endless pipe never reach.
TEST(ImageIo, SourcesWithoutAnImageSignatureAreRefusedAfterTheirFirstBytes) {
  qvtest::TempDir dir;
  example::Image img;
  std::string error;
  EXPECT_FALSE(example::readImage("/dev/zero", img, error));
  EXPECT_EQ(error, "/dev/zero: neither PNG, JPEG nor binary PPM");
  const std::string fifo = dir.file("garbage");
  FifoWriter writer(fifo, "", FifoWriter::Then::kRepeatTail, "g");
  BoundedRead reader(fifo);
  EXPECT_FALSE(reader.result());
  EXPECT_EQ(reader.error, fifo + ": neither PNG, JPEG nor binary PPM");
}

// After a signature, a stream without end is refused at the first header bytes that cannot be a header's, not read
// on: a JPEG's marker that never comes included.
TEST(ImageIo, AnEndlessStreamAfterASignatureIsRefusedWithinItsFirstKilobytes) {
  const std::string jfif = encoded(gradientImage(16, 16), "j.jpg").substr(0, 20);  // start and JFIF segment
  ASSERT_EQ(jfif.substr(0, 4), "\xff\xd8\xff\xe0");
  struct Case {
    const char* name;
    std::string head;
    std::string tail;  // repeated without end
    const char* message;  // the start of the message
  };
  const Case cases[] = {
      {"ppm of ppm signatures", "", "P6\n", "not a binary PPM"},
      {"png", "\x89PNG\r\n\x1a\n", "y\n", "not a readable PNG"},
      {"jpeg marker", "\xff\xd8\xff", "y\n", "not a readable JPEG (Unsupported marker type 0x79)"},
      {"jpeg after a segment", jfif, "y\n", "not a readable JPEG (Corrupt JPEG data: no marker in 4096 bytes)"},
      {"jpeg fill bytes", "\xff\xd8", "\xff", "not a readable JPEG (Corrupt JPEG data: no marker in 4096 bytes)"},
      {"jpeg stuffed zeros", jfif, std::string("\xff\0", 2),
       "not a readable JPEG (Corrupt JPEG data: no marker in 4096 bytes)"},
  };
  qvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = dir.file(std::string(c.name) + ".fifo");
    FifoWriter writer(fifo, c.head, FifoWriter::Then::kRepeatTail, c.tail);
    {
      BoundedRead reader(fifo);
      EXPECT_FALSE(reader.result());
      EXPECT_EQ(reader.error.rfind(fifo + ": " + c.message, 0), 0u) << reader.error;
    }
    EXPECT_LE(writer.wait(), std::size_t{32} << 10);
  }
}

// Files that end, their writer holding the FIFO open or writing on without end: the image is read all the same, and
// a read of one byte past its end would wait. (A JPEG is taken in chunks of a few KB, as libjpeg's own file reader
// takes it, and so waits for a chunk's bytes or the end: not tried.)
TEST(ImageIo, APpmOrPngThroughAFifoIsReadWithoutWaitingForMore) {
  const example::Image img = randomImage(50, 40, 8, 6);
  const example::Image deep = randomImage(50, 40, 16, 6);
  const struct {
    const char* name;
    std::string content;
    const example::Image& image;
  } files[] = {
      {"ppm", encoded(img, "a.ppm"), img},
      {"16-bit ppm", encoded(deep, "a.ppm"), deep},
      {"png", encoded(img, "a.png"), img},
      {"interlaced png", interlacedPng(deep), deep},
  };
  const std::string after = "what follows\n";
  qvtest::TempDir dir;
  for (const auto& f : files)
    for (const auto then : {FifoWriter::Then::kStall, FifoWriter::Then::kRepeatTail}) {
      SCOPED_TRACE(::testing::Message() << f.name << (then == FifoWriter::Then::kStall ? " then a stall" : " and on"));
      const std::string fifo = dir.file(std::string(f.name) + (then == FifoWriter::Then::kStall ? ".stall" : ".on"));
      FifoWriter writer(fifo, f.content, then, after);
      {
        BoundedRead reader(fifo);
        EXPECT_TRUE(reader.result([&] { writer.release(); })) << reader.error;
        EXPECT_EQ(reader.image.pixels, f.image.pixels);
      }
      EXPECT_LE(writer.wait(), f.content.size() + (std::size_t{32} << 10));
    }
}

// A read that waits for bytes that do not come ends once the cancel flag is set: at the signature, in a header, in
// the samples.
TEST(ImageIo, AReadWaitingOnAStalledFifoEndsOnceCancelled) {
  const example::Image img = randomImage(64, 48, 8, 3);
  const std::string png = encoded(img, "a.png");
  const std::string jpeg = encoded(img, "a.jpg");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"signature", "\x89PN"},
      {"ppm header", "P6\n64 48"},
      {"ppm samples", "P6\n64 48\n255\nabc"},
      {"png", png.substr(0, 100)},
      {"jpeg", jpeg.substr(0, 300)},
  };
  qvtest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = dir.file(std::string(c.name) + ".fifo");
    FifoWriter writer(fifo, c.bytes, FifoWriter::Then::kStall);
    BoundedRead reader(fifo);
    EXPECT_TRUE(waitUntil([&] { return writer.drained(); })) << "the bytes were not read";
    reader.cancel();
    EXPECT_FALSE(reader.result([&] { writer.release(); }));
    EXPECT_EQ(reader.error, fifo + ": stopped");
  }
}

// Whether this process has `path` open.
bool isOpenHere(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    if (std::filesystem::read_symlink(entry.path(), failed) == path) return true;
  }
  return false;
}

// A FIFO nobody has opened for writing: its open does not wait for a writer, and the read that does ends once
// cancelled.
TEST(ImageIo, AFifoWithoutAWriterEndsOnceCancelled) {
  qvtest::TempDir dir;
  const std::string fifo = dir.file("unwritten");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  BoundedRead reader(fifo);
  EXPECT_TRUE(waitUntil([&] { return isOpenHere(fifo); })) << "the FIFO was not opened";
  reader.cancel();
  // A reader stuck in open(2) goes on once a writer comes.
  EXPECT_FALSE(reader.result([&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }));
  EXPECT_EQ(reader.error, fifo + ": stopped");
}

// The address space this process has mapped, in bytes.
std::size_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Through a pipe, whose length is known only at its end, a header that declares far more pixels than the pipe holds
// is refused with the same message as from memory, and without memory for the declared pixels: the reads run in a
// child whose address space has room for a few hundred MB more, not for the tens of GB declared.
TEST(ImageIo, AHugeHeaderThroughAPipeIsRefusedWithoutMemoryForIt) {
  struct Case {
    std::string name;
    std::string content;
    std::string message;
  };
  std::vector<Case> cases;
  for (const FileCase& f : damagedFiles()) {
    if (std::string(f.name).rfind("huge", 0) != 0) continue;
    example::Image img;
    std::string error;
    EXPECT_FALSE(example::readImageBytes(reinterpret_cast<const std::uint8_t*>(f.content.data()), f.content.size(),
                                         img, error));
    cases.push_back({f.name, f.content, error});
  }
  ASSERT_GE(cases.size(), 7u);
  const std::size_t limit = mappedBytes() + (std::size_t{512} << 20);
  EXPECT_EXIT(
      {
        rlimit space{};
        getrlimit(RLIMIT_AS, &space);
        space.rlim_cur = limit;
        if (setrlimit(RLIMIT_AS, &space) != 0) std::_Exit(2);
        int failures = 0;
        for (const Case& c : cases) {
          int ends[2];
          if (pipe(ends) != 0 ||
              write(ends[1], c.content.data(), c.content.size()) != static_cast<ssize_t>(c.content.size()))
            std::_Exit(3);
          close(ends[1]);
          const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
          example::Image img;
          std::string error;
          if (example::readImage(path, img, error) || error != path + ": " + c.message) {
            std::fprintf(stderr, "%s: %s\n", c.name.c_str(), error.c_str());
            ++failures;
          }
          close(ends[0]);
        }
        std::_Exit(failures == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ImageIo, AnImageThroughAFifoIsReadToItsEnd) {
  qvtest::TempDir dir;
  // Larger than a pipe holds at once, so that the reader waits for the writer.
  const example::Image photo = randomImage(200, 150, 8, 21);
  const std::string fifo = dir.file("photo");
  FifoWriter writer(fifo, encoded(photo, "photo.png"));
  BoundedRead reader(fifo);
  ASSERT_TRUE(reader.result()) << reader.error;
  EXPECT_EQ(reader.image.width, photo.width);
  EXPECT_EQ(reader.image.height, photo.height);
  EXPECT_EQ(reader.image.pixels, photo.pixels);
}

TEST(ImageIo, ReadsTheBundledPhotograph) {
  example::Image img;
  std::string error;
  ASSERT_TRUE(example::readImage(std::string(QV_TEST_DATA_DIR) + "/evening-glow-noisy12.png", img, error)) << error;
  EXPECT_EQ(img.width, 1280);
  EXPECT_EQ(img.height, 800);
  EXPECT_EQ(img.bits, 8);
}

}  // namespace
