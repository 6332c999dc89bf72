/*
 * Tests CNLImDnCn, a block-matching denoiser whose process() takes reference planes, a main
 * reference, an optional pilot plane and equal-length source and destination lists. The Observed
 * subclass wraps the three virtual hooks to count blocks per match count and to count contexts
 * made and released, and it can spoil a word in a context's gain buffer to force a failure. Tests
 * call setParams() before running; it sets the matching threshold and the optional frequency
 * weights, and a run with a pilot changes the threshold the next call computes.
 */
#include "qvenhlib/blockmatch/nl_im_dn_cn.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/fft/fft.h"
#include "tests/support/denoiser_fixture.h"
#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

using Plane = std::unique_ptr<GIMG<float>>;

// Records the match count of every block; can corrupt the guard word of a context.
class Observed : public CNLImDnCn {
 public:
  using CNLImDnCn::CNLImDnCn;
  // Files each block under its final matchCount, which must stay below 18 to index counts, and
  // when asked zeroes the float two past the middle of the gain buffer after the block has run.
  int TFdoABlock(Context* context, int blockX, int blockY, int windowX, int windowY, float energy,
                 IMG<float, 1>* costMap) override {
    const int result = CNLImDnCn::TFdoABlock(context, blockX, blockY, windowX, windowY, energy, costMap);
    auto* ctx = static_cast<MatchContext*>(context);
    counts[ctx->matchCount].fetch_add(1);
    if (corruptGuard) ctx->gainBuffer[ctx->bufferFloats / 2 + 2] = 0.0f;
    return result;
  }
  std::unique_ptr<Context> createContext() override {
    auto context = CNLImDnCn::createContext();
    ++created;
    return context;
  }
  void releaseContext(std::unique_ptr<Context> context) override {
    ++released;
    CNLImDnCn::releaseContext(std::move(context));
  }
  // One counter per match count 0..17; atomic so that blocks finishing at the same time can add to
  // them.
  std::atomic<int> counts[18] = {};
  std::atomic<int> created{0}, released{0};
  bool corruptGuard = false;
};

using NLImDnCnTest = qvtest::DenoiserTest;

// The pipeline's way: geometry from its table, steps overwritten after construction.
std::unique_ptr<Observed> makeDenoiser(int maxGroup, int patch, int step, int window) {
  auto d = std::make_unique<Observed>(maxGroup, 2, patch, window);
  d->blockStepX = d->blockStepY = step;
  return d;
}

int denoise(CNLImDnCn& d, GIMG<float>& src, GIMG<float>& dst) {
  IMG<float, 1>* refs[1] = {&src};
  IMG<float, 1>* srcs[1] = {&src};
  IMG<float, 1>* dsts[1] = {&dst};
  // The source serves as the single reference, the main reference and the only image, with no
  // pilot.
  return d.process(1, refs, &src, nullptr, 1, srcs, dsts);
}

using qvtest::maxAbsDiff;
using qvtest::noisyPlane;
using qvtest::rms;
using qvtest::smoothPlane;

TEST_F(NLImDnCnTest, ConstructionDefaults) {
  CNLImDnCn d;
  EXPECT_EQ(d.patchWidth, 8);
  EXPECT_EQ(d.blockStepX, 3);
  EXPECT_EQ(d.maxGroup, 12);
  EXPECT_EQ(d.matchLimit, 12);
  EXPECT_EQ(d.exclusionRadiusX, 1);
  // 10 floats per patch row are 40 bytes, a slot is 8 rows of 10 = 80 floats and a group is 12
  // slots = 960; the window starts at 0.08 squared = 0.0064.
  EXPECT_EQ(d.patchRowFloats, 10);
  EXPECT_EQ(d.patchRowBytes, 40);
  EXPECT_EQ(d.slotFloats, 80);
  EXPECT_EQ(d.groupFloats, 960);
  EXPECT_FLOAT_EQ(d.strength, 1.25f);
  EXPECT_FLOAT_EQ(d.gainFloor, 0.125f);
  EXPECT_GT(d.distanceThreshold, 0.0f);
  EXPECT_FLOAT_EQ(d.window2D->row(0)[0], 0.08f * 0.08f);
  // A cap of 40 is cut to 17, patch 12 gives rows of 14 floats, and the second argument 3 shows up
  // as exclusionRadiusY.
  CNLImDnCn big(40, 3, 12, 48);
  EXPECT_EQ(big.maxGroup, 17);
  EXPECT_EQ(big.patchRowFloats, 14);
  EXPECT_EQ(big.exclusionRadiusY, 3);
}

