// The 2x engine and the handle calls through the exported C interface, driven by a mock host.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "prim/core/alloc.h"
#include "qvrestore.h"
#include "rkdll/src/engines/engine_handle.h"
#include "rkdll/src/engines/rez2x_engine.h"
#include "tests/support/argb_buffer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/threads.h"
#include "tests/support/video_host.h"

namespace {

using qvtest::ArgbBuffer;
using qvtest::VideoHost;

constexpr int kPeriod = 40;

template <class T>
constexpr int depthOf() {
  return sizeof(T) == 1 ? 1 : 2;
}

// An engine over a mock host, released at the end.
template <class T>
struct Engine {
  Engine(int w, int h, int tolerance = 0) : w(w), h(h) {
    handle = qvRez2XInit(&VideoHost<T>::fetch, &VideoHost<T>::progress, &host, kPeriod, tolerance, w, h, depthOf<T>());
  }
  ~Engine() { ObjFree(handle); }
  int proc(int time, ArgbBuffer<T>& out) {
    return qvRez2XProc(handle, &host, time, out.data(), out.stride, out.width, out.height);
  }
  int param(float p0 = 4.0f, float p1 = 0.0f, float p2 = 0.65f, float p3 = 1.1f, float p4 = 1.1f, int p5 = 3,
            int p6 = 1, int p7 = 0, int p8 = 0, int period = kPeriod) {
    return qvRez2XParam(handle, period, p0, p1, p2, p3, p4, p5, p6, p7, p8);
  }
  int w, h;
  VideoHost<T> host;
  EngineHandle* handle = nullptr;
};

template <class T>
void checkFlatField() {
  Engine<T> e(40, 28);
  ASSERT_NE(e.handle, nullptr);
  const int top = sizeof(T) == 1 ? 255 : 32767;
  e.host.colour = [top](int, int, int, int c) { return top * (3 + 2 * c) / 10; };
  ArgbBuffer<T> out(80, 56);
  ASSERT_EQ(e.param(), 0);
  ASSERT_EQ(e.proc(0, out), 0);
  const auto colours = out.colours();
  for (std::size_t i = 3; i < colours.size(); ++i) ASSERT_EQ(colours[i], colours[i % 3]) << i;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(colours[c], top * (3 + 2 * c) / 10, sizeof(T) == 1 ? 2 : 200);
  EXPECT_TRUE(out.untouchedOutsideColours());
}

TEST(QvRez2X, AFlatFieldStaysFlat) {
  checkFlatField<unsigned char>();
  checkFlatField<short>();
}

TEST(QvRez2X, SteppingOnePeriodFetchesOneSourceFramePerProc) {
  Engine<unsigned char> e(32, 24);
  ArgbBuffer<unsigned char> out(64, 48);
  ASSERT_EQ(e.proc(0, out), 0);
  EXPECT_EQ(e.host.fetched, (std::vector<int>{-120, -80, -40, 0, 40, 80, 120}));
  for (int t = kPeriod; t <= 5 * kPeriod; t += kPeriod) {
    e.host.reset();
    ASSERT_EQ(e.proc(t, out), 0);
    EXPECT_EQ(e.host.fetched, (std::vector<int>{t + 3 * kPeriod})) << t;
    EXPECT_EQ(e.host.progressCalls, 16);
  }
  // The held time is served from the cache.
  e.host.reset();
  ASSERT_EQ(e.proc(5 * kPeriod, out), 0);
  EXPECT_TRUE(e.host.fetched.empty());
  EXPECT_EQ(e.host.progressCalls, 0);
}

// Whether a Param call, made on an engine holding time 0 under the default parameters, empties the output frame
// (its next Proc for time 0 computes) and the source frames (a Proc for the next period fetches all seven).
struct Invalidation {
  bool output, sources;
};

template <class Set>
Invalidation afterParam(Set set) {
  Engine<unsigned char> e(24, 20);
  ArgbBuffer<unsigned char> out(48, 40);
  EXPECT_EQ(e.param(), 0);
  EXPECT_EQ(e.proc(0, out), 0);
  e.host.reset();
  EXPECT_EQ(set(e), 0);
  EXPECT_EQ(e.proc(0, out), 0);
  const bool output = e.host.progressCalls > 0;
  e.host.reset();
  EXPECT_EQ(e.proc(kPeriod, out), 0);
  return {output, e.host.fetched.size() == 7};
}

TEST(QvRez2X, ParamEmptiesWhatAChangeAffectsWithSinglePrecisionDifferences) {
  using E = Engine<unsigned char>;
  struct Case {
    const char* what;
    std::function<int(E&)> set;
    bool output, sources;
  };
  const Case cases[] = {
      {"nothing", [](E& e) { return e.param(); }, false, false},
      {"period only", [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0, 25); }, false, false},
      {"p0 4.0 -> 4.1", [](E& e) { return e.param(4.1f); }, false, false},
      {"p0 4.0 -> 4.11", [](E& e) { return e.param(4.11f); }, true, false},
      {"p1 0 -> 0.1 (0.1f lies above 0.1)", [](E& e) { return e.param(4, 0.1f); }, true, false},
      {"p1 0 -> 0.09", [](E& e) { return e.param(4, 0.09f); }, false, false},
      {"p2 0.65 -> 0.60", [](E& e) { return e.param(4, 0, 0.60f); }, false, false},
      {"p2 0.65 -> 0.70", [](E& e) { return e.param(4, 0, 0.70f); }, true, false},
      {"p3 1.1 -> 1.12", [](E& e) { return e.param(4, 0, 0.65f, 1.12f); }, false, false},
      {"p3 1.1 -> 1.13", [](E& e) { return e.param(4, 0, 0.65f, 1.13f); }, true, false},
      {"p4 1.1 -> 1.08", [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.08f); }, false, false},
      {"p4 1.1 -> 1.07", [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.07f); }, true, false},
      {"p5", [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.1f, 4); }, true, false},
      {"p6", [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 2); }, false, true},
      {"p7", [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 1); }, true, false},
      {"p8", [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 1); }, true, false},
  };
  for (const Case& c : cases) {
    const Invalidation got = afterParam(c.set);
    EXPECT_EQ(got.output, c.output) << c.what;
    EXPECT_EQ(got.sources, c.sources) << c.what;
  }
}

