#include "examples/image_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "tests/examples/image_files.h"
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
      {"header.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a readable PNG"},
      {"cut.png", png.substr(0, png.size() / 2), "damaged PNG"},
      {"huge.png", pngSized(png, 100000, 100000), "PNG header declares 100000 x 100000 pixels, more than"},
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

TEST(ImageIo, DamagedCutAndHugeHeaderFilesAreRefusedWithAMessage) {
  qvtest::TempDir dir;
  for (const FileCase& f : damagedFiles()) {
    SCOPED_TRACE(f.name);
    writeBytes(dir.file(f.name), f.content);
    example::Image img;
    std::string error;
    EXPECT_FALSE(example::readImage(dir.file(f.name), img, error));
    EXPECT_EQ(error.rfind(dir.file(f.name) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(f.message), std::string::npos) << error;
    // The same bytes from memory are refused alike.
    std::string bytesError;
    EXPECT_FALSE(example::readImageBytes(reinterpret_cast<const std::uint8_t*>(f.content.data()), f.content.size(), img,
                                         bytesError));
    EXPECT_EQ(dir.file(f.name) + ": " + bytesError, error);
  }
}

TEST(ImageIo, ValidFilesOfEveryCodingAreRead) {
  const example::Image photo = gradientImage(40, 24);
  example::Image flat;
  flat.width = 1200;
  flat.height = 1000;
  flat.pixels.assign(static_cast<std::size_t>(flat.stride()) * flat.height, 0);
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
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    example::Image back;
    std::string error;
    if (!example::readImageBytes(reinterpret_cast<const std::uint8_t*>(f.content.data()), f.content.size(), back,
                                 error)) {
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
  const auto read = [](const std::string& file, example::Image& image, std::string& error) {
    return example::readImageBytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), image, error);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    example::Image plain;
    example::Image back;
    std::string error;
    ASSERT_TRUE(read(c.plain, plain, error)) << error;
    EXPECT_EQ(read(c.padded, back, error), c.read) << error;
    if (c.read)
      EXPECT_EQ(back.pixels, plain.pixels);
    else
      EXPECT_EQ(error, "cannot decode JPEG (Corrupt JPEG data: 2 extraneous bytes before marker 0xda)");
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
