/*
 * Tests the parallel JPEG unblocking remover qn_unblock and the steps it is built from. These are
 * the shift-count and shift-table rules, decoding of the mode word, loading 16-bit samples into an
 * 8-bit work image, edge-replicating canvases, and accumulation with averaged write-back. Host
 * buffers hold marker values in the padding and in unused samples, so tests can check that only
 * the first three samples of each pixel change. Further cases cover flat images, zero-size and
 * refused inputs, bottom-up rows given by a negative row step, identical output across OpenMP
 * thread counts, allocation failures, and a checksum that pins the exact output bytes.
 */
#include "rklib/src/jpeg/unblock.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using rklib::HostImage;

// A host buffer: pixels of `pixelStep` samples in rows of `rowStep` samples, with padding after each row and
// marker values in every sample the call must not touch.
template <class T>
struct HostBuffer {
  // Storage for at least one row is allocated even when h is 0, so zero-height buffers still own
  // their marker samples.
  HostBuffer(int w, int h, int ps, int pad) : width(w), height(h), pixelStep(ps), rowStep(w * ps + pad) {
    samples.assign(static_cast<std::size_t>(rowStep) * (h > 0 ? h : 1), T(0x5A));
  }
  T& at(int x, int y, int c) { return samples[static_cast<std::size_t>(y) * rowStep + x * pixelStep + c]; }
  // The view points into samples, so it stays valid only while the vector is not resized.
  HostImage view() { return HostImage{samples.data(), sizeof(T) == 2, pixelStep, rowStep, width, height}; }
  int width, height, pixelStep, rowStep;
  std::vector<T> samples;
};

template <class T>
void fillRandom(HostBuffer<T>* img, int maxValue, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x)
      for (int c = 0; c < 3; ++c) img->at(x, y, c) = static_cast<T>(rng.uniformInt(0, maxValue));
}

// A smooth picture with some edges, so that re-compression changes it without being pure noise.
template <class T>
void fillPicture(HostBuffer<T>* img, int shift) {
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x)
      for (int c = 0; c < 3; ++c)
        img->at(x, y, c) = static_cast<T>(((x * 7 + y * 3 + 50 * c) % 200 + ((x / 5 + y / 4) % 2) * 40) << shift);
}

int unblock(HostImage h, int quality, int mode, int shiftStep) {
  // Every call in these tests passes 0 as the last argument.
  return qn_unblock(h.is16bit ? 1 : 0, h.pixels, h.pixelStep, h.rowStep, h.width, h.height, quality, mode, shiftStep,
                    0);
}

TEST(Unblock, ShiftStepSetsTheCopyCountAndTheResult) {
  // Steps 8 to 11 all give one copy, and a huge step still gives shiftCount 1, never 0.
  const int expected[] = {64, 16, 9, 4, 4, 4, 4, 1, 1, 1, 1};
  HostBuffer<std::uint8_t> img(13, 10, 3, 2);
  fillPicture(&img, 0);
  for (int step = 1; step <= 11; ++step) {
    EXPECT_EQ(rklib::shiftCount(step) * rklib::shiftCount(step), expected[step - 1]);
    EXPECT_EQ(unblock(img.view(), 50, 2, step), expected[step - 1]) << "shiftStep " << step;
  }
  EXPECT_EQ(rklib::shiftCount(1000000), 1);
}

TEST(Unblock, ShiftTablePlacesTheImageInsideTheFirstBlockColumnsFastest) {
  const rklib::ShiftTable t2 = rklib::makeShiftTable(2);
  ASSERT_EQ(t2.count, 16);
  for (int e = 0; e < 16; ++e) {
    // Entries run across columns first: entry e sits at left 2 * (e % 4) and top 2 * (e / 4), so
    // entry 5 is at (2, 2).
    EXPECT_EQ(t2.top[e], 2 * (e / 4));
    EXPECT_EQ(t2.left[e], 2 * (e % 4));
  }
  const rklib::ShiftTable t5 = rklib::makeShiftTable(5);
  ASSERT_EQ(t5.count, 4);
  // With step 5 the offsets are 0 and 5, so entry 1 is (5, 0) and entry 2 is (0, 5).
  EXPECT_EQ(t5.left[1], 5);
  EXPECT_EQ(t5.top[2], 5);
  const rklib::ShiftTable t8 = rklib::makeShiftTable(8);
  ASSERT_EQ(t8.count, 1);
  EXPECT_EQ(t8.top[0], 0);
  EXPECT_EQ(t8.left[0], 0);
}

