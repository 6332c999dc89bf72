/*
 * Tests the cache that keeps a built denoise pipeline between calls to qvDenoiseVk5,
 * prepareDenoiseCache and denoiseTilePlanes. The tests cover when the cache is kept and when it is
 * rebuilt, and how foreign, freed and failed caches are refused. Each test makes a noisy
 * photo-like image, runs it through the denoise helper, and then checks the host's cache pointer,
 * the pipeline build counter and the cache's fields. The fixture pins the FFT planner and runs two
 * OpenMP threads, and it restores both after each test. A pointer is accepted only while the
 * library has made it and not yet freed it.
 */
#include "rkdll/src/denoise/denoise_cache.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "prim/fft/fft.h"
#include "qvenhlib/blockmatch/nl_dual_pipeline.h"
#include "qvenhlib/pipeline/vk5_pipeline.h"
#include "qvrestore.h"
#include "rkdll/src/denoise/denoise_tile.h"
#include "tests/support/host_image.h"
#include "tests/support/photo_like.h"
#include "tests/support/tile_planes.h"

using namespace rk; using namespace qvenh;

namespace {

using qvtest::BandCallbacks;
using qvtest::HostImage;

// Shared by every test; tests move one entry at a time to land inside or outside the one-millionth
// tolerance of sameNoiseProfile.
const NoiseProfile kProfile{{0.45f, 0.03f, 0, 0.45f, 0.0105f, 0}};

// A photograph-like 8-bit image with noise, small enough for one tile.
struct NoisyImage {
  // The photo-like samples are interleaved RGB, so sample (x, y, c) sits at (y * w + x) * 3 + c;
  // for example, at w 96, pixel (2, 1) channel 1 is at 295.
  NoisyImage(int w, int h, std::uint64_t seed) : src(1, w, h), dst(1, w, h) {
    const auto pixels = qvtest::photoLike<std::uint8_t>(w, h, 255.0, 10.0, seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) src.setSample(x, y, c, pixels[(std::size_t(y) * w + x) * 3 + c]);
  }
  // Built afresh for each call, pairing src and dst with the host callbacks that count allocations
  // and reports.
  DenoiseRequest request() { return qvtest::denoiseRequest(src, dst, host); }
  HostImage src, dst;
  BandCallbacks host;
};

// Only profile, strength and cache vary; every other qvDenoiseVk5 setting is fixed. The status is
// returned as is: the tests below expect 1 on success, -1 when setup fails, and -3 for a refused
// cache.
int denoise(NoisyImage& image, const NoiseProfile* profile, DenoiseCache** cache, float strength = 1.0f) {
  DenoiseRequest r = image.request();
  return qvDenoiseVk5(&r, profile, strength, 0, 0.5f, 0, 0, 1.0f, 0, 0.5f, 0.5f, 0, 0.125f, cache);
}

class DenoiseCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FFTW_ESTIMATE plans by heuristics instead of timed trial runs.
    prim::hooks::setFftPlannerFlag(FFTW_ESTIMATE);
    // Saved so that TearDown can restore the process-wide thread count.
    threads_ = omp_get_max_threads();
    omp_set_num_threads(2);
  }
  void TearDown() override {
    // Clears any forced FFT allocation failure a test set, so that it cannot reach the next test.
    prim::hooks::failFftBufferAllocations(0);
    omp_set_num_threads(threads_);
  }
  static const CVk5Pipeline& pipelineOf(const DenoiseCache* cache) {
    // The engine is stored untyped. This cast holds only for caches whose engine is the Vk5
    // pipeline, so it is used only after a successful build.
    return *static_cast<const CVk5Pipeline*>(cache->engine);
  }

 private:
  int threads_ = 1;
};

// Entries count as the same when they differ by at most 1e-6, with the boundary included: 0
// against 1e-6 is the same, while 0.45 against 0.450002 (2e-6 apart) is not. A NaN never matches.
TEST(NoiseProfiles, SameWithinOneMillionthAndCopiedWhole) {
  struct Case {
    int index;
    float a, b;
    int same;
  } cases[] = {
      {1, 0.03f, 0.03f, 1},          {1, 0.03f, 0.0300005f, 1},  {4, 0.f, 1e-6f, 1},  // exactly 1e-6
      {0, 0.45f, 0.450002f, 0},      {5, 0.f, 2e-6f, 0},         {2, 0.f, -2e-6f, 0},
      {3, 0.f, std::nanf(""), 0},
  };
  // Each case is checked in both argument orders, so the comparison must be symmetric.
  for (const Case& c : cases) {
    NoiseProfile a = kProfile, b = kProfile;
    a.v[c.index] = c.a;
    b.v[c.index] = c.b;
    EXPECT_EQ(sameNoiseProfile(&a, &b), c.same) << c.index << " " << c.a << " " << c.b;
    EXPECT_EQ(sameNoiseProfile(&b, &a), c.same);
  }
  // The copy starts zeroed, so the loop passes only if all six entries are written.
  NoiseProfile copy{};
  copyNoiseProfile(&kProfile, &copy);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(copy.v[i], kProfile.v[i]);
}

