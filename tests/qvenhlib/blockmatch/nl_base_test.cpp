/*
 * Tests CNLBase through Recorder, a subclass whose block callback only records what proc hands it:
 * the reference block and window corners, the patch energy and, optionally, the cost map. proc
 * takes one to three images, creates contexts, walks the image in bands of blocks with windows
 * clamped inside the image, and calls TFdoABlock for each block. It must release every context
 * even when the callback throws or an allocation fails. Other tests check constructor geometry,
 * the reuse of working images by prepareImages, and the integral image of squares from computeSSI.
 */
#include "qvenhlib/blockmatch/nl_base.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/fft/fft.h"
#include "tests/support/denoiser_fixture.h"
#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

struct Visit {
  int blockX, blockY, windowX, windowY;
  // Orders visits by blockX, then blockY, windowX and windowY.
  bool operator<(const Visit& o) const {
    return std::tie(blockX, blockY, windowX, windowY) < std::tie(o.blockX, o.blockY, o.windowX, o.windowY);
  }
};

// Records every block it is handed; optionally keeps copies of cost maps and throws on a chosen block.
class Recorder final : public CNLBase {
 public:
  using CNLBase::CNLBase;
  std::unique_ptr<Context> createContext() override {
    ++created;
    return std::make_unique<Context>();
  }
  // proc may call this from several OpenMP workers, so the lock guards visits and maps.
  int TFdoABlock(Context*, int blockX, int blockY, int windowX, int windowY, float energy,
                 IMG<float, 1>* costMap) override {
    const std::lock_guard<std::mutex> lock(mutex);
    visits.push_back({blockX, blockY, windowX, windowY});
    // Keeps copies of the 1st, 38th, 75th … maps, copied from the region row by row.
    if (keepMaps && visits.size() % 37 == 1) {
      std::vector<float> map;
      for (int y = 0; y < costMap->roiHeight; ++y)
        for (int x = 0; x < costMap->roiWidth; ++x) map.push_back(costMap->roiRow(y)[x]);
      maps.push_back({visits.back(), energy, std::move(map)});
    }
    // Throws int 111 when the throwAt-th block arrives; a value of 0 disables this.
    if (throwAt > 0 && static_cast<int>(visits.size()) == throwAt) throw 111;
    return 0;
  }
  void releaseContext(std::unique_ptr<Context>) override { ++released; }

  struct Kept {
    Visit visit;
    float energy;
    std::vector<float> map;
  };
  std::mutex mutex;
  std::vector<Visit> visits;
  std::vector<Kept> maps;
  bool keepMaps = false;
  int throwAt = 0;
  // These counters are atomic because contexts may be created and released on several workers.
  std::atomic<int> created{0}, released{0};
};

using NLBaseTest = qvtest::DenoiserTest;

TEST_F(NLBaseTest, ConstructorsSetGeometry) {
  const struct {
    int patch, step;
  } cases[] = {{8, 3}, {12, 4}, {16, 5}};
  for (const auto& c : cases) {
    // Patches of 8, 12 and 16 give steps of 3, 4 and 5, and a window of 48 gives 50 floats per FFT
    // row.
    Recorder r(c.patch, 48);
    EXPECT_EQ(r.blockStepX, c.step);
    EXPECT_EQ(r.blockStepY, c.step);
    EXPECT_EQ(r.patchHeight, c.patch);
    EXPECT_EQ(r.fftRowFloats, 50);
  }
  Recorder d;
  EXPECT_EQ(d.patchWidth, 8);
  EXPECT_EQ(d.blockStepX, 3);
  EXPECT_EQ(d.windowWidth, 32);
  EXPECT_EQ(d.fftRowFloats, 34);
  // A window of 33 gives 34, like 32 does; both equal 2 × (window / 2 + 1). resetDefaults is
  // expected to return 32.
  Recorder odd(8, 33);
  EXPECT_EQ(odd.fftRowFloats, 34);
  EXPECT_EQ(d.resetDefaults(), 32);
}

TEST_F(NLBaseTest, CountOutsideOneToThreeCallsNothing) {
  Recorder r;
  auto image = qvtest::randomPlane(40, 40, 1);
  IMG<float, 1>* images[4] = {image.get(), image.get(), image.get(), image.get()};
  // A count of 0 or 4 returns 4 before any context is made.
  EXPECT_EQ(r.proc(images, 0), 4);
  EXPECT_EQ(r.proc(images, 4), 4);
  EXPECT_EQ(r.created, 0);
  EXPECT_TRUE(r.visits.empty());
}