TEST(QvRez2X, TheFirstParamRefetchesSourcesFetchedWithoutTheChromaMedian) {
  Engine<unsigned char> e(24, 20);
  ArgbBuffer<unsigned char> out(48, 40);
  ASSERT_EQ(e.proc(0, out), 0);  // fetched unfiltered: Init leaves the median off
  ASSERT_EQ(e.param(), 0);       // p6 = 1, the held value
  e.host.reset();
  ASSERT_EQ(e.proc(kPeriod, out), 0);
  EXPECT_EQ(e.host.fetched.size(), 7u);
  ASSERT_EQ(e.param(), 0);
  e.host.reset();
  ASSERT_EQ(e.proc(2 * kPeriod, out), 0);
  EXPECT_EQ(e.host.fetched.size(), 1u);
  // A median size above 3 is applied as 3: asking for 7 after 3 changes p6 (fetched again), asking for 7 again
  // does not.
  ASSERT_EQ(e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 3), 0);
  ASSERT_EQ(e.proc(3 * kPeriod, out), 0);
  ASSERT_EQ(e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 7), 0);
  ASSERT_EQ(e.proc(4 * kPeriod, out), 0);
  ASSERT_EQ(e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 7), 0);
  e.host.reset();
  ASSERT_EQ(e.proc(5 * kPeriod, out), 0);
  EXPECT_EQ(e.host.fetched.size(), 1u);
}

