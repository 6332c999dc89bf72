/*
 * Tests CNLImDenoise, which denoises images using groups of similar blocks found on a reference
 * plane; process() takes that reference plus source and destination lists of equal length. The
 * construction checks fix how the group cap and buffer sizes follow from the constructor
 * arguments. groupSizeFor drives a single TFdoABlock call on a hand-written cost map to pin down
 * how many matches a group keeps. The other tests cover identity and constant cases, per-image
 * noise levels on shared groups, refused calls and agreement across thread counts.
 */
#include "qvenhlib/blockmatch/nl_im_denoise.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "tests/support/denoiser_fixture.h"
#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

using Plane = std::unique_ptr<GIMG<float>>;
using NLImDenoiseTest = qvtest::DenoiserTest;
using qvtest::maxAbsDiff;

// Zero-filled destination plane of the given size.
Plane zeros(int w, int h) {
  return qvtest::makePlane(w, h, [](int, int) { return 0.0f; });
}

// Runs process() with the source as both the reference and the only image to filter.
int denoise(CNLImDenoise& d, GIMG<float>& src, GIMG<float>& dst) {
  IMG<float, 1>* srcs[1] = {&src};
  IMG<float, 1>* dsts[1] = {&dst};
  return d.process(&src, 1, srcs, dsts);
}

TEST_F(NLImDenoiseTest, ConstructionDefaultsAndGroupCap) {
  CNLImDenoise d;
  EXPECT_EQ(d.patchWidth, 8);
  EXPECT_EQ(d.blockStepX, 3);
  EXPECT_EQ(d.exclusionRadiusX, 2);
  EXPECT_EQ(d.maxGroup, 16);
  // A patch row holds the patch width plus two floats (8 gives 10, 10 gives 12), and groupFloats
  // is maxGroup x patch x row floats: 16 x 8 x 10 = 1280.
  EXPECT_EQ(d.patchRowFloats, 10);
  EXPECT_EQ(d.groupFloats, 16 * 80);
  EXPECT_FLOAT_EQ(d.stopFactor, 2.0f);
  EXPECT_FLOAT_EQ(d.strength[3], 1.5f);
  EXPECT_FLOAT_EQ(d.noiseSigma[0], 0.005f);
  struct Case {
    int capLog2, maxGroup;
  };
  // The cap is clamped to 4..16: log2 values 1 and 2 both give 4, 3 gives 8, 4 gives 16 and 9
  // stays at 16.
  for (const Case c : {Case{1, 4}, Case{2, 4}, Case{3, 8}, Case{4, 16}, Case{9, 16}}) {
    CNLImDenoise e(c.capLog2, 1, 10, 32);
    EXPECT_EQ(e.maxGroup, c.maxGroup) << c.capLog2;
    EXPECT_EQ(e.patchRowFloats, 12);
    EXPECT_EQ(e.groupFloats, c.maxGroup * 10 * 12);
  }
}

// Runs one block on a hand-made cost map: candidates at (5a, 5b), a = 0..4, b = 0..3, with the given costs in
// that order, every other cell far away; the reference block sits at the bottom right of the candidate region.
int groupSizeFor(int capLog2, const std::vector<float>& costs) {
  // Patch 8 and window 32; prepare() and the two list assignments set up the state TFdoABlock
  // reads here, without a full process() call.
  CNLImDenoise d(capLog2, 2, 8, 32);
  auto src = qvtest::randomPlane(40, 40, 5);
  auto dst = zeros(40, 40);
  d.prepare(40, 40, 1);
  d.sources[0] = src.get();
  d.destinations[0] = dst.get();
  GIMG<float> map(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) map.row(y)[x] = 1e10f;
  // Cost i goes to column 5 x (i % 5) and row 5 x (i / 5), so cost 7 lands at (10, 5).
  for (std::size_t i = 0; i < costs.size(); ++i) map.row(5 * static_cast<int>(i / 5))[5 * (i % 5)] = costs[i];
  auto context = d.createContext();
  EXPECT_EQ(d.TFdoABlock(context.get(), 24, 24, 0, 0, 0.0f, &map), 0);
  auto* ctx = static_cast<CNLImDenoise::MatchContext*>(context.get());
  // Slot 0 is the reference and slot i must hold the (i - 1)th listed candidate, so equal costs
  // are expected to stay in list order.
  for (int i = 1; i < ctx->groupSize && i <= static_cast<int>(costs.size()); ++i) {
    EXPECT_EQ(ctx->matchX[i], 5 * ((i - 1) % 5)) << i;
    EXPECT_EQ(ctx->matchCost[i], costs[i - 1]) << i;
  }
  const int n = ctx->groupSize;
  d.releaseContext(std::move(context));
  return n;
}

