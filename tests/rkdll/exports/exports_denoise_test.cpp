#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "prim/core/alloc.h"
#include "qvenhlib/pipeline/vk5_pipeline.h"
#include "qvrestore.h"
#include "tests/support/denoiser_fixture.h"
#include "tests/support/host_image.h"

namespace {

using qvtest::BandCallbacks;
using qvtest::HostImage;

struct Options {
  int medianRadius = 0;
  float grain = 0.0f;
  float lumaStrength = 0.0f;
};

DenoiseRequest requestFor(const HostImage& src, HostImage& dst, BandCallbacks& host) {
  return qvtest::denoiseRequest(src, dst, host);
}

int denoise(DenoiseRequest& r, Options o = {}) {
  NoiseProfile profile{{0.5f, 0.02f, 0, 0.5f, 0.007f, 0}};
  DenoiseCache* cache = nullptr;
  return qvDenoiseVk5(&r, &profile, o.lumaStrength, 0, 0.5f, 0, o.medianRadius, 0, 0, 0, 0, o.grain, 0.5f, &cache);
}

int maxDifference(const HostImage& a, const HostImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.sample(x, y, c) - b.sample(x, y, c)));
  return worst;
}

// Without median and grain a tile only goes to Y, Cb, Cr and back. 8-bit samples return exactly; the two
// matrices' product is the identity to five digits only, which at 16-bit full scale is worth up to 2 levels.
TEST(DenoiseExport, IdentityWithEverythingOff) {
  const int sizes[][2] = {{101, 60}, {768, 767}, {1409, 1410}, {1522, 3000}, {3000, 2000}};
  for (int type : {1, 3})
    for (const auto& s : sizes) {
      SCOPED_TRACE(::testing::Message() << type << " " << s[0] << "x" << s[1]);
      HostImage src(type, s[0], s[1], type == 1 ? 3 : 2, type == 1);
      src.fillRandom(s[1] * 13 + type);
      HostImage dst(type, s[0], s[1]);
      BandCallbacks host;
      DenoiseRequest r = requestFor(src, dst, host);
      ASSERT_EQ(denoise(r), 1);
      HostImage inPlace = src;
      inPlace.origin = inPlace.bytes.data() + (src.origin - src.bytes.data());
      DenoiseRequest same = requestFor(inPlace, inPlace, host);
      ASSERT_EQ(denoise(same), 1);
      if (type == 1) {
        EXPECT_TRUE(dst.samePixels(src));
        EXPECT_TRUE(inPlace.samePixels(src));
      } else {
        EXPECT_LE(maxDifference(dst, src), 2);
        EXPECT_TRUE(inPlace.samePixels(dst));
      }
      EXPECT_EQ(host.allocCalls, host.freeCalls);
    }
}

TEST(DenoiseExport, ProgressStepsAndLastReport) {
  HostImage src(1, 3000, 2000), dst(1, 3000, 2000);
  BandCallbacks host;
  DenoiseRequest r = requestFor(src, dst, host);
  ASSERT_EQ(denoise(r), 1);
  ASSERT_EQ(host.reports.size(), 35u);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(host.reports[i], 285 * (i + 1));
  EXPECT_EQ(host.reports.back(), 9975);
  EXPECT_EQ(host.total, 10000);
  // The tile about to start counts as done: one tile reports 10000 before any work.
  HostImage one(1, 100, 80), oneOut(1, 100, 80);
  BandCallbacks oneHost;
  DenoiseRequest single = requestFor(one, oneOut, oneHost);
  ASSERT_EQ(denoise(single), 1);
  EXPECT_EQ(oneHost.reports, std::vector<int>{10000});
}

TEST(DenoiseExport, CancelOnFirstReportLeavesDestinationUntouched) {
  HostImage src(1, 900, 700), dst(1, 900, 700);
  src.fillRandom(1);
  const auto before = dst.bytes;
  BandCallbacks host;
  host.cancelAt = 1;
  DenoiseRequest r = requestFor(src, dst, host);
  EXPECT_EQ(denoise(r), 0);
  EXPECT_EQ(dst.bytes, before);
  EXPECT_EQ(host.freeCalls, 1);
}

TEST(DenoiseExport, CancelLaterKeepsFinishedBandsOnly) {
  HostImage src(1, 900, 800), dst(1, 900, 800);
  src.fillRandom(2);
  const HostImage untouched = dst;
  BandCallbacks host;
  host.cancelAt = 3;  // 2 x 2 tiles: the first band is written, the second never
  DenoiseRequest r = requestFor(src, dst, host);
  EXPECT_EQ(denoise(r), 0);
  for (int x = 0; x < 900; x += 7) {
    EXPECT_EQ(dst.sample(x, 0, 0), src.sample(x, 0, 0));
    EXPECT_EQ(dst.sample(x, 799, 0), untouched.sample(x, 799, 0));
  }
}