// A Param call that only empties the source frames (a change of p6, or the first Param after a Proc that fetched
// the sources unfiltered) leaves the output frame at its time: a Proc for that time writes the held frame again,
// fetching and computing nothing; the change shows at the next Proc of another time, or after ClearCache.
TEST(QvRez2X, ASourceOnlyChangeLeavesTheHeldOutputFrameUntilTheTimeMovesOrTheCacheIsCleared) {
  using E = Engine<unsigned char>;
  struct Case {
    const char* what;
    bool paramFirst;  // a Param before the first Proc
    std::function<int(E&)> set;
  };
  const Case cases[] = {
      {"p6 1 -> 2", true, [](E& e) { return e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 2); }},
      {"first Param after a Proc", false, [](E& e) { return e.param(); }},
  };
  for (const Case& c : cases) {
    for (const bool clear : {false, true}) {
      E e(24, 20);
      ArgbBuffer<unsigned char> held(48, 40), again(48, 40);
      if (c.paramFirst) ASSERT_EQ(e.param(), 0);
      ASSERT_EQ(e.proc(0, held), 0);
      ASSERT_EQ(c.set(e), 0);
      e.host.reset();
      ASSERT_EQ(e.proc(0, again), 0);
      EXPECT_TRUE(e.host.fetched.empty()) << c.what;
      EXPECT_EQ(e.host.progressCalls, 0) << c.what;
      EXPECT_EQ(again.colours(), held.colours()) << c.what;
      e.host.reset();
      if (clear) qvRez2XClearCache(e.handle);
      ASSERT_EQ(e.proc(clear ? 0 : kPeriod, again), 0);
      EXPECT_EQ(e.host.fetched.size(), 7u) << c.what << (clear ? ", cleared" : ", next period");
      EXPECT_EQ(e.host.progressCalls, 16) << c.what;
    }
  }
}

// The host's "no frame" is not cached: near the start of a stream every Proc asks again for the absent times its
// seven sources cover, so a step of one period fetches more than one frame there.
TEST(QvRez2X, AbsentSourceFramesAreAskedForAgainAtEveryProc) {
  Engine<unsigned char> e(24, 20);
  ArgbBuffer<unsigned char> out(48, 40);
  e.host.absent = {-3 * kPeriod, -2 * kPeriod, -kPeriod};
  ASSERT_EQ(e.param(), 0);
  ASSERT_EQ(e.proc(0, out), 0);
  EXPECT_EQ(e.host.fetched.size(), 7u);
  const std::vector<std::vector<int>> expected = {
      {-2 * kPeriod, -kPeriod, 4 * kPeriod}, {-kPeriod, 5 * kPeriod}, {6 * kPeriod}};
  for (int step = 1; step <= 3; ++step) {
    e.host.reset();
    ASSERT_EQ(e.proc(step * kPeriod, out), 0);
    auto fetched = e.host.fetched;
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, expected[step - 1]) << "step " << step;
  }
}

TEST(QvRez2X, ParamRaisesP0ToHalfAndRefusesNonFiniteValues) {
  Engine<short> e(24, 20);
  bool is16s = false;
  auto* context = static_cast<rk::Rez2XContext<short>*>(
      rk::engineContext(e.handle, rk::kEngineRez2X8u, rk::kEngineRez2X16s, &is16s));
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(is16s);
  ASSERT_EQ(e.param(0.2f), 0);
  EXPECT_EQ(context->params.p0, 0.5f);
  // A parameter that is not finite has no meaning for any stage: the call fails and the held parameters stay.
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(e.param(4, 0, 0.65f, bad), 2053);
    EXPECT_EQ(e.param(bad), 2053);
  }
  EXPECT_EQ(context->params.p0, 0.5f);
  EXPECT_EQ(context->params.p3, 1.1f);
  EXPECT_EQ(context->depend.period, kPeriod);
  ASSERT_EQ(e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0, 0), 0);
  ASSERT_EQ(e.param(4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0, -5), 0);
  EXPECT_EQ(context->depend.period, kPeriod);
}

