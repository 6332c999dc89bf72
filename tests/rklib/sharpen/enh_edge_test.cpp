/*
 * Tests EnhEdge, which sharpens a float plane: proc may first resize the input by the two factors,
 * then splits it into a blurred base and a detail, gates the detail gain with a ratio taken from
 * local 3 x 3 extremes, and finish combines the three member images into the output. Reference
 * recomputes every step over whole vectors, and the tests compare against it bit for bit. Other
 * tests check the blur and clamp thresholds, the untouched border, aliased records, resizing, tiny
 * sizes, fresh memory, threading and allocation failures. The sharpen helper wraps a vector in a
 * PlaneRecord and returns the output samples.
 */
#include "rklib/src/sharpen/enh_edge.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/resize/resize.h"
#include "rklib/src/filters/tvgauss11.h"
#include "tests/support/threads.h"
#include "tests/support/filter_reference.h"
#include "tests/support/pimg_plane.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::PlaneRecord;

// The sharpener written out as whole-image steps, sample by sample, for working size = input size.
struct Reference {
  // d is the input; base and detail are the split, ratio is the gate and out is the result. All
  // are row-major w x h.
  int w, h;
  std::vector<float> d, base, detail, ratio, out;

  float& at(std::vector<float>& v, int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }

  // Vertical 7-tap pass over rows 3..h-4 into a copy of src, then horizontal over columns 3..w-4 from that copy
  // into dst (dst's other columns as they were).
  void blur(const std::vector<float>& src, std::vector<float>& dst, const float* col, const float* row) const {
    // tmp starts as a full copy, so the rows the vertical pass skips (the first 3 and last 3)
    // carry src values.
    std::vector<float> tmp = src;
    if (col != nullptr)
      for (int y = 3; y < h - 3; ++y)
        for (int x = 0; x < w; ++x)
          tmp[static_cast<std::size_t>(y) * w + x] =
              qvtest::convolveAt(&src[static_cast<std::size_t>(y) * w + x], w * sizeof(float), col, 7, 3);
    // Without a row kernel, all of tmp is the result, border columns included.
    if (row == nullptr) {
      dst = tmp;
      return;
    }
    // Reads come only from tmp, so dst may be src itself (as in the range blur below). The columns
    // this pass skips keep whatever dst held before.
    for (int y = 0; y < h; ++y)
      for (int x = 3; x < w - 3; ++x)
        dst[static_cast<std::size_t>(y) * w + x] =
            qvtest::convolveAt(&tmp[static_cast<std::size_t>(y) * w + x], sizeof(float), row, 7, 3);
  }

  Reference(const std::vector<float>& input, int width, int height, const EnhEdge& e) : w(width), h(height), d(input) {
    // base starts as the input, so any column the horizontal pass skips holds input values.
    base = d;
    // A sigma of 0.4 or below turns that pass off. The test cases with 0.4f stay off because 0.4f
    // > 0.4f is false.
    blur(d, base, e.sigmaCol > 0.4f ? gaussKernel7For(e.sigmaCol) : nullptr,
         e.sigmaRow > 0.4f ? gaussKernel7For(e.sigmaRow) : nullptr);
    // The vertical pass writes rows 3..h-4 in every column, border columns included, so the whole
    // three-sample ring is reset to the input here. That makes detail zero on the ring.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) at(base, x, y) = at(d, x, y);
    detail.resize(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) detail[i] = d[i] - base[i];
    // The extremes start as copies, so the one-sample edge keeps max = min = d, which gives a
    // range of 0 and a ratio of 0.
    std::vector<float> mx = d, mn = d, range(d.size());
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x)
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            at(mx, x, y) = std::max(at(mx, x, y), at(d, x + i, y + j));
            at(mn, x, y) = std::min(at(mn, x, y), at(d, x + i, y + j));
          }
    ratio.resize(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      range[i] = mx[i] - mn[i];
      // ratio is the distance to the nearer extreme. For example, with max 0.7, min 0.2 and d 0.3:
      // a = 0.4, b = 0.1, ratio 0.1. At a local max or min it is 0.
      const float a = mx[i] - d[i], b = d[i] - mn[i];
      ratio[i] = a < b ? a : b;
    }
    // The range is blurred with kernels for twice each sigma, in place, which is valid because
    // blur reads from its own copy.
    blur(range, range, gaussKernel7For(2.f * e.sigmaCol), gaussKernel7For(2.f * e.sigmaRow));
    out.resize(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      // eps keeps the divisor positive where the blurred range is 0, so flat areas give a ratio of
      // 0, not NaN.
      ratio[i] = ratio[i] / (range[i] + e.eps);
      float g = ratio[i] * e.amount;
      // A clampMax of 99 or more means no cap, which covers the default of 1000.
      if (e.clampMax < 99.f) g = std::min(g, e.clampMax);
      // With g 0.4, offset 1, detail 0.05 and base 0.3, the output is 1.4 x 0.05 + 0.3 = 0.37.
      // With g 0 and offset 1 it is detail + base, the input again up to rounding.
      out[i] = (g + e.offset) * detail[i] + base[i];
    }
  }
};