// The first call builds exactly once. A profile moved by 5e-7 reuses the same cache without a
// build, and one moved by 2e-6 triggers a second build that stores the new profile.
TEST_F(DenoiseCacheTest, ExportKeepsTheCacheForTheSameProfileAndRebuildsForAnother) {
  NoisyImage image(96, 64, 1);
  DenoiseCache* cache = nullptr;
  long builds = rk::hooks::denoisePipelineBuilds();
  ASSERT_EQ(denoise(image, &kProfile, &cache), 1);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(rk::hooks::denoisePipelineBuilds(), builds + 1);
  EXPECT_EQ(cache->tag, 0x3300);
  EXPECT_EQ(cache->mode, 1);
  EXPECT_EQ(cache->kind, 1);
  EXPECT_FALSE(pipelineOf(cache).tableVariant);
  EXPECT_FALSE(pipelineOf(cache).pilotPass);

  NoiseProfile close = kProfile;
  close.v[1] += 5e-7f;
  const DenoiseCache* first = cache;
  ASSERT_EQ(denoise(image, &close, &cache), 1);
  EXPECT_EQ(cache, first);
  EXPECT_EQ(rk::hooks::denoisePipelineBuilds(), builds + 1);

  NoiseProfile other = kProfile;
  other.v[1] += 2e-6f;
  ASSERT_EQ(denoise(image, &other, &cache), 1);
  EXPECT_EQ(rk::hooks::denoisePipelineBuilds(), builds + 2);
  EXPECT_TRUE(sameNoiseProfile(&cache->profile, &other));
  EXPECT_EQ(qvDenoiseFree(cache), 1);
}

// With no profile at strength 0, or at strength 1e-4, which is not above the threshold, no stage
// runs. The call returns 1 and the pointer is neither read nor replaced.
TEST_F(DenoiseCacheTest, NoStageLeavesTheCachePointerAlone) {
  NoisyImage image(64, 48, 2);
  int notACache = 0;
  // Points at an int and not a real cache; it would come back -3 if any stage looked at it.
  DenoiseCache* foreign = reinterpret_cast<DenoiseCache*>(&notACache);
  DenoiseCache* cache = foreign;
  EXPECT_EQ(denoise(image, nullptr, &cache, 0.0f), 1);
  EXPECT_EQ(cache, foreign);
  EXPECT_EQ(denoise(image, &kProfile, &cache, 1e-4f), 1) << "the test is strictly above 1e-4";
  EXPECT_EQ(cache, foreign);
}

// Pointers the library did not make, or has freed, are refused without being read (AddressSanitizer would
// report a read of the freed block).
TEST_F(DenoiseCacheTest, ForeignAndFreedPointersAreRefused) {
  // The freed block carries the valid tag, so refusing it must not depend on reading the tag.
  auto* freed = new DenoiseCache{};
  freed->tag = 0x3300;
  delete freed;
  NoisyImage image(64, 48, 3);
  const auto before = image.dst.bytes;
  DenoiseCache* cache = freed;
  // The refusal happens before any work: dst is unchanged and the host sees no allocation and no
  // report.
  EXPECT_EQ(denoise(image, &kProfile, &cache), -3);
  EXPECT_EQ(cache, freed);
  EXPECT_EQ(image.dst.bytes, before);
  EXPECT_EQ(image.host.allocCalls + static_cast<int>(image.host.reports.size()), 0);
  EXPECT_EQ(qvDenoiseFree(freed), -3);
  EXPECT_EQ(prepareDenoiseCache(1, &kProfile, true, &cache), -3);
  EXPECT_EQ(cache, freed);

  cache = nullptr;
  ASSERT_EQ(denoise(image, &kProfile, &cache), 1);
  EXPECT_EQ(qvDenoiseFree(cache), 1);
  // A second free is refused. The stale pointer stays in the variable, and the denoise call that
  // follows also refuses it.
  EXPECT_EQ(qvDenoiseFree(cache), -3) << "second release";
  EXPECT_EQ(denoise(image, &kProfile, &cache), -3);
  // Freeing null is accepted and reports success.
  EXPECT_EQ(qvDenoiseFree(nullptr), 1);
}

