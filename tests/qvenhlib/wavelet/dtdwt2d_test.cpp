/*
 * Checks the dual-tree complex wavelet transform and its parts: WaveletBand storage with periodic
 * margins, single-level analysis and synthesis for each tree and filter pair, the filter table,
 * and CDTDWT2d, which pads a plane, runs forward and inverse over all levels and exposes each
 * band. The usual path is loading into t.image, forward, optional edits through band, then inverse
 * and copyTo. The tests pin the error codes: 2 for shape or margin problems and planes too small
 * for the padding, 4 for a bad tree or pair index, and 5 for a bad level count, while accessors
 * return nullptr, 0 or false instead.
 */
#include "qvenhlib/wavelet/dtdwt2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "prim/core/geometry.h"
#include "foundation/errors.h"
#include "tests/support/float_plane.h"
#include "tests/support/random_image.h"

using namespace rk; using namespace qvenh;

namespace {

using qvtest::makePlane;
using qvtest::randomPlane;

// Copies the plane's region into the padded transform input; returns 0, or 2 when the plane is
// under half the padded size in either direction.
int load(CDTDWT2d& t, GIMG<float>& plane) {
  return t.image->copyFrom(plane.roi, plane.step, ImgSize{plane.roiWidth, plane.roiHeight});
}

// Forward then inverse, the region copied back into a plane of the input's size.
float roundTripError(CDTDWT2d& t, GIMG<float>& in) {
  auto out = makePlane(in.roiWidth, in.roiHeight, [](int, int) { return 0.f; });
  // inverse(false) does not promise to keep the coefficients, and this helper needs only the
  // reconstructed image.
  EXPECT_EQ(t.forward(), 0);
  EXPECT_EQ(t.inverse(false), 0);
  // copyTo writes only as much as out's size, so the padding beyond the plane is dropped.
  t.image->copyTo(out->roi, out->step, ImgSize{out->roiWidth, out->roiHeight});
  return qvtest::maxAbsDiff(in, *out);
}

TEST(Dtcwt, RoundTripReproducesPlanesOfEverySizeAndLevelCount) {
  const ImgSize sizes[] = {{50, 70}, {100, 100}, {420, 300}, {544, 200}, {768, 140}, {100, 33}};
  int roundTrips[8] = {};
  for (const ImgSize size : sizes) {
    auto plane = randomPlane(size.width, size.height, 17 + size.width);
    for (int levels = 0; levels <= 7; ++levels) {
      CDTDWT2d t(size, levels);
      // m is 2 << levels, the multiple the padding rounds up to: 6 levels give 128, so 100 pads to
      // 128, and 420 with 7 levels (m = 256) pads to 512.
      const int m = 2 << levels;
      ASSERT_EQ(t.paddedWidth() % m, 0);
      ASSERT_LT(t.paddedWidth() - size.width, m);
      // The transform refuses a plane below half its padded size in either direction, leaving it alone.
      if (size.width < t.paddedWidth() / 2 || size.height < t.paddedHeight() / 2) {
        EXPECT_EQ(load(t, *plane), 2) << size.width << "x" << size.height << " levels " << levels;
        continue;
      }
      ASSERT_EQ(load(t, *plane), 0);
      EXPECT_LT(roundTripError(t, *plane), 1e-6f) << size.width << "x" << size.height << " levels " << levels;
      ++roundTrips[levels];
    }
  }
  // Each level count must have round-tripped at least three of the six sizes; with 7 levels only
  // 420x300, 544x200 and 768x140 fit, since widths 50 and 100 pad to 256.
  for (int levels = 0; levels <= 7; ++levels) EXPECT_GE(roundTrips[levels], 3) << levels;
}

TEST(Dtcwt, EveryTreePairAloneReconstructsItsLevel) {
  for (const bool first : {true, false}) {
    for (const ImgSize size : {ImgSize{4, 4}, ImgSize{8, 12}, ImgSize{40, 24}}) {
      // Input and output share one size, as do the coefficient bands below, and every band uses a
      // margin of 5.
      WaveletBand in(size, 0, 5), out(size, 0, 5);
      qvtest::Rng rng(5);
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) *in.at(x, y) = static_cast<float>(rng.uniform() - 0.5);
      // The filters read into the margins, so they are filled here before analysis, and for the
      // coefficient bands before synthesis.
      in.extendPeriodic();
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          WaveletBand c0(size, 1, 5), c1(size, 2, 5), c2(size, 3, 5), c3(size, 4, 5);
          WaveletScratch scratch;
          // first picks the tree and i, j the filter pair; each of the eight combinations must
          // invert perfectly on its own.
          ASSERT_EQ(analyzeLevel(first, i, j, in, c0, c1, c2, c3, scratch), 0);
          for (WaveletBand* c : {&c0, &c1, &c2, &c3}) c->extendPeriodic();
          ASSERT_EQ(synthesizeLevel(first, i, j, c0, c1, c2, c3, out, scratch), 0);
          for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
              ASSERT_NEAR(*out.at(x, y), *in.at(x, y), 1e-6f) << first << i << j << " at " << x << "," << y;
        }
    }
  }
}