float ramp(int x, int y) {
  return 0.01f * static_cast<float>(x) + 0.002f * static_cast<float>(y * y % 7);
}

// The image is a checkerboard of 5 x 4 blocks at 0.2 and 0.7, plus 0.1 times a uniform draw. The
// seed fixes the draw, so one seed always gives the same image.
std::vector<float> noisyPattern(int w, int h, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  std::vector<float> v(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      v[static_cast<std::size_t>(y) * w + x] = ((x / 5 + y / 4) % 2 ? 0.7f : 0.2f) + 0.1f * float(rng.uniform());
  return v;
}

// proc must return 1, and marginIntact checks that nothing was written outside the input plane.
std::vector<float> sharpen(EnhEdge& e, const std::vector<float>& input, int w, int h) {
  PlaneRecord in(w, h, [&](int x, int y) { return input[static_cast<std::size_t>(y) * w + x]; });
  ScopedImg<PIMG<float>> out;
  EXPECT_EQ(e.proc(&in.view, out.get()), 1);
  EXPECT_TRUE(in.marginIntact());
  return PlaneRecord::samplesOf(*out);
}

TEST(EnhEdge, ConstructorSetsTheDefaultsAndFloorsEps) {
  // The fourth and fifth arguments are the width and height factors, as the resize test below
  // shows with 2.0 giving twice the width.
  const EnhEdge e(1.25f, 0.75f, 0.f, 1.0, 2.0);
  EXPECT_EQ(e.sigmaRow, 1.25f);
  EXPECT_EQ(e.sigmaCol, 0.75f);
  EXPECT_EQ(e.eps, 1e-5f);
  EXPECT_EQ(e.amount, 0.f);
  EXPECT_EQ(e.clampMax, 1000.f);
  EXPECT_EQ(e.offset, 1.f);
  EXPECT_EQ(e.yFactor, 2.0);
  EXPECT_EQ(e.workWidth, 0);
  EXPECT_EQ(e.base.data, nullptr);
  // eps is floored: NaN, zero and negative values all become 1e-5, while 0.01 is kept.
  EXPECT_EQ(EnhEdge(1, 1, NAN, 1, 1).eps, 1e-5f);
  EXPECT_EQ(EnhEdge(1, 1, -3.f, 1, 1).eps, 1e-5f);
  EXPECT_EQ(EnhEdge(1, 1, 0.01f, 1, 1).eps, 0.01f);
}

// Bit-exact against the whole-image formulation, over settings that switch each pass and the clamp on and off.
TEST(EnhEdge, MatchesTheWholeImageStepsBitForBit) {
  // A sigma of 0.4 turns that blur pass off, 0.3 turns the column pass off, and the clampMax
  // values 98 and 99 sit on each side of the cap threshold.
  struct Case {
    float sigmaRow, sigmaCol, eps, amount, offset, clampMax;
  } cases[] = {
      {1.5f, 1.5f, 0.01f, 2.f, 1.f, 1000.f}, {0.8f, 2.2f, 1e-3f, 5.f, 1.3f, 1000.f},
      {0.4f, 1.f, 1e-4f, 3.f, 0.5f, 1000.f}, {1.f, 0.3f, 0.02f, 4.f, 1.f, 1000.f},
      {1.2f, 1.2f, 1e-4f, 500.f, 1.f, 98.f}, {0.4f, 0.4f, 0.01f, 2.f, 2.f, 99.f},
  };
  const int w = 29, h = 17;
  const std::vector<float> input = noisyPattern(w, h, 5);
  for (const Case& c : cases) {
    EnhEdge e(c.sigmaRow, c.sigmaCol, c.eps, 1.0, 1.0);
    e.amount = c.amount;
    e.offset = c.offset;
    e.clampMax = c.clampMax;
    const std::vector<float> out = sharpen(e, input, w, h);
    const Reference ref(input, w, h, e);
    EXPECT_EQ(out, ref.out) << c.sigmaRow << " " << c.sigmaCol << " " << c.clampMax;
    // The member images stay filled after proc, so each stage can be compared and not only the
    // output.
    EXPECT_EQ(PlaneRecord::samplesOf(e.base), ref.base);
    EXPECT_EQ(PlaneRecord::samplesOf(e.detail), ref.detail);
    EXPECT_EQ(PlaneRecord::samplesOf(e.ratio), ref.ratio);
    EXPECT_EQ(e.workWidth, w);
    EXPECT_EQ(e.workHeight, h);
  }
}

// Exactly with the plain gain 1 (base + (c - base) is c again); with another gain the base differs from c by the
// 7-tap table's rounding (each row sums to 1 within 2e-4), which the gain scales.
TEST(EnhEdge, FlatImageComesBackUnchanged) {
  const std::vector<float> flat(20 * 12, 0.625f);
  EnhEdge e(1.5f, 1.5f, 1e-4f, 1.0, 1.0);
  e.amount = 10.f;
  EXPECT_EQ(sharpen(e, flat, 20, 12), flat);
  // On a flat image every sample equals both extremes, so a = b = 0 and the ratio is 0 whatever
  // the amount.
  for (const float v : PlaneRecord::samplesOf(e.ratio)) EXPECT_EQ(v, 0.f);
  e.offset = 3.f;
  // With g = 0 and offset 3 the output is 3c - 2 x base, so its error is twice the base's rounding
  // error. That is where the factor 2 in the tolerance comes from.
  for (const float v : sharpen(e, flat, 20, 12)) EXPECT_NEAR(v, 0.625f, 2.f * 4e-4f * 0.625f);
}

TEST(EnhEdge, NoGainGivesTheInputWithinFloatRounding) {
  // amount defaults to 0, so the gain is the offset of 1 and the output is (d - base) + base,
  // which may differ from d in the last float bits.
  EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  const int w = 31, h = 19;
  const std::vector<float> input = noisyPattern(w, h, 9);
  const std::vector<float> out = sharpen(e, input, w, h);
  for (std::size_t i = 0; i < input.size(); ++i) EXPECT_NEAR(out[i], input[i], 1e-6f) << i;
}

// A blurred step: the transition gets steeper, and the gate keeps the result inside the range the input spans
// around it (an unsharp mask of the same strength would overshoot).
TEST(EnhEdge, SoftStepGainsContrastWithoutOvershoot) {
  const int w = 40, h = 9;
  std::vector<float> input(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      input[static_cast<std::size_t>(y) * w + x] = 0.2f + 0.6f / (1.f + std::exp(-(static_cast<float>(x) - 19.5f)));
  EnhEdge e(1.5f, 1.5f, 1e-4f, 1.0, 1.0);
  e.amount = 2.f;
  const std::vector<float> out = sharpen(e, input, w, h);
  const int y = h / 2;
  const auto at = [&](const std::vector<float>& v, int x) { return v[static_cast<std::size_t>(y) * w + x]; };
  // The slope across the middle of the sigmoid must grow by more than 10 percent.
  EXPECT_GT(at(out, 20) - at(out, 19), 1.1f * (at(input, 20) - at(input, 19)));
  // The sigmoid spans 0.2 to 0.8, so staying inside that range means no overshoot.
  for (int x = 0; x < w; ++x) {
    EXPECT_GE(at(out, x), 0.2f) << x;
    EXPECT_LE(at(out, x), 0.8f) << x;
  }
}

TEST(EnhEdge, SharpStepIsGatedOffAndKeepsThePlainGain) {
  const int w = 24, h = 10;
  std::vector<float> input(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) input[static_cast<std::size_t>(y) * w + x] = x < 12 ? 0.25f : 0.75f;
  EnhEdge e(1.5f, 1.5f, 1e-4f, 1.0, 1.0);
  // Every sample of a two-level step equals its 3 x 3 max or min, so min(a, b) is 0 and an amount
  // of 50 has no effect. Only the offset of 1.5 scales the detail.
  e.amount = 50.f;
  e.offset = 1.5f;
  const std::vector<float> out = sharpen(e, input, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(e.ratio.row(y)[x], 0.f) << x << "," << y;
      EXPECT_EQ(out[static_cast<std::size_t>(y) * w + x], e.detail.row(y)[x] * 1.5f + e.base.row(y)[x]);
    }
}

TEST(EnhEdge, FinishCapsTheRatioGainOnlyBelow99) {
  const int w = 25, h = 15;
  const std::vector<float> input = noisyPattern(w, h, 21);
  EnhEdge e(1.5f, 1.5f, 1e-3f, 1.0, 1.0);
  // This first call fills base, detail and ratio. finish is then called alone to rebuild the
  // output from those members with a new amount and cap.
  sharpen(e, input, w, h);
  e.amount = 1000.f;
  e.offset = 1.f;
  for (const float cap : {98.f, 99.f, 1000.f}) {
    e.clampMax = cap;
    ScopedImg<PIMG<float>> out;
    ASSERT_EQ(e.finish(out.get()), 1);
    int capped = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float g = e.ratio.row(y)[x] * e.amount;
        if (cap < 99.f && g > cap) {
          g = cap;
          ++capped;
        }
        EXPECT_EQ(out->row(y)[x], (g + 1.f) * e.detail.row(y)[x] + e.base.row(y)[x]);
      }
    // The count shows that the 98 cap actually clipped some samples, so the equality above tested
    // the clamp.
    if (cap < 99.f) EXPECT_GT(capped, 0);
  }
}

TEST(EnhEdge, OuterThreeRowsAndColumnsKeepTheInput) {
  const int w = 21, h = 14;
  const std::vector<float> input = noisyPattern(w, h, 3);
  EnhEdge e(2.f, 0.9f, 1e-4f, 1.0, 1.0);
  e.amount = 7.f;
  e.offset = 2.5f;
  // Even with gain 7 and offset 2.5, base equals the input on the ring, so detail is 0 and the
  // output is the input there.
  const std::vector<float> out = sharpen(e, input, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3)
        EXPECT_EQ(out[static_cast<std::size_t>(y) * w + x], input[static_cast<std::size_t>(y) * w + x]);
}

TEST(EnhEdge, SigmasOfPoint4LeaveTheBaseUnblurred) {
  const int w = 16, h = 16;
  const std::vector<float> input = noisyPattern(w, h, 4);
  EnhEdge e(0.4f, 0.4f, 1e-4f, 1.0, 1.0);
  e.amount = 3.f;
  // With both passes off, base is the input and detail is 0, so any gain returns the input
  // exactly.
  EXPECT_EQ(sharpen(e, input, w, h), input);
  EXPECT_EQ(PlaneRecord::samplesOf(e.base), input);
  for (const float v : PlaneRecord::samplesOf(e.detail)) EXPECT_EQ(v, 0.f);
}

TEST(EnhEdge, InAndOutMayBeOneRecord) {
  const int w = 19, h = 13;
  const std::vector<float> input = noisyPattern(w, h, 8);
  EnhEdge e(1.5f, 1.5f, 1e-3f, 1.0, 1.0);
  e.amount = 2.f;
  const std::vector<float> expected = sharpen(e, input, w, h);
  PlaneRecord plane(w, h, [&](int x, int y) { return input[static_cast<std::size_t>(y) * w + x]; });
  // Input and output are the same record, so proc has to read what it needs before it overwrites
  // the plane.
  ASSERT_EQ(e.proc(&plane.view, &plane.view), 1);
  EXPECT_EQ(plane.samples(), expected);
  EXPECT_TRUE(plane.marginIntact());
  // Two records of one block are one image too.
  PlaneRecord shared(w, h, [&](int x, int y) { return input[static_cast<std::size_t>(y) * w + x]; });
  PIMG<float> alias = shared.view;
  ASSERT_EQ(e.proc(&shared.view, &alias), 1);
  EXPECT_EQ(shared.samples(), expected);
  // Calls of one size keep the member images.
  const float* base = e.base.data;
  e.proc(&plane.view, &plane.view);
  EXPECT_EQ(e.base.data, base);
}

// Factors within 1e-4 of one count as one: 1 + 5e-5 and 1 - 5e-5 give the same bytes and no
// resized working size.
TEST(EnhEdge, FactorsWithin1e4OfOneDoNotResize) {
  const int w = 17, h = 12;
  const std::vector<float> input = noisyPattern(w, h, 6);
  EnhEdge plain(1.5f, 1.5f, 1e-3f, 1.0, 1.0), nearOne(1.5f, 1.5f, 1e-3f, 1.0 + 5e-5, 1.0 - 5e-5);
  plain.amount = nearOne.amount = 2.f;
  EXPECT_EQ(sharpen(nearOne, input, w, h), sharpen(plain, input, w, h));
  EXPECT_EQ(nearOne.workWidth, w);
}

TEST(EnhEdge, ResizesByTheFactorsBeforeSharpening) {
  const int w = 15, h = 11;
  const std::vector<float> input = noisyPattern(w, h, 12);
  EnhEdge e(1.5f, 1.5f, 1e-3f, 2.0, 1.0);
  e.amount = 2.f;
  const std::vector<float> out = sharpen(e, input, w, h);
  ASSERT_EQ(e.workWidth, 2 * w);
  ASSERT_EQ(e.workHeight, h);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(2 * w * h));
  // The resized input, sharpened as an input of that size.
  std::vector<float> resized(out.size());
  // resizeCubic is called with the same sizes and factors as the object, so this builds the
  // working copy proc is expected to sharpen.
  ASSERT_EQ(prim::resizeCubic(input.data(), w * sizeof(float), {w, h}, resized.data(), 2 * w * sizeof(float),
                              {2 * w, h}, 2.0, 1.0),
            prim::kOk);
  EnhEdge same(1.5f, 1.5f, 1e-3f, 1.0, 1.0);
  same.amount = 2.f;
  EXPECT_EQ(out, sharpen(same, resized, 2 * w, h));
}

