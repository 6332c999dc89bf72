/*
 * Tests CFrame2XP, which builds a frame at twice the size from seven sources. Tree sets up sources
 * at times -30 to 30 in kPeriod steps, with a texture shifted one column per source, plus the
 * dependency, parameters, progress counter and the 2x output frame. Most tests install StubCore in
 * place of the seven-frame core, so the luma is predictable; stubLuma and chromaAt then give the
 * expected output samples. The checks cover full coverage of the output, progress values that stop
 * or cancel the frame, absent sources, the sharpening threshold, the chroma median modes, bad
 * chroma modes and dependency counts, agreement across thread counts and memory fills, reuse over
 * new sources, and allocation failure.
 */
#include "rklib/src/frames/frame_2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/core/saturate.h"
#include "foundation/exceptions.h"
#include "foundation/trace.h"
#include "rklib/src/frames/tile_2x.h"
#include "rklib/src/sharpen/enh_edge.h"
#include "tests/support/frame_fixtures.h"
#include "tests/support/random_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/threads.h"

namespace {

using namespace rklib;

using qvtest::Progress;
using qvtest::TestSource;

constexpr int kPeriod = 10;

template <class T>
int topSample() {
  // The largest sample value: 255 for 8-bit, 32767 for 16-bit.
  return sizeof(T) == 1 ? 255 : 32767;
}

// Seven sources (times -30 .. 30) of a texture moving one pixel per frame, and the 2x frame over them.
template <class T>
struct Tree {
  // `frame` is declared last, so every member whose address it receives is constructed before it.
  Tree(int w, int h) : w(w), h(h), depend(kPeriod), frame(0, &list, &depend, &params, &Progress::call, &progress) {
    const int top = topSample<T>();
    qvtest::Rng rng(77);
    list.count = 7;
    for (int k = 0; k < 7; ++k) {
      sources[k] = std::make_unique<TestSource<T>>();
      sources[k]->allocPlanes(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // u = x + k shifts the texture one column per source. v stays below 0.45 + 0.25 + 0.1 =
          // 0.8, so the luma stays under 0.6 of top; chroma is random within the middle half of
          // the range.
          const int u = x + k;
          const double v = 0.45 + 0.25 * ((u * 7 + y * 3) % 17) / 17.0 + 0.1 * ((u / 5 + y / 4) % 2);
          sources[k]->planes[0].row(y)[x] = static_cast<T>(v * (top * 0.75));
          sources[k]->planes[1].row(y)[x] = static_cast<T>(rng.uniformInt(top / 4, top * 3 / 4));
          sources[k]->planes[2].row(y)[x] = static_cast<T>(rng.uniformInt(top / 4, top * 3 / 4));
        }
      // Times -30, -20 ... 30, so source 3 sits at time 0, the time given to computeTimes and to
      // the frame.
      sources[k]->time = kPeriod * (k - 3);
      list.frames[k] = sources[k].get();
    }
    depend.computeTimes(0);
    // The output planes are twice the source size in each direction.
    frame.allocPlanes(2 * w, 2 * h);
    frame.time = 0;
  }
  void fillOutput(T value) {
    for (auto& p : frame.planes)
      for (int y = 0; y < p.height; ++y) std::fill(p.row(y), p.row(y) + p.width, value);
  }
  std::vector<T> output(int plane) const {
    std::vector<T> v;
    const PIMG<T>& p = frame.planes[plane];
    for (int y = 0; y < p.height; ++y) v.insert(v.end(), p.row(y), p.row(y) + p.width);
    return v;
  }
  std::vector<T> outputs() const {
    std::vector<T> v;
    for (int k = 0; k < 3; ++k) {
      const auto p = output(k);
      v.insert(v.end(), p.begin(), p.end());
    }
    return v;
  }
  T source(int k, int plane, int x, int y) const { return sources[k]->planes[plane].row(y)[x]; }
  T out(int plane, int x, int y) const { return frame.planes[plane].row(y)[x]; }