TEST_F(NLImDenoiseTest, GroupSizeAdaptsToTheCostsOfTheFirstThreeMatches) {
  // Matches 1..3 at cost 1 bound the later ones at 2 x 0.333333 x 3.
  const std::vector<float> lo(3, 1.0f);
  auto with = [&](std::vector<float> later) {
    std::vector<float> c = lo;
    c.insert(c.end(), later.begin(), later.end());
    return c;
  };
  struct Case {
    const char* what;
    int capLog2;
    std::vector<float> costs;
    int n;
  };
  // In these cases the group ends at the largest multiple of four not above the reference plus its
  // accepted matches: rejecting match 7 leaves 7 entries and thus 4, and rejecting match 14 leaves
  // 14 and thus 12.
  const std::vector<Case> cases = {
      {"cap 4 takes the three best whatever they cost", 2, {50.0f, 500.0f, 5000.0f}, 4},
      {"match 7 rejected: 4 although 4..6 were accepted", 3, with({1.5f, 1.5f, 1.5f, 5.0f}), 4},
      {"match 7 accepted: 8", 3, with({1.5f, 1.5f, 1.5f, 1.9f}), 8},
      {"cap 8 stops at 8", 3, with(std::vector<float>(12, 1.0f)), 8},
      {"match 11 accepted, 12 rejected: 12", 4, with(std::vector<float>(8, 1.0f)), 12},
      {"match 15 accepted: 16", 4, with(std::vector<float>(16, 1.0f)), 16},
      {"match 14 rejected: 12", 4, with({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3.0f}), 12},
      {"all zero costs fill the group", 4, std::vector<float>(19, 0.0f), 16},
  };
  for (const Case& c : cases) EXPECT_EQ(groupSizeFor(c.capLog2, c.costs), c.n) << c.what;
}

TEST_F(NLImDenoiseTest, ConstantImagesStayConstantWithoutNaN) {
  for (float v : {0.0f, 0.5f, 1.0f}) {
    CNLImDenoise d(4, 2, 10, 32);
    // Steps of 4 in both directions replace the constructed ones.
    d.blockStepX = d.blockStepY = 4;
    auto src = qvtest::makePlane(50, 45, [&](int, int) { return v; });
    auto out = zeros(50, 45);
    ASSERT_EQ(denoise(d, *src, *out), 0);
    ASSERT_TRUE(qvtest::allFinite(*out)) << v;
    // Constant input must come back within 1e-5 at 0, 0.5 and 1, with no NaN from the flat groups.
    EXPECT_LT(maxAbsDiff(*out, *src), 1e-5) << v;
    EXPECT_TRUE(qvtest::marginIntact(*out));
  }
}

TEST_F(NLImDenoiseTest, GainsOfOneReproduceTheSource) {
  // A zero strength puts the threshold at 0, where every non-zero coefficient keeps gain 1.
  CNLImDenoise d(3, 2, 8, 32);
  d.strength[0] = 0.0f;
  auto src = qvtest::randomPlane(61, 47, 17);
  auto out = zeros(61, 47);
  ASSERT_EQ(denoise(d, *src, *out), 0);
  EXPECT_LT(maxAbsDiff(*out, *src), 2e-5);
  EXPECT_TRUE(qvtest::marginIntact(*out));
}