TEST(Dtcwt, PaddingRepeatsThePlaneAndMarginsFollowThePaddedPeriod) {
  auto plane = randomPlane(100, 100, 3);
  CDTDWT2d t(ImgSize{100, 100}, 6);
  ASSERT_EQ(t.paddedWidth(), 128);
  ASSERT_EQ(t.paddedHeight(), 128);
  ASSERT_EQ(load(t, *plane), 0);
  WaveletBand& b = *t.image;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(*b.at(x, y), plane->roiRow(y % 100)[x % 100]) << x << "," << y;
  for (int y = -5; y < 133; ++y)
    for (int x = -5; x < 133; ++x) ASSERT_EQ(*b.at(x, y), *b.at((x + 128) % 128, (y + 128) % 128)) << x << "," << y;
}

TEST(Dtcwt, CoefficientEnergyIsFourTimesThePlaneEnergy) {
  for (const ImgSize size : {ImgSize{64, 64}, ImgSize{100, 70}}) {
    auto plane = randomPlane(size.width, size.height, 9);
    CDTDWT2d t(size, 4);
    ASSERT_EQ(load(t, *plane), 0);
    double planeEnergy = 0;
    // The reference energy is taken over the whole padded image, repeats included, since that is
    // the input the transform sees.
    for (int y = 0; y < t.paddedHeight(); ++y)
      for (int x = 0; x < t.paddedWidth(); ++x) planeEnergy += double(*t.image->at(x, y)) * *t.image->at(x, y);
    ASSERT_EQ(t.forward(), 0);
    const auto energy = [](const GIMG<float>& g) {
      double e = 0;
      for (int y = 0; y < g.roiHeight; ++y)
        for (int x = 0; x < g.roiWidth; ++x) {
          const float v = prim::rowAt(g.roi, g.step, y)[x];
          e += double(v) * v;
        }
      return e;
    };
    double coefficients = 0;
    // Each level has six orientations, each with a real and an imaginary band.
    for (int l = 0; l < t.levels; ++l)
      for (int o = 0; o < 6; ++o) coefficients += energy(*t.band(l, o, true)) + energy(*t.band(l, o, false));
    // The coarsest level holds four low-pass bands, read with the real flag.
    for (int o = 0; o < 4; ++o) coefficients += energy(*t.band(t.levels, o, true));
    // Summed over all bands, the energy must be four times the padded input energy to within 1e-5.
    EXPECT_NEAR(coefficients / (4 * planeEnergy), 1.0, 1e-5);
  }
}

// Magnitudes and real parts of every orientation of one level, sample by sample.
struct LevelParts {
  std::vector<float> magnitude, real;
};