  int w, h;
  Rez2XParams params;
  Progress progress;
  DependTimes2X depend;
  FrameList list;
  std::unique_ptr<TestSource<T>> sources[7];
  CFrame2XP<T> frame;
};

// A stub core: phase k is the centre frame plus 10 k; it records the balance it was given.
struct StubCore {
  static inline float balance[4] = {};
  static inline int calls = 0;
  template <class T>
  static int run(PIMG<T>* frames, int, PIMG<T>* d00, PIMG<T>* d10, PIMG<T>* d01, PIMG<T>* d11, const float*, float,
                 const float*, const int*, const float* b, int) {
#pragma omp critical(stub_core)
    {
      ++calls;
      std::copy(b, b + 4, balance);
    }
    // Fills each of the four phase outputs from the centre source, frames[3], adding 10 per phase
    // index. stubLuma maps that index to x % 2 + 2 * (y % 2).
    const PIMG<T>& f = frames[3];
    PIMG<T>* d[4] = {d00, d10, d01, d11};
    for (int k = 0; k < 4; ++k)
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) d[k]->row(y)[x] = static_cast<T>(f.row(y)[x] + 10 * k);
    return 1;
  }
};

// Installs the stub for both sample types. Tests hold the result in a local named scope across
// each computation.
rklib::hooks::SevenFrameCoreScope stubCore() {
  return rklib::hooks::SevenFrameCoreScope(&StubCore::run<unsigned char>, &StubCore::run<short>);
}

// What the stub core gives the luma: every phase of every source pixel, the last row and column repeated.
template <class T>
T stubLuma(const Tree<T>& t, int x, int y) {
  // Clamping to 2w - 2 makes the last column repeat the one before it. With w = 45, x = 89 becomes
  // 88, which is phase 0 of source column 44.
  x = std::min(x, 2 * t.w - 2);
  y = std::min(y, 2 * t.h - 2);
  return static_cast<T>(t.source(3, 0, x / 2, y / 2) + 10 * (x % 2 + 2 * (y % 2)));
}

// (a + b) / 2 rounded to nearest, ties to even.
int halfEven(int a, int b) {
  const int s = a + b;
  // q is the floor of s / 2; an odd q on a tie moves up to the even neighbour. For s = 7, q = 3
  // becomes 4; for s = -3, q = -2 stays; for s = -1, q = -1 becomes 0.
  const int q = s >= 0 ? s / 2 : -((-s + 1) / 2);
  return (s % 2 != 0 && q % 2 != 0) ? q + 1 : q;
}

// The chroma path's result at output sample (x, y) from a base plane B.
template <class Base>
int chromaAt(Base b, int w, int h, int x, int y) {
  x = std::min(x, 2 * w - 2);
  y = std::min(y, 2 * h - 2);
  const int i = x / 2, j = y / 2;
  const int base = b(i, j);
  // At the last source column or row, no neighbour exists, so the base value is used. For base 10
  // and a right neighbour of 13, halfEven gives 12.
  const int right = i + 1 < w ? halfEven(base, b(i + 1, j)) : base;
  const int below = j + 1 < h ? halfEven(base, b(i, j + 1)) : base;
  switch (x % 2 + 2 * (y % 2)) {
    case 0:
      return base;
    case 1:
      return right;
    case 2:
      return below;
    default:
      // The diagonal phase averages the two already-averaged samples rather than four source
      // samples.
      return halfEven(below, right);
  }
}

template <class T>
void checkStubFrame() {
  Tree<T> t(45, 31);
  t.params.p4 = 1.0f;  // no sharpening
  // 7 acts as a sentinel for samples left unwritten.
  t.fillOutput(T(7));
  auto scope = stubCore();
  ASSERT_EQ(t.frame.computeFrame(), 0);
  EXPECT_EQ(t.frame.time, 0);
  // Tiles and the border fill write every sample of the 2x luma: none keeps the sentinel.
  for (int y = 0; y < 2 * t.h; ++y)
    for (int x = 0; x < 2 * t.w; ++x) ASSERT_EQ(t.out(0, x, y), stubLuma(t, x, y)) << x << "," << y;
  for (int plane = 1; plane <= 2; ++plane)
    for (int y = 0; y < 2 * t.h; ++y)
      for (int x = 0; x < 2 * t.w; ++x)
        ASSERT_EQ(t.out(plane, x, y),
                  chromaAt([&](int i, int j) { return int(t.source(3, plane, i, j)); }, t.w, t.h, x, y))
            << "plane " << plane << " at " << x << "," << y;
  EXPECT_EQ(t.progress.calls, 16);
}

TEST(CFrame2XP, EveryOutputSampleComesFromItsTileOrTheBorderFill) {
  checkStubFrame<unsigned char>();
  checkStubFrame<short>();
}

