/*
 * Tests qvUnblock through its exported C entry point. The cases cover how the quality and reserved
 * arguments are read, bad arguments and failed allocations that return 0 and leave the pixels
 * unchanged, the exact text of the trace record, and a measured PSNR gain on a JPEG-compressed
 * photograph. picture() supplies a repeatable 8-bit test image. The trace fixture turns tracing
 * off again after each of its tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prim/core/alloc.h"
#include "qvrestore.h"
#include "foundation/trace.h"
#include "rklib/src/jpeg/jpeg_codec.h"
#include "tests/support/png_image.h"
#include "tests/support/random_image.h"
#include "tests/support/temp_dir.h"

using namespace rk; using namespace rklib;

namespace {

// Seed 99 makes the content the same on every run. Each random byte is quartered to 0..63 and
// added to a ramp (i / 7) % 180, so the largest value is 63 + 179 = 242. That fits a byte, and the
// image mixes noise with a gradient.
std::vector<std::uint8_t> picture(int w, int h, int pixelStep) {
  std::vector<std::uint8_t> v =
      qvtest::randomSamples<std::uint8_t>(static_cast<std::size_t>(w) * h * pixelStep, 0, 256, 99);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((v[i] / 4 + (i / 7) % 180));
  return v;
}

// 0x150 has the low byte 0x50 = 80, so b must equal a even with 12345 in the last argument. 81
// differs from 80 in that byte, so c must differ.
TEST(QvUnblock, UsesTheLowByteOfQualityAndIgnoresReserved) {
  const std::vector<std::uint8_t> in = picture(24, 16, 3);
  std::vector<std::uint8_t> a = in, b = in, c = in;
  EXPECT_EQ(qvUnblock(0, a.data(), 3, 72, 24, 16, 80, 0x02, 4, 0), 4);
  EXPECT_EQ(qvUnblock(0, b.data(), 3, 72, 24, 16, 0x150, 0x02, 4, 12345), 4);
  EXPECT_EQ(qvUnblock(0, c.data(), 3, 72, 24, 16, 81, 0x02, 4, 0), 4);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// Each refused call changes one argument of an otherwise valid call: a null image, a stride of 47
// below 16 × 3 = 48, a ninth argument of 0, a pixel step of 2, and a negative width.
TEST(QvUnblock, BadArgumentsAndFailuresReturnZeroWithThePixelsUntouched) {
  std::vector<std::uint8_t> img = picture(16, 8, 3);
  const auto before = img;
  EXPECT_EQ(qvUnblock(0, nullptr, 3, 48, 16, 8, 50, 2, 1, 0), 0);
  EXPECT_EQ(qvUnblock(0, img.data(), 3, 47, 16, 8, 50, 2, 1, 0), 0);
  EXPECT_EQ(qvUnblock(0, img.data(), 3, 48, 16, 8, 50, 2, 0, 0), 0);
  EXPECT_EQ(qvUnblock(0, img.data(), 2, 48, 16, 8, 50, 2, 1, 0), 0);
  EXPECT_EQ(qvUnblock(0, img.data(), 3, 48, -16, 8, 50, 2, 1, 0), 0);
  // 16-bit samples at an odd address would be read and written misaligned.
  EXPECT_EQ(qvUnblock(1, img.data() + 1, 3, 12, 4, 4, 75, 0, 8, 0), 0);
  // A work image, a canvas or a coding buffer that cannot be had stops the call; no exception leaves it.
  for (int nth : {1, 3, 4}) {
    // nth picks which allocation inside the call fails (1, 3 or 4). The hook is set back to 0
    // before the next case.
    prim::hooks::failAllocations(nth);
    EXPECT_EQ(qvUnblock(0, img.data(), 3, 48, 16, 8, 50, 2, 8, 0), 0) << nth;
    prim::hooks::failAllocations(0);
  }
  // A single comparison at the end proves that none of the refused or failed calls above wrote a
  // byte.
  EXPECT_EQ(img, before);
}

class QvUnblockTrace : public ::testing::Test {
 protected:
  // Sets the trace back to mask 0, so a test that turned tracing on cannot make later tests write
  // records.
  void TearDown() override { setTrace(0, "/tmp/"); }
  qvtest::TempDir dir;
};

TEST_F(QvUnblockTrace, RecordsTheArgumentsAndResultWithTheFullPointer) {
  ASSERT_EQ(setDebugTrace(1, dir.path().c_str()), 1);
  std::vector<std::uint16_t> img(10 * 6 * 4, 20000);  // any non-zero is16bit means 16-bit samples
  const std::string log = dir.path() + "/qvtrace_log.txt";
  // The log may already hold records, so only the text after this offset is compared. The record
  // number in the header is the counter as read before the call.
  const std::size_t start = qvtest::readFile(log).size();
  const int n = rk::hooks::traceCounter();
  // 0x1F4 is 500, and the record shows its low byte 244. The reserved argument 0x12 shows as 18.
  // The last argument -2 is recorded unchanged.
  EXPECT_EQ(qvUnblock(7, img.data(), 4, 40, 10, 6, 0x1F4, 0x12, 3, -2), 9);
  char want[256];
  std::snprintf(want, sizeof want, "<<<<%d: F: qvUnblock\n -- 7 %lx 4 40 10 6  244 18 3 -2  rc=9 \n>>>>\n", n,
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(img.data())));
  EXPECT_EQ(qvtest::readFile(log).substr(start), want);

  // Refused calls are recorded with their result too.
  EXPECT_EQ(qvUnblock(0, nullptr, 3, 30, 10, 6, 50, 2, 1, 0), 0);
  // A null image pointer is printed as 0, and the refused result is written as rc=0.
  EXPECT_NE(qvtest::readFile(log).find("F: qvUnblock\n -- 0 0 3 30 10 6  50 2 1 0  rc=0 \n"), std::string::npos);
}

TEST_F(QvUnblockTrace, WritesNothingWithoutTheTextBit) {
  std::vector<std::uint8_t> img = picture(10, 6, 3);
  const std::string log = dir.path() + "/qvtrace_log.txt";
  // Neither mask 0 nor mask 2 has the lowest bit set. So the counter must not move, and no log
  // file may appear in the scratch folder.
  for (int mask : {0, 2}) {
    setDebugTrace(mask, dir.path().c_str());
    const int n = rk::hooks::traceCounter();
    EXPECT_EQ(qvUnblock(0, img.data(), 3, 30, 10, 6, 50, 2, 8, 0), 1);
    EXPECT_EQ(rk::hooks::traceCounter(), n) << mask;
    EXPECT_FALSE(qvtest::fileExists(log)) << mask;
  }
}

// The bundled photograph compressed at low qualities with 4:2:0 sampling: averaging 64 shifted re-compressions
// at the same quality brings it closer to the uncompressed photograph than the decoded JPEG is.
TEST(QvUnblockQuality, RaisesThePsnrOfCompressedPhotographs) {
  const qvtest::RgbImage original = qvtest::readPng(QV_TEST_DATA_DIR "/evening-glow.png");
  ASSERT_GT(original.width, 0);
  const int w = original.width, h = original.height, step = 3 * w;
  // The coding buffer is the raw image size plus 4096 bytes of room for the compressed stream.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(step) * h + 4096);
  for (int quality : {10, 20, 30}) {
    std::vector<std::uint8_t> jpeg = original.pixels;
    ASSERT_EQ(jpegRoundTrip(jpeg.data(), step, w, h, buffer.data(), static_cast<int>(buffer.size()), 1, 2, quality), 1);
    std::vector<std::uint8_t> restored = jpeg;
    // The restored copy starts from the decoded JPEG, and the same quality is passed to qvUnblock
    // as to the encoder.
    ASSERT_EQ(qvUnblock(0, restored.data(), 3, step, w, h, quality, 0x02, 1, 0), 64);
    const double before = qvtest::psnr(original.pixels, jpeg), after = qvtest::psnr(original.pixels, restored);
    std::printf("quality %d: JPEG %.2f dB, unblocked %.2f dB, gain %.2f dB\n", quality, before, after, after - before);
    // The gain must exceed 0.1 dB at each quality, not merely be positive.
    EXPECT_GT(after, before + 0.1) << "quality " << quality;
  }
}

}  // namespace
