#include "rklib/src/frames/frame_di.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/frame_fixtures.h"
#include "tests/support/random_image.h"
#include "tests/support/threads.h"

namespace {

using namespace rklib;
using u8 = unsigned char;

constexpr int kPeriod = 40;

TEST(CentreFieldAt, FirstFieldAndParityOverOnePeriod) {
  // Period 4 from frame 0: times 0 and 1 take the earlier field of frame 0 (at time 1 the times object stores
  // parity 0), time 2 the later field of frame 0, time 3 the earlier field of frame 1.
  struct Case {
    int time, middle, parity;
    bool first;
  };
  const Case cases[] = {{0, 0, 1, true}, {1, 0, 0, true}, {2, 0, 0, false}, {3, 4, 1, true}};
  DependTimesDI depend(4);
  for (const Case& c : cases) {
    ASSERT_EQ(depend.computeTimes(c.time), 0);
    EXPECT_EQ(depend.times[2], c.middle) << c.time;
    EXPECT_EQ(depend.parity, c.parity) << c.time;
    for (const int diFlag : {0, 1}) {
      const CentreField f = centreFieldAt(c.time, 4, depend.parity, diFlag);
      EXPECT_EQ(f.firstField, c.first) << c.time;
      // The earlier field lies on the even rows when diFlag is 0, on the odd rows otherwise.
      EXPECT_EQ(f.rowShift, (c.first == (diFlag == 0)) ? 0 : 1) << c.time << " diFlag " << diFlag;
    }
  }
}

using qvtest::Progress;
using qvtest::TestSource;

// Five interlaced sources (times -2P .. 2P) of a texture panning 2 pixels per field, the deinterlaced frame over
// them at time `time` (its field chosen by the times object), and a pool of workspaces.
template <class T>
struct Tree {
  Tree(int w, int h, int time, int diFlag = 0)
      : w(w), h(h), depend(kPeriod), frame(0, &list, &depend, &params, &Progress::call, &progress, &pool) {
    params.diFlag = diFlag;
    const int top = sizeof(T) == 1 ? 255 : 32767;
    list.count = 5;
    depend.computeTimes(time);
    for (int k = 0; k < 5; ++k) {
      sources[k] = std::make_unique<TestSource<T>>();
      sources[k]->allocPlanes(w, h);
      qvtest::Rng rng(100 + k);
      for (int y = 0; y < h; ++y) {
        // Field time of row y of frame k: the earlier field's rows come first in time.
        const bool earlier = (y % 2 == 0) == (diFlag == 0);
        const int t = 2 * k + (earlier ? 0 : 1);
        for (int x = 0; x < w; ++x) {
          const int u = x - 2 * t;
          const double v = 0.4 + 0.3 * ((u * 7 + y * 5) % 19) / 19.0 + 0.15 * ((u / 6 + y / 5) % 2);
          sources[k]->planes[0].row(y)[x] = static_cast<T>(v * top * 0.8);
          sources[k]->planes[1].row(y)[x] = static_cast<T>(rng.uniformInt(top / 4, top * 3 / 4));
          sources[k]->planes[2].row(y)[x] = static_cast<T>(rng.uniformInt(top / 4, top * 3 / 4));
        }
      }
      sources[k]->time = depend.times[k];
      list.frames[k] = sources[k].get();
    }
    frame.allocPlanes(w, h);
    frame.time = time;
  }
  std::vector<T> plane(const CFrameP<T>& f, int p) const {
    std::vector<T> v;
    for (int y = 0; y < h; ++y) v.insert(v.end(), f.planes[p].row(y), f.planes[p].row(y) + w);
    return v;
  }
  std::vector<T> out(int p) const { return plane(frame, p); }
  std::vector<T> middle(int p) const { return plane(*sources[2], p); }

