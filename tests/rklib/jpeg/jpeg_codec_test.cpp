#include "rklib/src/jpeg/jpeg_codec.h"

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rklib/src/jpeg/unblock.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

// An RGB image in rows padded beyond 3 x width bytes, so that row steps are exercised.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h), step(3 * w + 5), bytes(static_cast<std::size_t>(step) * h) {}
  int width, height, step;
  std::vector<std::uint8_t> bytes;
  std::uint8_t* data() { return bytes.data(); }
};

Canvas gradient(int w, int h) {
  Canvas c(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        c.bytes[static_cast<std::size_t>(y) * c.step + 3 * x + k] = (x * 5 + y * 3 + 40 * k) % 256;
  return c;
}

struct Header {
  J_COLOR_SPACE colorSpace;
  int h[3], v[3];
  int lumaQuant0;
};

// The coded stream's header as an independent reader sees it.
Header readHeader(const std::vector<std::uint8_t>& jpeg, int length) {
  jpeg_decompress_struct codec{};
  jpeg_error_mgr err{};
  codec.err = jpeg_std_error(&err);
  jpeg_create_decompress(&codec);
  jpeg_mem_src(&codec, jpeg.data(), static_cast<unsigned long>(length));
  jpeg_read_header(&codec, TRUE);
  Header hd{codec.jpeg_color_space, {}, {}, codec.quant_tbl_ptrs[0]->quantval[0]};
  for (int c = 0; c < 3; ++c) {
    hd.h[c] = codec.comp_info[c].h_samp_factor;
    hd.v[c] = codec.comp_info[c].v_samp_factor;
  }
  jpeg_destroy_decompress(&codec);
  return hd;
}

TEST(JpegCodec, ModeWordsChooseColourCodingAndSampling) {
  struct Case {
    int mode;
    J_COLOR_SPACE space;
    int h0, v0;
  };
  const Case cases[] = {{0x10, JCS_RGB, 1, 1},   {0x00, JCS_YCbCr, 1, 1}, {0x01, JCS_YCbCr, 2, 1},
                        {0x02, JCS_YCbCr, 2, 2}, {0x0F, JCS_YCbCr, 2, 2}, {0x11, JCS_RGB, 2, 1},
                        {0x8F2, JCS_RGB, 2, 2},  {0x100, JCS_YCbCr, 1, 1}};
  Canvas c = gradient(40, 24);
  std::vector<std::uint8_t> buffer(1 << 16);
  for (const Case& k : cases) {
    const rklib::Mode mode = rklib::decodeMode(k.mode);
    const int length = rklib::encode(c.data(), c.step, c.width, c.height, buffer.data(),
                                        static_cast<int>(buffer.size()), mode.ycbcr, mode.subsampling, 75);
    ASSERT_GT(length, 0) << k.mode;
    const Header hd = readHeader(buffer, length);
    EXPECT_EQ(hd.colorSpace, k.space) << std::hex << k.mode;
    EXPECT_EQ(hd.h[0], k.h0) << std::hex << k.mode;
    EXPECT_EQ(hd.v[0], k.v0) << std::hex << k.mode;
    for (int comp = 1; comp < 3; ++comp) {
      EXPECT_EQ(hd.h[comp], 1);
      EXPECT_EQ(hd.v[comp], 1);
    }
  }
}

TEST(JpegCodec, QualityScalesTheStandardTables) {
  // The first luminance entry of the standard table is 16: (16 x s + 50) / 100, clamped to 1..255.
  struct Case {
    int quality, entry;
  };
  const Case cases[] = {{0, 255}, {1, 255}, {10, 80}, {30, 27}, {50, 16}, {75, 8}, {99, 1}, {100, 1}, {255, 1}};
  Canvas c = gradient(16, 16);
  std::vector<std::uint8_t> buffer(1 << 14);
  for (const Case& k : cases) {
    const int length = rklib::encode(c.data(), c.step, c.width, c.height, buffer.data(),
                                        static_cast<int>(buffer.size()), 1, 2, k.quality);
    ASSERT_GT(length, 0);
    EXPECT_EQ(readHeader(buffer, length).lumaQuant0, k.entry) << "quality " << k.quality;
  }
}

TEST(JpegCodec, RoundTripKeepsTheImageCloseAndFlatImagesExact) {
  Canvas c = gradient(37, 21);
  const std::vector<std::uint8_t> before = c.bytes;
  std::vector<std::uint8_t> buffer(1 << 16);
  ASSERT_EQ(
      jpegRoundTrip(c.data(), c.step, c.width, c.height, buffer.data(), static_cast<int>(buffer.size()), 1, 0, 100), 1);
  int worst = 0;
  for (int y = 0; y < c.height; ++y)
    for (int i = 0; i < 3 * c.width; ++i) {
      const std::size_t at = static_cast<std::size_t>(y) * c.step + i;
      worst = std::max(worst, std::abs(c.bytes[at] - before[at]));
    }
  EXPECT_LE(worst, 3);
  // Row padding is not part of the image.
  for (int y = 0; y < c.height; ++y)
    for (int i = 3 * c.width; i < c.step; ++i)
      EXPECT_EQ(c.bytes[static_cast<std::size_t>(y) * c.step + i], before[static_cast<std::size_t>(y) * c.step + i]);

  // A flat image is coded by its DC terms alone: exact where the DC step divides it, which the tables of ones
  // at quality 100 always do (in RGB coding also for colours), and mid-grey is exact at any quality.
  struct Flat {
    std::uint8_t r, g, b;
    int ycbcr, quality;
  };
  const Flat flats[] = {{128, 128, 128, 1, 10}, {77, 77, 77, 1, 100},  {0, 0, 0, 1, 100},    {255, 255, 255, 1, 100},
                        {10, 200, 99, 0, 100},  {128, 128, 128, 0, 1}, {255, 0, 255, 0, 100}};
  for (const Flat& f : flats) {
    Canvas flat(19, 11);
    for (std::size_t i = 0; i < flat.bytes.size(); ++i)
      flat.bytes[i] = (i % flat.step) % 3 == 0 ? f.r : (i % flat.step) % 3 == 1 ? f.g : f.b;
    const std::vector<std::uint8_t> want = flat.bytes;
    ASSERT_EQ(jpegRoundTrip(flat.data(), flat.step, flat.width, flat.height, buffer.data(),
                            static_cast<int>(buffer.size()), f.ycbcr, 2, f.quality),
              1);
    EXPECT_EQ(flat.bytes, want) << int(f.r) << " " << int(f.g) << " " << int(f.b) << " q" << f.quality;
  }
}

TEST(JpegCodec, BufferTooSmallFailsWithoutWritingPastIt) {
  // Noise at quality 100 codes to more than its raw size; the encoder must stop at the buffer's end.
  Canvas c(64, 64);
  c.bytes = qvtest::randomSamples<std::uint8_t>(c.bytes.size(), 0, 256, 7);
  const std::vector<std::uint8_t> before = c.bytes;
  for (int size : {1, 100, 3 * 64 * 64}) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) + 64, 0xA5);
    EXPECT_EQ(jpegRoundTrip(c.data(), c.step, c.width, c.height, buffer.data(), size, 1, 0, 100), 0) << size;
    for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << size;
    EXPECT_EQ(c.bytes, before);  // a failed encoding leaves the pixels as they were
  }
}

