/*
 * Tests CNLDualPipeline, which setup() turns into one denoising engine for a scale and window, and
 * run() then drives on a float plane with a two-value noise array. Scale 1 builds multiDenoiser,
 * and scales 2 to 4 build singleDenoiser; each engine's geometry follows from the scale, the
 * window and the fast flag. A refused setup returns 4 and keeps the previous state. run() refuses
 * a missing engine, null inputs and planes smaller than the window, and a zero first noise value
 * makes it estimate both values and write them back.
 */
#include "qvenhlib/blockmatch/nl_dual_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "tests/support/denoiser_fixture.h"
#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

using NLDualPipelineTest = qvtest::DenoiserTest;

// The engine's window width is the window divided by the scale: 32 at scale 1, 32 / 2 = 16 and 48
// / 3 = 16. Going from scale 1 to 2 drops multiDenoiser, and going from scale 2 to 3 changes the
// single engine's group and step from 12 and 3 to 8 and 4.
TEST_F(NLDualPipelineTest, SetupMakesTheEngineOfTheScale) {
  CNLDualPipeline p;
  EXPECT_EQ(p.scale, 2);
  EXPECT_EQ(p.windowSize, 32);
  EXPECT_FLOAT_EQ(p.strength, 1.2f);
  ASSERT_EQ(p.setup(1, 32, true), 0);
  ASSERT_NE(p.multiDenoiser, nullptr);
  EXPECT_EQ(p.multiDenoiser->patchWidth, 10);
  EXPECT_EQ(p.multiDenoiser->maxGroup, 8);
  EXPECT_EQ(p.multiDenoiser->blockStepY, 5);
  EXPECT_EQ(p.multiDenoiser->windowWidth, 32);
  ASSERT_EQ(p.setup(2, 32, false), 0);
  EXPECT_EQ(p.multiDenoiser, nullptr);
  ASSERT_NE(p.singleDenoiser, nullptr);
  EXPECT_EQ(p.singleDenoiser->windowWidth, 16);
  EXPECT_EQ(p.singleDenoiser->maxGroup, 12);
  EXPECT_EQ(p.singleDenoiser->blockStepX, 3);
  ASSERT_EQ(p.setup(3, 48, true), 0);
  EXPECT_EQ(p.singleDenoiser->windowWidth, 16);
  EXPECT_EQ(p.singleDenoiser->maxGroup, 8);
  EXPECT_EQ(p.singleDenoiser->blockStepX, 4);
  EXPECT_EQ(p.setup(1, 16, false), 0);
  EXPECT_EQ(p.multiDenoiser->blockStepX, 4);
}

TEST_F(NLDualPipelineTest, SetupRefusesScalesAndWindowsItCannotRun) {
  CNLDualPipeline p;
  ASSERT_EQ(p.setup(2, 32, false), 0);
  // Window / scale below patch + step: 8 + 3 at scale 4 needs 44; 10 + 5 at scale 1 in fast mode 15.
  for (auto [scale, window, fast] : {std::tuple{0, 32, false}, std::tuple{5, 64, false}, std::tuple{4, 43, false},
                                     std::tuple{4, 44, true}, std::tuple{1, 14, true}, std::tuple{1, 13, false}})
    EXPECT_EQ(p.setup(scale, window, fast), 4) << scale << " " << window;
  // Every refused setting above leaves the scale, window and engine of the last accepted call in
  // place.
  EXPECT_EQ(p.scale, 2);
  EXPECT_EQ(p.windowSize, 32);
  EXPECT_NE(p.singleDenoiser, nullptr);
  // 44 / 4 = 11 meets the 8 + 3 bound exactly, so the scale that refused a window of 43 accepts
  // this one.
  EXPECT_EQ(p.setup(4, 44, false), 0);
}