TEST(CFrame2XP, ProgressValueStopsTheFrameAfterTheTilesAlreadyBegun) {
  qvtest::TempDir dir;
  ASSERT_EQ(rk::setTrace(1, dir.path().c_str()), 1);
  Tree<unsigned char> t(40, 30);
  t.fillOutput(7);
  // The progress counter answers 5 at its third call; that value becomes the frame's result.
  t.progress.stopAt = 3;
  t.progress.stopValue = 5;
  auto scope = stubCore();
  StubCore::calls = 0;
  // A single thread makes the tiles finish in order, so exactly two are done when the third
  // callback stops the run.
  const int rc = qvtest::withThreads(1, [&] { return t.frame.computeFrame(); });
  rk::setTrace(0, nullptr);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(t.progress.calls, 3);
  EXPECT_EQ(StubCore::calls, 2);
  // Tiles 0 and 1 (the first two of the top row, 10 source pixels wide) are in the luma; nothing else is.
  const TileAxis2x ax = tileAxis2x(40), ay = tileAxis2x(30);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      // Two tiles of ax.size source columns each cover 2 * 2 * ax.size output columns and one tile
      // row covers 2 * ay.size output rows.
      const bool done = x < 2 * 2 * ax.size && y < 2 * ay.size;
      ASSERT_EQ(t.out(0, x, y), done ? stubLuma(t, x, y) : 7) << x << "," << y;
    }
  EXPECT_EQ(t.output(1), std::vector<unsigned char>(80 * 60, 7));
  EXPECT_EQ(t.output(2), std::vector<unsigned char>(80 * 60, 7));
  // Collects each progress result from the trace. 18 is the length of the marker "CB: Progress
  // rc= ", so each value runs from there to the next space.
  const std::string log = qvtest::readFile(dir.file("qvtrace_log.txt"));
  std::vector<std::string> results;
  for (std::size_t at = log.find("CB: Progress  rc= "); at != std::string::npos;
       at = log.find("CB: Progress  rc= ", at + 1))
    results.push_back(log.substr(at + 18, log.find(' ', at + 18) - (at + 18)));
  EXPECT_EQ(results, (std::vector<std::string>{"0", "0", "5"}));
}

TEST(CFrame2XP, ProgressOf2048EndsTheFrameAsAbsent) {
  Tree<short> t(24, 20);
  t.progress.stopAt = 1;
  // A progress value of 2048 at the first callback makes setFrameTime return 0 with the time left
  // at NoTime.
  t.progress.stopValue = 2048;
  t.frame.time = NoTime;
  auto scope = stubCore();
  EXPECT_EQ(t.frame.setFrameTime(0), 0);
  EXPECT_EQ(t.frame.time, NoTime);
  EXPECT_EQ(t.progress.calls, 1);
}

TEST(CFrame2XP, NullProgressCallbackContinues) {
  Tree<unsigned char> t(30, 20);
  t.frame.progress = nullptr;
  auto scope = stubCore();
  StubCore::calls = 0;
  EXPECT_EQ(t.frame.computeFrame(), 0);
  // Tiles of 10 x 8 source pixels: the fourth column and row of tiles start beyond the frame.
  EXPECT_EQ(StubCore::calls, 9);
}

TEST(CFrame2XP, MissingMiddleSourceLeavesThePlanesAndAnotherSwitchesTheTemporalCandidatesOff) {
  auto scope = stubCore();
  {
    Tree<unsigned char> t(30, 20);
    t.fillOutput(7);
    // Without the centre source at time 0, no tile starts, so progress is never called and the
    // planes keep the sentinel.
    t.sources[3]->time = NoTime;
    t.sources[0]->time = NoTime;
    EXPECT_EQ(t.frame.computeFrame(), 0);
    EXPECT_EQ(t.frame.time, NoTime);
    EXPECT_EQ(t.progress.calls, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.output(k), std::vector<unsigned char>(60 * 40, 7));
  }
  for (int missing : {-1, 0, 6}) {
    Tree<unsigned char> t(30, 20);
    t.params.p2 = 0.7f;
    // Sources before time 0 hold negative times: they are present all the same.
    if (missing >= 0) t.sources[missing]->time = NoTime;
    ASSERT_EQ(t.frame.computeFrame(), 0);
    // The stub must be given p2 as every balance entry when all seven sources are present, and 0
    // when source 0 or 6 is absent.
    const float expected = missing < 0 ? 0.7f : 0.f;
    for (float b : StubCore::balance) EXPECT_EQ(b, expected) << "missing " << missing;
  }
}

