/*
 * Checks the serial unblocking remover against the parallel qn_unblock and against a reference
 * built from the steps in unblock.h. With the post-filter left off by kNone and kUnitGains,
 * unblockSerial must match qn_unblock bit for bit and return the same count of JPEG round trips.
 * With the post-filter on, it must equal referenceWithPostFilter, which averages the shifted round
 * trips, runs three oriented denoiser passes on each channel and writes the result back. Refused
 * arguments must return 0 and leave the pixels alone. A real photograph checks that averaging
 * raises PSNR over the once-coded window and that the post-filter changes the result.
 */
#include "rklib/src/jpeg/unblock_serial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "rklib/src/jpeg/jpeg_codec.h"
#include "rklib/src/oriented/tdwl_1s.h"
#include "rklib/src/jpeg/unblock.h"
#include "tests/support/png_image.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using rklib::HostImage;

// Pixels of `pixelStep` samples (the fourth a marker), rows padded by `pad` samples.
template <class T>
struct Host {
  // rowStep counts samples, not bytes. Every sample starts at 0x3C, so the row padding and any
  // sample past the third channel keep that marker unless the call writes them.
  Host(int w, int h, int ps, int pad) : width(w), height(h), pixelStep(ps), rowStep(w * ps + pad) {
    samples.assign(static_cast<std::size_t>(rowStep) * h, T(0x3C));
  }
  // The index is y * rowStep + x * pixelStep + c in samples, so c up to pixelStep - 1 reaches the
  // marker sample.
  T& at(int x, int y, int c) { return samples[static_cast<std::size_t>(y) * rowStep + x * pixelStep + c]; }
  int width, height, pixelStep, rowStep;
  std::vector<T> samples;
};

// Shading, edges and grain.
template <class T>
Host<T> picture(int w, int h, int ps, int shift, std::uint64_t seed) {
  // Each row gets five samples of padding.
  Host<T> img(w, h, ps, 5);
  qvtest::Rng rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // A gradient, plus a 6 x 5 checkerboard of 50, plus noise of 0..12. The sum is at most 179
        // + 50 + 12 = 241, so it fits in 8 bits, and shifted by 7 for 16-bit it stays at most
        // 30848.
        const int v = (x * 5 + y * 2 + 60 * c) % 180 + ((x / 6 + y / 5) % 2) * 50 + rng.uniformInt(0, 12);
        img.at(x, y, c) = static_cast<T>(v << shift);
      }
  return img;
}

template <class T>
int serial(Host<T>* h, int quality, int mode, int step, const float strength[3], const float maxGain[3]) {
  // sizeof(T) == 2 chooses 16-bit handling, so one template drives both sample widths with the
  // same arguments.
  return unblockSerial(sizeof(T) == 2, h->samples.data(), h->pixelStep, h->rowStep, h->width, h->height, quality, mode,
                       step, strength, maxGain);
}
template <class T>
int parallel(Host<T>* h, int quality, int mode, int step) {
  return qn_unblock(sizeof(T) == 2, h->samples.data(), h->pixelStep, h->rowStep, h->width, h->height, quality, mode,
                    step, 0);
}

// Neither array has a strength above 0.05 or a gain above 1, the two triggers named in the
// post-filter test, so together they leave the post-filter off.
const float kNone[3] = {0.05f, 0.0f, -1.0f};
const float kUnitGains[3] = {1.0f, 1.0f, 0.5f};

TEST(UnblockSerial, WithoutPostFilterEqualsTheParallelRemoverBitForBit) {
  struct Case {
    int quality, mode, step;
  };
  // Steps 1 to 13 give 64, 16, 9, 4 and 1 copies, and each picture's seed is the step.
  const Case cases[] = {{10, 0x02, 1}, {35, 0x01, 2}, {75, 0x10, 3}, {50, 0x00, 5}, {90, 0x12, 8}, {20, 0x0F, 13}};
  for (const Case& k : cases) {
    Host<std::uint8_t> a = picture<std::uint8_t>(29, 21, 4, 0, k.step), b = a;
    EXPECT_EQ(serial(&a, k.quality, k.mode, k.step, kNone, kUnitGains), parallel(&b, k.quality, k.mode, k.step));
    EXPECT_EQ(a.samples, b.samples) << "8-bit, step " << k.step;
    // The 16-bit run uses 3-sample pixels and samples shifted left by 7.
    Host<std::uint16_t> c = picture<std::uint16_t>(23, 26, 3, 7, k.step), d = c;
    EXPECT_EQ(serial(&c, k.quality, k.mode, k.step, kNone, kUnitGains), parallel(&d, k.quality, k.mode, k.step));
    EXPECT_EQ(c.samples, d.samples) << "16-bit, step " << k.step;
  }
}