// Gathers the magnitude and real part of all six orientations at one level into flat vectors in
// the same order, so two transforms can be compared sample by sample.
LevelParts levelParts(CDTDWT2d& t, int level) {
  LevelParts p;
  for (int o = 0; o < 6; ++o) {
    const GIMG<float>* re = t.band(level, o, true);
    GIMG<float> mag(re->roiWidth, re->roiHeight);
    // magnitude returns 1 on success; false asks for no normalisation.
    EXPECT_EQ(t.magnitude(level, o, false, mag), 1);
    for (int y = 0; y < mag.height; ++y)
      for (int x = 0; x < mag.width; ++x) {
        p.magnitude.push_back(mag.row(y)[x]);
        p.real.push_back(prim::rowAt(re->roi, re->step, y)[x]);
      }
  }
  return p;
}

// |a - b| / |a| over two sample sets.
double relativeChange(const std::vector<float>& a, const std::vector<float>& b) {
  double d = 0, n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += std::pow(a[i] - b[i], 2.0), n += std::pow(a[i], 2.0);
  return std::sqrt(d / n);
}

TEST(Dtcwt, HalfPixelShiftKeepsMagnitudesWhileRealPartsMove) {
  // A periodic pattern of a few oriented waves, sampled at x and at x + 0.5.
  const auto pattern = [](double shift) {
    return [shift](int x, int y) {
      // Whole cycle counts (3, 7 and 13 across 64 samples in x) keep the shifted pattern periodic
      // over the 64-sample plane, so only its phase changes.
      const double u = (x + shift) * 2 * M_PI / 64, v = y * 2 * M_PI / 64;
      return static_cast<float>(std::cos(3 * u + 2 * v) + 0.7 * std::sin(7 * u - 5 * v + 1) +
                                0.5 * std::cos(13 * u + 1));
    };
  };
  auto a = makePlane(64, 64, pattern(0)), b = makePlane(64, 64, pattern(0.5));
  CDTDWT2d ta(ImgSize{64, 64}, 3), tb(ImgSize{64, 64}, 3);
  ASSERT_EQ(load(ta, *a), 0);
  ASSERT_EQ(load(tb, *b), 0);
  ASSERT_EQ(ta.forward(), 0);
  ASSERT_EQ(tb.forward(), 0);
  for (int l = 0; l < 3; ++l) {
    const LevelParts pa = levelParts(ta, l), pb = levelParts(tb, l);
    const double magnitudeChange = relativeChange(pa.magnitude, pb.magnitude);
    const double realChange = relativeChange(pa.real, pb.real);
    // The real parts alone move several times as much as the magnitudes.
    EXPECT_LT(magnitudeChange, 0.2) << "level " << l;
    EXPECT_GT(realChange, 3 * magnitudeChange) << "level " << l;
  }
}

TEST(Dtcwt, RefusesBadShapesAndLevelCounts) {
  // Level counts run from 0 to 7; -1 and 8 make the constructor throw 5.
  for (const int levels : {-1, 8}) {
    try {
      CDTDWT2d t(ImgSize{64, 64}, levels);
      ADD_FAILURE() << levels;
    } catch (int code) {
      EXPECT_EQ(code, 5);
    }
  }
  // A band side that is odd or zero throws 2.
  for (const ImgSize size : {ImgSize{7, 8}, ImgSize{8, 9}, ImgSize{0, 8}}) {
    try {
      WaveletBand b(size, 1, 5);
      ADD_FAILURE() << size.width << "x" << size.height;
    } catch (int code) {
      EXPECT_EQ(code, 2);
    }
  }
}