TEST(DenoiseExport, BadArgumentsFailBeforeAnyCallback) {
  HostImage src(1, 40, 30), dst(1, 40, 30);
  src.fillRandom(3);
  const auto before = dst.bytes;
  struct Case {
    const char* what;
    void (*spoil)(DenoiseRequest&);
  } cases[] = {
      {"pixel type 5", [](DenoiseRequest& r) { r.pixelType = 5; }},
      {"pixel type 0", [](DenoiseRequest& r) { r.pixelType = 0; }},
      {"zero width", [](DenoiseRequest& r) { r.width = 0; }},
      {"negative height", [](DenoiseRequest& r) { r.height = -4; }},
      {"null source", [](DenoiseRequest& r) { r.src = nullptr; }},
      {"null destination", [](DenoiseRequest& r) { r.dst = nullptr; }},
      {"short source stride", [](DenoiseRequest& r) { r.srcStride = 119; }},
      {"short destination stride", [](DenoiseRequest& r) { r.dstStride = -119; }},
      {"overflowing row", [](DenoiseRequest& r) { r.width = 0x7fffffff; }},
      {"missing band release", [](DenoiseRequest& r) { r.bandFree = nullptr; }},
      {"odd 16-bit stride", [](DenoiseRequest& r) { r.pixelType = 3, r.width = 20, r.srcStride = 129; }},
      {"odd 16-bit address",
       [](DenoiseRequest& r) { r.pixelType = 3, r.width = 20, r.dst = static_cast<char*>(r.dst) + 1; }},
      {"missing band allocation", [](DenoiseRequest& r) { r.bandAlloc = nullptr; }},
      // 1024 x 4194304 tiles: the count does not fit an int (it wrapped to 0 and divided the progress by zero).
      {"tile count above INT_MAX",
       [](DenoiseRequest& r) { r.width = 481087, r.height = 1971322687, r.srcStride = r.dstStride = 1443261; }},
      // Tile origins near INT_MAX overflowed an int while the axis was split, before the refusal.
      {"height near INT_MAX without band callbacks",
       [](DenoiseRequest& r) {
         r.width = 25, r.height = 0x7fffffff, r.srcStride = r.dstStride = 75;
         r.bandAlloc = nullptr, r.bandFree = nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BandCallbacks host;
    DenoiseRequest r = requestFor(src, dst, host);
    c.spoil(r);
    EXPECT_EQ(denoise(r), -1);
    EXPECT_EQ(host.allocCalls + host.freeCalls + static_cast<int>(host.reports.size()), 0);
    EXPECT_EQ(dst.bytes, before);
  }
  BandCallbacks host;
  DenoiseRequest r = requestFor(src, dst, host);
  EXPECT_EQ(qvDenoiseVk5(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(qvDenoiseVk5(&r, nullptr, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), -1) << "no profile";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NoiseProfile unusable{{0.5f, nan, 0, 0.5f, 0.007f, 0}};
  EXPECT_EQ(qvDenoiseVk5(&r, &unusable, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), -1) << "NaN in the profile";
  EXPECT_EQ(dst.bytes, before);
  EXPECT_EQ(host.allocCalls + static_cast<int>(host.reports.size()), 0);
}

// Role arguments that are not finite act as 0: a NaN grain adds none, an infinite strength runs no stage.
TEST(DenoiseExport, NonFiniteRoleArgumentsActAsZero) {
  HostImage src(1, 40, 30), dst(1, 40, 30);
  src.fillRandom(3);
  BandCallbacks host;
  DenoiseRequest r = requestFor(src, dst, host);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  DenoiseCache* cache = nullptr;
  EXPECT_EQ(qvDenoiseVk5(&r, nullptr, inf, nan, nan, inf, 0, nan, nan, nan, nan, nan, nan, &cache), 1);
  EXPECT_TRUE(dst.samePixels(src));
  EXPECT_EQ(cache, nullptr);
}

TEST(DenoiseExport, HostRefusingTheBandIsNeverAskedToFreeIt) {
  HostImage src(1, 600, 500), dst(1, 600, 500);
  src.fillRandom(4);
  BandCallbacks host;
  host.refuse = true;
  DenoiseRequest r = requestFor(src, dst, host);
  EXPECT_EQ(denoise(r), 1);
  EXPECT_EQ(host.allocCalls, 1);
  EXPECT_EQ(host.freeCalls, 0);
  EXPECT_TRUE(dst.samePixels(src));
}

TEST(DenoiseExport, NoProgressCallbackIsFine) {
  HostImage src(3, 300, 200), dst(3, 300, 200);
  src.fillRandom(5);
  BandCallbacks host;
  DenoiseRequest r = requestFor(src, dst, host);
  r.progress = nullptr;
  EXPECT_EQ(denoise(r), 1);
  EXPECT_LE(maxDifference(dst, src), 2);
}

// Median and grain change the image, identically for any thread count and from run to run.
TEST(DenoiseExport, SameBytesForOneAndEightThreads) {
  for (int radius : {1, 2, 3, 5}) {
    SCOPED_TRACE(radius);
    HostImage src(1, 1000, 600);
    src.fillRandom(6);
    HostImage one(1, 1000, 600), eight(1, 1000, 600);
    BandCallbacks host;
    Options o;
    o.medianRadius = radius;
    o.grain = 2.0f;
    omp_set_num_threads(1);
    DenoiseRequest r1 = requestFor(src, one, host);
    ASSERT_EQ(denoise(r1, o), 1);
    omp_set_num_threads(8);
    DenoiseRequest r8 = requestFor(src, eight, host);
    ASSERT_EQ(denoise(r8, o), 1);
    EXPECT_TRUE(one.samePixels(eight));
    EXPECT_FALSE(one.samePixels(src));
  }
  omp_set_num_threads(4);
}

// Allocation calls of one call of a single-tile image, every allocation granted.
long allocationsOf(const HostImage& src, Options o) {
  HostImage dst(src.pixelType, src.width, src.height);
  BandCallbacks host;
  DenoiseRequest r = requestFor(src, dst, host);
  prim::hooks::failAllocations(1 << 30);
  const int result = denoise(r, o);
  const long calls = prim::hooks::allocationCalls();
  prim::hooks::failAllocations(0);
  return result == 1 ? calls : -1;
}

// Each allocation of a call refused on its own. An image whose aligned block is refused takes the plain allocator
// and the result comes out the same; the sliding histogram of the 7x7 chroma median has no fallback, and its
// shortage must fail the call with the destination as it was and every band handed back. Its status used to be
// stored in the work image and never read: the call returned 1 with the median's unwritten rows in the chroma.
TEST(DenoiseExport, ShortageInsideTheChromaMedianReturnsMinusOne) {
  HostImage src(1, 64, 48);
  src.fillRandom(8);
  Options o;
  o.medianRadius = 3;
  HostImage reference(1, 64, 48);
  BandCallbacks referenceHost;
  DenoiseRequest r = requestFor(src, reference, referenceHost);
  ASSERT_EQ(denoise(r, o), 1);
  const long calls = allocationsOf(src, o);
  Options cross = o;
  cross.medianRadius = 2;  // the 5x5 cross uses a selection network and allocates nothing of its own
  const long medianScratch = calls - allocationsOf(src, cross);
  ASSERT_GT(medianScratch, 0);

  int failed = 0;
  for (int nth = 1; nth <= calls; ++nth) {
    HostImage dst(1, 64, 48);
    const auto before = dst.bytes;
    BandCallbacks host;
    DenoiseRequest request = requestFor(src, dst, host);
    prim::hooks::failAllocations(nth);
    const int result = denoise(request, o);
    prim::hooks::failAllocations(0);
    if (result == 1) {
      EXPECT_TRUE(dst.bytes == reference.bytes) << nth;
    } else {
      ++failed;
      EXPECT_EQ(result, -1) << nth;
      EXPECT_TRUE(dst.bytes == before) << nth;
    }
    EXPECT_EQ(host.allocCalls, host.freeCalls) << nth;
  }
  // The calls that fail are exactly the median's own allocations.
  EXPECT_EQ(failed, medianScratch);
}

TEST(DenoiseExport, GrainHasTheAskedDeviationOnLuma) {
  const int w = 400;
  const int h = 300;
  HostImage src(3, w, h), dst(3, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) src.setSample(x, y, c, 20000);
  BandCallbacks host;
  Options o;
  o.grain = 0.01f;
  DenoiseRequest r = requestFor(src, dst, host);
  ASSERT_EQ(denoise(r, o), 1);
  EXPECT_LE(maxDifference(dst, src), 1) << "0.01 adds no grain";
  o.grain = 2.0f;  // deviation 0.05 in plane units, 1.402 x that in each of R, G, B
  ASSERT_EQ(denoise(r, o), 1);
  double sum = 0;
  double sq = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = (dst.sample(x, y, 1) - 20000) / 32768.0;
      sum += d;
      sq += d * d;
    }
  const double n = double(w) * h;
  EXPECT_NEAR(sum / n, 0.0, 0.001);
  EXPECT_NEAR(std::sqrt(sq / n - (sum / n) * (sum / n)), 0.05 * 1.402, 0.002);
}

// Every role argument reaches the stage it names: each gets a value of its own, and the pipeline's stage records
// (observed through the engine of the cache the export kept) show each one where, and only where, it belongs. A
// swap of any two arguments on the way from the export to the pipeline changes one of the checked values.
class DenoiseExportRoles : public qvtest::DenoiserTest {};

TEST_F(DenoiseExportRoles, EveryRoleArgumentReachesItsStage) {
  using Stage = qvenh::Vk5StageCall::Stage;
  const NoiseProfile profile{{0.6f, 0.03f, 0, 0.6f, 0.0105f, 0}};
  const float strength = 0.9f, lumaSmoothing = 0.3f, detailSize = 0.6f, sharpening = 0.45f;
  const float chromaThreshold = 1.3f, chromaSmoothing = 0.7f, cbReduction = 0.2f, crReduction = 0.6f;
  const float gainFloor = 0.15f;
  HostImage src(1, 128, 96), dst(1, 128, 96);  // one tile
  src.fillRandom(27);
  BandCallbacks host;
  DenoiseRequest r = requestFor(src, dst, host);
  auto run = [&](DenoiseCache** cache) {
    return qvDenoiseVk5(&r, &profile, strength, lumaSmoothing, detailSize, sharpening, 1, chromaThreshold,
                        chromaSmoothing, cbReduction, crReduction, 0.f, gainFloor, cache);
  };
  omp_set_num_threads(1);
  DenoiseCache* cache = nullptr;
  ASSERT_EQ(run(&cache), 1);  // builds the pipeline for the profile, kept for the next call
  ASSERT_NE(cache, nullptr);
  std::vector<qvenh::Vk5StageCall> calls;
  static_cast<qvenh::CVk5Pipeline*>(cache->engine)->observer = [&](const qvenh::Vk5StageCall& c) {
    calls.push_back(c);
  };
  ASSERT_EQ(run(&cache), 1);
  EXPECT_EQ(qvDenoiseFree(cache), 1);

  std::vector<Stage> order;
  for (const auto& c : calls) order.push_back(c.stage);
  ASSERT_EQ(order, (std::vector<Stage>{Stage::kHalfSizePass, Stage::kDetailPass, Stage::kLumaGrid,
                                       Stage::kChromaWavelet, Stage::kCbGrid, Stage::kCrGrid, Stage::kSharpen}));
  const auto& half = calls[0];
  const auto& detail = calls[1];
  const auto& lumaGrid = calls[2];
  const auto& chroma = calls[3];
  const auto& cbGrid = calls[4];
  const auto& sharpen = calls[6];
  // Block matching: the strength, the detail size, the gain floor and the two noise levels of the profile.
  EXPECT_FLOAT_EQ(half.matchStrength, 1.75f * strength);
  EXPECT_FLOAT_EQ(detail.matchStrength, 1.25f * strength);
  EXPECT_FLOAT_EQ(half.spectralWidth, detailSize / 2);
  EXPECT_FLOAT_EQ(detail.spectralWidth, detailSize);
  EXPECT_FLOAT_EQ(half.gainFloor, gainFloor);
  EXPECT_FLOAT_EQ(detail.gainFloor, gainFloor);
  EXPECT_FLOAT_EQ(half.sigma, profile.v[4]);
  EXPECT_FLOAT_EQ(detail.sigma, profile.v[1]);
  // Grids: spatial sampling 6.5 + 8 x lumaSmoothing on the luma, 8.5 + 10 x chromaSmoothing on Cb and Cr.
  EXPECT_EQ(lumaGrid.sigmaS, 8);
  EXPECT_EQ(cbGrid.sigmaS, 15);
  EXPECT_EQ(calls[5].sigmaS, 15);
  // Chroma wavelet stage: reductions (Cb scaled by 14, Cr by 8, both by strength and luma noise), threshold and
  // the breadth from the detail size.
  auto gain = [&](double reduction, double scale) {
    return std::max(0.0, (1.0 - std::pow(reduction, 0.25)) * scale * strength * profile.v[1]);
  };
  EXPECT_NEAR(chroma.cbGain, gain(cbReduction, 14), 1e-6);
  EXPECT_NEAR(chroma.crGain, gain(crReduction, 8), 1e-6);
  EXPECT_FLOAT_EQ(chroma.lumaThreshold, 0.05f * chromaThreshold + 1e-5f);
  EXPECT_FLOAT_EQ(chroma.breadth, 1.25f * detailSize);
  // Deconvolution: sigma sharpening + 0.2, 10 x sigma iterations.
  EXPECT_FLOAT_EQ(sharpen.deconvSigma, sharpening + 0.2f);
  EXPECT_EQ(sharpen.iterations, 6);
}

}  // namespace
