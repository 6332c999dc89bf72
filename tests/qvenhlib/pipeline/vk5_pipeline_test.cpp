/*
 * Tests CVk5Pipeline through an observer that records every stage call. setup turns a six-value
 * noise profile into block-matching geometry. process and processScaled then run their stages on
 * three whole planes, each gated by a setting threshold. The cases check the geometry, which
 * stages run and in which order, the parameters each stage receives, and that planes smaller than
 * the window or a missing setup return 4 with nothing changed. They also check that noise falls
 * and that one and eight threads agree.
 */
#include "qvenhlib/pipeline/vk5_pipeline.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "prim/fft/fft.h"
#include "tests/support/denoiser_fixture.h"
#include "tests/support/float_plane.h"
#include "tests/support/threads.h"

using namespace qvenh;

namespace {

using Plane = std::unique_ptr<GIMG<float>>;
using Stage = Vk5StageCall::Stage;

// The stages work on whole images, so the test planes are whole images too.
Plane wholePlane(int w, int h, const std::function<float(int, int)>& value) {
  auto p = std::make_unique<GIMG<float>>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p->row(y)[x] = value(x, y);
  return p;
}

std::vector<float> samples(const GIMG<float>& p) {
  std::vector<float> v;
  for (int y = 0; y < p.height; ++y) v.insert(v.end(), p.row(y), p.row(y) + p.width);
  return v;
}

double rms(const GIMG<float>& a, const std::function<float(int, int)>& clean) {
  double s = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) s += std::pow(a.row(y)[x] - clean(x, y), 2);
  return std::sqrt(s / (double(a.width) * a.height));
}

// Luma with edges and a fine texture, chroma smooth; noise of deviation sigma on all three.
struct Tile {
  // One generator is drawn for y, then cb, then cr, so the three planes carry different noise. cr
  // is the negated chroma.
  Tile(int w, int h, float sigma, std::uint64_t seed) {
    qvtest::Gaussian n(seed);
    y = wholePlane(w, h, [&](int x, int yy) { return luma(x, yy) + float(sigma * n.next()); });
    cb = wholePlane(w, h, [&](int x, int yy) { return chroma(x, yy) + float(sigma * n.next()); });
    cr = wholePlane(w, h, [&](int x, int yy) { return -chroma(x, yy) + float(sigma * n.next()); });
  }
  static float luma(int x, int y) {
    // A 0.3 step from x = 21 on, plus a checkerboard of 3 × 3 cells with amplitude 0.08.
    return 0.3f + (x > 20 ? 0.3f : 0.f) + ((x / 3 + y / 3) % 2 == 0 ? 0.08f : 0.f);
  }
  static float chroma(int x, int y) { return 0.05f * std::sin(0.05f * x + 0.03f * y); }
  Plane y, cb, cr;
};

// profile[1] and profile[4] are the noise levels the detail and half-size passes receive as sigma.
constexpr float kProfile[6] = {0.5f, 0.04f, 0, 0.5f, 0.014f, 0};

struct Recorded {
  std::vector<Vk5StageCall> calls;
  const Vk5StageCall* find(Stage s) const {
    for (const auto& c : calls)
      if (c.stage == s) return &c;
    return nullptr;
  }
  std::vector<Stage> order() const {
    std::vector<Stage> v;
    for (const auto& c : calls) v.push_back(c.stage);
    return v;
  }
};

class Vk5PipelineTest : public qvtest::DenoiserTest {
 protected:
  std::unique_ptr<CVk5Pipeline> pipeline(const float* profile = kProfile, bool variant = false, bool pilot = false) {
    auto p = std::make_unique<CVk5Pipeline>();
    p->setup(profile, variant, pilot);
    // Every stage call is appended to recorded in the order it happens.
    p->observer = [this](const Vk5StageCall& c) { recorded.calls.push_back(c); };
    return p;
  }
  // Recording runs use one thread: what is recorded does not depend on it, and it keeps them quick.
  Recorded run(const Vk5Settings& s, bool pilot = false, int size = 64) {
    omp_set_num_threads(1);
    // Cleared first, so each run returns only its own calls.
    recorded = {};
    auto p = pipeline(kProfile, false, pilot);
    Tile t(size, size, 0.03f, 3);
    EXPECT_EQ(p->process(t.y.get(), t.cb.get(), t.cr.get(), s), 0);
    return recorded;
  }
  Recorded recorded;
};