TEST(QvRez2X, InitRefusesBadArgumentsAndReleasesEverythingWhenMemoryRunsShort) {
  VideoHost<unsigned char> host;
  const long live = rk::hooks::liveEngineHandles();
  const int bad[][5] = {
      {kPeriod, 16, 16, 3, 0}, {kPeriod, 16, 16, 0, 0}, {0, 16, 16, 1, 0},           {-1, 16, 16, 1, 0},
      {kPeriod, 0, 16, 1, 0},  {kPeriod, 16, -1, 1, 0}, {kPeriod, 1 << 28, 1, 1, 0}, {kPeriod, 1, 1 << 30, 2, 0},
  };
  for (const auto& b : bad)
    EXPECT_EQ(qvRez2XInit(&VideoHost<unsigned char>::fetch, nullptr, &host, b[0], 0, b[1], b[2], b[3]), nullptr)
        << b[0] << " " << b[1] << " " << b[2] << " " << b[3];
  for (int nth = 1; nth <= 24; nth += 3) {
    prim::hooks::failAllocations(nth);
    EXPECT_EQ(qvRez2XInit(&VideoHost<unsigned char>::fetch, nullptr, &host, kPeriod, 0, 16, 16, 2), nullptr) << nth;
    prim::hooks::failAllocations(0);
  }
  EXPECT_EQ(rk::hooks::liveEngineHandles(), live);
  EXPECT_TRUE(host.fetched.empty());
}

TEST(QvRez2X, ProcRefusesABadDestinationBeforeFetching) {
  Engine<short> e(16, 12);
  ArgbBuffer<short> out(32, 24);
  auto* bytes = static_cast<unsigned char*>(out.data());
  EXPECT_EQ(qvRez2XProc(e.handle, &e.host, 0, nullptr, out.stride, 32, 24), 2055);
  EXPECT_EQ(qvRez2XProc(e.handle, &e.host, 0, out.data(), 32 * 8 - 2, 32, 24), 2055);
  EXPECT_EQ(qvRez2XProc(e.handle, &e.host, 0, out.data(), out.stride, 0, 24), 2055);
  EXPECT_EQ(qvRez2XProc(e.handle, &e.host, 0, out.data(), out.stride, 32, -1), 2055);
  EXPECT_EQ(qvRez2XProc(e.handle, &e.host, 0, bytes + 1, out.stride, 31, 24), 2055);
  EXPECT_EQ(qvRez2XProc(e.handle, &e.host, 0, out.data(), out.stride - 1, 30, 24), 2055);
  EXPECT_TRUE(out.untouched());
  EXPECT_TRUE(e.host.fetched.empty());
  // A smaller buffer with a bottom-up stride is fine: the frame is resized into it.
  ArgbBuffer<short> small(20, 15, true);
  EXPECT_EQ(qvRez2XProc(e.handle, &e.host, 0, small.data(), small.stride, 20, 15), 0);
  EXPECT_TRUE(small.untouchedOutsideColours());
}

TEST(QvRez2X, ProgressStopsTheFrameAndTheBufferIsNotWritten) {
  qvtest::TempDir dir;
  ASSERT_EQ(qvSetupLib(1, dir.path().c_str()), 1);
  Engine<unsigned char> e(40, 30);
  ArgbBuffer<unsigned char> out(80, 60);
  e.host.stopAt = 3;
  e.host.stopValue = 5;
  EXPECT_EQ(qvtest::withThreads(1, [&] { return e.proc(0, out); }), 5);
  qvSetupLib(0, nullptr);
  EXPECT_EQ(e.host.progressCalls, 3);
  EXPECT_TRUE(out.untouched());
  const std::string log = qvtest::readFile(dir.file("qvtrace_log.txt"));
  std::string progress;
  for (std::size_t at = log.find("CB: Progress  rc= "); at != std::string::npos;
       at = log.find("CB: Progress  rc= ", at + 1))
    progress += log.substr(at + 18, 1);
  EXPECT_EQ(progress, "005");
  EXPECT_NE(log.find("rc=5 \n>>>>"), std::string::npos);
  // The frame was left empty: the next call computes it whole and writes it.
  e.host.stopAt = 0;
  e.host.reset();
  EXPECT_EQ(e.proc(0, out), 0);
  EXPECT_EQ(e.host.progressCalls, 16);
  EXPECT_TRUE(e.host.fetched.empty());
  EXPECT_FALSE(out.untouched());
}