TEST(Dtcwt, BanksReportWrongShapesBordersAndTrees) {
  WaveletBand in(ImgSize{16, 16}, 0, 5), odd(ImgSize{16, 12}, 0, 5);
  WaveletBand c0(ImgSize{16, 16}, 1, 5), c1(ImgSize{16, 16}, 2, 5), c2(ImgSize{16, 16}, 3, 5),
      c3(ImgSize{16, 16}, 4, 5);
  WaveletBand wrongBorder(ImgSize{16, 16}, 4, 4), smaller(ImgSize{12, 16}, 4, 5);
  WaveletBand in6(ImgSize{6, 6}, 0, 5), c6(ImgSize{6, 6}, 1, 5);
  WaveletScratch s;
  // The matching case succeeds, and each mismatch after it changes one thing: a margin of 4
  // instead of 5, a band 12 wide, or an input 12 high against 16-high coefficient bands.
  EXPECT_EQ(analyzeLevel(true, 0, 0, in, c0, c1, c2, c3, s), 0);
  EXPECT_EQ(analyzeLevel(true, 0, 0, in, c0, c1, c2, wrongBorder, s), 2);
  EXPECT_EQ(analyzeLevel(true, 0, 0, in, c0, c1, c2, smaller, s), 2);
  EXPECT_EQ(analyzeLevel(true, 0, 0, odd, c0, c1, c2, c3, s), 2);
  // A filter pair index of 2 for analysis or -1 for synthesis returns 4.
  EXPECT_EQ(analyzeLevel(false, 2, 0, in, c0, c1, c2, c3, s), 4);
  EXPECT_EQ(synthesizeLevel(false, 0, -1, c0, c1, c2, c3, in, s), 4);
  EXPECT_EQ(synthesizeLevel(false, 0, 0, c0, c1, c2, smaller, in, s), 2);
  // 6 is even but not a multiple of 4: its half would be odd at the next level.
  EXPECT_EQ(analyzeLevel(true, 0, 0, in6, c6, c6, c6, c6, s), 2);
}

TEST(Dtcwt, FilterTableHoldsReversedAnalysisFiltersForSynthesis) {
  for (const bool first : {true, false})
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        const float *a[4], *g[4];
        ASSERT_TRUE(selectAnalysisFilters(first, i, j, &a[0], &a[1], &a[2], &a[3]));
        ASSERT_TRUE(selectSynthesisFilters(first, i, j, &g[0], &g[1], &g[2], &g[3]));
        for (int f = 0; f < 4; ++f)
          for (int k = 0; k < 10; ++k) EXPECT_EQ(g[f][k], a[f][9 - k]);
        // Each low-pass filter passes a constant with gain sqrt(2); each high-pass filter blocks it.
        double low = 0, high = 0;
        for (int k = 0; k < 10; ++k) low += a[0][k], high += a[1][k];
        EXPECT_NEAR(low, std::sqrt(2.0), 1e-6);
        EXPECT_NEAR(high, 0.0, 1e-6);
      }
  const float *r0, *r1, *r2, *r3;
  // An invalid pair index returns false and sets the outputs to null.
  EXPECT_FALSE(selectAnalysisFilters(true, 2, 0, &r0, &r1, &r2, &r3));
  EXPECT_EQ(r0, nullptr);
}