TEST(Unblock, ModeWordSplitsIntoColourCodingAndSampling) {
  struct Case {
    int word, ycbcr, sampling;
  };
  // The cases show the rule: the low four bits give the subsampling, any set bit in bits 4 to 7
  // turns YCbCr off, and higher bits are ignored, as 0x100 and 0x1F1 show.
  const Case cases[] = {{0x00, 1, 0}, {0x10, 0, 0}, {0x01, 1, 1},  {0x02, 1, 2}, {0x0F, 1, 15},
                        {0x80, 0, 0}, {0xF3, 0, 3}, {0x100, 1, 0}, {0x1F1, 0, 1}};
  for (const Case& k : cases) {
    const rklib::Mode m = rklib::decodeMode(k.word);
    EXPECT_EQ(m.ycbcr, k.ycbcr) << std::hex << k.word;
    EXPECT_EQ(m.subsampling, k.sampling) << std::hex << k.word;
  }
}

TEST(Unblock, SixteenBitSamplesEnterAsTheirTopEightBitsClippedAt255) {
  const std::uint16_t in[] = {0, 127, 128, 255, 32639, 32640, 32767, 32768, 65535};
  // Each sample is divided by 128 with truncation and limited to 255. For example, 32639 / 128 =
  // 254.99 gives 254, 32640 gives 255, and 65535 also gives 255.
  const std::uint8_t want[] = {0, 0, 1, 1, 254, 255, 255, 255, 255};
  HostBuffer<std::uint16_t> img(3, 3, 4, 1);
  // Sample i goes to pixel (i % 3, i / 3) and channel i % 3, so all three channels are exercised.
  // With pixelStep 4 the fourth sample must be skipped.
  for (int i = 0; i < 9; ++i) img.at(i % 3, i / 3, i % 3) = in[i];
  ScopedImg<PIMG<unsigned char>> work;
  rklib::loadWorkImage(img.view(), work.get());
  // The work image packs three samples per pixel, whatever the host's pixelStep.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(work->row(i / 3)[3 * (i % 3) + i % 3], want[i]) << in[i];
}

TEST(Unblock, CanvasReplicatesTheNearestEdgePixel) {
  HostBuffer<std::uint8_t> img(3, 2, 3, 0);
  fillRandom(&img, 255, 11);
  ScopedImg<PIMG<unsigned char>> work, canvas;
  rklib::loadWorkImage(img.view(), work.get());
  rklib::allocCanvas(*work, canvas.get());
  // The canvas is the image plus 8 in each direction: 3 + 8 = 11 wide and 2 + 8 = 10 high.
  ASSERT_EQ(canvas->width, 11);
  ASSERT_EQ(canvas->height, 10);
  for (const auto& [left, top] : {std::pair{0, 0}, std::pair{2, 5}, std::pair{7, 7}}) {
    rklib::fillCanvas(*work, left, top, canvas.get());
    for (int y = 0; y < canvas->height; ++y)
      for (int x = 0; x < canvas->width; ++x) {
        // The expected source is the canvas position minus the offset, clamped into 0..2 and 0..1.
        // Canvas pixels left of or above the image therefore copy column 0 or row 0, and those
        // past the image copy the last column or row.
        const int sx = std::clamp(x - left, 0, 2), sy = std::clamp(y - top, 0, 1);
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(canvas->row(y)[3 * x + c], img.at(sx, sy, c)) << left << "," << top << " at " << x << "," << y;
      }
  }
}

// Accumulates copies of flat canvases holding the given values and writes the average back.
template <class T>
std::vector<T> averageOf(const std::vector<int>& values, HostBuffer<T>* img) {
  ScopedImg<PIMG<unsigned char>> canvas;
  // The canvas is 8 larger, and accumulating at offset (3, 5) means every pixel read lies inside
  // it.
  rklib::allocImg_8u_C3(canvas.get(), img->width + 8, img->height + 8);
  ScopedImg<PIMG<float>> accum;
  rklib::allocImg_32f_C3(accum.get(), img->width, img->height);
  for (int y = 0; y < img->height; ++y)
    for (int i = 0; i < 3 * img->width; ++i) accum->row(y)[i] = 0.0f;
  for (int v : values) {
    for (int y = 0; y < canvas->height; ++y)
      for (int i = 0; i < 3 * canvas->width; ++i) canvas->row(y)[i] = static_cast<unsigned char>(v);
    rklib::accumulate(*canvas, 3, 5, accum.get());
  }
  // storeAverage divides the sums by the copy count and writes them in the host view's sample
  // width.
  rklib::storeAverage(accum.get(), static_cast<int>(values.size()), img->view());
  std::vector<T> out;
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x)
      for (int c = 0; c < 3; ++c) out.push_back(img->at(x, y, c));
  return out;
}