TEST(CFrame2XP, SharpensTheLumaAbove105Only) {
  auto scope = stubCore();
  Tree<unsigned char> plain(40, 30), at105(40, 30), at106(40, 30);
  plain.params.p4 = 1.0f;
  at105.params.p4 = 1.05f;
  at106.params.p4 = 1.06f;
  for (auto* t : {&plain, &at105, &at106}) ASSERT_EQ(t->frame.computeFrame(), 0);
  // 1.05 still gives the unsharpened luma; only 1.06 changes it.
  EXPECT_EQ(at105.output(0), plain.output(0));

  // The reference: the unsharpened luma through the sharpener with offset 1.06 and amount 3.18.
  ScopedImg<PIMG<float>> in, out;
  allocImg_32f(in.get(), 80, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) in->row(y)[x] = static_cast<float>(plain.out(0, x, y)) * (1.f / 255.f);
  EnhEdge sharpener(1.25f, 1.25f, 1e-4f, 1.0, 1.0);
  sharpener.offset = 1.06f;
  sharpener.amount = 3.18f;
  sharpener.proc(in.get(), out.get());
  int changed = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const float v = out->row(y)[x] * 255.f;
      ASSERT_EQ(at106.out(0, x, y), prim::saturate<unsigned char>(v)) << x << "," << y;
      changed += at106.out(0, x, y) != plain.out(0, x, y);
    }
  // At least 101 changed samples show the sharpening takes effect rather than rounding away.
  EXPECT_GT(changed, 100);
}

template <class T>
void checkChromaMedian(int mode) {
  Tree<T> t(21, 17);
  t.params.p7 = mode;
  auto scope = stubCore();
  ASSERT_EQ(t.frame.computeFrame(), 0);
  // Mode 1 takes the median of sources 2 to 4, and mode 2 of sources 1 to 5; v[count / 2] is the
  // middle element of the sorted values.
  const int first = mode == 1 ? 2 : 1, count = mode == 1 ? 3 : 5;
  const auto median = [&](int plane, int i, int j) {
    std::vector<int> v;
    for (int k = first; k < first + count; ++k) v.push_back(t.source(k, plane, i, j));
    std::sort(v.begin(), v.end());
    return v[count / 2];
  };
  for (int plane = 1; plane <= 2; ++plane)
    for (int y = 0; y < 2 * t.h; ++y)
      for (int x = 0; x < 2 * t.w; ++x)
        ASSERT_EQ(t.out(plane, x, y), chromaAt([&](int i, int j) { return median(plane, i, j); }, t.w, t.h, x, y))
            << "mode " << mode << " plane " << plane << " at " << x << "," << y;
}

TEST(CFrame2XP, ChromaFromTheMedianOfThreeOrFiveSources) {
  for (int mode : {1, 2}) {
    checkChromaMedian<unsigned char>(mode);
    checkChromaMedian<short>(mode);
  }
}

TEST(CFrame2XP, UnknownChromaModeFailsAfterTheLuma) {
  for (int mode : {3, -1}) {
    Tree<short> t(30, 20);
    t.params.p4 = 1.0f;
    t.params.p7 = mode;
    t.fillOutput(7);
    auto scope = stubCore();
    // The luma is still fully written before the bad mode fails, while both chroma planes keep the
    // sentinel.
    EXPECT_EQ(t.frame.computeFrame(), kFrame2XBadChroma);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) ASSERT_EQ(t.out(0, x, y), stubLuma(t, x, y));
    EXPECT_EQ(t.output(1), std::vector<short>(60 * 40, 7));
    EXPECT_EQ(t.output(2), std::vector<short>(60 * 40, 7));
  }
}

TEST(CFrame2XP, RefusesADependencyOtherThanSevenTimes) {
  Tree<unsigned char> t(30, 20);
  // A dependency of six times and a null dependency are both refused before any progress call.
  DependTimes2X six(kPeriod, 6);
  t.frame.depend = &six;
  EXPECT_EQ(t.frame.computeFrame(), kFrame2XBadCount);
  t.frame.depend = nullptr;
  EXPECT_EQ(t.frame.computeFrame(), kFrame2XBadCount);
  EXPECT_EQ(t.progress.calls, 0);
}

