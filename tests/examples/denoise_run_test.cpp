// The example host's flow on the bundled photograph with noise added: the host's noise profile, then the denoise
// with the default arguments; and the host's two profile rules.
#include "examples/denoise_run.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "prim/fft/fft.h"
#include "qvenhlib/colour/colour_planes.h"
#include "rkdll/src/tiles/split_axis.h"
#include "tests/support/float_plane.h"
#include "tests/support/png_image.h"
#include "tests/support/threads.h"

using namespace rk;

namespace {

// A 768 x 576 crop: 2 x 2 tiles, so that tile seams lie inside the image.
constexpr int kWidth = 768;
constexpr int kHeight = 576;

struct Photo {
  int bits = 8;
  std::vector<double> clean;  // samples in 0..1
};

Photo cleanPhoto() {
  const auto png = qvtest::readPng(std::string(QV_TEST_DATA_DIR) + "/evening-glow.png");
  Photo p;
  if (png.width < kWidth || png.height < kHeight) return p;
  p.clean.resize(std::size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x)
      p.clean[std::size_t(y) * kWidth * 3 + x] = png.pixels[std::size_t(y) * png.width * 3 + x] / 255.0;
  return p;
}

// The photograph with Gaussian noise of `levels` 8-bit levels, as 8- or 16-bit samples.
example::Image noisyImage(const Photo& photo, double levels, int bits, std::uint64_t seed) {
  example::Image img;
  img.width = kWidth;
  img.height = kHeight;
  img.bits = bits;
  img.pixels.resize(std::size_t(img.stride()) * kHeight);
  qvtest::Gaussian noise(seed);
  const double top = bits == 16 ? 65535.0 : 255.0;
  for (std::size_t i = 0; i < photo.clean.size(); ++i) {
    const double v = std::clamp(std::round((photo.clean[i] + levels / 255.0 * noise.next()) * top), 0.0, top);
    if (bits == 16) {
      const auto s = static_cast<std::uint16_t>(v);
      std::memcpy(img.pixels.data() + 2 * i, &s, 2);
    } else {
      img.pixels[i] = static_cast<std::uint8_t>(v);
    }
  }
  return img;
}

double sampleAt(const example::Image& img, std::size_t i) {
  if (img.bits == 8) return img.pixels[i] / 255.0;
  std::uint16_t s;
  std::memcpy(&s, img.pixels.data() + 2 * i, 2);
  return s / 65535.0;
}

double psnr(const example::Image& img, const Photo& photo) {
  double sum = 0;
  for (std::size_t i = 0; i < photo.clean.size(); ++i) sum += std::pow(sampleAt(img, i) - photo.clean[i], 2);
  return 10.0 * std::log10(double(photo.clean.size()) / sum);
}

// Where tiles begin and end along an axis, as the tile processor places them.
std::vector<int> tileEdges(int length) {
  int tileLength = 0, step = 0;
  splitAxis(length, 512, 0.08203125f, &tileLength, &step);
  std::vector<int> edges;
  for (int origin = 0; origin >= 0; origin = nextTileOrigin(origin, tileLength, step, length)) {
    if (origin > 0) edges.push_back(origin);
    if (origin + tileLength < length) edges.push_back(origin + tileLength);
  }
  return edges;
}

// A tile seam shows as a step in the error image where two tiles meet. Along each axis the mean error and the mean
// absolute error of every column (row) are compared with their neighbours; returns the largest step within two
// pixels of a tile edge divided by the 99th percentile of all steps (about 1 or below when no seam shows).
double seamRatio(const example::Image& img, const Photo& photo) {
  double worst = 0;
  for (int axis = 0; axis < 2; ++axis) {
    const int n = axis == 0 ? kWidth : kHeight;
    std::vector<double> mean(n, 0.0), meanAbs(n, 0.0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = (std::size_t(y) * kWidth + x) * 3 + c;
          const double e = (sampleAt(img, i) - photo.clean[i]) * 255.0;
          mean[axis == 0 ? x : y] += e;
          meanAbs[axis == 0 ? x : y] += std::fabs(e);
        }
    for (const auto* profile : {&mean, &meanAbs}) {
      std::vector<double> steps(n - 1);
      for (int k = 1; k < n; ++k) steps[k - 1] = std::fabs((*profile)[k] - (*profile)[k - 1]);
      std::vector<double> sorted = steps;
      std::sort(sorted.begin(), sorted.end());
      const double typical = sorted[sorted.size() * 99 / 100];
      for (int edge : tileEdges(n))
        for (int k = std::max(1, edge - 2); k <= std::min(n - 1, edge + 2); ++k)
          worst = std::max(worst, steps[k - 1] / typical);
    }
  }
  return worst;
}

class DenoisePhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prim::hooks::setFftPlannerFlag(FFTW_ESTIMATE);
    photo_ = cleanPhoto();
    if (photo_.clean.empty()) GTEST_SKIP() << "bundled photograph missing";
  }
  example::Image denoised(double levels, int bits, int threads = 4) {
    example::Image img = noisyImage(photo_, levels, bits, 20261213);
    noisyPsnr_ = psnr(img, photo_);
    NoiseProfile profile{};
    EXPECT_EQ(example::estimateImageNoise(img, profile), 1);
    // The host's profile reads the added noise as a known-noise profile does, within the photograph's texture.
    EXPECT_NEAR(profile.v[1], example::profileForNoise(levels, 0.5).v[1], 0.3 * profile.v[1]);
    const int result = qvtest::withThreads(threads, [&] {
      DenoiseCache* cache = nullptr;
      const int r = example::denoiseImage(img, profile, example::DenoiseOptions{}, &cache, nullptr, nullptr);
      qvDenoiseFree(cache);
      return r;
    });
    EXPECT_EQ(result, 1);
    return img;
  }
  Photo photo_;
  double noisyPsnr_ = 0;
};