TEST(QvRez2X, Progress2048EndsTheFrameAsAbsentWithResultZero) {
  Engine<unsigned char> e(32, 24);
  ArgbBuffer<unsigned char> out(64, 48);
  e.host.stopAt = 1;
  e.host.stopValue = 2048;
  EXPECT_EQ(e.proc(0, out), 0);
  e.host.stopAt = 0;
  e.host.reset();
  EXPECT_EQ(e.proc(0, out), 0);  // the frame holds no time: computed again
  EXPECT_EQ(e.host.progressCalls, 16);
}

TEST(QvRez2X, AbsentMiddleSourceGivesZeroAndTheLastPlanes) {
  Engine<unsigned char> e(32, 24);
  ArgbBuffer<unsigned char> first(64, 48), second(64, 48);
  ASSERT_EQ(e.proc(0, first), 0);
  e.host.absent = {4 * kPeriod};  // the middle source of time 4 periods
  e.host.reset();
  EXPECT_EQ(e.proc(4 * kPeriod, second), 0);
  EXPECT_EQ(e.host.progressCalls, 0);
  EXPECT_EQ(second.colours(), first.colours());
}

template <class T>
std::vector<T> framesOn(int threads) {
  return qvtest::withThreads(threads, [] {
    Engine<T> e(48, 34);
    ArgbBuffer<T> out(96, 68);
    std::vector<T> all;
    for (int t : {0, kPeriod, 2 * kPeriod}) {
      EXPECT_EQ(e.proc(t, out), 0);
      const auto c = out.colours();
      all.insert(all.end(), c.begin(), c.end());
    }
    return all;
  });
}

TEST(QvRez2X, SameFramesOnOneAndEightThreads) {
  EXPECT_EQ(framesOn<unsigned char>(1), framesOn<unsigned char>(8));
  EXPECT_EQ(framesOn<short>(1), framesOn<short>(8));
}

TEST(QvRez2X, AnAllocationFailureInsideGives2053AndTheEngineGoesOn) {
  for (int threads : {1, 8}) {
    Engine<unsigned char> e(40, 30);
    ArgbBuffer<unsigned char> out(80, 60);
    ASSERT_EQ(e.proc(0, out), 0);
    ASSERT_EQ(e.param(4.5f), 0);  // the output frame is computed again, the sources are held
    ArgbBuffer<unsigned char> failed(80, 60);
    prim::hooks::failAllocations(2);  // inside the first tile
    EXPECT_EQ(qvtest::withThreads(threads, [&] { return e.proc(0, failed); }), 2053);
    prim::hooks::failAllocations(0);
    EXPECT_TRUE(failed.untouched());
    EXPECT_EQ(e.proc(0, failed), 0);
  }
}

// The named format values are what the engines accept (their values are part of the interface); anything else fails
// the frame with 2059 and leaves the host's buffer alone.
TEST(QvRez2X, FetchFormatIsTheNamedValue) {
  static_assert(QV_FETCH_FORMAT_ARGB == 1 && QV_FETCH_FORMAT_ARGB_ALT == 2);
  const struct {
    int format, result;
  } cases[] = {{QV_FETCH_FORMAT_ARGB, 0},
               {QV_FETCH_FORMAT_ARGB_ALT, 0},
               {0, QV_ENGINE_BAD_FORMAT},
               {3, QV_ENGINE_BAD_FORMAT},
               {-1, QV_ENGINE_BAD_FORMAT}};
  for (const auto& c : cases) {
    Engine<unsigned char> e(16, 12);
    ArgbBuffer<unsigned char> out(32, 24);
    e.host.format = c.format;
    EXPECT_EQ(e.proc(0, out), c.result) << c.format;
    EXPECT_EQ(out.untouched(), c.result != 0) << c.format;
  }
}