TEST_F(NLImDnCnTest, MatchingThresholdFollowsTheLastPilot) {
  auto d = makeDenoiser(8, 8, 4, 32);
  d->setParams(0.1f, 1.0f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 0.0f);
  const float df = 1.5f * 1.5f, ns = 0.02f * 0.02f, fl = 0.03f * 0.03f;
  // With df 1.5, noise 0.02 and floor 0.03 this is (1.44 x 2.25 x 0.0004 + 0.0009) x 64 =
  // 0.140544.
  EXPECT_EQ(d->distanceThreshold, (1.44f * df * ns + 1.0f * fl) * 8.0f * 8.0f);
  auto img = smoothPlane(40, 40);
  auto out = qvtest::makePlane(40, 40, [](int, int) { return 0.0f; });
  IMG<float, 1>* refs[1] = {img.get()};
  IMG<float, 1>* dsts[1] = {out.get()};
  // This run passes the image as pilot, which is what changes the factors used by the next
  // setParams().
  ASSERT_EQ(d->process(1, refs, img.get(), img.get(), 1, refs, dsts), 0);
  d->setParams(0.1f, 1.0f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 0.0f);
  // After a pilot run the factors drop to 0.72 and 0.25: (0.000648 + 0.000225) x 64 = 0.055872.
  EXPECT_EQ(d->distanceThreshold, (0.72f * df * ns + 0.25f * fl) * 8.0f * 8.0f);
}

TEST_F(NLImDnCnTest, FrequencyWeightsOnlyAboveTheGrainLimit) {
  auto d = makeDenoiser(8, 8, 4, 32);
  d->setParams(0.1f, 1.0f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 0.09f);
  // A last argument of 0.09 gives no weights while 1.0 does, and 0 turns them off again.
  EXPECT_EQ(d->frequencyWeights(), nullptr);
  d->setParams(0.1f, 1.0f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 1.0f);
  // Patch 8 gives 8 rows of 5 weights, so index 4 ends row 0 and 4 x 5 + 4 ends row 4; the first
  // weight is exactly 1.
  const float* w = d->frequencyWeights();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w[0], 1.0f);
  EXPECT_GT(w[4], w[1]);               // along a row towards the highest frequency
  EXPECT_GT(w[4 * 5 + 4], w[4]);       // and the highest in both directions more
  // A grain much wider than the patch leaves most coefficients zero: finite weights all the same.
  d->setParams(0.1f, 1.0f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 1e30f);
  for (int k = 0; k < 8 * 5; ++k) EXPECT_TRUE(std::isfinite(d->frequencyWeights()[k]));
  d->setParams(0.1f, 1.0f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 0.0f);
  EXPECT_EQ(d->frequencyWeights(), nullptr);
}

TEST_F(NLImDnCnTest, GainFloorOneReturnsTheSource) {
  for (bool withPilot : {false, true}) {
    auto d = makeDenoiser(12, 12, 6, 48);
    // The first argument is 1 here, against 0.125 elsewhere, and the source must come back within
    // 1e-5 with or without a pilot.
    d->setParams(1.0f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 0.6f);
    auto src = qvtest::randomPlane(70, 61, 21);
    auto pilot = smoothPlane(70, 61);
    auto out = qvtest::makePlane(70, 61, [](int, int) { return 0.0f; });
    IMG<float, 1>* refs[1] = {src.get()};
    IMG<float, 1>* dsts[1] = {out.get()};
    ASSERT_EQ(d->process(1, refs, src.get(), withPilot ? pilot.get() : nullptr, 1, refs, dsts), 0);
    EXPECT_LT(maxAbsDiff(*src, *out), 1e-5) << withPilot;
    EXPECT_TRUE(qvtest::marginIntact(*out));
  }
}