TEST_F(NLBaseTest, ImagesThatDoNotFitTheGeometryAreRefused) {
  Recorder r;  // window 32
  // A width of 31 is narrower than the window of 32.
  auto small = qvtest::randomPlane(31, 40, 2);
  IMG<float, 1>* images[1] = {small.get()};
  EXPECT_EQ(r.proc(images, 1), 4);
  auto fine = qvtest::randomPlane(40, 40, 2);
  images[0] = fine.get();
  // Patch 8 plus step 25 is 33, which is more than the window; a step of 0 is refused as well.
  r.blockStepX = 25;  // window below patch + step
  EXPECT_EQ(r.proc(images, 1), 4);
  r.blockStepX = 0;
  EXPECT_EQ(r.proc(images, 1), 4);
  EXPECT_EQ(r.created, 0);
}

TEST_F(NLBaseTest, VisitingOrderOfOneWorker) {
  // One worker makes the visiting order deterministic.
  omp_set_num_threads(1);
  Recorder r(8, 32);  // step 3
  auto image = qvtest::randomPlane(100, 32, 3);
  IMG<float, 1>* images[1] = {image.get()};
  ASSERT_EQ(r.proc(images, 1), 0);
  EXPECT_EQ(r.created, 1);
  EXPECT_EQ(r.released, 1);
  // Bands of 6 rows: y0 = 0, 6, ..., 24 (y0 < 30); window positions x = 0, 3, ..., 93.
  ASSERT_EQ(r.visits.size(), 5u * 32u * 4u);
  // (32 − 8 − 3) / 2 = 10. The window starts 10 left of the band position and is clamped to [0,
  // 68], since 68 = 100 − 32 is the last column where it fits.
  const int halfX = (32 - 8 - 3) / 2;
  for (int band = 0; band < 5; ++band) {
    for (int pos = 0; pos < 32; ++pos) {
      const int x = 3 * pos, y0 = 6 * band;
      for (int q = 0; q < 4; ++q) {
        // Each position handles a 2 × 2 group of blocks 3 apart, in row order. Blocks are clamped
        // to 92 = 100 − 8 and 24 = 32 − 8 so they stay inside the image.
        const int row = q / 2, col = q % 2;
        const Visit& v = r.visits[(band * 32 + pos) * 4 + q];
        EXPECT_EQ(v.blockX, std::min(x + 3 * col, 92));
        EXPECT_EQ(v.blockY, std::min(y0 + 3 * row, 24));
        EXPECT_EQ(v.windowX, std::clamp(x - halfX, 0, 68));
        // The image is exactly one window high, so the window never moves down.
        EXPECT_EQ(v.windowY, 0);
      }
    }
  }
  // Column 3 from positions 0 and 3; column 92 from position 90 (as 93, clamped) and twice from 93.
  auto handlings = [&](int column) {
    int n = 0;
    // Looks only at the first band's 128 visits and at its top row of blocks.
    for (int i = 0; i < 32 * 4; i += 1) n += r.visits[i].blockX == column && r.visits[i].blockY == 0;
    return n;
  };
  EXPECT_EQ(handlings(0), 1);
  EXPECT_EQ(handlings(3), 2);
  EXPECT_EQ(handlings(92), 3);
}