TEST_F(Vk5PipelineTest, SetupTakesTheBlockGeometryFromTheNoiseLevel) {
  struct Case {
    float p0, p1;
    bool variant, pilot;
    int maxGroup, patch, step, window;
  } cases[] = {
      {0.25f, 0.05f, false, false, 8, 8, 4, 32},    // s = 0.1
      {0.8f, 0.17f, false, false, 12, 12, 6, 48},   // s = 0.17
      {0.8f, 0.11764706f, false, false, 12, 12, 6, 48},  // on the bound: not below it
      {0.8f, 0.1176470f, false, false, 8, 8, 4, 32},
      {0.6f, 0.2f, false, false, 12, 16, 8, 48},
      {0.5f, 0.05f, false, false, 8, 8, 4, 32},     // profile[0] 0.5 is not above 0.5: s = 0.05
      {0.2f, 0.06f, false, false, 12, 12, 6, 48},   // s = 0.06 x 0.5 / 0.2 = 0.15
      {0.8f, 0.05f, true, true, 8, 8, 4, 32},
      {0.8f, 0.05f, false, true, 12, 8, 3, 48},
      {0.8f, 0.15f, false, true, 16, 12, 5, 64},
      {0.8f, 0.3f, false, true, 16, 16, 7, 64},
      {0.8f, 0.15f, true, false, 8, 12, 7, 32},
      {0.8f, 0.15686275f, true, false, 12, 16, 9, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p0 << " " << c.p1 << " " << c.variant << c.pilot);
    // s is profile[1] when profile[0] is above 0.5, otherwise profile[1] × 0.5 / profile[0]. The
    // block matcher gets the same patch width, the step on both axes, and the window.
    const float profile[6] = {c.p0, c.p1, 0, c.p0, 0.35f * c.p1, 0};
    CVk5Pipeline p;
    ASSERT_EQ(p.setup(profile, c.variant, c.pilot), 0);
    EXPECT_EQ(p.maxGroup, c.maxGroup);
    EXPECT_EQ(p.patchSize, c.patch);
    EXPECT_EQ(p.patchStep, c.step);
    EXPECT_EQ(p.searchWindow, c.window);
    ASSERT_TRUE(p.blockMatcher);
    EXPECT_EQ(p.blockMatcher->patchWidth, c.patch);
    EXPECT_EQ(p.blockMatcher->blockStepX, c.step);
    EXPECT_EQ(p.blockMatcher->blockStepY, c.step);
    EXPECT_EQ(p.blockMatcher->windowWidth, c.window);
    EXPECT_EQ(p.tableVariant, c.variant);
    EXPECT_EQ(p.pilotPass, c.pilot);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.profile[i], profile[i]);
  }
}

// A set-up that throws (here: no transform buffer) leaves the previous block matcher and geometry in place.
TEST_F(Vk5PipelineTest, FailedSetupKeepsThePreviousOne) {
  CVk5Pipeline p;
  ASSERT_EQ(p.setup(kProfile, false, false), 0);
  const CNLImDnCn* before = p.blockMatcher.get();
  const float louder[6] = {0.8f, 0.3f, 0, 0.8f, 0.1f, 0};
  // The FFT buffer allocation hook makes setup throw an int before anything is replaced.
  prim::hooks::failFftBufferAllocations(1, 1000);
  EXPECT_THROW(p.setup(louder, false, true), int);
  prim::hooks::failFftBufferAllocations(0);
  EXPECT_EQ(p.blockMatcher.get(), before);
  // Window, profile and pilot flag are still those from kProfile.
  EXPECT_EQ(p.searchWindow, 32);
  EXPECT_EQ(p.profile[1], kProfile[1]);
  EXPECT_FALSE(p.pilotPass);
}