TEST(Dtcwt, BandAccessMagnitudeAndWeights) {
  CDTDWT2d t(ImgSize{32, 32}, 2);
  // band(levels, o) with o from 0 to 3 returns the coarsest low-pass images; o = 4 there, a
  // negative level, or orientation 6 return nullptr.
  EXPECT_EQ(t.band(2, 0, true), t.bands[1][0][0][0]->image.get());
  EXPECT_EQ(t.band(2, 3, false), t.bands[1][1][1][0]->image.get());
  EXPECT_EQ(t.band(2, 4, true), nullptr);
  EXPECT_EQ(t.band(-1, 0, true), nullptr);
  EXPECT_EQ(t.band(0, 6, true), nullptr);
  EXPECT_EQ(t.band(0, 0, true), t.bands[0][0][0][2]->image.get());
  EXPECT_EQ(t.band(0, 5, false), t.bands[0][1][1][2]->image.get());

  // Real parts only: the magnitude is the absolute value, normalised by the level's factor on request.
  GIMG<float>* re = t.band(1, 1, true);
  GIMG<float>* im = t.band(1, 1, false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      re->roiRow(y)[x] = static_cast<float>((x - 3) * (y + 1)) * 0.1f;
      im->roiRow(y)[x] = 0.f;
    }
  GIMG<float> mag(8, 8), wrong(8, 7);
  ASSERT_EQ(t.magnitude(1, 1, false, mag), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(mag.row(y)[x], std::fabs(re->roiRow(y)[x]));
  ASSERT_EQ(t.magnitude(1, 1, true, mag), 1);
  // With normalisation the magnitude is multiplied by dtcwtLevelNorm for that level.
  EXPECT_EQ(mag.row(0)[0], std::fabs(re->roiRow(0)[0]) * dtcwtLevelNorm[1]);
  // A destination of another size, or a level past the coarsest, returns 0.
  EXPECT_EQ(t.magnitude(1, 1, false, wrong), 0);
  EXPECT_EQ(t.magnitude(3, 0, false, mag), 0);
  // The coarsest low band serves as both parts.
  GIMG<float>* low = t.band(2, 0, true);
  low->roiRow(0)[0] = -3.f;
  ASSERT_EQ(t.magnitude(2, 0, false, mag), 1);
  // The low value serves as both the real and the imaginary part, so -3 gives sqrt(9 + 9) = 3 sqrt
  // 2.
  EXPECT_FLOAT_EQ(mag.row(0)[0], 3.f * std::sqrt(2.f));

  // bandWeight gives 1 for level -1 and for the coarsest level, and 0 for orientation 6.
  EXPECT_EQ(t.bandWeight(-1, 0, true), 1.f);
  EXPECT_EQ(t.bandWeight(2, 0, true), 1.f);
  EXPECT_EQ(t.bandWeight(0, 6, true), 0.f);
  EXPECT_EQ(t.bandWeight(1, 2, false), 0.f);
}

TEST(Dtcwt, InverseWithRecombineLeavesTheCoefficientsAsForwardMadeThem) {
  auto plane = randomPlane(48, 40, 21);
  CDTDWT2d t(ImgSize{48, 40}, 2);
  ASSERT_EQ(load(t, *plane), 0);
  ASSERT_EQ(t.forward(), 0);
  GIMG<float>* b = t.band(1, 3, false);
  const float before = b->roiRow(2)[3];
  // inverse(true) keeps each coefficient within 1e-6, while inverse(false) may overwrite them, as
  // the change at this sample shows.
  ASSERT_EQ(t.inverse(true), 0);
  EXPECT_NEAR(b->roiRow(2)[3], before, 1e-6f);
  ASSERT_EQ(t.inverse(false), 0);
  EXPECT_GT(std::fabs(b->roiRow(2)[3] - before), 1e-6f);
}

TEST(Dtcwt, LoadingRefusesSmallPlanesAndCopiesOutWhatFits) {
  // 100 x 100 with 6 levels pads to 128 x 128, so 64 is the smallest side accepted.
  CDTDWT2d t(ImgSize{100, 100}, 6);
  auto small = randomPlane(63, 100, 2);
  const float kept = *t.image->at(0, 0);
  EXPECT_EQ(load(t, *small), 2);
  EXPECT_EQ(*t.image->at(0, 0), kept);
  // A null source is refused with 2.
  EXPECT_EQ(t.image->copyFrom(nullptr, 400, ImgSize{100, 100}), 2);

  auto plane = randomPlane(64, 64, 4);
  EXPECT_EQ(load(t, *plane), 0);
  std::vector<float> out(200 * 200, -1.f);
  // The step is in bytes, 200 floats of 4 each. The 128 x 128 padded region lands in the top-left
  // corner: column 127 repeats plane column 63, and column 128 and row 128 keep -1.
  EXPECT_EQ(t.image->copyTo(out.data(), 200 * 4, ImgSize{200, 200}), 0);
  EXPECT_EQ(out[0], plane->roiRow(0)[0]);
  EXPECT_EQ(out[127], plane->roiRow(0)[63]);
  EXPECT_EQ(out[128], -1.f);
  EXPECT_EQ(out[127 * 200], plane->roiRow(63)[0]);
  EXPECT_EQ(out[128 * 200], -1.f);

  // A bottom-up view (negative step) loads upside down.
  ASSERT_EQ(t.image->copyFrom(plane->roiRow(63), -plane->step, ImgSize{64, 64}), 0);
  EXPECT_EQ(*t.image->at(5, 0), plane->roiRow(63)[5]);
  EXPECT_EQ(*t.image->at(5, 63), plane->roiRow(0)[5]);

  // Loading a whole image: its region over the band, margins periodic.
  auto whole = randomPlane(128, 128, 6);
  ASSERT_EQ(t.image->copyFromImage(*whole), 0);
  // copyFromImage also fills the margins periodically: column -1 holds column 127 of the 128-wide
  // image.
  EXPECT_EQ(*t.image->at(-1, 0), whole->roiRow(0)[127]);
  EXPECT_EQ(t.image->copyFromImage(*small), 2);
}

TEST(Dtcwt, BandHelpersAddTransposeAndCheckShapes) {
  WaveletBand a(ImgSize{6, 4}, 0, 5), b(ImgSize{6, 4}, 0, 5), t(ImgSize{4, 6}, 0, 5), c(ImgSize{6, 4}, 0, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) *a.at(x, y) = float(10 * y + x), *b.at(x, y) = 1.f;
  a.extendPeriodic();
  EXPECT_TRUE(a.sameShape(b));
  EXPECT_FALSE(a.sameShape(c));
  // addFrom demands an equal shape including the margin width, and c differs only in its margin of
  // 4.
  EXPECT_FALSE(a.addFrom(c));
  ASSERT_TRUE(a.addFrom(b));
  // a(2, 3) is 10 * 3 + 2 = 32, plus b's 1.
  EXPECT_EQ(*a.at(2, 3), 33.f);
  // Margins are added too: a's periodic margin plus b's zero margin.
  EXPECT_EQ(*a.at(-1, 0), 5.f);
  EXPECT_EQ(a.regionWidth(), 6);
  // transposeInto needs the swapped shape: b is 6 x 4 and fails, t is 4 x 6. Margins move with the
  // samples, so t(0, -1) equals a(-1, 0).
  EXPECT_FALSE(a.transposeInto(b));
  ASSERT_TRUE(a.transposeInto(t));
  EXPECT_EQ(*t.at(3, 2), 33.f);
  EXPECT_EQ(*t.at(0, -1), 5.f);
  // Resetting both regions of interest leaves the indexing of at unchanged.
  a.image->resetRoi();
  a.resetBandRoi();
  EXPECT_EQ(*a.at(2, 3), 33.f);
}

TEST(Dtcwt, ReleaseFreesEverythingAndReportsAnOverwrittenGuard) {
  // Clears any error left pending by earlier code, so the final check sees only what release adds.
  rk::takeDeferredError();
  CDTDWT2d t(ImgSize{16, 16}, 1);
  GIMG<float>& img = *t.bands[0][1][0][2]->image;
  // Zeroes the 4 bytes just past the last row of one band's buffer.
  std::memset(reinterpret_cast<char*>(img.data) + std::ptrdiff_t(img.step) * img.height, 0, 4);
  try {
    // release throws kErrGuard yet still frees every image and band pointer, and queues no
    // deferred error.
    t.release();
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, rk::kErrGuard);
  }
  EXPECT_EQ(t.image, nullptr);
  EXPECT_EQ(t.bands[0][0][0][0], nullptr);
  EXPECT_EQ(rk::takeDeferredError(), 0);
}

}  // namespace