  int w, h;
  FrameList list;
  DependTimesDI depend;
  DeintParams params;
  Progress progress;
  DIBlockPool<T> pool;
  std::unique_ptr<TestSource<T>> sources[5];
  CFrameDIP<T> frame;
};

template <class T>
class FrameDI : public ::testing::Test {};
using Samples = ::testing::Types<u8, short>;
TYPED_TEST_SUITE(FrameDI, Samples);

int avgRne(int a, int b) {
  const int s = a + b, q = s >> 1;
  return (s & 1) == 0 || (q & 1) == 0 ? q : q + 1;
}

// The centre's rows pass through; the other field's rows are interpolated except the ones no tile writes (row 0
// when the centre is on the odd rows, the last one or two rows), which keep the middle source's. Chroma: the middle
// source's, the other field's rows averaged for h / 2 - 2 rows.
TYPED_TEST(FrameDI, CentreRowsPassAndChromaRowsAreAveraged) {
  using T = TypeParam;
  for (const int h : {100, 101})
    for (const int time : {0, kPeriod / 2}) {
      Tree<T> tree(150, h, time);
      ASSERT_EQ(tree.frame.computeFrame(), 0);
      const CentreField c = centreFieldAt(time, kPeriod, tree.depend.parity, 0);
      const std::string what = "h " + std::to_string(h) + " time " + std::to_string(time);
      const auto out = tree.out(0), mid = tree.middle(0);
      const int w = tree.w;
      int interpolated = 0;
      for (int y = 0; y < h; ++y) {
        const bool centreRow = (y - c.rowShift) % 2 == 0 && y >= c.rowShift;
        // The lowest row a tile writes: the line below the last centre row at or above h - 3.
        const bool written = y >= c.rowShift && y <= h - 2;
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          if (centreRow || !written)
            ASSERT_EQ(out[i], mid[i]) << what << " at " << x << "," << y;
          else
            interpolated += out[i] != mid[i];
        }
      }
      EXPECT_GT(interpolated, w * h / 8) << what;
      EXPECT_EQ(std::vector<T>(out.end() - w, out.end()), std::vector<T>(mid.end() - w, mid.end())) << what;
      for (int p = 1; p <= 2; ++p) {
        const auto oc = tree.out(p), mc = tree.middle(p);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int k = y - c.rowShift - 1;  // rows 2i + rowShift + 1, i = 0 .. h / 2 - 3
            const bool averaged = k >= 0 && k % 2 == 0 && k / 2 < h / 2 - 2;
            const int want = averaged ? avgRne(mc[i - w], mc[i + w]) : mc[i];
            ASSERT_EQ(oc[i], want) << what << " plane " << p << " at " << x << "," << y;
          }
      }
    }
}

TYPED_TEST(FrameDI, OneAndEightThreadsGiveTheSameFrame) {
  using T = TypeParam;
  auto run = [](int threads) {
    return qvtest::withThreads(threads, [] {
      Tree<T> tree(330, 180, kPeriod / 2);
      EXPECT_EQ(tree.frame.computeFrame(), 0);
      std::vector<T> all;
      for (int p = 0; p < 3; ++p) {
        const auto v = tree.out(p);
        all.insert(all.end(), v.begin(), v.end());
      }
      return all;
    });
  };
  EXPECT_EQ(run(1), run(8));
}

TYPED_TEST(FrameDI, WorkspacesKeptInAPoolGiveWhatFreshOnesGive) {
  using T = TypeParam;
  Tree<T> kept(300, 170, 0), fresh(300, 170, 0);
  fresh.frame.pool = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(kept.frame.computeFrame(), 0);
    ASSERT_EQ(fresh.frame.computeFrame(), 0);
    EXPECT_EQ(kept.out(0), fresh.out(0));
  }
}