// Times are meant to be >= 0; below 0 the split by the period truncates toward zero, so the centre is the multiple
// of the period between the time and 0 nearest to it, not the nearest source time.
TEST(QvRez2X, TimesBelowZeroCentreOnTheMultipleTowardZero) {
  constexpr int period = 10;
  const struct { int time, centre; } cases[] = {{-7, 0}, {-17, -10}, {-5, 0}, {-13, -10}, {5, 0}, {7, 10}, {17, 20}};
  for (const auto& c : cases) {
    Engine<unsigned char> e(16, 12);
    ArgbBuffer<unsigned char> out(32, 24);
    ASSERT_EQ(e.param(4.0f, 0.0f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0, period), 0);
    ASSERT_EQ(e.proc(c.time, out), 0);
    std::vector<int> expected;
    for (int k = -3; k <= 3; ++k) expected.push_back(c.centre + k * period);
    EXPECT_EQ(e.host.fetched, expected) << c.time;
  }
}

// A period change keeps the cached frames: the output frame held for a time is served again as it was, computed
// under the old period; ClearCache makes the next Proc start afresh.
TEST(QvRez2X, APeriodChangeKeepsTheCachedFramesUntilClearCache) {
  Engine<unsigned char> e(16, 12);
  ArgbBuffer<unsigned char> out(32, 24);
  ASSERT_EQ(e.param(), 0);
  ASSERT_EQ(e.proc(0, out), 0);
  e.host.reset();
  ASSERT_EQ(e.param(4.0f, 0.0f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0, 2 * kPeriod), 0);
  ASSERT_EQ(e.proc(0, out), 0);
  EXPECT_TRUE(e.host.fetched.empty());
  EXPECT_EQ(e.host.progressCalls, 0);
  qvRez2XClearCache(e.handle);
  ASSERT_EQ(e.proc(0, out), 0);
  std::vector<int> expected;
  for (int k = -3; k <= 3; ++k) expected.push_back(k * 2 * kPeriod);
  EXPECT_EQ(e.host.fetched, expected);
}

// One progress call per tile of the output frame: max(n / 128, 4) tiles along each source axis.
TEST(QvRez2X, ProgressCallsPerProcAreTheOutputFramesTiles) {
  const struct {
    int width, height, calls;
  } cases[] = {{16, 12, 16}, {639, 20, 16}, {640, 20, 5 * 4}, {20, 700, 4 * 5}};
  for (const auto& c : cases) {
    Engine<unsigned char> e(c.width, c.height);
    ArgbBuffer<unsigned char> out(2 * c.width, 2 * c.height);
    ASSERT_EQ(e.param(), 0);
    ASSERT_EQ(e.proc(0, out), 0);
    EXPECT_EQ(e.host.progressCalls, c.calls) << c.width << " x " << c.height;
    e.host.reset();
    ASSERT_EQ(e.proc(kPeriod, out), 0);
    EXPECT_EQ(e.host.progressCalls, c.calls) << c.width << " x " << c.height;
  }
}

TEST(QvRez2X, FetchFailuresReachTheHost) {
  Engine<unsigned char> e(16, 12);
  ArgbBuffer<unsigned char> out(32, 24);
  e.host.fetchResult = 517;
  EXPECT_EQ(e.proc(0, out), 2049);
  e.host.fetchResult = 3;
  EXPECT_EQ(e.proc(0, out), 2058);
  EXPECT_TRUE(out.untouched());
  EngineHandle* noFetch = qvRez2XInit(nullptr, nullptr, nullptr, kPeriod, 0, 16, 12, 1);
  ASSERT_NE(noFetch, nullptr);
  EXPECT_EQ(qvRez2XProc(noFetch, nullptr, 0, out.data(), out.stride, 32, 24), 2052);
  EXPECT_EQ(ObjFree(noFetch), 1);
}