TEST_F(Vk5PipelineTest, ConstructionDefaultsAndNoRunBeforeSetup) {
  CVk5Pipeline p;
  EXPECT_FALSE(p.blockMatcher);
  EXPECT_TRUE(p.lumaWavelet);
  EXPECT_TRUE(p.chromaWavelet);
  EXPECT_EQ(p.patchStep, 4);
  EXPECT_TRUE(p.pilotPass);
  EXPECT_FALSE(p.tableVariant);
  EXPECT_EQ(p.lumaGridOverride[0], -1.f);
  EXPECT_EQ(p.chromaGridOverride[0], -1.f);
  Tile t(40, 40, 0.f, 1);
  // Without setup there is no block matcher, and both entry points return 4.
  EXPECT_EQ(p.process(t.y.get(), t.cb.get(), t.cr.get(), {}), 4);
  EXPECT_EQ(p.processScaled(t.y.get(), t.cb.get(), t.cr.get(), {}), 4);
}

TEST_F(Vk5PipelineTest, WindowLargerThanThePlaneChangesNothing) {
  // Planes under 32 in either direction return 4 from both entry points, change no sample and
  // record no stage.
  auto p = pipeline();  // window 32
  for (auto size : {std::pair{24, 24}, std::pair{40, 31}, std::pair{31, 40}}) {
    Tile t(size.first, size.second, 0.02f, 2);
    const auto y = samples(*t.y), cb = samples(*t.cb), cr = samples(*t.cr);
    Vk5Settings s{.strength = 1.f, .detailSize = 0.5f, .sharpening = 1.f, .lumaSmoothing = 0.5f, .chromaSmoothing = 0.5f};
    EXPECT_EQ(p->process(t.y.get(), t.cb.get(), t.cr.get(), s), 4);
    EXPECT_EQ(p->processScaled(t.y.get(), t.cb.get(), t.cr.get(), {.strength = 1.f, .sharpening = 1.f}), 4);
    EXPECT_EQ(samples(*t.y), y);
    EXPECT_EQ(samples(*t.cb), cb);
    EXPECT_EQ(samples(*t.cr), cr);
  }
  EXPECT_TRUE(recorded.calls.empty());
}

TEST_F(Vk5PipelineTest, BlockMatchingPassesGetTheirStrengthsNoiseAndRadii) {
  struct Case {
    bool pilot;
    float strength, detailSize;
    float k1, k2;
    int r1, r2;
  } cases[] = {
      {false, 1.0f, 0.5f, 1.75f, 1.25f, 1, 1},
      {false, 0.8f, 1.2f, 1.75f, 1.25f, 1, 2},  // int(1.7) = 1, int(2.9) = 2
      {false, 1.0f, 2.0f, 1.75f, 1.25f, 2, 3},  // int(2.5) = 2, int(4.5) = 4 -> 3
      {true, 1.0f, 0.2f, 2.0f, 1.5f, 1, 1},     // int(0.7) = 0 -> 1
      {true, 0.5f, 4.0f, 2.0f, 1.5f, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pilot << " " << c.strength << " " << c.detailSize);
    const Recorded r = run({.gainFloor = 0.2f, .strength = c.strength, .detailSize = c.detailSize}, c.pilot);
    const auto* half = r.find(Stage::kHalfSizePass);
    const auto* detail = r.find(Stage::kDetailPass);
    ASSERT_TRUE(half && detail);
    // Without the pilot pass the half-size and detail passes scale strength by 1.75 and 1.25; with
    // it, by 2.0 and 1.5.
    EXPECT_EQ(half->matchStrength, c.k1 * c.strength);
    EXPECT_EQ(half->sigma, kProfile[4]);
    EXPECT_EQ(half->exclusionRadius, c.r1);
    EXPECT_EQ(half->spectralWidth, c.detailSize / 2);
    EXPECT_EQ(detail->matchStrength, c.k2 * c.strength);
    EXPECT_EQ(detail->sigma, kProfile[1]);
    EXPECT_EQ(detail->exclusionRadius, c.r2);
    EXPECT_EQ(detail->spectralWidth, c.detailSize);
    EXPECT_EQ(half->gainFloor, 0.2f);
    EXPECT_EQ(detail->gainFloor, 0.2f);
    const auto* pilot = r.find(Stage::kPilotPass);
    ASSERT_EQ(pilot != nullptr, c.pilot);
    if (pilot) {
      // The pilot pass takes strength unscaled and the detail pass's radius.
      EXPECT_EQ(pilot->matchStrength, c.strength);
      EXPECT_EQ(pilot->exclusionRadius, c.r2);
      EXPECT_EQ(pilot->gainFloor, 0.2f);
    }
  }
}