TEST(EnhEdge, WorkingSizesBelowSevenComeBackAsTheWorkingCopy) {
  EnhEdge e(1.5f, 1.5f, 1e-3f, 1.0, 1.0);
  e.amount = 4.f;
  e.offset = 2.f;
  // A working width or height below 7 returns the working copy unsharpened, even with gain 4 and
  // offset 2.
  for (const auto& [w, h] : {std::pair{6, 20}, std::pair{20, 6}, std::pair{1, 1}, std::pair{3, 9}}) {
    const std::vector<float> input = noisyPattern(w, h, 13);
    EXPECT_EQ(sharpen(e, input, w, h), input) << w << "x" << h;
  }
  // Shrunk to 6 x 6, then copied.
  EnhEdge shrink(1.5f, 1.5f, 1e-3f, 0.5, 0.5);
  shrink.amount = 4.f;
  const std::vector<float> input = noisyPattern(12, 13, 14);
  std::vector<float> resized(36);
  // 13 rows at factor 0.5 give the 6 rows that the expected size here states.
  EXPECT_EQ(prim::resizeCubic(input.data(), 12 * sizeof(float), {12, 13}, resized.data(), 6 * sizeof(float), {6, 6}, 0.5, 0.5), prim::kOk);
  EXPECT_EQ(sharpen(shrink, input, 12, 13), resized);
  // Shrunk to nothing: an empty result.
  EnhEdge vanish(1.5f, 1.5f, 1e-3f, 0.01, 1.0);
  PlaneRecord in(12, 12, [](int, int) { return 1.f; });
  ScopedImg<PIMG<float>> out;
  EXPECT_EQ(vanish.proc(&in.view, out.get()), 1);
  EXPECT_EQ(out->width, 0);
  EXPECT_EQ(out->data, nullptr);
}