TEST_F(NLImDenoiseTest, EveryImageHasItsOwnGainsOnSharedGroups) {
  const double sigma = 0.03;
  auto clean = qvtest::smoothPlane(80, 72);
  auto src = qvtest::noisyPlane(80, 72, 23, static_cast<float>(sigma), qvtest::smoothScene);
  auto keep = zeros(80, 72), smooth = zeros(80, 72), again = zeros(80, 72);
  CNLImDenoise d(4, 2, 10, 32);
  d.blockStepX = d.blockStepY = 4;
  // Image 0 gets noise level 0 and comes back as its source. Images 1 and 2 get the same level and
  // the same source, so they must match each other while halving the error.
  d.noiseSigma[0] = 0.0f;
  d.noiseSigma[1] = static_cast<float>(sigma);
  d.noiseSigma[2] = static_cast<float>(sigma);
  IMG<float, 1>* srcs[3] = {src.get(), src.get(), src.get()};
  IMG<float, 1>* dsts[3] = {keep.get(), smooth.get(), again.get()};
  ASSERT_EQ(d.process(src.get(), 3, srcs, dsts), 0);
  EXPECT_LT(maxAbsDiff(*keep, *src), 2e-5);
  const double before = qvtest::rms(*src, *clean, 0), after = qvtest::rms(*smooth, *clean, 0);
  EXPECT_LT(after, 0.5 * before) << before << " -> " << after;
  EXPECT_LT(maxAbsDiff(*smooth, *again), 1e-6);
  // A later call with fewer images frees the weight images it no longer needs.
  ASSERT_EQ(d.process(src.get(), 1, srcs, dsts), 0);
  EXPECT_NE(d.weightImages[0], nullptr);
  EXPECT_EQ(d.weightImages[1], nullptr);
  EXPECT_EQ(d.weightImages[2], nullptr);
}

TEST_F(NLImDenoiseTest, RejectedCallsWriteNothing) {
  CNLImDenoise d(3, 2, 8, 32);
  auto src = qvtest::randomPlane(40, 40, 3);
  auto out = qvtest::makePlane(40, 40, [](int, int) { return 9.0f; });
  auto wide = qvtest::makePlane(41, 40, [](int, int) { return 9.0f; });
  auto small = qvtest::randomPlane(31, 40, 3);
  IMG<float, 1>* srcs[5] = {src.get(), src.get(), src.get(), src.get(), src.get()};
  IMG<float, 1>* dsts[5] = {out.get(), out.get(), out.get(), out.get(), out.get()};
  // Counts of 5 and -1, a null reference and a null source list are each refused with 4.
  EXPECT_EQ(d.process(src.get(), 5, srcs, dsts), 4);
  EXPECT_EQ(d.process(src.get(), -1, srcs, dsts), 4);
  EXPECT_EQ(d.process(nullptr, 1, srcs, dsts), 4);
  EXPECT_EQ(d.process(src.get(), 1, nullptr, dsts), 4);
  IMG<float, 1>* wideDst[2] = {out.get(), wide.get()};
  // A destination one column wider than the reference returns 2, and a 31-wide source, below the
  // window of 32, returns 4.
  EXPECT_EQ(d.process(src.get(), 2, srcs, wideDst), 2);
  IMG<float, 1>* smallSrc[1] = {small.get()};
  IMG<float, 1>* smallDst[1] = {small.get()};
  EXPECT_EQ(d.process(small.get(), 1, smallSrc, smallDst), 4);
  // None of the refused calls wrote to either destination.
  EXPECT_EQ(maxAbsDiff(*out, *qvtest::makePlane(40, 40, [](int, int) { return 9.0f; })), 0.0);
  EXPECT_EQ(maxAbsDiff(*wide, *qvtest::makePlane(41, 40, [](int, int) { return 9.0f; })), 0.0);
  // No images to filter: the block loop still runs on the reference.
  EXPECT_EQ(d.process(src.get(), 0, nullptr, nullptr), 0);
}

TEST_F(NLImDenoiseTest, OneAndEightThreadsAgreeToRounding) {
  auto src = qvtest::noisyPlane(90, 70, 101, 0.02f, qvtest::smoothScene);
  std::vector<Plane> outs;
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    CNLImDenoise d(4, 2, 10, 32);
    // Both runs use identical settings, so only the thread count differs.
    d.blockStepX = d.blockStepY = 4;
    d.noiseSigma[0] = 0.02f;
    outs.push_back(zeros(90, 70));
    ASSERT_EQ(denoise(d, *src, *outs.back()), 0);
  }
  // Workers add their patches (and weights) in no fixed order, so only the last bits may differ.
  EXPECT_LT(maxAbsDiff(*outs[0], *outs[1]), 1e-5);
}

}  // namespace