TEST(UnblockSerial, ReturnsTheNumberOfRoundTrips) {
  // Each count is shiftCount squared, matching ceil(8 / step) shifts per axis: step 3 gives 3 x 3
  // = 9, steps 4 to 7 give 2 x 2, and steps 8 or more give 1.
  const int expected[] = {64, 16, 9, 4, 4, 4, 4, 1, 1, 1};
  for (int step = 1; step <= 10; ++step) {
    Host<std::uint8_t> img = picture<std::uint8_t>(12, 9, 3, 0, 1);
    EXPECT_EQ(serial(&img, 50, 0x02, step, kNone, kUnitGains), expected[step - 1]) << step;
  }
}

TEST(UnblockSerial, RefusedArgumentsLeaveThePixelsUntouched) {
  Host<std::uint8_t> img = picture<std::uint8_t>(20, 20, 3, 0, 2);
  const auto before = img.samples;
  // A step of 0 or below is refused before any pixel is read.
  EXPECT_EQ(serial(&img, 50, 0, 0, kNone, kUnitGains), 0);
  EXPECT_EQ(serial(&img, 50, 0, -3, kNone, kUnitGains), 0);
  EXPECT_EQ(serial(&img, 50, 0, 1, nullptr, kUnitGains), 0);
  EXPECT_EQ(serial(&img, 50, 0, 1, kNone, nullptr), 0);
  // Here rowStep is 65, so rowStep - 6 = 59 samples is shorter than the 20 x 3 = 60 that a row
  // needs.
  EXPECT_EQ(unblockSerial(0, img.samples.data(), 3, img.rowStep - 6, 20, 20, 50, 0, 1, kNone, kUnitGains), 0);
  EXPECT_EQ(unblockSerial(0, nullptr, 3, img.rowStep, 20, 20, 50, 0, 1, kNone, kUnitGains), 0);
  EXPECT_EQ(img.samples, before);
  // A zero-size image is left alone, and the count is still that of the shifts.
  EXPECT_EQ(unblockSerial(0, img.samples.data(), 3, img.rowStep, 0, 20, 50, 0, 2, kNone, kUnitGains), 16);
  EXPECT_EQ(img.samples, before);
}

// The post-filter as its passes are laid down: the scaled average on 16-bit samples, each channel through
// three oriented denoiser passes from coarse to fine, then written back as the plain remover writes.
template <class T>
void referenceWithPostFilter(Host<T>* h, int quality, int mode, int step, const float strength[3],
                             const float maxGain[3]) {
  using namespace rklib;
  // This is the same view of the buffer that the serial call receives, so loading and writing back
  // go through the same paths.
  const HostImage host{h->samples.data(), sizeof(T) == 2, h->pixelStep, h->rowStep, h->width, h->height};
  ScopedImg<PIMG<unsigned char>> work;
  loadWorkImage(host, work.get());
  ScopedImg<PIMG<float>> accum;
  allocAccumulator(*work, accum.get());
  // Each entry of the table is a (left, top) offset at which the work image sits inside its canvas
  // for one round trip.
  const ShiftTable shifts = makeShiftTable(step);
  for (int e = 0; e < shifts.count; ++e) {
    ScopedImg<PIMG<unsigned char>> canvas;
    allocCanvas(*work, canvas.get());
    fillCanvas(*work, shifts.left[e], shifts.top[e], canvas.get());
    // The coding buffer is sized to the canvas bytes and passed to the codec with that length.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(canvas->step) * canvas->height);
    jpegRoundTrip(canvas->data, canvas->step, canvas->width, canvas->height, buffer.data(),
                  static_cast<int>(buffer.size()), decodeMode(mode).ycbcr, decodeMode(mode).subsampling, quality);
    // Only the part under the image, at the same offset, is added into the float sums.
    accumulate(*canvas, shifts.left[e], shifts.top[e], accum.get());
  }
  scaleAverage(accum.get(), shifts.count, host.is16bit);
  const prim::Size size{h->width, h->height};
  for (int c = 0; c < 3; ++c) {
    ScopedImg<PIMG<float>> channel;
    ScopedImg<PIMG<short>> plane;
    allocImg_32f(channel.get(), h->width, h->height);
    allocImg_16s(plane.get(), h->width, h->height);
    // Channel c of the three interleaved averages goes to its own float plane, then to signed
    // 16-bit for the denoiser.
    EXPECT_EQ(prim::extractChannel(accum->data, accum->step, 3, c, channel->data, channel->step, size), prim::kOk);
    EXPECT_EQ(prim::convert(channel->data, channel->step, plane->data, plane->step, size), prim::kOk);
    const float sigmas[3][2] = {{4, 4}, {2, 2}, {1, 1}};
    for (int pass = 0; pass < 3; ++pass)
      tdwldn_16s_C1IR(plane.get(), sigmas[pass], 0, strength[pass] * (host.is16bit ? 128.0f : 1.0f), 3.0f,
                      maxGain[pass], 0.1f, 4);
    EXPECT_EQ(prim::convert(plane->data, plane->step, channel->data, channel->step, size), prim::kOk);
    // The filtered plane replaces channel c in the accumulator, so writeBack sees all three
    // filtered channels.
    EXPECT_EQ(prim::insertChannel(channel->data, channel->step, accum->data, accum->step, 3, c, size), prim::kOk);
  }
  writeBack(*accum, host);
}