TEST(EnhEdge, FreshWorkImagesDoNotReachTheOutput) {
  const int w = 23, h = 18;
  const std::vector<float> input = noisyPattern(w, h, 15);
  // The same sharpening runs once with fresh blocks filled with 0x00 bytes and once with 0xff
  // bytes. Equal results show that every output sample is computed and none is read from memory
  // that was never written.
  std::vector<float> results[2];
  for (int k = 0; k < 2; ++k) {
    prim::hooks::fillNewBlocks(k == 0 ? 0x00 : 0xff);  // 0xffffffff is a NaN
    EnhEdge e(1.3f, 1.7f, 1e-3f, 1.0, 1.0);
    e.amount = 3.f;
    results[k] = sharpen(e, input, w, h);
    prim::hooks::fillNewBlocks(-1);
  }
  EXPECT_EQ(results[0], results[1]);
}

// The video engines sharpen tiles from parallel loops, one object per tile.
TEST(EnhEdge, TilesSharpenedInParallelMatchTheSerialResult) {
  const int w = 33, h = 21, tiles = 16;
  std::vector<std::vector<float>> inputs, serial(tiles), parallel(tiles);
  for (int t = 0; t < tiles; ++t) inputs.push_back(noisyPattern(w, h, 100 + t));
  // Each call builds its own object and records, so tiles share no state.
  const auto run = [&](int t) {
    EnhEdge e(1.25f, 1.25f, 1e-4f, 1.0, 1.0);
    e.amount = 1.5f;
    e.offset = 1.2f;
    PlaneRecord in(w, h, [&](int x, int y) { return inputs[t][static_cast<std::size_t>(y) * w + x]; });
    ScopedImg<PIMG<float>> out;
    e.proc(&in.view, out.get());
    return PlaneRecord::samplesOf(*out);
  };
  for (int t = 0; t < tiles; ++t) serial[t] = run(t);
#pragma omp parallel for num_threads(8) schedule(dynamic, 1)
  for (int t = 0; t < tiles; ++t) parallel[t] = run(t);
  EXPECT_EQ(serial, parallel);
}