TEST(Unblock, AveragesAreTruncatedAndSixteenBitOutputIs128TimesThe8BitAverage) {
  struct Case {
    std::vector<int> copies;
    int out8, out16;
  };
  std::vector<int> mixed64(64, 200);
  // The sum is 21 x 201 + 43 x 200 = 12821, and 12821 / 64 = 200.33.
  for (int i = 0; i < 21; ++i) mixed64[i] = 201;  // average 200.33
  const Case cases[] = {
      {{2, 3, 3, 3}, 2, 352},  // 2.75: truncated, not rounded; 16-bit 128 x 2.75
      {{255, 255, 255, 255}, 255, 32640},
      {std::vector<int>(64, 255), 255, 32640},
      {mixed64, 200, 25642},  // 128 x 12821 / 64 = 25642: even with 64 copies
      {{7}, 7, 896},
      {std::vector<int>(9, 13), 13, 1664},  // 1/9 in float must not drop a flat value below itself
  };
  for (const Case& k : cases) {
    HostBuffer<std::uint8_t> img8(4, 3, 4, 3);
    for (std::uint8_t v : averageOf(k.copies, &img8)) ASSERT_EQ(v, k.out8);
    HostBuffer<std::uint16_t> img16(4, 3, 3, 1);
    for (std::uint16_t v : averageOf(k.copies, &img16)) ASSERT_EQ(v, k.out16);
  }
}

TEST(Unblock, WriteBackLimitsToTheSampleRange) {
  for (const bool is16 : {false, true}) {
    ScopedImg<PIMG<float>> accum;
    rklib::allocImg_32f_C3(accum.get(), 2, 1);
    // With a count of 1 each sum is the average itself. Negative sums and fractions below 1 go to
    // 0, and anything above the 8-bit top is limited.
    const float sums[6] = {-5.0f, 300.0f, 255.9f, 1e9f, 0.99f, 256.0f * 300.0f};
    for (int i = 0; i < 6; ++i) accum->row(0)[i] = sums[i];
    HostBuffer<std::uint16_t> img16(2, 1, 3, 0);
    HostBuffer<std::uint8_t> img8(2, 1, 3, 0);
    if (is16) {
      rklib::storeAverage(accum.get(), 1, img16.view());
      // The 16-bit output is the average times 128, truncated and limited to 32767. So 255.9 x 128
      // = 32755.2 gives 32755, 0.99 x 128 = 126.72 gives 126, and 300 x 128 = 38400 is limited.
      const std::uint16_t want[6] = {0, 32767, 32755, 32767, 126, 32767};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(img16.samples[i], want[i]) << i;
    } else {
      rklib::storeAverage(accum.get(), 1, img8.view());
      const std::uint8_t want[6] = {0, 255, 255, 255, 0, 255};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(img8.samples[i], want[i]) << i;
    }
  }
}

TEST(Unblock, FlatImagesComeBackUnchanged) {
  // Grey levels the codec reproduces exactly: any at quality 100, mid-grey at any quality.
  for (const int step : {1, 3, 5, 8})
    for (const auto& [grey, quality, mode] :
         {std::tuple{128, 20, 0x02}, std::tuple{77, 100, 0x00}, std::tuple{200, 100, 0x10}, std::tuple{128, 0, 0x01}}) {
      HostBuffer<std::uint8_t> img(21, 11, 3, 5);
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
          for (int c = 0; c < 3; ++c) img.at(x, y, c) = static_cast<std::uint8_t>(grey);
      const auto before = img.samples;
      // Flat input must still report the full round-trip count.
      EXPECT_EQ(unblock(img.view(), quality, mode, step),
                rklib::shiftCount(step) * rklib::shiftCount(step));
      EXPECT_EQ(img.samples, before) << "grey " << grey << " step " << step;
    }
  HostBuffer<std::uint16_t> img16(9, 17, 3, 0);
  // 100 x 128 loads as the 8-bit value 100 and is written back as 12800, so the buffer must come
  // out unchanged.
  for (auto& v : img16.samples) v = 100 * 128;
  const auto before16 = img16.samples;
  EXPECT_EQ(unblock(img16.view(), 100, 0x00, 1), 64);
  EXPECT_EQ(img16.samples, before16);
}