// The test expects every output to be linear in its own source, which holds only if groups and
// gains do not depend on the filtered sources: doubling s doubles the result, and s + t gives the
// sum of both results.
TEST_F(NLImDnCnTest, FilteringIsLinearInTheSources) {
  auto d = makeDenoiser(8, 8, 4, 32);
  d->setParams(0.125f, 1.25f, 3.0f, 0.05f, 1.5f, 0.03f, 1.5f, 2, 0.0f);
  auto ref = qvtest::randomPlane(64, 50, 31);
  auto s = qvtest::randomPlane(64, 50, 32);
  auto t = qvtest::randomPlane(64, 50, 33);
  auto s2 = qvtest::makePlane(64, 50, [&](int x, int y) { return 2.0f * qvtest::at(*s, x, y); });
  auto st = qvtest::makePlane(64, 50, [&](int x, int y) { return qvtest::at(*s, x, y) + qvtest::at(*t, x, y); });
  std::vector<Plane> outs;
  for (int i = 0; i < 4; ++i) outs.push_back(qvtest::makePlane(64, 50, [](int, int) { return 0.0f; }));
  IMG<float, 1>* refs[1] = {ref.get()};
  IMG<float, 1>* srcs[4] = {s.get(), s2.get(), t.get(), st.get()};
  IMG<float, 1>* dsts[4] = {outs[0].get(), outs[1].get(), outs[2].get(), outs[3].get()};
  ASSERT_EQ(d->process(1, refs, ref.get(), nullptr, 4, srcs, dsts), 0);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float D = qvtest::at(*outs[0], x, y), D2 = qvtest::at(*outs[1], x, y);
      const float Dt = qvtest::at(*outs[2], x, y), Dst = qvtest::at(*outs[3], x, y);
      ASSERT_NEAR(D2, 2.0f * D, 1e-5f);
      ASSERT_NEAR(Dst, D + Dt, 2e-5f);
    }
  }
}

TEST_F(NLImDnCnTest, FlatImagesFillTheGroups) {
  const struct {
    int maxGroup, groupSize;
  } cases[] = {{8, 8}, {12, 12}, {16, 16}, {17, 16}};
  for (const auto& c : cases) {
    auto d = makeDenoiser(c.maxGroup, 8, 4, 32);
    d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 1, 0.0f);
    auto flat = qvtest::makePlane(48, 40, [](int, int) { return 0.375f; });
    auto out = qvtest::makePlane(48, 40, [](int, int) { return 0.0f; });
    ASSERT_EQ(denoise(*d, *flat, *out), 0);
    int blocks = 0;
    // The sum over all 18 counters is the number of blocks run.
    for (int j = 0; j < 18; ++j) blocks += d->counts[j];
    EXPECT_EQ(d->counts[c.maxGroup], blocks) << c.maxGroup;
    EXPECT_EQ(nlGroupSizeTable[c.maxGroup], c.groupSize);
    EXPECT_LT(maxAbsDiff(*flat, *out), 1e-5);
  }
}

TEST_F(NLImDnCnTest, ThresholdBelowEveryCostLeavesTheBlockAlone) {
  auto d = makeDenoiser(8, 8, 4, 32);
  // With the fifth and sixth arguments 0, both terms of the threshold vanish, so no candidate
  // passes and each block keeps only itself (matchCount 1).
  d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 0.0f, 0.0f, 1.5f, 1, 0.0f);  // threshold 0
  auto src = qvtest::randomPlane(40, 40, 41);
  auto out = qvtest::makePlane(40, 40, [](int, int) { return 0.0f; });
  ASSERT_EQ(denoise(*d, *src, *out), 0);
  int blocks = 0;
  for (int j = 0; j < 18; ++j) blocks += d->counts[j];
  EXPECT_EQ(d->counts[1], blocks);
}