// Block matching needs strength above 0.009, the grids smoothing above 0.001, and sharpening above
// 0.01, each strictly. The chroma wavelet runs in every case shown.
TEST_F(Vk5PipelineTest, StagesRunAtTheirThresholdsOnly) {
  struct Case {
    Vk5Settings s;
    std::vector<Stage> stages;
  } cases[] = {
      // Between 1e-4 and 0.009: the chroma wavelet stage alone.
      {{.strength = 0.005f}, {Stage::kChromaWavelet}},
      {{.strength = 0.009f}, {Stage::kChromaWavelet}},
      {{.strength = 0.0091f}, {Stage::kHalfSizePass, Stage::kDetailPass, Stage::kChromaWavelet}},
      {{.lumaSmoothing = 0.001f, .chromaSmoothing = 0.001f}, {Stage::kChromaWavelet}},
      {{.lumaSmoothing = 0.0011f, .chromaSmoothing = 0.0011f},
       {Stage::kLumaGrid, Stage::kChromaWavelet, Stage::kCbGrid, Stage::kCrGrid}},
      {{.sharpening = 0.01f}, {Stage::kChromaWavelet}},
      {{.sharpening = 0.011f}, {Stage::kChromaWavelet, Stage::kSharpen}},
  };
  for (const Case& c : cases) {
    const Recorded r = run(c.s);
    EXPECT_EQ(r.order(), c.stages);
  }
}

TEST_F(Vk5PipelineTest, ChromaWaveletGainsBreadthAndThreshold) {
  const float p1 = kProfile[1];
  // Gain falls with the fourth root of the reduction, scaled by 14 for cb and 8 for cr, then by
  // strength and profile[1], and never below 0.
  auto gain = [&](double reduction, float scale, float strength) {
    return std::max(0.f, float(1.0 - std::pow(reduction, 0.25)) * scale * strength * p1);
  };
  struct Case {
    Vk5Settings s;
    float cb, cr, breadth, threshold;
  } cases[] = {
      {{.strength = 0.005f, .detailSize = 0.3f}, 1.0f, 1.0f, 0.375f, 1e-5f},
      {{.strength = 0.005f, .detailSize = 0.29f, .cbReduction = 0.001f, .crReduction = 0.5f},
       gain(0.001f, 14.f, 0.005f), gain(0.5f, 8.f, 0.005f), 0.5f, 1e-5f},
      {{.strength = 0.005f, .detailSize = 0.75f, .chromaThreshold = 2.f, .cbReduction = 1.f, .crReduction = 0.0009f},
       0.f, 1.0f, 1.1f * 0.75f, 0.05f * 2.f + 1e-5f},
      {{.strength = 0.004f, .detailSize = 0.5f, .cbReduction = 0.3f, .crReduction = 0.3f},
       gain(0.3f, 14.f, 0.004f), gain(0.3f, 8.f, 0.004f), 1.25f * 0.5f, 1e-5f},
  };
  for (const Case& c : cases) {
    const Recorded r = run(c.s);
    const auto* w = r.find(Stage::kChromaWavelet);
    ASSERT_TRUE(w);
    EXPECT_FLOAT_EQ(w->cbGain, c.cb);
    EXPECT_FLOAT_EQ(w->crGain, c.cr);
    EXPECT_FLOAT_EQ(w->breadth, c.breadth);
    EXPECT_FLOAT_EQ(w->lumaThreshold, c.threshold);
  }
  // detailSize 0.75 gives 0.825, 0.3 gives 0.375 (the two bounds).
  EXPECT_FLOAT_EQ(run({.detailSize = 0.75f}).find(Stage::kChromaWavelet)->breadth, 0.825f);
}

