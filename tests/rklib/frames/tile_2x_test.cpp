/*
 * Checks the tile geometry and tile workers of 2x upscaling. `tileAxis2x` splits a frame side into
 * tiles. `loadPlaneTile` copies a window and repeats edge samples outside the plane.
 * `phasesToPlane` interleaves four phase planes, each with a 38-sample margin, into a plane twice
 * the frame size. `sr2xFrames` loads padded tiles of seven frames, hands them to the core
 * installed through a hook scope, and stores the phases it returns; the hooked core reports what
 * it received through `CoreLog`'s static fields, which the test reads after each call.
 */
#include "rklib/src/frames/tile_2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "tests/support/marked_planes.h"
#include "tests/support/random_image.h"

namespace {

using namespace rklib;
using qvtest::MarkedPlane;

TEST(TileAxis2x, CountAndSizeByFrameSide) {
  struct Case {
    int n, count, size;
  };
  // Each case is side, tile count, tile size; e.g. 1920 gives 15 tiles of 130, covering 1950, and
  // side 0 still gives four tiles of size 0.
  const Case cases[] = {{720, 5, 146}, {600, 4, 152}, {640, 5, 130}, {3, 4, 2},    {480, 4, 122},
                        {576, 4, 146}, {1, 4, 2},     {0, 4, 0},     {129, 4, 34}, {1920, 15, 130}};
  for (const Case& c : cases) {
    const TileAxis2x a = tileAxis2x(c.n);
    EXPECT_EQ(a.count, c.count) << c.n;
    EXPECT_EQ(a.size, c.size) << c.n;
    // The tiles cover the axis.
    EXPECT_GE(static_cast<long long>(a.count) * a.size, c.n) << c.n;
  }
}

template <class T>
void checkLoad(int x, int y, int tw, int th) {
  // An 11 x 9 plane, so valid coordinates are 0..10 and 0..8, the bounds of the clamp below.
  MarkedPlane<T> plane(11, 9);
  // A fixed seed keeps the samples the same on every run.
  qvtest::Rng rng(5);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 11; ++i) plane.at(i, j) = static_cast<T>(rng.uniformInt(0, 255));
  MarkedPlane<T> tile(tw, th);
  bool done;
  // The sample size picks the 8-bit or 16-bit loader at compile time.
  if constexpr (sizeof(T) == 1)
    done = loadPlaneTile_8u(&plane.view, x, y, &tile.view);
  else
    done = loadPlaneTile_16s(&plane.view, x, y, &tile.view);
  ASSERT_TRUE(done);
  for (int j = 0; j < th; ++j)
    for (int i = 0; i < tw; ++i)
      ASSERT_EQ(tile.at(i, j), plane.at(std::clamp(x + i, 0, 10), std::clamp(y + j, 0, 8)))
          << "window " << x << "," << y << " sample " << i << "," << j;
  EXPECT_TRUE(tile.paddingIntact());
}

TEST(LoadPlaneTile, RepeatsTheNearestPlaneSampleOutsideThePlaneAndKeepsItsLastRowAndColumn) {
  // Each row is x, y, tile width, tile height.
  const int windows[][4] = {
      {-3, -2, 8, 6},    // top-left corner
      {6, 5, 9, 8},      // bottom-right: the plane's last row and column are copied, then repeated
      {2, 1, 5, 4},      // inside
      {-4, -3, 20, 16},  // larger than the plane on every side
      {-30, 20, 4, 3},   // entirely outside (below and to the left)
      {15, -9, 3, 2},    // entirely outside (right, above)
      {0, 8, 11, 3},     // from the last row down
  };
  for (const auto& w : windows) {
    checkLoad<unsigned char>(w[0], w[1], w[2], w[3]);
    checkLoad<short>(w[0], w[1], w[2], w[3]);
  }
}