TEST(Unblock, OnlyTheFirstThreeSamplesOfEachPixelAreWritten) {
  HostBuffer<std::uint8_t> img(23, 14, 4, 7);
  fillRandom(&img, 255, 3);
  const auto before = img.samples;
  EXPECT_EQ(unblock(img.view(), 30, 2, 2), 16);
  bool changed = false;
  for (int y = 0; y < img.height; ++y)
    for (int i = 0; i < img.rowStep; ++i) {
      const std::size_t at = static_cast<std::size_t>(y) * img.rowStep + i;
      // Padding past width * pixelStep and the fourth sample of each pixel must keep their
      // markers. Every other sample may change, and at least one must.
      if (i >= img.width * img.pixelStep || i % img.pixelStep == 3)
        ASSERT_EQ(img.samples[at], before[at]) << "row " << y << " sample " << i;
      else
        changed |= img.samples[at] != before[at];
    }
  EXPECT_TRUE(changed);
}

TEST(Unblock, SixteenBitOutputIsEvenAndAtMost32640With64Copies) {
  HostBuffer<std::uint16_t> img(19, 13, 3, 2);
  fillRandom(&img, 65535, 5);
  EXPECT_EQ(unblock(img.view(), 25, 0x02, 1), 64);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < 3; ++c) {
        // With 64 copies the output is 128 x sum / 64 = 2 x sum of the 8-bit values, which is
        // even, and at most 2 x 64 x 255 = 32640.
        ASSERT_EQ(img.at(x, y, c) % 2, 0);
        ASSERT_LE(img.at(x, y, c), 32640);
      }
}

TEST(Unblock, ZeroSizeImagesAreLeftAsTheyAre) {
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    std::vector<std::uint8_t> buffer(64, 0x33);
    // rowStep 15 fits 5 pixels of 3 samples. A zero size writes nothing but still returns the
    // count of shifts: 64 for step 1 and 4 for step 4.
    EXPECT_EQ(qn_unblock(0, buffer.data(), 3, 15, w, h, 50, 2, 1, 0), 64);
    EXPECT_EQ(qn_unblock(1, buffer.data(), 3, 15, w, h, 50, 2, 4, 0), 4);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0x33));
  }
}