TEST(EnhEdge, FailedAllocationsThrowMemoryException) {
  const int w = 20, h = 16;
  PlaneRecord in(w, h, [](int x, int y) { return ramp(x, y); });
  int failures = 0;
  // nth counts up until a whole proc finishes without a throw. Each failing position must throw
  // MemoryException, and a fresh object and output are used for every try.
  for (int nth = 1;; ++nth) {
    EnhEdge e(1.5f, 1.5f, 1e-3f, 1.0, 1.0);
    ScopedImg<PIMG<float>> out;
    prim::hooks::failAllocations(nth);
    bool threw = false;
    try {
      e.proc(&in.view, out.get());
    } catch (const MemoryException&) {
      threw = true;
    }
    prim::hooks::failAllocations(0);
    if (!threw) break;
    ++failures;
  }
  EXPECT_GE(failures, 5);  // out, the three members and the rows of local extremes
}

}  // namespace

namespace {

// Outside parallel regions a large plane is sharpened in bands of rows on several threads.
TEST(EnhEdge, OneAndEightThreadsGiveTheSameBytes) {
  const int w = 400, h = 300;
  const std::vector<float> input = noisyPattern(w, h, 5);
  const auto run = [&](int threads) {
    // withThreads runs the lambda under the given thread count. The 400 x 300 plane is large
    // enough to be split into bands, and the bytes must not depend on the split.
    return qvtest::withThreads(threads, [&] {
      EnhEdge e(1.25f, 1.25f, 1e-4f, 1.0, 1.0);
      e.amount = 3.3f;
      e.offset = 1.1f;
      return sharpen(e, input, w, h);
    });
  };
  EXPECT_EQ(run(1), run(8));
}

}  // namespace