// How often each sample of a W2 x H2 plane is written by the tiles of a w x h frame.
std::vector<int> writesPerSample(int w, int h) {
  const TileAxis2x ax = tileAxis2x(w), ay = tileAxis2x(h);
  const int w2 = 2 * w, h2 = 2 * h;
  std::vector<int> count(static_cast<std::size_t>(w2) * h2, 0);
  std::deque<MarkedPlane<short>> phases;
  for (int k = 0; k < 4; ++k) {
    // Phase planes are the tile size plus 76, a 38-sample margin on each side matching the 38, 38
    // offsets passed below.
    phases.emplace_back(ax.size + 76, ay.size + 76);
    // Filled with ones, so every output write adds exactly one to the count.
    for (int y = 0; y < ay.size + 76; ++y)
      for (int x = 0; x < ax.size + 76; ++x) phases[k].at(x, y) = 1;
  }
  MarkedPlane<short> out(w2, h2);
  for (int ty = 0; ty < ay.count; ++ty)
    for (int tx = 0; tx < ax.count; ++tx) {
      const int x0 = tx * ax.size, y0 = ty * ay.size;
      // Tiles starting beyond the frame are skipped; e.g. side 3 gives four tiles of 2, and those
      // at 4 and 6 lie outside.
      if (x0 >= w || y0 >= h) continue;
      // Cleared per tile so the sum below counts only this tile's writes.
      for (int y = 0; y < h2; ++y)
        for (int x = 0; x < w2; ++x) out.at(x, y) = 0;
      EXPECT_EQ(phasesToPlane_16s(&phases[0].view, &phases[1].view, &phases[2].view, &phases[3].view, 38, 38, &out.view,
                                  x0, y0, clippedTileSize(x0, ax.size, w), clippedTileSize(y0, ay.size, h)),
                1);
      EXPECT_TRUE(out.paddingIntact());
      for (int y = 0; y < h2; ++y)
        for (int x = 0; x < w2; ++x) count[static_cast<std::size_t>(y) * w2 + x] += out.at(x, y);
    }
  return count;
}