TEST_F(NLImDnCnTest, ConstantAndZeroImagesGiveNoNaN) {
  for (float value : {0.0f, 0.5f, 1.0f}) {
    for (float sigma : {0.0f, 0.02f}) {
      for (bool withPilot : {false, true}) {
        auto d = makeDenoiser(12, 8, 4, 32);
        // A last argument of 1e30 turns the frequency weights on for every case.
        d->setParams(0.125f, 1.25f, 3.0f, sigma, 1.5f, 0.03f, 1.5f, 1, 1e30f);
        auto flat = qvtest::makePlane(40, 36, [=](int, int) { return value; });
        // Starting from -1 shows that every pixel gets written.
        auto out = qvtest::makePlane(40, 36, [](int, int) { return -1.0f; });
        IMG<float, 1>* refs[1] = {flat.get()};
        IMG<float, 1>* dsts[1] = {out.get()};
        ASSERT_EQ(d->process(1, refs, flat.get(), withPilot ? flat.get() : nullptr, 1, refs, dsts), 0);
        for (int y = 0; y < 36; ++y)
          for (int x = 0; x < 40; ++x) {
            ASSERT_TRUE(std::isfinite(qvtest::at(*out, x, y)));
            ASSERT_NEAR(qvtest::at(*out, x, y), value, 1e-5f) << value << " " << sigma << " " << withPilot;
          }
      }
    }
  }
}

TEST_F(NLImDnCnTest, RejectedCallsWriteNothing) {
  auto d = makeDenoiser(8, 8, 4, 32);
  d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 1, 0.0f);
  auto src = qvtest::randomPlane(40, 40, 51);
  auto dst = qvtest::makePlane(40, 40, [](int, int) { return 7.0f; });
  auto other = qvtest::makePlane(41, 40, [](int, int) { return 7.0f; });
  auto tiny = qvtest::makePlane(31, 40, [](int, int) { return 7.0f; });
  IMG<float, 1>* refs[1] = {src.get()};
  IMG<float, 1>* srcs[13], *dsts[13];
  for (int i = 0; i < 13; ++i) {
    srcs[i] = src.get();
    dsts[i] = dst.get();
  }
  // 13 images, a reference count of 0 or 4, and a null main reference are each refused with 4.
  EXPECT_EQ(d->process(1, refs, src.get(), nullptr, 13, srcs, dsts), 4);
  EXPECT_EQ(d->process(0, refs, src.get(), nullptr, 1, srcs, dsts), 4);
  EXPECT_EQ(d->process(4, refs, src.get(), nullptr, 1, srcs, dsts), 4);
  EXPECT_EQ(d->process(1, refs, nullptr, nullptr, 1, srcs, dsts), 4);
  IMG<float, 1>* mixed[2] = {dst.get(), other.get()};
  IMG<float, 1>* srcs2[2] = {src.get(), src.get()};
  EXPECT_EQ(d->process(1, refs, src.get(), nullptr, 2, srcs2, mixed), 2);  // the second destination differs
  // A 41 x 40 pilot against a 40 x 40 reference returns 2 as well.
  EXPECT_EQ(d->process(1, refs, src.get(), other.get(), 1, srcs, dsts), 2);
  IMG<float, 1>* tinyRefs[1] = {tiny.get()};
  IMG<float, 1>* tinyList[1] = {tiny.get()};
  // 31 columns is below the window of 32, so this returns 4; the step of 25 set below is refused
  // too.
  EXPECT_EQ(d->process(1, tinyRefs, tiny.get(), nullptr, 1, tinyList, tinyList), 4);
  d->blockStepX = 25;
  EXPECT_EQ(d->process(1, refs, src.get(), nullptr, 1, srcs, dsts), 4);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(qvtest::at(*dst, x, y), 7.0f);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 31; ++x) ASSERT_EQ(qvtest::at(*tiny, x, y), 7.0f);
  // No refused call created a context, so all of these checks come before the block loop.
  EXPECT_EQ(d->created, 0);
}