TYPED_TEST(FrameDI, ACancelSkipsTheTilesButStillMakesTheChroma) {
  using T = TypeParam;
  Tree<T> tree(150, 100, 0);
  for (auto& p : tree.frame.planes)
    for (int y = 0; y < p.height; ++y) std::fill(p.row(y), p.row(y) + p.width, T(7));
  tree.progress.stopAt = 1;
  tree.progress.stopValue = 5;
  ASSERT_EQ(qvtest::withThreads(1, [&] { return tree.frame.computeFrame(); }), 5);
  EXPECT_EQ(tree.progress.calls, 1);
  // No tile ran: the luma holds the border from the middle source and 7 elsewhere.
  const auto out = tree.out(0), mid = tree.middle(0);
  EXPECT_EQ(out[5 * 150 + 5], T(7));
  EXPECT_EQ(out[0], mid[0]);
  // The chroma was made: the centre rows are the middle source's.
  EXPECT_EQ(tree.out(1)[0], tree.middle(1)[0]);
  EXPECT_EQ(tree.out(2)[2 * 150 + 9], tree.middle(2)[2 * 150 + 9]);
}

TYPED_TEST(FrameDI, MissingSources) {
  using T = TypeParam;
  {
    // Without the middle source: NoTime, result 0, planes untouched.
    Tree<T> tree(150, 100, 0);
    tree.sources[2]->time = NoTime;
    for (auto& p : tree.frame.planes)
      for (int y = 0; y < p.height; ++y) std::fill(p.row(y), p.row(y) + p.width, T(9));
    EXPECT_EQ(tree.frame.computeFrame(), 0);
    EXPECT_EQ(tree.frame.time, NoTime);
    for (int p = 0; p < 3; ++p)
      for (const T v : tree.out(p)) ASSERT_EQ(v, T(9));
    EXPECT_EQ(tree.progress.calls, 0);
  }
  // Without another source the core gets balance 0 (spatial candidates only): the same frame as balance 0 asked.
  Tree<T> missing(150, 100, 0), spatial(150, 100, 0);
  missing.sources[4]->time = NoTime;
  spatial.params.di4 = 0.f;
  ASSERT_EQ(missing.frame.computeFrame(), 0);
  ASSERT_EQ(spatial.frame.computeFrame(), 0);
  EXPECT_EQ(missing.out(0), spatial.out(0));
  Tree<T> all(150, 100, 0);
  ASSERT_EQ(all.frame.computeFrame(), 0);
  EXPECT_NE(all.out(0), spatial.out(0));
}

TYPED_TEST(FrameDI, RefusesAnotherSourceCountAndUnequalPlanes) {
  using T = TypeParam;
  Tree<T> tree(150, 100, 0);
  tree.depend.count = 7;
  EXPECT_EQ(tree.frame.computeFrame(), kFrameDIBadCount);
  tree.depend.count = 5;
  tree.sources[3]->allocPlanes(148, 100);
  EXPECT_EQ(tree.frame.computeFrame(), kFrameBadPlanes);
  EXPECT_EQ(tree.progress.calls, 0);
}

// With the odd rows first and the earlier field taken, the centre lies on the odd rows: row 0 is no centre row and
// no tile writes it, so it is the middle source's.
TYPED_TEST(FrameDI, OddFirstCentreLeavesRowZeroToTheMiddleSource) {
  using T = TypeParam;
  Tree<T> tree(150, 100, 0, 1);
  ASSERT_EQ(tree.frame.computeFrame(), 0);
  const auto out = tree.out(0), mid = tree.middle(0);
  EXPECT_EQ(std::vector<T>(out.begin(), out.begin() + 150), std::vector<T>(mid.begin(), mid.begin() + 150));
  EXPECT_NE(std::vector<T>(out.begin() + 300, out.begin() + 450), std::vector<T>(mid.begin() + 300, mid.begin() + 450));
}

TYPED_TEST(FrameDI, ProgressIsCalledOncePerTile) {
  using T = TypeParam;
  Tree<T> tree(300, 260, 0);
  ASSERT_EQ(tree.frame.computeFrame(), 0);
  const TileAxisDI ax = tileColumnsDI(300), ay = tileRowsDI(260);
  EXPECT_EQ(tree.progress.calls, ax.count * ay.count);
}

}  // namespace