template <class T>
std::vector<T> computed(int threads, int fill = -1) {
  // Only a non-negative fill is applied; the hook is reset with -1 after the run.
  if (fill >= 0) prim::hooks::fillNewBlocks(fill);
  Tree<T> t(50, 36);
  const int rc = qvtest::withThreads(threads, [&] { return t.frame.computeFrame(); });
  prim::hooks::fillNewBlocks(-1);
  EXPECT_EQ(rc, 0);
  return t.outputs();
}

TEST(CFrame2XP, SameFrameOnOneAndEightThreadsAndWhateverNewBlocksHold) {
  EXPECT_EQ(computed<unsigned char>(1), computed<unsigned char>(8));
  EXPECT_EQ(computed<short>(1), computed<short>(8));
  EXPECT_EQ(computed<unsigned char>(4, 0x00), computed<unsigned char>(4, 0xff));
  EXPECT_EQ(computed<short>(4, 0x00), computed<short>(4, 0xff));
}

// Another scene for the same frame: every source's luma row turned `shift` (k + 1) columns further round.
template <class T>
void turnLuma(Tree<T>* t, int shift) {
  for (int k = 0; k < 7; ++k) {
    PIMG<T>& y = t->sources[k]->planes[0];
    // Rotates each row left by shift * (k + 1) columns modulo the width. With shift 3, source 6 of
    // a 50-wide row turns 21 columns. Shift 0 leaves the rows as they are, so both helpers' second
    // pass sees the same sources.
    for (int r = 0; r < y.height; ++r) std::rotate(y.row(r), y.row(r) + (shift * (k + 1)) % y.width, y.row(r) + y.width);
  }
}

// A frame computed twice over different sources, with `threads` threads and fresh blocks filled with `fill`: both
// results.
template <class T>
std::vector<T> computedTwice(int threads, int fill) {
  prim::hooks::fillNewBlocks(fill);
  Tree<T> t(50, 36);
  std::vector<T> both;
  for (int shift : {0, 3}) {
    turnLuma(&t, shift);
    // The same Tree computes twice, so any state its work images keep from the first pass would
    // show in the second result.
    EXPECT_EQ(qvtest::withThreads(threads, [&] { return t.frame.computeFrame(); }), 0);
    const std::vector<T> out = t.outputs();
    both.insert(both.end(), out.begin(), out.end());
  }
  prim::hooks::fillNewBlocks(-1);
  return both;
}
// The same from two frames that compute once each.
template <class T>
std::vector<T> computedFresh() {
  std::vector<T> both;
  for (int shift : {0, 3}) {
    Tree<T> t(50, 36);
    turnLuma(&t, shift);
    EXPECT_EQ(qvtest::withThreads(1, [&] { return t.frame.computeFrame(); }), 0);
    const std::vector<T> out = t.outputs();
    both.insert(both.end(), out.begin(), out.end());
  }
  return both;
}

// The work images a frame keeps for its next computation (per tile worker, grown to the largest tile, the
// accumulators refitted) carry nothing from one tile or frame into the next.
TEST(CFrame2XP, AFrameComputedAgainOverOtherSourcesGivesTheBytesOfFreshWorkImages) {
  for (int threads : {1, 8}) {
    EXPECT_EQ(computedTwice<unsigned char>(threads, 0xff), computedFresh<unsigned char>()) << threads;
    EXPECT_EQ(computedTwice<short>(threads, 0x00), computedFresh<short>()) << threads;
  }
}

TEST(CFrame2XP, AnAllocationFailureInATileStopsTheTilesAndPassesOut) {
  for (int threads : {1, 8}) {
    Tree<unsigned char> t(40, 30);
    t.fillOutput(7);
    // Makes an allocation inside a tile fail; the resulting MemoryException must leave
    // computeFrame, and the hook is cleared with 0 afterwards.
    prim::hooks::failAllocations(3);
    EXPECT_THROW(qvtest::withThreads(threads, [&] { return t.frame.computeFrame(); }), rk::MemoryException);
    prim::hooks::failAllocations(0);
    // With one thread, only the first tile's progress call happens before the failure; on any
    // thread count, the chroma stays unwritten.
    if (threads == 1) EXPECT_EQ(t.progress.calls, 1);
    EXPECT_EQ(t.output(1), std::vector<unsigned char>(80 * 60, 7));
  }
}

}  // namespace