TEST(PhasesToPlane, TheTilesWriteEverySampleOnceExceptTheLastRowAndColumn) {
  for (auto [w, h] : {std::pair{37, 29}, std::pair{3, 5}, std::pair{300, 140}, std::pair{129, 131}, std::pair{1, 1}}) {
    const auto count = writesPerSample(w, h);
    for (int y = 0; y < 2 * h; ++y)
      for (int x = 0; x < 2 * w; ++x) {
        // No tile writes the last output row or column, so they must stay at zero.
        const int expected = x == 2 * w - 1 || y == 2 * h - 1 ? 0 : 1;
        ASSERT_EQ(count[static_cast<std::size_t>(y) * 2 * w + x], expected) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

TEST(PhasesToPlane, RefusesATileOutsideThePlane) {
  MarkedPlane<unsigned char> phase(10, 10), out(8, 6);
  // A snapshot, so refused calls can be shown to write nothing.
  const auto before = out.all();
  const PIMG<unsigned char>* p = &phase.view;
  // Out is 8 x 6, twice a 4 x 3 frame, so origin x 4 or y 3 is outside, as is any negative origin;
  // (3, 2) is the last valid one.
  for (auto [x0, y0] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{4, 0}, std::pair{0, 3}})
    EXPECT_EQ(phasesToPlane_8u(p, p, p, p, 0, 0, &out.view, x0, y0, 2, 2), 0) << x0 << "," << y0;
  EXPECT_EQ(out.all(), before);
  EXPECT_EQ(phasesToPlane_8u(p, p, p, p, 0, 0, &out.view, 3, 2, 2, 2), 1);
}

// A core that records what the tile worker hands it and writes the centre frame plus the phase index.
struct CoreLog {
  // Static fields shared between `core16s` and the test; `calls` is reset before each checked
  // call.
  static inline int calls = 0;
  static inline int half = 0, confidence = -1;
  static inline float strength0 = 0, balance3 = 0, lumaGain = 0, prior2 = 0;
  static inline int slots1 = 0;
  static inline std::vector<short> centre;
  static inline int width = 0, height = 0;

  static int core16s(PIMG<short>* frames, int h, PIMG<short>* d00, PIMG<short>* d10, PIMG<short>* d01, PIMG<short>* d11,
                     const float* strength, float gain, const float* prior, const int* slots, const float* balance,
                     int conf) {
    ++calls;
    half = h;
    confidence = conf;
    strength0 = strength[0];
    balance3 = balance[3];
    lumaGain = gain;
    prior2 = prior[2];
    slots1 = slots[1];
    // `frames[3]` is the middle of the seven frames.
    const PIMG<short>& f = frames[3];
    width = f.width;
    height = f.height;
    centre.clear();
    for (int y = 0; y < f.height; ++y) centre.insert(centre.end(), f.row(y), f.row(y) + f.width);
    PIMG<short>* d[4] = {d00, d10, d01, d11};
    for (int k = 0; k < 4; ++k)
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) d[k]->row(y)[x] = static_cast<short>(f.row(y)[x] + 1000 * k);
    return 1;
  }
};

TEST(Sr2xFrames, LoadsPaddedTilesRunsTheCoreAndStoresItsPhases) {
  const int w = 40, h = 23;
  std::deque<MarkedPlane<short>> planes;
  for (int k = 0; k < 7; ++k) {
    planes.emplace_back(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) planes[k].at(x, y) = static_cast<short>(100 * k + 7 * x + 3 * y);
  }
  const PIMG<short>* sources[7];
  for (int k = 0; k < 7; ++k) sources[k] = &planes[k].view;
  MarkedPlane<short> out(2 * w, 2 * h);
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x) out.at(x, y) = -1;
  const float strength[4] = {0.25f, 4, 4, 4}, prior[4] = {1, 2, 3, 4}, balance[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  const int slots[2] = {3, 5};
  // The scope installs `core16s` as the 16-bit seven-frame core for the rest of the test.
  rklib::hooks::SevenFrameCoreScope scope(nullptr, &CoreLog::core16s);

  // Count other than 7: nothing.
  CoreLog::calls = 0;
  EXPECT_EQ(sr2xFrames_16s(sources, 6, 0, 0, 16, 11, &out.view, strength, 1.5f, prior, slots, balance), 0);
  EXPECT_EQ(CoreLog::calls, 0);

  // A bottom-right tile, clipped to 10 x 5 (odd height: the padded tile is one row higher).
  const int x0 = 30, y0 = 18;
  ASSERT_EQ(sr2xFrames_16s(sources, 7, x0, y0, 16, 11, &out.view, strength, 1.5f, prior, slots, balance), 1);
  EXPECT_EQ(CoreLog::calls, 1);
  EXPECT_EQ(CoreLog::half, 3);
  EXPECT_EQ(CoreLog::confidence, 0);
  EXPECT_EQ(CoreLog::strength0, 0.25f);
  EXPECT_EQ(CoreLog::balance3, 0.4f);
  EXPECT_EQ(CoreLog::lumaGain, 1.5f);
  EXPECT_EQ(CoreLog::prior2, 3.f);
  EXPECT_EQ(CoreLog::slots1, 5);
  EXPECT_EQ(CoreLog::width, 10 + 76);
  // 5 + 76 = 81 is odd, so one more row makes 82.
  EXPECT_EQ(CoreLog::height, 5 + 76 + 1);
  for (int j = 0; j < CoreLog::height; ++j)
    for (int i = 0; i < CoreLog::width; ++i)
      ASSERT_EQ(CoreLog::centre[static_cast<std::size_t>(j) * CoreLog::width + i],
                planes[3].at(std::clamp(x0 - 38 + i, 0, w - 1), std::clamp(y0 - 38 + j, 0, h - 1)));
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x) {
      // The tile covers output from (60, 36) onward, except the last row and column.
      const bool inTile = x >= 2 * x0 && y >= 2 * y0 && x < 2 * w - 1 && y < 2 * h - 1;
      // Phase index is x % 2 + 2 x (y % 2); e.g. (61, 37) takes phase 3, so planes[3] at (30, 18)
      // + 3000.
      const int expected = inTile ? planes[3].at(x / 2, y / 2) + 1000 * ((x % 2) + 2 * (y % 2)) : -1;
      ASSERT_EQ(out.at(x, y), expected) << x << "," << y;
    }
  EXPECT_TRUE(out.paddingIntact());
}

}  // namespace
