/*
 * Tests CBilateralGrid, which filters a float image in place using a separate or shared guide
 * image. configure(width, height, lo, hi, spatial sampling, range sampling, temporal flag) sizes
 * and allocates the 3D grids and returns 0 or an error code. run(image, guide, blend) returns 0,
 * or 2 when the grid is unconfigured or the images do not match. A plain double-precision
 * reference defines the expected output, and the other tests cover grid sizes, refusals, reuse of
 * storage, temporal blending, guard words, failed allocations and independence from thread count
 * and fresh memory contents.
 */
#include "qvenhlib/filters/bilateral_grid.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prim/core/alloc.h"
#include "foundation/errors.h"
#include "tests/support/img_planes.h"

using namespace rk; using namespace qvenh;

namespace {

// Runs every test under the allocation hooks that some tests use to count, fail or prefill
// allocations.
class BilateralGridTest : public qvtest::HookedAllocTest {};

// The whole filter written plainly, in double except where the cell of a pixel is decided (those steps are
// single precision by definition, and a cell boundary must fall where the filter puts it).
std::vector<double> reference(const GIMG<float>& image, const GIMG<float>& guide, float lo, float hi, int s, float r) {
  const int w = image.width, h = image.height;
  // The reference takes its grid size from the class, so both index the same cells.
  const auto size = CBilateralGrid::gridSizeFor(w, h, lo, hi, s, r);
  const int gw = size.width, gh = size.height, gd = size.depth;
  // Cells are stored with depth innermost: index (y·gw + x)·gd + z.
  auto at = [&](int x, int y, int z) { return (static_cast<std::size_t>(y) * gw + x) * gd + z; };
  const std::size_t n = static_cast<std::size_t>(gw) * gh * gd;
  // Each weight starts at a tiny non-zero value, so an empty cell divides cleanly when the values
  // are normalised below.
  std::vector<double> weight(n, 1e-11f), value(n, 0.0);
  const float k = (hi - lo) / r;
  auto clampGuide = [&](float g) { return std::min(std::max(g, lo), hi); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Splatting: a pixel goes to cell (2 + x/s, 2 + y/s, z), leaving two cells of margin on
      // every side. z is clamped into [2, gd − 3] so it stays inside that margin.
      int z = static_cast<int>((clampGuide(guide.row(y)[x]) - lo) * k + 2.f);
      z = std::clamp(z, 2, std::max(2, gd - 3));
      weight[at(2 + x / s, 2 + y / s, z)] += 1;
      value[at(2 + x / s, 2 + y / s, z)] += image.row(y)[x];
    }
  // Weights and values get the same linear blur, so any common scale factor cancels when value is
  // divided by weight.
  for (std::vector<double>* grid : {&weight, &value}) {
    std::vector<double>& g = *grid;
    std::vector<double> blur(n, 0.0);
    for (int y = 0; y < gh; ++y) {
      // Before blurring each y slice, the first and last inner cells are copied into ring 1 along
      // x and along z. This makes the edge a replicated border.
      for (int z = 1; z <= gd - 2; ++z) {
        g[at(1, y, z)] = g[at(2, y, z)];
        g[at(gw - 2, y, z)] = g[at(gw - 3, y, z)];
      }
      for (int x = 1; x <= gw - 2; ++x) {
        g[at(x, y, 1)] = g[at(x, y, 2)];
        g[at(x, y, gd - 2)] = g[at(x, y, gd - 3)];
      }
      for (int x = 1; x <= gw - 2; ++x)
        for (int z = 1; z <= gd - 2; ++z) {
          double sum = 0;
          for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) sum += (2 - std::abs(i)) * (2 - std::abs(j)) * g[at(x + i, y, z + j)];
          blur[at(x, y, z)] = sum / 16;
        }
    }
    for (int x = 0; x < gw; ++x)
      for (int z = 0; z < gd; ++z) {
        // Rows 1 and gh − 2 of the blurred grid are replicated from their inner neighbours before
        // the y pass.
        blur[at(x, 1, z)] = blur[at(x, 2, z)];
        blur[at(x, gh - 2, z)] = blur[at(x, gh - 3, z)];
      }
    for (int y = 1; y <= gh - 2; ++y)
      for (int x = 1; x <= gw - 2; ++x)
        for (int z = 1; z <= gd - 2; ++z)
          g[at(x, y, z)] = 2 * blur[at(x, y, z)] + blur[at(x, y - 1, z)] + blur[at(x, y + 1, z)];
  }
  for (std::size_t i = 0; i < n; ++i) value[i] /= weight[i];
  std::vector<double> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Slicing reads the grid half a cell back from where it splatted (offset 1.5 against 2). zf
      // is capped at gd − 2 so that z0 + 1 stays inside the grid.
      float zf = (clampGuide(guide.row(y)[x]) - lo) * k + 1.5f;
      zf = std::min(zf, static_cast<float>(gd - 2));
      const int z0 = static_cast<int>(zf);
      const double fz = zf - static_cast<float>(z0);
      // Example: x = 5 with s = 4 gives xf = 1.25 + 1.5 = 2.75, so x0 = 2 and fx = 0.75.
      const float xf = static_cast<float>(x) / static_cast<float>(s) + 1.f + 0.5f;
      const float yf = 1.5f + static_cast<float>(y) / static_cast<float>(s);
      const int x0 = static_cast<int>(xf), y0 = static_cast<int>(yf);
      const double fx = xf - static_cast<float>(x0), fy = yf - static_cast<float>(y0);
      double result = 0;
      // Trilinear interpolation of the normalised values from the 8 cells around (xf, yf, zf).
      for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx)
          for (int dz = 0; dz <= 1; ++dz)
            result +=
                (dy ? fy : 1 - fy) * (dx ? fx : 1 - fx) * (dz ? fz : 1 - fz) * value[at(x0 + dx, y0 + dy, z0 + dz)];
      out[static_cast<std::size_t>(y) * w + x] = result;
    }
  return out;
}