TEST_F(NLImDnCnTest, SecondCallOfTheSameSizeKeepsTheWeightImage) {
  auto d = makeDenoiser(8, 8, 4, 32);
  d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 1, 0.0f);
  auto src = qvtest::randomPlane(40, 40, 61);
  auto out = qvtest::makePlane(40, 40, [](int, int) { return 0.0f; });
  ASSERT_EQ(denoise(*d, *src, *out), 0);
  const GIMG<float>* weights = d->weightImage.get();
  ASSERT_EQ(denoise(*d, *src, *out), 0);
  // A second run of the same size keeps the same weight-image allocation.
  EXPECT_EQ(d->weightImage.get(), weights);
  // prepare() for another size returns a weight image of the new width.
  EXPECT_EQ(d->prepare(41, 40, 1, 1)->width, 41);
}

TEST_F(NLImDnCnTest, NarrowImagesStayInsideTheirBuffers) {
  const struct {
    int maxGroup, patch, step, window;
  } geometries[] = {{8, 8, 4, 32}, {12, 12, 6, 48}, {16, 16, 8, 64}};
  const int sides[] = {29, 32, 33, 47, 60, 64, 65, 130};
  for (const auto& g : geometries) {
    auto d = makeDenoiser(g.maxGroup, g.patch, g.step, g.window);
    d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 3, 0.5f);
    for (int w : sides) {
      for (int h : {29, 33, 64, 130}) {
        // Combinations with both sides above 64 are skipped.
        if (w > 64 && h > 64) continue;
        auto src = qvtest::randomPlane(w, h, 70 + w + h);
        auto out = qvtest::makePlane(w, h, [](int, int) { return 0.0f; });
        const int result = denoise(*d, *src, *out);
        // Exactly the sizes with a side below the window are refused, and the margins of both
        // planes must stay intact either way.
        EXPECT_EQ(result, (w < g.window || h < g.window) ? 4 : 0) << w << "x" << h;
        EXPECT_TRUE(qvtest::marginIntact(*out));
        EXPECT_TRUE(qvtest::marginIntact(*src));
      }
    }
  }
}

TEST_F(NLImDnCnTest, NoiseIsRemovedFromASmoothImage) {
  const double sigma = 0.02;
  auto clean = smoothPlane(96, 96);
  auto src = noisyPlane(96, 96, 81, static_cast<float>(sigma), qvtest::smoothScene);
  auto out = qvtest::makePlane(96, 96, [](int, int) { return 0.0f; });
  auto d = makeDenoiser(8, 8, 4, 32);
  // The first argument is 0 here instead of 0.125; noise of 0.02 must fall below 0.4 x 0.02 =
  // 0.008 RMS.
  d->setParams(0.0f, 1.25f, 3.0f, static_cast<float>(sigma), 1.5f, 0.03f, 1.5f, 2, 0.0f);
  ASSERT_EQ(denoise(*d, *src, *out), 0);
  const double before = rms(*src, *clean, 0), after = rms(*out, *clean, 0);
  EXPECT_NEAR(before, sigma, 0.002);
  EXPECT_LT(after, 0.4 * sigma) << before << " -> " << after;
}

TEST_F(NLImDnCnTest, AStepEdgeKeepsItsProfile) {
  // A vertical step at column 40 from 0.2 to 0.8, with noise 0.01.
  auto src = noisyPlane(80, 64, 91, 0.01f, [](int x, int) { return x < 40 ? 0.2f : 0.8f; });
  auto out = qvtest::makePlane(80, 64, [](int, int) { return 0.0f; });
  auto d = makeDenoiser(8, 8, 4, 32);
  d->setParams(0.0f, 1.25f, 3.0f, 0.01f, 1.5f, 0.03f, 1.5f, 2, 0.0f);
  ASSERT_EQ(denoise(*d, *src, *out), 0);
  for (int y = 0; y < 64; ++y) {
    // The two columns on each side of the step must keep their level: within 0.03 one column away
    // and within 0.05 right at the step.
    EXPECT_NEAR(qvtest::at(*out, 38, y), 0.2f, 0.03f) << y;
    EXPECT_NEAR(qvtest::at(*out, 39, y), 0.2f, 0.05f) << y;
    EXPECT_NEAR(qvtest::at(*out, 40, y), 0.8f, 0.05f) << y;
    EXPECT_NEAR(qvtest::at(*out, 41, y), 0.8f, 0.03f) << y;
  }
}