TEST_F(DenoiseCacheTest, FailedSetupLeavesTheHostPointerNull) {
  NoisyImage image(64, 48, 4);
  DenoiseCache* cache = nullptr;
  // With FFT buffer allocations forced to fail, the export returns -1 while prepareDenoiseCache
  // throws an int. Both leave the host's pointer null.
  prim::hooks::failFftBufferAllocations(1, 1000);
  EXPECT_EQ(denoise(image, &kProfile, &cache), -1);
  EXPECT_EQ(cache, nullptr);
  EXPECT_THROW(prepareDenoiseCache(1, &kProfile, true, &cache), int);
  EXPECT_EQ(cache, nullptr);
}

// Without a cache argument, a pipeline is built just for this call and the output still differs
// from the source.
TEST_F(DenoiseCacheTest, NullCacheArgumentUsesACacheOfTheCall) {
  NoisyImage image(64, 48, 5);
  const long builds = rk::hooks::denoisePipelineBuilds();
  EXPECT_EQ(denoise(image, &kProfile, nullptr), 1);
  EXPECT_EQ(rk::hooks::denoisePipelineBuilds(), builds + 1);
  EXPECT_FALSE(image.dst.samePixels(image.src));
}

// Preparing the same mode and profile again keeps the cache. Each case below switches mode, so
// each one rebuilds: 1 + 5 = 6 builds.
TEST_F(DenoiseCacheTest, PrepareKeepsRebuildsAndFollowsTheMode) {
  DenoiseCache* cache = nullptr;
  const long builds = rk::hooks::denoisePipelineBuilds();
  ASSERT_EQ(prepareDenoiseCache(1, &kProfile, true, &cache), 1);
  const DenoiseCache* first = cache;
  ASSERT_EQ(prepareDenoiseCache(1, &kProfile, true, &cache), 1);
  EXPECT_EQ(cache, first);
  EXPECT_EQ(rk::hooks::denoisePipelineBuilds(), builds + 1);
  struct Case {
    int mode;
    bool variant, pilot;
  } cases[] = {{2, true, true}, {0, true, false}, {3, false, true}, {7, false, true}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(prepareDenoiseCache(c.mode, &kProfile, true, &cache), 1);
    EXPECT_EQ(cache->mode, c.mode);
    EXPECT_EQ(pipelineOf(cache).tableVariant, c.variant);
    EXPECT_EQ(pipelineOf(cache).pilotPass, c.pilot);
  }
  EXPECT_EQ(rk::hooks::denoisePipelineBuilds(), builds + 6);
  // A cache of another mode is replaced by the export's own on the first tile.
  ASSERT_EQ(prepareDenoiseCache(2, &kProfile, true, &cache), 1);
  NoisyImage image(64, 48, 6);
  // The export wants mode 1, so the mode-2 cache prepared just before is rebuilt: two more builds,
  // for 8.
  ASSERT_EQ(denoise(image, &kProfile, &cache), 1);
  EXPECT_EQ(cache->mode, 1);
  EXPECT_EQ(rk::hooks::denoisePipelineBuilds(), builds + 8);
  // Kind 0: a cache without engine, reported as -3, and freed like any other.
  EXPECT_EQ(prepareDenoiseCache(1, &kProfile, false, &cache), -3);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->kind, 0);
  EXPECT_EQ(cache->engine, nullptr);
  // A second kind-0 prepare finds the engine-less cache already matching and returns 1.
  EXPECT_EQ(prepareDenoiseCache(1, &kProfile, false, &cache), 1) << "kept as it is";
  EXPECT_EQ(qvDenoiseFree(cache), 1);
  // A failing rebuild frees the old cache and leaves the pointer null.
  cache = nullptr;
  ASSERT_EQ(prepareDenoiseCache(1, &kProfile, true, &cache), 1);
  prim::hooks::failFftBufferAllocations(1, 1000);
  // The old mode-1 cache is freed before the failing build throws, which is why the pointer ends
  // null and is not left stale.
  EXPECT_THROW(prepareDenoiseCache(2, &kProfile, true, &cache), int);
  EXPECT_EQ(cache, nullptr);
}