TEST_F(NLBaseTest, BlocksCoverEveryPixelForThePipelineGeometries) {
  const struct {
    int patch, step, window;
  } geometries[] = {{8, 4, 32}, {12, 6, 48}, {16, 8, 64}};
  const struct {
    int width, height;
  } sizes[] = {{64, 64}, {100, 77}, {129, 70}, {131, 130}};
  for (const auto& g : geometries) {
    for (const auto& s : sizes) {
      if (s.width < g.window || s.height < g.window) continue;
      Recorder r(g.patch, g.window);
      r.blockStepX = r.blockStepY = g.step;
      auto image = qvtest::randomPlane(s.width, s.height, 4);
      IMG<float, 1>* images[1] = {image.get()};
      ASSERT_EQ(r.proc(images, 1), 0);
      std::vector<int> covered(static_cast<std::size_t>(s.width) * s.height, 0);
      int flushRight = 0, flushBottom = 0;
      for (const Visit& v : r.visits) {
        // Each block must lie inside its window, and each window inside the image.
        ASSERT_GE(v.blockX - v.windowX, 0);
        ASSERT_LE(v.blockX - v.windowX, g.window - g.patch);
        ASSERT_GE(v.blockY - v.windowY, 0);
        ASSERT_LE(v.blockY - v.windowY, g.window - g.patch);
        ASSERT_LE(v.windowX + g.window, s.width);
        ASSERT_LE(v.windowY + g.window, s.height);
        // Counts blocks flush with the right and bottom edges, which the clamping must produce.
        flushRight += v.blockX == s.width - g.patch;
        flushBottom += v.blockY == s.height - g.patch;
        for (int y = 0; y < g.patch; ++y)
          for (int x = 0; x < g.patch; ++x) covered[(v.blockY + y) * s.width + v.blockX + x] = 1;
      }
      EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0) << g.patch << " " << s.width << "x" << s.height;
      EXPECT_GT(flushRight, 0);
      EXPECT_GT(flushBottom, 0);
      EXPECT_EQ(r.created, r.released);
      // The test expects one context per worker, with at most 4.
      EXPECT_EQ(r.created, std::min(omp_get_max_threads(), 4));
    }
  }
}

TEST_F(NLBaseTest, ImageOfWindowSizeKeepsTheWindowAtTheOrigin) {
  Recorder r(8, 32);
  auto image = qvtest::randomPlane(32, 32, 5);
  IMG<float, 1>* images[1] = {image.get()};
  ASSERT_EQ(r.proc(images, 1), 0);
  ASSERT_FALSE(r.visits.empty());
  for (const Visit& v : r.visits) {
    // A 32 × 32 image has only one place for a 32-wide window.
    EXPECT_EQ(v.windowX, 0);
    EXPECT_EQ(v.windowY, 0);
  }
}

// Sum over the matching images of the squared differences between the reference patch and a candidate.
double bruteForceCost(const std::vector<GIMG<float>*>& images, int p, int bx, int by, int cx, int cy) {
  double sum = 0.0;
  for (GIMG<float>* image : images)
    for (int y = 0; y < p; ++y)
      for (int x = 0; x < p; ++x) {
        const double d = qvtest::at(*image, bx + x, by + y) - qvtest::at(*image, cx + x, cy + y);
        sum += d * d;
      }
  return sum;
}

TEST_F(NLBaseTest, CostMapsEqualBruteForceDifferences) {
  const struct {
    int patch, window;
  } geometries[] = {{8, 32}, {12, 48}};
  for (const auto& g : geometries) {
    for (int count = 1; count <= 3; ++count) {
      std::vector<std::unique_ptr<GIMG<float>>> planes;
      std::vector<GIMG<float>*> raw;
      IMG<float, 1>* images[3] = {};
      for (int k = 0; k < count; ++k) {
        // The images are 21 and 13 pixels larger than the window, so windows move in both
        // directions.
        planes.push_back(qvtest::randomPlane(g.window + 21, g.window + 13, 10 + k));
        raw.push_back(planes.back().get());
        images[k] = raw.back();
      }
      Recorder r(g.patch, g.window);
      r.keepMaps = true;
      ASSERT_EQ(r.proc(images, count), 0);
      ASSERT_FALSE(r.maps.empty());
      const int p = g.patch, w = g.window;
      for (const auto& kept : r.maps) {
        const Visit& v = kept.visit;
        double sumE = 0.0;
        for (GIMG<float>* image : raw)
          for (int y = 0; y < p; ++y)
            for (int x = 0; x < p; ++x) sumE += std::pow(qvtest::at(*image, v.blockX + x, v.blockY + y), 2);
        // The energy is the sum of squares of the reference patch over every image.
        EXPECT_NEAR(kept.energy, sumE, 1e-4 * sumE);
        for (int j = 0; j < w; ++j) {
          for (int i = 0; i < w; ++i) {
            // The map is indexed as w × w: entry (i, j) is the candidate whose corner is the
            // window corner plus (i, j).
            const float got = kept.map[j * w + i];
            // Past w − p a candidate would leave the window, so these entries must hold exactly
            // the energy.
            if (i > w - p || j > w - p) {
              ASSERT_EQ(got, kept.energy);
              continue;
            }
            if (v.windowX + i == v.blockX && v.windowY + j == v.blockY) continue;
            const double want = bruteForceCost(raw, p, v.blockX, v.blockY, v.windowX + i, v.windowY + j);
            // The tolerance is relative to the cost, with a floor of 1e-3 for costs below 1.
            ASSERT_NEAR(got, want, 1e-3 * std::max(want, 1.0)) << "candidate " << i << "," << j;
          }
        }
        // The reference patch's own position costs nothing, up to the rounding of terms of the size of sumE.
        EXPECT_NEAR(kept.map[(v.blockY - v.windowY) * w + v.blockX - v.windowX], 0.0f, 1e-4 * sumE);
      }
    }
  }
}