TEST(UnblockSerial, PostFilterRunsThreeOrientedPassesPerChannel) {
  struct Case {
    float strength[3], maxGain[3];
  };
  // Each trigger alone: one strength above 0.05, one gain above 1.
  const Case cases[] = {{{0.0f, 0.0f, 0.06f}, {1.0f, 1.0f, 1.0f}},
                        {{0.0f, 0.0f, 0.0f}, {1.0f, 1.01f, 1.0f}},
                        {{4.0f, 2.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
                        {{1.0f, 3.0f, 6.0f}, {2.0f, 0.8f, 1.5f}}};
  for (const Case& k : cases) {
    Host<std::uint8_t> a = picture<std::uint8_t>(45, 37, 3, 0, 4), b = a, plain = a;
    // Step 3 gives 9 round trips. The 16-bit run below uses step 4 and gives 4.
    EXPECT_EQ(serial(&a, 30, 0x02, 3, k.strength, k.maxGain), 9);
    referenceWithPostFilter(&b, 30, 0x02, 3, k.strength, k.maxGain);
    EXPECT_EQ(a.samples, b.samples) << k.strength[0] << " " << k.maxGain[1];
    serial(&plain, 30, 0x02, 3, kNone, kUnitGains);
    // The comparison is against the same picture unblocked with the post-filter off.
    EXPECT_NE(a.samples, plain.samples) << "the post-filter made no difference";
    Host<std::uint16_t> c = picture<std::uint16_t>(33, 40, 4, 7, 4), d = c;
    EXPECT_EQ(serial(&c, 60, 0x11, 4, k.strength, k.maxGain), 4);
    referenceWithPostFilter(&d, 60, 0x11, 4, k.strength, k.maxGain);
    EXPECT_EQ(c.samples, d.samples) << "16-bit";
  }
}

TEST(UnblockSerial, PostFilterChangesThePhotographsFidelityAtQualityTen) {
  const qvtest::RgbImage photo = qvtest::readPng(std::string(QV_TEST_DATA_DIR) + "/evening-glow.png");
  // Stops the test if the PNG did not load.
  ASSERT_GT(photo.width, 0);
  // A 384 x 256 window of the photograph, coded once at quality 10: the artefacts to remove.
  const int w = 384, h = 256, x0 = 448, y0 = 272;
  std::vector<std::uint8_t> original(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i)
      original[static_cast<std::size_t>(y) * 3 * w + i] = photo.pixels[(static_cast<std::size_t>(y0 + y) * photo.width + x0) * 3 + i];
  std::vector<std::uint8_t> coded = original, buffer(original.size() + 4096);
  // After the buffer come YCbCr on, subsampling 2 and quality 10, in the order
  // referenceWithPostFilter passes them. A return of 1 is required.
  ASSERT_EQ(jpegRoundTrip(coded.data(), 3 * w, w, h, buffer.data(), static_cast<int>(buffer.size()), 1, 2, 10), 1);
  std::vector<std::uint8_t> plain = coded, filtered = coded;
  const float strength[3] = {3.0f, 2.0f, 1.0f}, maxGain[3] = {1.0f, 1.0f, 1.0f};
  // Step 2 gives 16 round trips for both the plain run and the filtered run.
  ASSERT_EQ(unblockSerial(0, plain.data(), 3, 3 * w, w, h, 10, 0x02, 2, kNone, kUnitGains), 16);
  ASSERT_EQ(unblockSerial(0, filtered.data(), 3, 3 * w, w, h, 10, 0x02, 2, strength, maxGain), 16);
  const double codedDb = qvtest::psnr(coded, original), plainDb = qvtest::psnr(plain, original),
               filteredDb = qvtest::psnr(filtered, original);
  std::printf("PSNR against the original: coded %.3f dB, averaged %.3f dB, post-filtered %.3f dB (%+.3f dB)\n",
              codedDb, plainDb, filteredDb, filteredDb - plainDb);
  EXPECT_GT(plainDb, codedDb);
  // Only a change is required, not an improvement.
  EXPECT_NE(filteredDb, plainDb);
}

}  // namespace