// A kind-0 cache carrying the dual block-matching pipeline (made by hand: the library makes kind-0 caches without
// an engine) is released whole by the export; the sanitizer build reports any leak.
TEST_F(DenoiseCacheTest, KindZeroCacheReleasesItsDualPipeline) {
  DenoiseCache* cache = nullptr;
  EXPECT_EQ(prepareDenoiseCache(1, &kProfile, false, &cache), -3);
  ASSERT_NE(cache, nullptr);
  // release hands ownership to the cache, so qvDenoiseFree alone must destroy the pipeline.
  auto dual = std::make_unique<CNLDualPipeline>();
  ASSERT_EQ(dual->setup(2, 32, true), 0);
  cache->engine = dual.release();
  EXPECT_EQ(qvDenoiseFree(cache), 1);
  EXPECT_EQ(qvDenoiseFree(cache), -3);  // gone from the registry
}

// The error measure is the RMS distance to the noise-free image at the same seed. Denoising the
// float planes in place must bring it below 70% of the starting error.
TEST_F(DenoiseCacheTest, TilePlanesCompanionDenoisesInPlace) {
  const int w = 80, h = 64;
  const auto pixels = qvtest::photoLike<std::uint8_t>(w, h, 255.0, 10.0, 8);
  const auto clean = qvtest::photoLike<std::uint8_t>(w, h, 255.0, 0.0, 8);
  qvtest::TilePlanes planes(w, h);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) planes.p[c]->row(y)[x] = pixels[(std::size_t(y) * w + x) * 3 + c] / 255.f;
  auto error = [&] {
    double s = 0;
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          s += std::pow(planes.p[c]->row(y)[x] - clean[(std::size_t(y) * w + x) * 3 + c] / 255.0, 2);
    return std::sqrt(s / (3.0 * w * h));
  };
  const double before = error();
  DenoiseCache* cache = nullptr;
  EXPECT_EQ(denoiseTilePlanes(planes.p[0], planes.p[1], planes.p[2], &kProfile, 1.0f, 0, 0.5f, 0, 1, 1.0f, 0, 0.5f,
                              0.5f, 0, 0.125f, &cache),
            1);
  EXPECT_LT(error(), 0.7 * before);
  EXPECT_NE(cache, nullptr);
  // A missing plane or a missing profile gives -1. After the cache is freed, the same pointer
  // gives -3.
  EXPECT_EQ(denoiseTilePlanes(planes.p[0], nullptr, planes.p[2], &kProfile, 1.0f, 0, 0.5f, 0, 1, 1.0f, 0, 0.5f, 0.5f,
                              0, 0.125f, &cache),
            -1);
  EXPECT_EQ(denoiseTilePlanes(planes.p[0], planes.p[1], planes.p[2], nullptr, 1.0f, 0, 0.5f, 0, 1, 1.0f, 0, 0.5f,
                              0.5f, 0, 0.125f, &cache),
            -1);
  EXPECT_EQ(qvDenoiseFree(cache), 1);
  EXPECT_EQ(denoiseTilePlanes(planes.p[0], planes.p[1], planes.p[2], &kProfile, 1.0f, 0, 0.5f, 0, 1, 1.0f, 0, 0.5f,
                              0.5f, 0, 0.125f, &cache),
            -3);
}

// Two host threads, each with its own cache, at once (the dedicated ThreadSanitizer program runs the same).
TEST_F(DenoiseCacheTest, TwoThreadsWithTwoCaches) {
  NoisyImage a(96, 64, 9), b(96, 64, 10);
  // Same seed as a. It runs alone first and its cache is freed at the end together with the two
  // threads' caches.
  NoisyImage soloA(96, 64, 9);
  DenoiseCache* soloCache = nullptr;
  ASSERT_EQ(denoise(soloA, &kProfile, &soloCache), 1);
  DenoiseCache* cacheA = nullptr;
  DenoiseCache* cacheB = nullptr;
  int resultA = 0, resultB = 0;
  std::thread ta([&] { resultA = denoise(a, &kProfile, &cacheA); });
  std::thread tb([&] { resultB = denoise(b, &kProfile, &cacheB); });
  ta.join();
  tb.join();
  EXPECT_EQ(resultA, 1);
  EXPECT_EQ(resultB, 1);
  // Each thread built its own cache, so the two pointers differ.
  EXPECT_NE(cacheA, cacheB);
  EXPECT_FALSE(b.dst.samePixels(b.src));
  for (DenoiseCache* c : {cacheA, cacheB, soloCache}) EXPECT_EQ(qvDenoiseFree(c), 1);
}

}  // namespace