// A page that may not be read: any dereference of a pointer into it crashes the test.
struct UnreadablePage {
  UnreadablePage() {
    size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    page = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~UnreadablePage() { ::munmap(page, size); }
  EngineHandle* handle() const { return static_cast<EngineHandle*>(page); }
  std::size_t size;
  void* page;
};

TEST(QvRez2X, ForeignAndFreedHandlesAreRefusedWithoutBeingRead) {
  UnreadablePage foreign;
  ASSERT_NE(foreign.page, MAP_FAILED);
  EngineHandle* freed = qvRez2XInit(&VideoHost<unsigned char>::fetch, nullptr, nullptr, kPeriod, 0, 8, 8, 1);
  ASSERT_NE(freed, nullptr);
  ASSERT_EQ(ObjFree(freed), 1);
  ArgbBuffer<unsigned char> out(16, 16);
  for (EngineHandle* h : {foreign.handle(), freed, static_cast<EngineHandle*>(nullptr)}) {
    EXPECT_EQ(qvRez2XParam(h, kPeriod, 4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), 2057);
    EXPECT_EQ(qvRez2XProc(h, nullptr, 0, out.data(), out.stride, 16, 16), 2057);
    qvRez2XClearCache(h);
    EXPECT_EQ(ObjIsValid(h, QV_ENGINE_REZ2X_8BIT), 0);
    EXPECT_EQ(ObjGetId(h), 0);
    EXPECT_EQ(ObjFree(h), 0);
  }
  EXPECT_TRUE(out.untouched());
}

TEST(QvRez2X, HandlesOfAnotherKindAreRefusedAndReleased) {
  const long live = rk::hooks::liveEngineHandles();
  EngineHandle* other = rk::publishEngine(rk::kEngineDeint8u, std::make_unique<rk::EngineContext>());
  ArgbBuffer<unsigned char> out(16, 16);
  EXPECT_EQ(qvRez2XParam(other, kPeriod, 4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), 2057);
  EXPECT_EQ(qvRez2XProc(other, nullptr, 0, out.data(), out.stride, 16, 16), 2057);
  qvRez2XClearCache(other);
  EXPECT_TRUE(out.untouched());
  EXPECT_EQ(ObjIsValid(other, QV_ENGINE_DEINT_8BIT), 1);
  EXPECT_EQ(ObjIsValid(other, QV_ENGINE_REZ2X_8BIT), 0);
  EXPECT_EQ(ObjGetId(other), QV_ENGINE_DEINT_8BIT);
  EXPECT_EQ(ObjFree(other), 1);

  EngineHandle* rez = qvRez2XInit(&VideoHost<unsigned char>::fetch, nullptr, nullptr, kPeriod, 0, 8, 8, 1);
  EXPECT_EQ(ObjIsValid(rez, QV_ENGINE_REZ2X_16BIT), 0);
  EXPECT_EQ(ObjIsValid(rez, QV_ENGINE_REZ2X_8BIT), 1);
  EXPECT_EQ(ObjGetId(rez), QV_ENGINE_REZ2X_8BIT);
  // A type id outside the table: ObjFree leaves the handle as it was.
  rez->typeId = 12345;
  EXPECT_EQ(ObjFree(rez), 0);
  EXPECT_EQ(ObjGetId(rez), 12345);
  rez->typeId = QV_ENGINE_REZ2X_8BIT;
  EXPECT_EQ(ObjFree(rez), 1);

  // A handle without a context is refused by every call; ObjFree frees its record and says 0.
  EngineHandle* empty = rk::hooks::publishEmptyHandle(QV_ENGINE_REZ2X_8BIT);
  EXPECT_EQ(qvRez2XProc(empty, nullptr, 0, out.data(), out.stride, 16, 16), 2057);
  EXPECT_EQ(ObjIsValid(empty, QV_ENGINE_REZ2X_8BIT), 0);
  EXPECT_EQ(ObjGetId(empty), 0);
  EXPECT_EQ(rk::hooks::liveEngineHandles(), live + 1);
  EXPECT_EQ(ObjFree(empty), 0);
  EXPECT_EQ(rk::hooks::liveEngineHandles(), live);
}

TEST(QvRez2X, ClearCacheEmptiesEveryFrame) {
  Engine<unsigned char> e(16, 12);
  ArgbBuffer<unsigned char> out(32, 24);
  ASSERT_EQ(e.proc(0, out), 0);
  qvRez2XClearCache(e.handle);
  e.host.reset();
  ASSERT_EQ(e.proc(0, out), 0);
  EXPECT_EQ(e.host.fetched.size(), 7u);
  EXPECT_EQ(e.host.progressCalls, 16);
}

std::string hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

TEST(QvRez2X, TraceLines) {
  qvtest::TempDir dir;
  ASSERT_EQ(qvSetupLib(1, dir.path().c_str()), 1);
  const int n0 = rk::hooks::traceCounter();
  VideoHost<unsigned char> host;
  host.stopAt = 1;
  host.stopValue = 9;
  EngineHandle* h =
      qvRez2XInit(&VideoHost<unsigned char>::fetch, &VideoHost<unsigned char>::progress, &host, 40, 2, 8, 6, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(qvRez2XInit(nullptr, nullptr, nullptr, 40, 2, 8, 6, 3), nullptr);
  EXPECT_EQ(qvRez2XParam(h, 25, 0.2f, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), 0);
  ArgbBuffer<unsigned char> out(16, 12);
  EXPECT_EQ(qvRez2XProc(h, &host, -7, out.data(), out.stride, 16, 12), 9);
  qvRez2XClearCache(h);
  EXPECT_EQ(ObjIsValid(h, 63958), 0);
  EXPECT_EQ(ObjGetId(h), 63957);
  EXPECT_EQ(ObjFree(h), 1);
  qvSetupLib(0, nullptr);

  const auto fn = [](auto f) { return hex(reinterpret_cast<const void*>(f)); };
  const std::vector<std::string> records = {
      "F: qvRez2XInit\n -- " + fn(&VideoHost<unsigned char>::fetch) + " " + fn(&VideoHost<unsigned char>::progress) +
          " " + hex(&host) + " 40 2, 8, 6 1 rc=" + hex(h) + " ",
      "F: qvRez2XInit\n -- 0 0 0 40 2, 8, 6 3 rc=0 ",
      "F: qvRez2XParam\n -- " + hex(h) + " 25 0.200000 0.000000 0.650000 1.100000 1.100000   3 1 0 0 rc=0 ",
      "CB: Progress  rc= 9 ",
      "F: qvRez2XProc - write ppm\n -- " + hex(h) + " " + hex(&host) + " -7 " + hex(out.data()) + "  " +
          std::to_string(out.stride) + " 16 12 - rc=9 ",
      "F: qvRez2XClearCache  = 1 ",
      "F: ObjIsValid  id= 63958 ",
      "F: ObjIsValid  rc= 0 ",
      "F: ObjGetId  rc= 63957 ",
      "F: ObjFree  rc= 1 ",
  };
  std::string expected;
  for (std::size_t i = 0; i < records.size(); ++i)
    expected += "<<<<" + std::to_string(n0 + static_cast<int>(i)) + ": " + records[i] + "\n>>>>\n";
  EXPECT_EQ(qvtest::readFile(dir.file("qvtrace_log.txt"))
                .substr(qvtest::readFile(dir.file("qvtrace_log.txt")).size() - expected.size()),
            expected);
}

}  // namespace