TEST(Unblock, BottomUpRowsGiveTheSameImage) {
  HostBuffer<std::uint8_t> down(17, 12, 3, 4);
  fillPicture(&down, 0);
  HostBuffer<std::uint8_t> up = down;
  // The same picture with its rows stored last to first.
  for (int y = 0; y < down.height; ++y)
    for (int i = 0; i < down.rowStep; ++i)
      up.samples[static_cast<std::size_t>(down.height - 1 - y) * down.rowStep + i] =
          down.samples[static_cast<std::size_t>(y) * down.rowStep + i];
  EXPECT_EQ(unblock(down.view(), 40, 0x01, 3), 9);
  HostImage upView = up.view();
  // The view starts at the last stored row and steps backwards, so row 0 of the view is the
  // picture's first row.
  upView.pixels = up.samples.data() + static_cast<std::size_t>(up.height - 1) * up.rowStep;
  upView.rowStep = -up.rowStep;
  EXPECT_EQ(unblock(upView, 40, 0x01, 3), 9);
  for (int y = 0; y < down.height; ++y)
    for (int x = 0; x < down.width; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(up.at(x, down.height - 1 - y, c), down.at(x, y, c));
}

TEST(Unblock, OneAndEightThreadsGiveIdenticalOutput) {
  HostBuffer<std::uint8_t> one(45, 31, 3, 3);
  fillPicture(&one, 0);
  HostBuffer<std::uint8_t> eight = one;
  // The thread count is saved and restored so that later tests run with the default.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  EXPECT_EQ(unblock(one.view(), 15, 0x02, 1), 64);
  omp_set_num_threads(8);
  EXPECT_EQ(unblock(eight.view(), 15, 0x02, 1), 64);
  omp_set_num_threads(saved);
  EXPECT_EQ(one.samples, eight.samples);
}

TEST(Unblock, AllocationFailuresLeaveThePixelsUntouched) {
  // With one copy the allocations are: work image, accumulator, the canvas and coding buffer of the thread.
  HostBuffer<std::uint8_t> img(16, 8, 3, 0);
  fillPicture(&img, 0);
  const auto before = img.samples;
  for (int nth = 1; nth <= 4; ++nth) {
    // Arms the allocation-failure hook with nth. Passing 0 disarms it, which happens before each
    // pixel comparison.
    prim::hooks::failAllocations(nth);
    try {
      // Step 8 means one copy, so the call makes exactly the four allocations listed above.
      unblock(img.view(), 50, 2, 8);
      ADD_FAILURE() << "allocation " << nth << " did not fail the call";
    } catch (const MemoryException&) {
      // The first three failures reach the caller as MemoryException. The fourth, the coding
      // buffer, reaches it as the int code 401.
      EXPECT_LT(nth, 4);
    } catch (int code) {
      EXPECT_EQ(nth, 4);
      EXPECT_EQ(code, 401);
    }
    prim::hooks::failAllocations(0);
    EXPECT_EQ(img.samples, before) << nth;
  }
  // Inside the parallel loop too: every thread's canvas fails, and the failure reaches the caller.
  prim::hooks::failAllocations(3, 1000);
  EXPECT_ANY_THROW(unblock(img.view(), 50, 2, 1));
  prim::hooks::failAllocations(0);
  EXPECT_EQ(img.samples, before);
}

TEST(Unblock, RefusedArgumentsReturnZeroWithoutTouchingThePixels) {
  std::vector<std::uint8_t> buffer(4096, 0x11);
  const auto before = buffer;
  struct Case {
    const char* why;
    int is16, pixelStep, rowStep, width, height, shiftStep;
    bool nullPixels;
  };
  // -39 with pixelStep 4 falls short of the 40 samples a 10-pixel row needs, whatever the sign. A
  // 40008 x 40008 x 3 canvas exceeds the int range, and a canvas row of (0x7ffffffd / 3 + 8) x 3 =
  // 2147483667 samples exceeds INT_MAX.
  const Case cases[] = {
      {"null pixels", 0, 3, 30, 10, 10, 1, true},
      {"null pixels, zero size", 0, 3, 30, 0, 0, 1, true},
      {"negative width", 0, 3, 30, -1, 10, 1, false},
      {"negative height", 0, 3, 30, 10, -1, 1, false},
      {"pixel step 2", 0, 2, 30, 10, 10, 1, false},
      {"row step short", 0, 3, 29, 10, 10, 1, false},
      {"negative row step short", 0, 4, -39, 10, 10, 1, false},
      {"shift step 0", 0, 3, 30, 10, 10, 0, false},
      {"shift step negative", 0, 3, 30, 10, 10, -8, false},
      {"largest sizes", 1, 3, 0x7fffffff, 0x7fffffff / 3, 0x7fffffff, 1, false},
      {"coding buffer overflows", 0, 3, 3 * 40000, 40000, 40000, 8, false},
      {"canvas row overflows", 0, 3, 0x7ffffffd, 0x7ffffffd / 3, 1, 8, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(qn_unblock(k.is16, k.nullPixels ? nullptr : buffer.data(), k.pixelStep, k.rowStep, k.width, k.height, 50,
                         2, k.shiftStep, 0),
              0)
        << k.why;
    // Each refusal must leave the whole buffer as it was.
    EXPECT_EQ(buffer, before) << k.why;
  }
}

// The output bytes are fixed by the codec's arithmetic (libjpeg-turbo's accurate integer DCT, which its SIMD paths
// reproduce exactly) and by ours; any build, thread count or sanitizer must give these.
TEST(Unblock, OutputIsPinnedByChecksum) {
  HostBuffer<std::uint8_t> img8(32, 24, 4, 3);
  fillPicture(&img8, 0);
  EXPECT_EQ(unblock(img8.view(), 35, 0x02, 2), 16);
  HostBuffer<std::uint16_t> img16(20, 18, 3, 0);
  fillPicture(&img16, 7);
  EXPECT_EQ(unblock(img16.view(), 60, 0x11, 3), 9);
  // Uses the 64-bit FNV-1a offset basis and prime. 16-bit samples are mixed low byte first.
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a over both outputs
  const auto mix = [&](unsigned byte) { hash = (hash ^ byte) * 1099511628211ULL; };
  for (std::uint8_t v : img8.samples) mix(v);
  for (std::uint16_t v : img16.samples) {
    mix(v & 0xFFu);
    mix(v >> 8);
  }
  // Any change in the codec's arithmetic or in the averaging changes this value.
  EXPECT_EQ(hash, 0xa22384de8d587feaULL);
}

}  // namespace