TEST_F(Vk5PipelineTest, GridSamplingsAndDeconvolutionIterations) {
  {
    const Recorded r = run({.lumaSmoothing = 0.75f, .chromaSmoothing = 0.25f});
    const auto* luma = r.find(Stage::kLumaGrid);
    ASSERT_TRUE(luma);
    EXPECT_EQ(luma->sigmaS, 12);  // int(6 + 6.5)
    // r0 = 0.0075 + 0.01 (0.5 + 4 x 0.125); the plane's range over 240 is below it.
    EXPECT_FLOAT_EQ(luma->sigmaR, std::max((luma->rangeMax - luma->rangeMin) / 240.f, 0.0175f));
    EXPECT_GT(luma->rangeMax, 0.6f);
    const auto* cb = r.find(Stage::kCbGrid);
    const auto* cr = r.find(Stage::kCrGrid);
    ASSERT_TRUE(cb && cr);
    EXPECT_EQ(cb->sigmaS, 11);  // int(2.5 + 8.5)
    EXPECT_FLOAT_EQ(cb->sigmaR, std::max((cb->rangeMax - cb->rangeMin) / 240.f, 0.0025f));
    EXPECT_NE(cb->rangeMin, cr->rangeMin);  // each plane its own range
  }
  struct Deconv {
    float sharpening, sigma;
    int iterations;
  } cases[] = {{1.0f, 1.2f, 12}, {5.0f, 5.2f, 35}, {0.011f, 0.211f, 3}, {0.3f, 0.5f, 5}};
  for (const Deconv& c : cases) {
    const Recorded r = run({.sharpening = c.sharpening});
    const auto* d = r.find(Stage::kSharpen);
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(d->deconvSigma, c.sigma);
    EXPECT_EQ(d->iterations, c.iterations);
  }
}

TEST_F(Vk5PipelineTest, DenoisesLumaAndChroma) {
  auto p = pipeline();
  Tile t(96, 80, 0.04f, 5);
  const double yBefore = rms(*t.y, Tile::luma), cbBefore = rms(*t.cb, Tile::chroma);
  ASSERT_EQ(p->process(t.y.get(), t.cb.get(), t.cr.get(),
                       {.gainFloor = 0.125f, .strength = 1.f, .detailSize = 0.5f, .cbReduction = 0.5f,
                        .crReduction = 0.5f}),
            0);
  // Luma error must fall below 60% and cb error below 80% of their values before filtering.
  EXPECT_LT(rms(*t.y, Tile::luma), 0.6 * yBefore);
  EXPECT_LT(rms(*t.cb, Tile::chroma), 0.8 * cbBefore);
  for (float v : samples(*t.y)) ASSERT_TRUE(std::isfinite(v));
}

// An odd-sized tile pads to even size for the pyramid; its detail band must still be denoised and put back.
TEST_F(Vk5PipelineTest, OddSizedPlaneKeepsItsDetailBand) {
  for (auto size : {std::pair{65, 63}, std::pair{64, 64}}) {
    SCOPED_TRACE(size.first);
    auto p = pipeline();
    Tile t(size.first, size.second, 0.01f, 7);
    ASSERT_EQ(p->process(t.y.get(), t.cb.get(), t.cr.get(), {.gainFloor = 0.125f, .strength = 1.f, .detailSize = 0.5f}),
              0);
    // The 3-pixel checkerboard of amplitude 0.08 survives; losing the band would leave an error near 0.04.
    EXPECT_LT(rms(*t.y, Tile::luma), 0.015);
  }
}