TEST_F(NLBaseTest, WorkingImagesAreReusedUntilCountOrSizeChanges) {
  Recorder r;
  r.prepareImages(40, 40, 2);
  // Kept to compare against after a second identical call.
  GIMG<float>* first = r.ssiImages[0].get();
  r.prepareImages(40, 40, 2);
  EXPECT_EQ(r.ssiImages[0].get(), first);
  // A count of 0 must leave imageCount at 2.
  r.prepareImages(40, 40, 0);  // ignored
  EXPECT_EQ(r.imageCount, 2);
  r.prepareImages(40, 40, 1);
  EXPECT_EQ(r.imageCount, 1);
  // Going down to one image drops the second working image.
  EXPECT_EQ(r.ssiImages[1], nullptr);
  // A new width must reallocate the working images.
  r.prepareImages(41, 40, 1);
  EXPECT_EQ(r.ssiImages[0]->width, 41);
}

TEST_F(NLBaseTest, IntegralImageOfSquares) {
  Recorder r;
  // The values are x + 2y, so each integral entry is a small integer and exact in float.
  auto image = qvtest::makePlane(5, 4, [](int x, int y) { return static_cast<float>(x + 2 * y); });
  IMG<float, 1>* images[1] = {image.get()};
  r.prepareImages(5, 4, 1);
  ASSERT_EQ(r.computeSSI(images), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      float want = 0;
      for (int j = 0; j <= y; ++j)
        for (int i = 0; i <= x; ++i) want += static_cast<float>((i + 2 * j) * (i + 2 * j));
      // Entry (x, y) sums the squares over columns 0..x and rows 0..y; for example, (1, 1) = 0 + 1
      // + 4 + 9 = 14.
      EXPECT_EQ(r.ssiImages[0]->row(y)[x], want);
    }
}

TEST_F(NLBaseTest, FailuresInTheBlockLoopReachTheCallerAndReleaseEveryContext) {
  auto image = qvtest::randomPlane(70, 70, 6);
  IMG<float, 1>* images[1] = {image.get()};
  {
    Recorder r;
    r.throwAt = 5;
    EXPECT_THROW(
        {
          try {
            r.proc(images, 1);
          } catch (int code) {
            EXPECT_EQ(code, 111);
            // Rethrown so that EXPECT_THROW sees the int.
            throw;
          }
        },
        int);
    // Every context must be released after the throw.
    EXPECT_EQ(r.created, r.released);
  }
  // Every allocation of the loop in turn: either the loop succeeds or the allocation's code comes out.
  for (int nth = 1; nth < 12; ++nth) {
    Recorder r;
    prim::hooks::failAllocations(nth);
    // Either proc succeeds, or it throws one of the codes 102, 112 or 113; either way every
    // created context must come back.
    try {
      EXPECT_EQ(r.proc(images, 1), 0);
    } catch (int code) {
      EXPECT_TRUE(code == 102 || code == 112 || code == 113) << code;
    }
    // Cleared before the count check so that later allocations succeed.
    prim::hooks::failAllocations(0);
    EXPECT_EQ(r.created, r.released);
  }
  for (int nth = 1; nth < 4; ++nth) {
    Recorder r;
    // throwAt is 0 here, so any 111 caught below comes from proc itself.
    prim::hooks::failFftBufferAllocations(nth);
    try {
      EXPECT_EQ(r.proc(images, 1), 0);
    } catch (int code) {
      EXPECT_EQ(code, 111);
    }
    prim::hooks::failFftBufferAllocations(0);
  }
}

}  // namespace
