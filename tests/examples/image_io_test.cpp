#include "examples/image_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
      ASSERT_TRUE(example::writeImage(dir.file(name), img, error)) << error;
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
  ASSERT_TRUE(example::writeImage(dir.file("x.ppm"), img, error));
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
  ASSERT_TRUE(example::writeImage(dir.file("p.jpg"), img, error)) << error;
  example::Image back;
  ASSERT_TRUE(example::readImage(dir.file("p.jpg"), back, error)) << error;
  ASSERT_EQ(back.pixels.size(), img.pixels.size());
  for (std::size_t i = 0; i < img.pixels.size(); ++i) EXPECT_NEAR(back.pixels[i], img.pixels[i], 4);
  img.bits = 16;
  EXPECT_FALSE(example::writeImage(dir.file("q.jpg"), img, error));
}

TEST(ImageIo, BadFilesAreRefusedWithAMessage) {
  qvtest::TempDir dir;
  const struct {
    const char* name;
    std::string content;
  } files[] = {{"empty", ""},
               {"text", "hello world"},
               {"short.ppm", "P6\n4 4\n255\nabc"},
               {"huge.ppm", "P6\n99999999 2\n255\n"},
               {"badmax.ppm", "P6\n2 2\n0\n"},
               {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
               {"cut.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10)}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::FILE* out = std::fopen(dir.file(f.name).c_str(), "wb");
    std::fwrite(f.content.data(), 1, f.content.size(), out);
    std::fclose(out);
    example::Image img;
    std::string error;
    EXPECT_FALSE(example::readImage(dir.file(f.name), img, error));
    EXPECT_FALSE(error.empty());
  }
  example::Image img;
  std::string error;
  EXPECT_FALSE(example::readImage(dir.file("missing.png"), img, error));
  EXPECT_FALSE(example::writeImage(dir.file("out.bmp"), randomImage(2, 2, 8, 1), error));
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