TEST_F(Vk5PipelineTest, OneAndEightThreadsAgree) {
  auto runWith = [&](int threads, bool pilot) {
    // The pipeline and tile are built inside withThreads, so each run starts fresh at its thread
    // count.
    return qvtest::withThreads(threads, [&] {
      auto p = pipeline(kProfile, false, pilot);
      Tile t(80, 72, 0.04f, 9);
      p->process(t.y.get(), t.cb.get(), t.cr.get(),
                 {.gainFloor = 0.125f, .strength = 1.f, .detailSize = 0.5f, .sharpening = 0.5f,
                  .lumaSmoothing = 0.3f, .cbReduction = 0.5f, .crReduction = 0.5f, .chromaSmoothing = 0.3f});
      std::vector<float> all = samples(*t.y);
      for (const auto* c : {t.cb.get(), t.cr.get()}) {
        const auto v = samples(*c);
        all.insert(all.end(), v.begin(), v.end());
      }
      return all;
    });
  };
  // The block matcher adds its groups into the destinations in thread order, so sums differ in their last bits;
  // the later stages carry such differences on. The pilot pass matches blocks on the two-pass result, where a
  // last-bit difference can swap two nearly equal candidates, so it is held to a mean bound only.
  for (bool pilot : {false, true}) {
    const auto one = runWith(1, pilot), eight = runWith(8, pilot);
    ASSERT_EQ(one.size(), eight.size());
    double sum = 0, worst = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
      const double d = std::fabs(double(one[i]) - eight[i]);
      sum += d;
      worst = std::max(worst, d);
    }
    // Without the pilot pass the worst difference stays under 1e-3 and the mean under 1e-5; with
    // it only the mean, under 3e-3.
    if (!pilot) EXPECT_LT(worst, 1e-3);
    EXPECT_LT(sum / one.size(), pilot ? 3e-3 : 1e-5);
  }
}

TEST_F(Vk5PipelineTest, ScaledRunFiltersChromaAtHalfSizeAndReturnsItAtFullSize) {
  auto p = pipeline();
  Tile t(96, 80, 0.04f, 11);
  const double cbBefore = rms(*t.cb, Tile::chroma);
  const Vk5ScaledSettings s{.gainFloor = 0.125f, .strength = 1.f, .detailSize = 0.5f, .chromaGuide = 1.f};
  ASSERT_EQ(p->processScaled(t.y.get(), t.cb.get(), t.cr.get(), s), 0);
  // With sharpening and smoothing at their defaults, the scaled run records only the two
  // block-matching passes.
  EXPECT_EQ(recorded.order(), (std::vector<Stage>{Stage::kHalfSizePass, Stage::kDetailPass}));
  EXPECT_EQ(t.cb->width, 96);
  EXPECT_EQ(t.cb->height, 80);
  EXPECT_LT(rms(*t.cb, Tile::chroma), 0.5 * cbBefore);
  EXPECT_LT(rms(*t.cr, [](int x, int y) { return -Tile::chroma(x, y); }), 0.5 * cbBefore);
  // Luma error must end below 60% of the added noise deviation of 0.04.
  EXPECT_LT(rms(*t.y, Tile::luma), 0.6 * 0.04);
}