TEST(JpegCodec, BadStreamsAndShapesFailQuietly) {
  Canvas c = gradient(24, 16);
  std::vector<std::uint8_t> buffer(1 << 14);
  const int length =
      rklib::encode(c.data(), c.step, c.width, c.height, buffer.data(), static_cast<int>(buffer.size()), 1, 2, 50);
  ASSERT_GT(length, 0);
  const std::vector<std::uint8_t> before = c.bytes;

  // Not a JPEG at all, and a stream cut inside its header.
  const std::vector<std::uint8_t> garbage(256, 0x42);
  EXPECT_EQ(rklib::decode(garbage.data(), static_cast<int>(garbage.size()), 1, c.data(), c.step, c.width, c.height),
            0);
  EXPECT_EQ(rklib::decode(buffer.data(), 20, 1, c.data(), c.step, c.width, c.height), 0);
  // A valid stream of another shape than the destination is not written into it.
  EXPECT_EQ(rklib::decode(buffer.data(), length, 1, c.data(), c.step, c.width - 1, c.height), 0);
  EXPECT_EQ(rklib::decode(buffer.data(), length, 1, c.data(), c.step, c.width, c.height + 1), 0);
  EXPECT_EQ(c.bytes, before);

  // Arguments the codec cannot take.
  EXPECT_EQ(jpegRoundTrip(nullptr, c.step, c.width, c.height, buffer.data(), 1 << 14, 1, 2, 50), 0);
  EXPECT_EQ(jpegRoundTrip(c.data(), c.step, 0, c.height, buffer.data(), 1 << 14, 1, 2, 50), 0);
  EXPECT_EQ(jpegRoundTrip(c.data(), 3 * c.width - 1, c.width, c.height, buffer.data(), 1 << 14, 1, 2, 50), 0);
  EXPECT_EQ(jpegRoundTrip(c.data(), c.step, c.width, c.height, nullptr, 1 << 14, 1, 2, 50), 0);
  EXPECT_EQ(jpegRoundTrip(c.data(), c.step, c.width, c.height, buffer.data(), 0, 1, 2, 50), 0);
  // Wider than baseline JPEG can code: the codec's own error, returned.
  std::vector<std::uint8_t> wide(3 * 70000);
  EXPECT_EQ(jpegRoundTrip(wide.data(), 3 * 70000, 70000, 1, buffer.data(), 1 << 14, 1, 2, 50), 0);
  EXPECT_EQ(c.bytes, before);

  // A stream cut short decodes what it has without ending anything.
  Canvas d = gradient(24, 16);
  const int cut = rklib::decode(buffer.data(), length / 2, 1, d.data(), d.step, d.width, d.height);
  EXPECT_TRUE(cut == 0 || cut == 1);
}

}  // namespace