TEST_F(DenoisePhotoTest, RaisesPsnrWithoutSeams) {
  struct Case {
    double levels;
    int bits;
    double gain;  // least PSNR gain in dB
  } cases[] = {{10, 8, 4.0}, {25, 8, 6.0}, {10, 16, 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.levels << " levels, " << c.bits << "-bit");
    const example::Image out = denoised(c.levels, c.bits);
    const double after = psnr(out, photo_);
    std::printf("noise %g, %d-bit: PSNR %.2f -> %.2f dB\n", c.levels, c.bits, noisyPsnr_, after);
    EXPECT_GT(after, noisyPsnr_ + c.gain);
    EXPECT_LT(seamRatio(out, photo_), 1.5);
  }
}

TEST_F(DenoisePhotoTest, OneAndEightThreadsAgree) {
  const example::Image one = denoised(25, 8, 1);
  const example::Image eight = denoised(25, 8, 8);
  int worst = 0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < one.pixels.size(); ++i) {
    const int d = std::abs(int(one.pixels[i]) - int(eight.pixels[i]));
    worst = std::max(worst, d);
    differing += d != 0;
  }
  // Summation order differs between thread counts; after rounding to 8 bits only rare samples move, by 1.
  EXPECT_LE(worst, 1);
  EXPECT_LT(differing, one.pixels.size() / 1000);
}

// A known noise level becomes a profile in the estimate's units: the luma deviation of the colour matrix's luma row
// times what the estimate reads for white noise, which it does on flat grey of any level and either bit depth.
TEST(HostNoiseProfile, KnownNoiseIsInTheEstimatesUnits) {
  const float* row = qvenh::ycbcrTwist[0][0];
  const double lumaNorm = std::sqrt(double(row[0]) * row[0] + double(row[1]) * row[1] + double(row[2]) * row[2]);
  EXPECT_NEAR(example::kLumaNoisePerRgbNoise, lumaNorm, 1e-5);
  const NoiseProfile p = example::profileForNoise(20, 0.4);
  EXPECT_FLOAT_EQ(p.v[1], float(20 / 255.0 * example::kLumaNoisePerRgbNoise * example::kEstimateReading));
  EXPECT_FLOAT_EQ(p.v[4], float(example::kHalfSizeNoise) * p.v[1]);
  EXPECT_EQ(p.v[0], 0.4f);
  EXPECT_EQ(p.v[3], 0.4f);
  EXPECT_EQ(p.v[2], 0.f);
  EXPECT_EQ(p.v[5], 0.f);

  struct Case {
    int grey, bits;
    double levels;
  } cases[] = {{64, 8, 8}, {128, 8, 20}, {192, 16, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.grey << " " << c.bits << "-bit " << c.levels);
    Photo flat;
    flat.clean.assign(std::size_t(kWidth) * kHeight * 3, c.grey / 255.0);
    const example::Image img = noisyImage(flat, c.levels, c.bits, 5);
    NoiseProfile estimate{}, host{};
    ASSERT_EQ(example::estimateNoise(img, estimate), 1);
    ASSERT_EQ(example::estimateImageNoise(img, host), 1);
    const float known = example::profileForNoise(c.levels, 0.5).v[1];
    EXPECT_NEAR(estimate.v[1], known, 0.04 * known);
    // Without texture the refinement finds the noise alone: the same level, within the estimate's scatter.
    EXPECT_NEAR(host.v[1], estimate.v[1], 0.1 * estimate.v[1]);
  }
}

TEST(HostNoiseProfile, ChromaMedianOnlyAboveItsNoiseLevel) {
  EXPECT_EQ(example::chromaMedianRadiusFor(example::profileForNoise(15, 0.5)), 0);
  EXPECT_EQ(example::chromaMedianRadiusFor(example::profileForNoise(25, 0.5)), 1);
  NoiseProfile p{};
  p.v[1] = example::kChromaMedianNoise;
  EXPECT_EQ(example::chromaMedianRadiusFor(p), 0);
  p.v[1] = std::nextafter(example::kChromaMedianNoise, 1.f);
  EXPECT_EQ(example::chromaMedianRadiusFor(p), 1);
}

// On a photograph with fine texture of its own the host's profile comes below the plain estimate, but never below
// half of it; without noise added it keeps that half.
TEST_F(DenoisePhotoTest, HostProfileTakesTheTextureOutOfTheEstimate) {
  for (double levels : {0.0, 15.0}) {
    SCOPED_TRACE(levels);
    const example::Image img = noisyImage(photo_, levels, 8, 20261213);
    NoiseProfile estimate{}, host{};
    ASSERT_EQ(example::estimateNoise(img, estimate), 1);
    ASSERT_EQ(example::estimateImageNoise(img, host), 1);
    std::printf("noise %g: estimate %.5f, host %.5f\n", levels, estimate.v[1], host.v[1]);
    EXPECT_LT(host.v[1], estimate.v[1]);
    EXPECT_GE(host.v[1], 0.5f * estimate.v[1]);
    EXPECT_FLOAT_EQ(host.v[4], float(example::kHalfSizeNoise) * host.v[1]);
    EXPECT_EQ(host.v[0], estimate.v[0]);
  }
}

}  // namespace