TEST_F(NLDualPipelineTest, PlanesSmallerThanTheWindowAreRefused) {
  CNLDualPipeline p;
  float noise[2] = {0.02f, 0.0f};
  auto plane = qvtest::randomPlane(40, 40, 1);
  EXPECT_EQ(p.run(plane.get(), noise, 1.2f, 3.0f, 1.5f), 4);  // no engine yet
  ASSERT_EQ(p.setup(2, 40, false), 0);
  auto narrow = qvtest::randomPlane(39, 40, 2), low = qvtest::randomPlane(40, 39, 3);
  // Same size and seed as narrow, so this copy shows whether estimateNoise touched the plane.
  auto before = qvtest::randomPlane(39, 40, 2);
  EXPECT_EQ(p.run(narrow.get(), noise, 1.2f, 3.0f, 1.5f), 4);
  EXPECT_EQ(p.run(low.get(), noise, 1.2f, 3.0f, 1.5f), 4);
  EXPECT_EQ(p.run(nullptr, noise, 1.2f, 3.0f, 1.5f), 4);
  EXPECT_EQ(p.run(plane.get(), nullptr, 1.2f, 3.0f, 1.5f), 4);
  // A plane one column narrower than the window (39 < 40) makes estimateNoise return 0 and leaves
  // the plane unchanged.
  EXPECT_EQ(p.estimateNoise(narrow.get(), noise), 0);
  EXPECT_EQ(qvtest::maxAbsDiff(*narrow, *before), 0.0f);
  EXPECT_EQ(p.run(plane.get(), noise, 1.2f, 3.0f, 1.5f), 0);
}

TEST_F(NLDualPipelineTest, EveryScaleDenoises) {
  const float sigma = 0.03f;
  auto clean = qvtest::smoothPlane(97, 90);
  for (int scale = 1; scale <= 4; ++scale) {
    CNLDualPipeline p;
    ASSERT_EQ(p.setup(scale, 48, false), 0);
    auto plane = qvtest::noisyPlane(97, 90, 40 + scale, sigma, qvtest::smoothScene);
    const double before = qvtest::rms(*plane, *clean, 0);
    float noise[2] = {sigma, 0.0f};
    ASSERT_EQ(p.run(plane.get(), noise, 1.2f, 3.0f, 1.5f), 0) << scale;
    ASSERT_TRUE(qvtest::allFinite(*plane)) << scale;
    EXPECT_TRUE(qvtest::marginIntact(*plane));
    // At scale 3 the last column of the odd width keeps its noisy value, which the border of the measure skips.
    const double after = qvtest::rms(*plane, *clean, scale == 3 ? 1 : 0);
    EXPECT_LT(after, 0.75 * before) << "scale " << scale << ": " << before << " -> " << after;
    // A given nonzero noise level is used as it is and is not overwritten.
    EXPECT_EQ(noise[0], sigma);
  }
}

TEST_F(NLDualPipelineTest, AMissingNoiseLevelIsEstimatedAndWrittenBack) {
  for (int scale : {1, 2}) {
    CNLDualPipeline p;
    ASSERT_EQ(p.setup(scale, 32, true), 0);
    auto plane = qvtest::noisyPlane(64, 64, 7, 0.02f, qvtest::smoothScene);
    auto copy = qvtest::noisyPlane(64, 64, 7, 0.02f, qvtest::smoothScene);
    float expected[2] = {};
    // An identical plane from the same seed gives the values run() should find, and estimateNoise
    // returns 1 for it.
    ASSERT_EQ(p.estimateNoise(copy.get(), expected), 1);
    EXPECT_GT(expected[0], 0.0f);
    // A first value of 0 requests estimation, and the -1 in the second slot shows that both slots
    // get overwritten.
    float noise[2] = {0.0f, -1.0f};
    ASSERT_EQ(p.run(plane.get(), noise, 1.2f, 3.0f, 1.5f), 0);
    EXPECT_EQ(noise[0], expected[0]) << scale;
    EXPECT_EQ(noise[1], expected[1]) << scale;
  }
}

}  // namespace