TEST_F(Vk5PipelineTest, ScaledRunGatesOverridesAndOrder) {
  auto runScaled = [&](const Vk5ScaledSettings& s, const float* lumaOverride = nullptr,
                       const float* chromaOverride = nullptr) {
    omp_set_num_threads(1);
    recorded = {};
    auto p = pipeline();
    if (lumaOverride) std::copy(lumaOverride, lumaOverride + 2, p->lumaGridOverride);
    if (chromaOverride) std::copy(chromaOverride, chromaOverride + 2, p->chromaGridOverride);
    Tile t(64, 64, 0.03f, 13);
    EXPECT_EQ(p->processScaled(t.y.get(), t.cb.get(), t.cr.get(), s), 0);
    return recorded;
  };
  const float p1 = kProfile[1];
  // The gates are strict at 0.01; sharpening comes before the grids.
  EXPECT_TRUE(runScaled({.lumaSmoothing = 0.01f, .chromaSmoothing = 0.01f}).calls.empty());
  {
    const Recorded r = runScaled({.sharpening = 1.f, .sharpenFactor = 2.f, .lumaSmoothing = 0.011f,
                                  .chromaSmoothing = 0.75f});
    EXPECT_EQ(r.order(), (std::vector<Stage>{Stage::kSharpen, Stage::kLumaGrid, Stage::kCbGrid, Stage::kCrGrid}));
    // The deconvolution sigma is 1.2 here, as in process, and the iterations also scale with
    // sharpenFactor.
    EXPECT_EQ(r.find(Stage::kSharpen)->iterations, 24);  // int(10 x 2 x 1.2)
    const auto* luma = r.find(Stage::kLumaGrid);
    EXPECT_EQ(luma->sigmaS, 8);
    EXPECT_FLOAT_EQ(luma->sigmaR, 0.005f);  // 0.5 x 0.011 x p1 is below the floor
    // The luma grid spans 0 to 1 whatever the plane holds, while chroma uses a fixed range of its
    // own.
    EXPECT_EQ(luma->rangeMin, 0.f);
    EXPECT_EQ(luma->rangeMax, 1.f);
    const auto* cb = r.find(Stage::kCbGrid);
    EXPECT_EQ(cb->sigmaS, 16);  // int(7.5 + 8.5)
    EXPECT_FLOAT_EQ(cb->sigmaR, std::max(0.005f, 0.5f * 0.75f * p1) + 0.02f * (0.5f + 4 * 0.0625f));
    EXPECT_FLOAT_EQ(cb->rangeMin, -0.61176f);
    EXPECT_FLOAT_EQ(cb->rangeMax, 0.46275f);
    EXPECT_EQ(r.find(Stage::kCrGrid)->sigmaS, 16);
  }
  {
    const Recorded r = runScaled({.lumaSmoothing = 0.75f});
    const auto* luma = r.find(Stage::kLumaGrid);
    EXPECT_EQ(luma->sigmaS, 16);
    EXPECT_FLOAT_EQ(luma->sigmaR, 0.5f * 0.75f * p1 + 0.02f * (0.5f + 4 * 0.0625f));
  }
  {
    const float lumaOverride[2] = {5.f, 0.001f}, chromaOverride[2] = {4.f, 0.05f};
    // Overrides make the grids run even with smoothing at 0. sigmaS and sigmaR come from the two
    // override values, and the luma sigmaR is still floored at 0.005.
    const Recorded r = runScaled({}, lumaOverride, chromaOverride);
    EXPECT_EQ(r.order(), (std::vector<Stage>{Stage::kLumaGrid, Stage::kCbGrid, Stage::kCrGrid}));
    EXPECT_EQ(r.find(Stage::kLumaGrid)->sigmaS, 5);
    EXPECT_FLOAT_EQ(r.find(Stage::kLumaGrid)->sigmaR, 0.005f);  // the floor still holds
    EXPECT_EQ(r.find(Stage::kCbGrid)->sigmaS, 4);
    EXPECT_FLOAT_EQ(r.find(Stage::kCbGrid)->sigmaR, 0.05f);
  }
  {
    const float chromaOverride[2] = {4.f, 0.001f};
    const Recorded r = runScaled({}, nullptr, chromaOverride);
    EXPECT_FLOAT_EQ(r.find(Stage::kCbGrid)->sigmaR, 0.0053725503f);
  }
}

}  // namespace