// The smallest and largest sample of the plane, used as the guide range passed to configure.
std::pair<float, float> rangeOf(const GIMG<float>& img) {
  float lo = img.row(0)[0], hi = lo;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      lo = std::min(lo, img.row(y)[x]);
      hi = std::max(hi, img.row(y)[x]);
    }
  return {lo, hi};
}

TEST_F(BilateralGridTest, AgreesWithAPlainReference) {
  struct Case {
    int w, h, s;
    float r;
    bool separateGuide;
  } cases[] = {{37, 29, 4, 0.1f, false}, {64, 48, 9, 0.03f, true}, {5, 3, 2, 0.25f, false}, {50, 41, 14, 0.005f, true}};
  for (const auto& c : cases) {
    GIMG<float> image(c.w, c.h), guide(c.w, c.h);
    qvtest::fillRandom(image, 0.f, 1.f, 100 + c.w);
    qvtest::fillRandom(guide, 0.1f, 0.9f, 200 + c.w);
    GIMG<float>& g = c.separateGuide ? guide : image;
    const auto [lo, hi] = rangeOf(g);
    const auto expected = reference(image, g, lo, hi, c.s, c.r);
    CBilateralGrid grid;
    // The last argument 0 turns off temporal blending, so every run stands alone.
    ASSERT_EQ(grid.configure(c.w, c.h, lo, hi, c.s, c.r, 0), 0);
    ASSERT_EQ(grid.run(&image, &g, 0.f), 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_NEAR(image.row(y)[x], expected[static_cast<std::size_t>(y) * c.w + x], 2e-5)
            << c.w << "x" << c.h << " at " << x << "," << y;
  }
}

TEST_F(BilateralGridTest, ConstantPlaneComesBackUnchanged) {
  // Each entry is a constant level with the range passed to configure. One entry has lo equal to
  // hi, and two put the level at an end of the range.
  for (const auto& [level, lo, hi] :
       {std::tuple{0.3f, 0.3f, 0.3f}, {0.3f, 0.f, 1.f}, {1.f, 0.f, 1.f}, {0.f, 0.f, 1.f}}) {
    GIMG<float> img(50, 40);
    qvtest::fillPlane(img, [l = level](int, int) { return l; });
    CBilateralGrid grid;
    ASSERT_EQ(grid.configure(50, 40, lo, hi, 6, 0.25f, 0), 0);
    ASSERT_EQ(grid.run(&img, &img, 0.f), 0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_NEAR(img.row(y)[x], level, 1e-6f) << level << " " << lo << ".." << hi;
  }
}

TEST_F(BilateralGridTest, StepEdgeStaysSharpWhileNoiseFalls) {
  const int w = 64, h = 64;
  GIMG<float> img(w, h);
  qvtest::Rng rng(77);
  qvtest::fillPlane(
      img, [&](int x, int) { return (x < 32 ? 0.2f : 0.8f) + static_cast<float>(0.06 * (rng.uniform() - 0.5)); });
  // Standard deviation over rows 8..h − 9 of a block of columns. The blocks stop short of the step
  // between columns 31 and 32.
  auto spread = [&](int x0, int x1) {
    double sum = 0, sq = 0;
    int count = 0;
    for (int y = 8; y < h - 8; ++y)
      for (int x = x0; x < x1; ++x) {
        sum += img.row(y)[x];
        sq += img.row(y)[x] * img.row(y)[x];
        ++count;
      }
    return std::sqrt(sq / count - (sum / count) * (sum / count));
  };
  auto columnMean = [&](int x) {
    double sum = 0;
    for (int y = 0; y < h; ++y) sum += img.row(y)[x];
    return sum / h;
  };
  const double leftBefore = spread(4, 28), rightBefore = spread(36, 60);
  const auto [lo, hi] = rangeOf(img);
  CBilateralGrid grid;
  ASSERT_EQ(grid.configure(w, h, lo, hi, 4, 0.1f, 0), 0);
  ASSERT_EQ(grid.run(&img, &img, 0.f), 0);
  EXPECT_LT(spread(4, 28), 0.5 * leftBefore);
  EXPECT_LT(spread(36, 60), 0.5 * rightBefore);
  // The columns on either side of the step must keep their own level, so the edge is not smoothed
  // across.
  EXPECT_NEAR(columnMean(31), 0.2, 0.03);
  EXPECT_NEAR(columnMean(32), 0.8, 0.03);
}

TEST_F(BilateralGridTest, GridSizesFollowTheSamplings) {
  struct Case {
    float r;
    int depth;
  } cases[] = {{0.25f, 8}, {0.2f, 9}, {0.3f, 8}, {1.f, 5}, {2.f, 5}};
  for (const auto& c : cases) {
    CBilateralGrid grid;
    // Width 10 and height 7 with s = 2 give 9 × 8, which fits ceil(size / s) + 4. The depths fit
    // ceil((hi − lo) / r) + 4: 0.3 gives ceil(3.33) + 4 = 8.
    ASSERT_EQ(grid.configure(10, 7, 0.f, 1.f, 2, c.r, 0), 0);
    EXPECT_EQ(grid.gridWidth, 9);
    EXPECT_EQ(grid.gridHeight, 8);
    EXPECT_EQ(grid.gridDepth, c.depth) << c.r;
  }
  CBilateralGrid grid;
  // A spatial sampling of 1 is refused with code 5, and the grid stays unconfigured.
  EXPECT_EQ(grid.configure(10, 7, 0.f, 1.f, 1, 0.25f, 0), 5);
  EXPECT_EQ(grid.gridWidth, 0);
  EXPECT_EQ(grid.width, 0);
  // 512/10 and 300/10 round up to 52 and 30, plus 4 each. The span 0.5 over 0.25 gives 2 + 4 = 6.
  const auto wide = CBilateralGrid::gridSizeFor(512, 300, 0.f, 0.5f, 10, 0.25f);
  EXPECT_EQ(wide.width, 56);
  EXPECT_EQ(wide.height, 34);
  EXPECT_EQ(wide.depth, 6);
}

TEST_F(BilateralGridTest, ConfigureRefusesSamplingsAndRangesThatDoNotFit) {
  CBilateralGrid grid;
  const float bad[] = {0.f, -0.1f, NAN, INFINITY, 0.001f};  // the last needs 1000 cells of 8-bit index
  // Each bad sampling returns 4. So do a NaN lo, lo above hi and a zero width, and each refusal
  // leaves no grid allocated.
  for (const float r : bad) EXPECT_EQ(grid.configure(16, 16, 0.f, 1.f, 2, r, 0), 4) << r;
  EXPECT_EQ(grid.configure(16, 16, NAN, 1.f, 2, 0.1f, 0), 4);
  EXPECT_EQ(grid.configure(16, 16, 1.f, 0.f, 2, 0.1f, 0), 4);
  EXPECT_EQ(grid.configure(0, 16, 0.f, 1.f, 2, 0.1f, 0), 4);
  EXPECT_EQ(grid.gridDepth, 0);
  EXPECT_FALSE(grid.weightGrid);
  // 1/252 gives 252 + 4 = 256 cells in depth, which is accepted.
  EXPECT_EQ(grid.configure(16, 16, 0.f, 1.f, 2, 1.f / 252, 0), 0);
  EXPECT_EQ(grid.gridDepth, 256);
}

TEST_F(BilateralGridTest, ReconfiguringTheSameGridAllocatesNothingButResetsFirstRun) {
  GIMG<float> img(30, 20);
  qvtest::fillRandom(img, 0.f, 1.f, 5);
  CBilateralGrid grid;
  ASSERT_EQ(grid.configure(30, 20, 0.f, 1.f, 4, 0.1f, 1), 0);
  // A temporal grid's first run clears firstRun.
  ASSERT_EQ(grid.run(&img, &img, 0.5f), 0);
  EXPECT_EQ(grid.firstRun, 0);
  const float* cells = grid.valueGrid.get();
  prim::hooks::failAllocations(0);
  // Configuring again with the same sizes reuses the existing storage: no allocation and the same
  // cell pointer. It sets firstRun back to 1, so the next run does not blend with the old frame.
  ASSERT_EQ(grid.configure(30, 20, 0.f, 1.f, 4, 0.1f, 1), 0);
  EXPECT_EQ(prim::hooks::allocationCalls(), 0);
  EXPECT_EQ(grid.valueGrid.get(), cells);
  EXPECT_EQ(grid.firstRun, 1);
  // Another range with the same grid size keeps the storage too.
  ASSERT_EQ(grid.configure(30, 20, 0.5f, 1.5f, 4, 0.1f, 1), 0);
  EXPECT_EQ(prim::hooks::allocationCalls(), 0);
}

TEST_F(BilateralGridTest, RunRefusesImagesOfAnotherSize) {
  GIMG<float> img(30, 20), narrow(29, 20), guide(30, 21);
  qvtest::fillRandom(img, 0.f, 1.f, 6);
  CBilateralGrid grid;
  // Code 2 before any configure.
  EXPECT_EQ(grid.run(&img, &img, 0.f), 2);  // not configured
  ASSERT_EQ(grid.configure(30, 20, 0.f, 1.f, 4, 0.1f, 0), 0);
  GIMG<float> before(30, 20);
  qvtest::copyPlane(img, before);
  EXPECT_EQ(grid.run(&narrow, &narrow, 0.f), 2);
  EXPECT_EQ(grid.run(&img, &guide, 0.f), 2);
  EXPECT_EQ(grid.run(&img, nullptr, 0.f), 2);
  // A refused run must leave the image untouched.
  EXPECT_TRUE(qvtest::samePlane(img, before));
}

TEST_F(BilateralGridTest, TemporalGridBlendsNormalisedCellsWithThePreviousRun) {
  const int w = 24, h = 18;
  GIMG<float> a(w, h), b(w, h);
  qvtest::fillRandom(a, 0.f, 1.f, 7);
  qvtest::fillRandom(b, 0.f, 1.f, 8);
  // The normalised value cells after a single non-temporal run, used as the reference for each
  // frame alone.
  auto cellsOf = [&](const GIMG<float>& img) {
    GIMG<float> work(w, h);
    qvtest::copyPlane(img, work);
    CBilateralGrid grid;
    grid.configure(w, h, 0.f, 1.f, 3, 0.2f, 0);
    grid.run(&work, &work, 0.f);
    const std::size_t n = static_cast<std::size_t>(grid.gridWidth) * grid.gridHeight * grid.gridDepth;
    return std::vector<float>(grid.valueGrid.get(), grid.valueGrid.get() + n);
  };
  const auto cellsA = cellsOf(a), cellsB = cellsOf(b);
  struct Case {
    float blend;
    float weightOfA;
  } cases[] = {{0.5f, 0.5f}, {3.f, 1.f}, {-1.f, 0.f}};
  // The blend is the weight kept from the previous run, clamped to [0, 1]: 3 keeps only A and -1
  // keeps only B.
  for (const auto& c : cases) {
    CBilateralGrid grid;
    ASSERT_EQ(grid.configure(w, h, 0.f, 1.f, 3, 0.2f, 1), 0);
    GIMG<float> wa(w, h), wb(w, h);
    qvtest::copyPlane(a, wa);
    qvtest::copyPlane(b, wb);
    ASSERT_EQ(grid.run(&wa, &wa, c.blend), 0);  // the first run after configure does not blend
    for (std::size_t i = 0; i < cellsA.size(); ++i) ASSERT_EQ(grid.valueGrid[i], cellsA[i]);
    ASSERT_EQ(grid.run(&wb, &wb, c.blend), 0);
    for (std::size_t i = 0; i < cellsA.size(); ++i)
      ASSERT_NEAR(grid.valueGrid[i], c.weightOfA * cellsA[i] + (1 - c.weightOfA) * cellsB[i], 1e-6f)
          << c.blend << " cell " << i;
    // After a run the previous grid holds this run's blended cells, ready for the next frame.
    for (std::size_t i = 0; i < cellsA.size(); ++i) ASSERT_EQ(grid.previousGrid[i], grid.valueGrid[i]);
  }
}

TEST_F(BilateralGridTest, GuideOutsideTheRangeActsAsItsEnds) {
  const int w = 20, h = 16;
  GIMG<float> image(w, h), inside(w, h), outside(w, h);
  qvtest::fillRandom(image, 0.f, 1.f, 9);
  qvtest::fillRandom(inside, 0.2f, 0.8f, 10);
  // Some guide samples sit exactly at the range ends. In the second guide the same samples move
  // outside the range, to -0.5 and 3.
  for (int y = 0; y < h; y += 3) inside.row(y)[y % w] = 0.2f;
  for (int y = 1; y < h; y += 3) inside.row(y)[(y * 7) % w] = 0.8f;
  qvtest::copyPlane(inside, outside);
  for (int y = 0; y < h; y += 3) outside.row(y)[y % w] = -0.5f;
  for (int y = 1; y < h; y += 3) outside.row(y)[(y * 7) % w] = 3.f;
  GIMG<float> out1(w, h), out2(w, h);
  qvtest::copyPlane(image, out1);
  qvtest::copyPlane(image, out2);
  CBilateralGrid grid;
  ASSERT_EQ(grid.configure(w, h, 0.2f, 0.8f, 4, 0.05f, 0), 0);
  ASSERT_EQ(grid.run(&out1, &inside, 0.f), 0);
  ASSERT_EQ(grid.run(&out2, &outside, 0.f), 0);
  // Guide values below lo or above hi must behave exactly like lo and hi.
  EXPECT_TRUE(qvtest::samePlane(out1, out2));
}

TEST_F(BilateralGridTest, ValueRangeAboveOneStaysInsideTheGrid) {
  // 16-bit planes reach 1.5: the range scaling then asks for cells past the grid's depth.
  const int w = 64, h = 40;
  GIMG<float> img(w, h);
  qvtest::fillRandom(img, 0.f, 1.5f, 11);
  img.row(0)[0] = 0.f;
  img.row(5)[7] = 1.5f;
  CBilateralGrid grid;
  // 240 cells of range plus 4 gives 244, checked below.
  ASSERT_EQ(grid.configure(w, h, 0.f, 1.5f, 6, 1.5f / 240, 0), 0);
  EXPECT_EQ(grid.gridDepth, 244);
  ASSERT_EQ(grid.run(&img, &img, 0.f), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_TRUE(std::isfinite(img.row(y)[x]));
      ASSERT_GE(img.row(y)[x], 0.f);
      ASSERT_LE(img.row(y)[x], 1.5f + 1e-5f);
    }
}

TEST_F(BilateralGridTest, FailedAllocationLeavesAnUnconfiguredGrid) {
  GIMG<float> img(40, 30);
  qvtest::fillRandom(img, 0.f, 1.f, 12);
  long calls = 0;
  {
    CBilateralGrid grid;
    prim::hooks::failAllocations(0);
    ASSERT_EQ(grid.configure(40, 30, 0.f, 1.f, 4, 0.1f, 1), 0);
    calls = prim::hooks::allocationCalls();
  }
  // A temporal configure makes at least 6 allocations. Each one is failed in turn below.
  ASSERT_GE(calls, 6);
  for (int nth = 1; nth <= calls; ++nth) {
    CBilateralGrid grid;
    // Starting from a configured 20 × 20 grid checks that a failed reconfigure also discards the
    // old storage.
    ASSERT_EQ(grid.configure(20, 20, 0.f, 1.f, 4, 0.1f, 0), 0);  // storage to replace
    prim::hooks::failAllocations(nth, 2);
    int code = 0;
    try {
      grid.configure(40, 30, 0.f, 1.f, 4, 0.1f, 1);
    } catch (int c) {
      code = c;
    }
    prim::hooks::failAllocations(0);
    // The failure surfaces as an int exception with code 1 or rk::kErrImageAlloc, depending on
    // which allocation failed.
    EXPECT_TRUE(code == 1 || code == rk::kErrImageAlloc) << nth << ": " << code;
    // After the failure, run reports the grid as unconfigured, and a normal configure and run must
    // then succeed.
    EXPECT_EQ(grid.run(&img, &img, 0.f), 2);
    ASSERT_EQ(grid.configure(40, 30, 0.f, 1.f, 4, 0.1f, 1), 0);
    ASSERT_EQ(grid.run(&img, &img, 0.f), 0);
  }
}

TEST_F(BilateralGridTest, OverwrittenGuardWordIsReported) {
  {
    CBilateralGrid grid;
    ASSERT_EQ(grid.configure(20, 20, 0.f, 1.f, 4, 0.1f, 0), 0);
    const std::size_t n = static_cast<std::size_t>(grid.gridWidth) * grid.gridHeight * grid.gridDepth;
    // Each grid has one guard word past its n cells. Overwriting the guard of the blur grid makes
    // the next configure throw rk::kErrBandGuard.
    grid.blurGrid[n] = 0.f;
    EXPECT_THROW(
        {
          try {
            grid.configure(30, 20, 0.f, 1.f, 4, 0.1f, 0);
          } catch (int c) {
            EXPECT_EQ(c, rk::kErrBandGuard);
            throw;
          }
        },
        int);
    // A configure that threw leaves the grid unconfigured, so even null images get 2.
    EXPECT_EQ(grid.run(nullptr, nullptr, 0.f), 2);
  }
  {
    CBilateralGrid grid;
    ASSERT_EQ(grid.configure(20, 20, 0.f, 1.f, 4, 0.1f, 0), 0);
    const std::size_t n = static_cast<std::size_t>(grid.gridWidth) * grid.gridHeight * grid.gridDepth;
    // Damage found when the grid is destroyed is not thrown. It is kept for rk::takeDeferredError
    // to report.
    grid.valueGrid[n] = 1.f;
  }
  EXPECT_EQ(rk::takeDeferredError(), rk::kErrBandGuard);
}

TEST_F(BilateralGridTest, OutputDoesNotDependOnWhatNewMemoryHeld) {
  GIMG<float> src(45, 33);
  qvtest::fillRandom(src, 0.f, 1.f, 14);
  std::vector<std::unique_ptr<GIMG<float>>> outs;
  for (const int fill : {0x00, 0xff}) {
    // New blocks are prefilled with all-zero and then all-one bytes. Two temporal runs must give
    // the same output either way, so every cell is written before it is read. -1 turns the prefill
    // off again.
    prim::hooks::fillNewBlocks(fill);
    auto out = std::make_unique<GIMG<float>>(45, 33);
    qvtest::copyPlane(src, *out);
    CBilateralGrid grid;
    ASSERT_EQ(grid.configure(45, 33, 0.f, 1.f, 4, 0.05f, 1), 0);
    ASSERT_EQ(grid.run(out.get(), out.get(), 0.5f), 0);
    ASSERT_EQ(grid.run(out.get(), out.get(), 0.5f), 0);
    outs.push_back(std::move(out));
  }
  prim::hooks::fillNewBlocks(-1);
  EXPECT_TRUE(qvtest::samePlane(*outs[0], *outs[1]));
}

TEST_F(BilateralGridTest, OneAndEightThreadsGiveIdenticalOutput) {
  const int w = 96, h = 80;
  GIMG<float> src(w, h);
  qvtest::fillRandom(src, 0.f, 1.f, 13);
  const int saved = omp_get_max_threads();
  std::vector<std::unique_ptr<GIMG<float>>> outs;
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    auto out = std::make_unique<GIMG<float>>(w, h);
    qvtest::copyPlane(src, *out);
    CBilateralGrid grid;
    ASSERT_EQ(grid.configure(w, h, 0.f, 1.f, 6, 0.02f, 0), 0);
    ASSERT_EQ(grid.run(out.get(), out.get(), 0.f), 0);
    outs.push_back(std::move(out));
  }
  omp_set_num_threads(saved);
  // One and eight OpenMP threads must give bit-identical output. The saved thread count is
  // restored before comparing.
  EXPECT_TRUE(qvtest::samePlane(*outs[0], *outs[1]));
}

}  // namespace