TEST_F(NLImDnCnTest, OneAndEightThreadsAgreeToRounding) {
  auto src = noisyPlane(90, 70, 101, 0.02f, qvtest::smoothScene);
  std::vector<Plane> outs;
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    auto d = makeDenoiser(12, 8, 4, 32);
    d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 0.5f);
    outs.push_back(qvtest::makePlane(90, 70, [](int, int) { return 0.0f; }));
    ASSERT_EQ(denoise(*d, *src, *outs.back()), 0);
  }
  // Workers add their patches in no fixed order, so only the last bits may differ: a few ulps of each of the
  // up to a dozen partial sums behind a pixel (values near 1).
  EXPECT_LT(maxAbsDiff(*outs[0], *outs[1]), 1e-5);
}

TEST_F(NLImDnCnTest, FailuresInTheBlockLoopReleaseEveryContext) {
  auto src = qvtest::randomPlane(70, 70, 111);
  {
    auto d = makeDenoiser(8, 8, 4, 32);
    d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 1, 0.0f);
    // The spoiled word makes process() throw int 103, and every context made so far must still be
    // released.
    d->corruptGuard = true;
    auto out = qvtest::makePlane(70, 70, [](int, int) { return 0.0f; });
    try {
      denoise(*d, *src, *out);
      ADD_FAILURE() << "no exception";
    } catch (int code) {
      EXPECT_EQ(code, 103);
    }
    EXPECT_EQ(d->created, d->released);
  }
  for (int nth = 1; nth < 16; ++nth) {
    auto d = makeDenoiser(8, 8, 4, 32);
    d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 1, 0.0f);
    auto out = qvtest::makePlane(70, 70, [](int, int) { return 0.0f; });
    // Fails the nth allocation for nth from 1 to 15: the run either returns 0 or throws 102 or
    // 108, and created must equal released either way.
    prim::hooks::failAllocations(nth);
    try {
      EXPECT_EQ(denoise(*d, *src, *out), 0);
    } catch (int code) {
      EXPECT_TRUE(code == 102 || code == 108) << code;
    }
    // Reset so that later allocations, including those of the next loop, succeed.
    prim::hooks::failAllocations(0);
    EXPECT_EQ(d->created, d->released);
  }
  for (int nth = 1; nth < 8; ++nth) {
    auto d = makeDenoiser(8, 8, 4, 32);
    d->setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 1, 0.0f);
    auto out = qvtest::makePlane(70, 70, [](int, int) { return 0.0f; });
    // Same check for FFT buffers for nth from 1 to 7, where the thrown codes are 107 or 111.
    prim::hooks::failFftBufferAllocations(nth);
    try {
      EXPECT_EQ(denoise(*d, *src, *out), 0);
    } catch (int code) {
      EXPECT_TRUE(code == 107 || code == 111) << code;
    }
    prim::hooks::failFftBufferAllocations(0);
    EXPECT_EQ(d->created, d->released);
  }
}

TEST_F(NLImDnCnTest, ConstructionFailuresRaiseTheirCodes) {
  // Failing the first FFT buffer allocation makes the constructor throw an int.
  prim::hooks::failFftBufferAllocations(1);
  EXPECT_THROW(CNLImDnCn(8, 2, 8, 32), int);
  prim::hooks::failFftBufferAllocations(2);  // the base's scratch passes, the group scratch fails
  try {
    CNLImDnCn d(8, 2, 8, 32);
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 107);
  }
}

}  // namespace
