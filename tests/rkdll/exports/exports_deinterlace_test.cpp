// The deinterlacing engines through the exported C interface, driven by a mock host serving interlaced frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "prim/core/alloc.h"
#include "qvrestore.h"
#include "rkdll/src/engines/deinterlace_engines.h"
#include "rkdll/src/engines/engine_handle.h"
#include "tests/support/argb_buffer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/threads.h"
#include "tests/support/video_host.h"

namespace {

using qvtest::ArgbBuffer;
using qvtest::VideoHost;
using u8 = unsigned char;

constexpr int kPeriod = 40;

template <class T>
constexpr int depthOf() {
  return sizeof(T) == 1 ? 1 : 2;
}
template <class T>
constexpr int top() {
  return sizeof(T) == 1 ? 255 : 32767;
}

// The colour of an interlaced source frame at `time`: the odd rows (the earlier field, diFlag 1) show a scene
// panning 2 pixels a field at `time`, the even rows the same scene half a period later.
template <class T>
void interlace(VideoHost<T>& host) {
  host.colour = [](int x, int y, int time, int c) {
    const int fieldTime = time + (y % 2 == 1 ? 0 : kPeriod / 2);
    const int u = x - fieldTime / (kPeriod / 4);
    const double v = 0.35 + 0.2 * std::sin(0.7 * u + 0.3 * c) * std::cos(0.45 * y) + 0.15 * ((u / 5 + y / 4) % 2);
    return static_cast<int>(v * top<T>());
  };
}

// A deinterlace-only engine over a mock host, released at the end.
template <class T>
struct Deint {
  Deint(int w, int h, int period = kPeriod) : w(w), h(h) {
    interlace(host);
    handle = qvDeintInit(&VideoHost<T>::fetch, &VideoHost<T>::progress, &host, period, 0, w, h, depthOf<T>());
  }
  ~Deint() { ObjFree(handle); }
  int proc(int time, ArgbBuffer<T>& out) {
    return qvDeintProc(handle, &host, time, out.data(), out.stride, out.width, out.height);
  }
  int param(int diFlag = 1, int diInt = 2, float di2 = 4.f, float di3 = 0.03f, float di4 = 0.65f, int period = 0) {
    return qvDeintParam(handle, diFlag, diInt, di2, di3, di4, period);
  }
  rk::DeintContext<T>& context() {
    bool is16s = false;
    return *static_cast<rk::DeintContext<T>*>(
        rk::engineContext(handle, QV_ENGINE_DEINT_8BIT, QV_ENGINE_DEINT_16BIT, &is16s));
  }
  int w, h;
  VideoHost<T> host;
  EngineHandle* handle = nullptr;
};

// A deinterlace-then-2x engine over a mock host, released at the end.
template <class T>
struct RezDI2X {
  RezDI2X(int w, int h, int period = kPeriod) : w(w), h(h) {
    interlace(host);
    handle = qvRezDI2XInit(&VideoHost<T>::fetch, &VideoHost<T>::progress, &host, period, 0, w, h, depthOf<T>());
  }
  ~RezDI2X() { ObjFree(handle); }
  int proc(int time, ArgbBuffer<T>& out) {
    return qvRezDI2XProc(handle, &host, time, out.data(), out.stride, out.width, out.height);
  }
  struct Params {
    int period = 0, diFlag = 1, diInt = 2;
    float di2 = 4.f, di3 = 0.03f, di4 = 0.65f, p0 = 4.f, p1 = 0.f, p2 = 0.65f, p3 = 1.1f, p4 = 1.1f;
    int p5 = 3, p6 = 1, p7 = 0, p8 = 0;
  };
  int param(const Params& p = Params{}) {
    return qvRezDI2XParam(handle, p.period, p.diFlag, p.diInt, p.di2, p.di3, p.di4, p.p0, p.p1, p.p2, p.p3, p.p4, p.p5,
                          p.p6, p.p7, p.p8);
  }
  rk::RezDI2XContext<T>& context() {
    bool is16s = false;
    return *static_cast<rk::RezDI2XContext<T>*>(
        rk::engineContext(handle, QV_ENGINE_REZDI2X_8BIT, QV_ENGINE_REZDI2X_16BIT, &is16s));
  }
  int w, h;
  VideoHost<T> host;
  EngineHandle* handle = nullptr;
};

bool noRepeats(const std::vector<int>& times) {
  return std::set<int>(times.begin(), times.end()).size() == times.size();
}

// End to end: every output time half a period apart gives a progressive frame whose centre-field rows show the
// host's colours of that field (through the colour conversions) and whose other rows follow the pan closely.
template <class T>
void checkDeintEndToEnd() {
  Deint<T> e(64, 48);
  ASSERT_NE(e.handle, nullptr);
  ASSERT_EQ(e.param(), 0);
  ArgbBuffer<T> out(64, 48);
  const int tol = sizeof(T) == 1 ? 3 : 3 * 128;
  for (int t = 0; t <= 3 * kPeriod / 2; t += kPeriod / 2) {
    ASSERT_EQ(e.proc(t, out), 0) << t;
    EXPECT_TRUE(out.untouchedOutsideColours());
    // At the start of a period the earlier field (odd rows) is the centre, half a period later the even rows.
    const int frameTime = t / kPeriod * kPeriod;
    const bool later = t % kPeriod != 0;
    double err = 0;
    int n = 0;
    for (int y = 2; y < 46; ++y)
      for (int x = 4; x < 60; ++x)
        for (int c = 0; c < 3; ++c) {
          const bool centreRow = (y % 2 == 0) == later;
          const int fieldTime = frameTime + (later ? kPeriod / 2 : 0);
          // The scene of the output's field time, on every row.
          const int want = e.host.colour(x, y, fieldTime - (y % 2 == 1 ? 0 : kPeriod / 2), c);
          const int got = out.at(x, y, c + 1);
          if (centreRow) ASSERT_NEAR(got, want, tol) << t << " at " << x << "," << y;
          err += std::abs(got - want);
          ++n;
        }
    EXPECT_LT(err / n, top<T>() * 0.04) << t;
  }
}

TEST(QvDeint, EndToEndOnAMockHost) {
  checkDeintEndToEnd<u8>();
  checkDeintEndToEnd<short>();
}

template <class T>
void checkRezDI2XEndToEnd() {
  RezDI2X<T> e(24, 20);
  ASSERT_NE(e.handle, nullptr);
  ASSERT_EQ(e.param(), 0);
  ArgbBuffer<T> out(48, 40);
  for (int t = 0; t <= kPeriod; t += kPeriod / 2) {
    ASSERT_EQ(e.proc(t, out), 0) << t;
    EXPECT_TRUE(out.untouchedOutsideColours());
    EXPECT_FALSE(out.untouched());
  }
  EXPECT_TRUE(noRepeats(e.host.fetched));
}

TEST(QvRezDI2X, EndToEndOnAMockHost) {
  checkRezDI2XEndToEnd<u8>();
  checkRezDI2XEndToEnd<short>();
}

TEST(QvDeint, SteppingHalfAPeriodFetchesEachSourceFrameOnce) {
  Deint<u8> d(24, 20);
  RezDI2X<u8> r(24, 20);
  ArgbBuffer<u8> small(24, 20), large(48, 40);
  for (int t = 0; t <= 3 * kPeriod; t += kPeriod / 2) {
    ASSERT_EQ(d.proc(t, small), 0);
    ASSERT_EQ(r.proc(t, large), 0);
  }
  EXPECT_TRUE(noRepeats(d.host.fetched));
  EXPECT_TRUE(noRepeats(r.host.fetched));
  EXPECT_EQ(d.host.fetched.front(), -2 * kPeriod);
  EXPECT_EQ(d.host.fetched.back(), 5 * kPeriod);
}

// The host's "no frame" is not cached: near the start of a stream each Proc asks again for the absent times its
// fields reach, so a half-period step fetches more than one source frame there.
TEST(QvDeint, AbsentSourceFramesAreAskedForAgainAtEveryProc) {
  Deint<u8> d(24, 20);
  RezDI2X<u8> r(24, 20);
  d.host.absent = r.host.absent = {-2 * kPeriod, -kPeriod};
  ArgbBuffer<u8> small(24, 20), large(48, 40);
  ASSERT_EQ(d.proc(0, small), 0);
  ASSERT_EQ(r.proc(0, large), 0);
  const std::vector<int> deint[] = {{-2 * kPeriod, -kPeriod}, {-kPeriod, 3 * kPeriod}};
  const std::vector<int> rezDI2X[] = {{-2 * kPeriod, -kPeriod, 4 * kPeriod}, {}};
  for (int step = 0; step < 2; ++step) {
    const int t = (step + 1) * kPeriod / 2;
    d.host.reset();
    r.host.reset();
    ASSERT_EQ(d.proc(t, small), 0);
    ASSERT_EQ(r.proc(t, large), 0);
    EXPECT_EQ(d.host.fetched, deint[step]) << t;
    EXPECT_EQ(r.host.fetched, rezDI2X[step]) << t;
  }
}

// One progress call per tile of every frame a Proc computes: a progressive frame has max(n / 128, 2) tiles along
// each source axis, the 2x output frame max(n / 128, 4). The deinterlace-then-2x engine computes seven progressive
// frames and the output frame at first, one progressive frame and the output frame per half-period step, the output
// frame alone after a change of the 2x parameters, and nothing for a cached time. (Frames below 128 pixels in both
// directions, with the least counts 4 and 16, are counted by the tests above.)
TEST(QvDeint, ProgressCallsPerProcAreTheTilesOfEveryFrameComputed) {
  const struct { int width, height, deinterlaced, enlarged; } cases[] = {{384, 20, 3 * 2, 16}, {20, 700, 2 * 5, 4 * 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    Deint<u8> d(c.width, c.height);
    ArgbBuffer<u8> small(c.width, c.height);
    ASSERT_EQ(d.param(), 0);
    ASSERT_EQ(d.proc(0, small), 0);
    EXPECT_EQ(d.host.progressCalls, c.deinterlaced);
    d.host.reset();
    ASSERT_EQ(d.proc(kPeriod / 2, small), 0);
    EXPECT_EQ(d.host.progressCalls, c.deinterlaced);

    RezDI2X<u8> r(c.width, c.height);
    ArgbBuffer<u8> large(2 * c.width, 2 * c.height);
    ASSERT_EQ(r.param(), 0);
    ASSERT_EQ(r.proc(0, large), 0);
    EXPECT_EQ(r.host.progressCalls, 7 * c.deinterlaced + c.enlarged);
    r.host.reset();
    ASSERT_EQ(r.proc(kPeriod / 2, large), 0);
    EXPECT_EQ(r.host.progressCalls, c.deinterlaced + c.enlarged);
    RezDI2X<u8>::Params p;
    p.p0 = 4.5f;
    ASSERT_EQ(r.param(p), 0);
    r.host.reset();
    ASSERT_EQ(r.proc(kPeriod / 2, large), 0);
    EXPECT_EQ(r.host.progressCalls, c.enlarged);
    r.host.reset();
    ASSERT_EQ(r.proc(kPeriod / 2, large), 0);
    EXPECT_EQ(r.host.progressCalls, 0);
  }
}

// 2048 from the progress callback during a progressive frame ends that frame as absent and the Proc goes on with the
// next one: each of the seven gets one call, the output frame none (its middle source is absent), and Proc gives 0.
// The next Proc computes all of them again.
TEST(QvRezDI2X, Progress2048EndsAProgressiveFrameAsAbsentAndTheProcGoesOn) {
  RezDI2X<u8> e(24, 20);
  ArgbBuffer<u8> out(48, 40);
  ASSERT_EQ(e.param(), 0);
  e.host.stopAt = 1;
  e.host.stopValue = 2048;
  EXPECT_EQ(e.proc(0, out), 0);
  EXPECT_EQ(e.host.progressCalls, 7);
  e.host.stopAt = 0;
  e.host.reset();
  EXPECT_EQ(e.proc(0, out), 0);
  EXPECT_EQ(e.host.progressCalls, 7 * 4 + 16);
}

// Below 0 the split by the period truncates toward zero: a time up to a period before 0 gives the earlier field of
// the frame at 0, as time 0 does, not a field of the frame before it.
TEST(QvDeint, TimesBelowZeroGiveTheEarlierFieldOfTheFrameTowardZero) {
  ArgbBuffer<u8> atZero(24, 20);
  {
    Deint<u8> d(24, 20);
    ASSERT_EQ(d.proc(0, atZero), 0);
  }
  for (int time : {-1, -kPeriod / 2, -kPeriod + 1}) {
    Deint<u8> d(24, 20);
    ArgbBuffer<u8> out(24, 20);
    ASSERT_EQ(d.proc(time, out), 0);
    EXPECT_EQ(d.host.fetched, (std::vector<int>{-2 * kPeriod, -kPeriod, 0, kPeriod, 2 * kPeriod})) << time;
    EXPECT_EQ(out.colours(), atZero.colours()) << time;
  }
}

TEST(QvDeint, PeriodLimitsOfInitAndParam) {
  VideoHost<u8> host;
  EXPECT_EQ(qvDeintInit(&VideoHost<u8>::fetch, nullptr, &host, 0, 0, 16, 16, 1), nullptr);
  EXPECT_EQ(qvRezDI2XInit(&VideoHost<u8>::fetch, nullptr, &host, 1, 0, 16, 16, 1), nullptr);
  EXPECT_EQ(qvDeintInit(&VideoHost<u8>::fetch, nullptr, &host, 40, 0, 16, 16, 3), nullptr);
  EXPECT_EQ(qvRezDI2XInit(&VideoHost<u8>::fetch, nullptr, &host, 40, 0, 0, 16, 2), nullptr);
  Deint<u8> d(16, 16, 1);
  ASSERT_NE(d.handle, nullptr);
  RezDI2X<short> r(16, 16, 25);
  ASSERT_NE(r.handle, nullptr);
  EXPECT_EQ(r.context().deintDepend.period, 25);
  EXPECT_EQ(r.context().depend.period, 12);
  // qvDeintParam takes the period last; periods Init would refuse are ignored.
  ASSERT_EQ(d.param(1, 2, 4.f, 0.03f, 0.65f, 50), 0);
  EXPECT_EQ(d.context().deintDepend.period, 50);
  ASSERT_EQ(d.param(1, 2, 4.f, 0.03f, 0.65f, 0), 0);
  EXPECT_EQ(d.context().deintDepend.period, 50);
  RezDI2X<short>::Params p;
  p.period = 1;
  ASSERT_EQ(r.param(p), 0);
  EXPECT_EQ(r.context().deintDepend.period, 25);
  EXPECT_EQ(r.context().depend.period, 12);
  p.period = 41;
  ASSERT_EQ(r.param(p), 0);
  EXPECT_EQ(r.context().deintDepend.period, 41);
  EXPECT_EQ(r.context().depend.period, 20);
  // The period set by qvDeintParam is the one the sources are fetched at.
  ArgbBuffer<u8> out(16, 16);
  d.host.reset();
  ASSERT_EQ(d.proc(0, out), 0);
  EXPECT_EQ(d.host.fetched, (std::vector<int>{-100, -50, 0, 50, 100}));
}

// What a Param call empties, on an engine whose every frame holds a time: the output frame, the deinterlaced frames,
// the source frames.
struct Emptied {
  bool output, deinterlaced, sources;
};

TEST(QvRezDI2X, ParamEmptiesWhatAChangeAffects) {
  using E = RezDI2X<u8>;
  using P = E::Params;
  struct Case {
    const char* what;
    std::function<void(P&)> change;
    Emptied emptied;
  };
  const Case cases[] = {
      {"nothing", [](P&) {}, {false, false, false}},
      {"period", [](P& p) { p.period = 2 * kPeriod; }, {false, false, false}},
      {"di3 0.03 -> 0.04", [](P& p) { p.di3 = 0.04f; }, {false, false, false}},
      {"di3 0.03 -> 0.05", [](P& p) { p.di3 = 0.05f; }, {true, true, false}},
      {"di2 4 -> 4.04", [](P& p) { p.di2 = 4.04f; }, {false, false, false}},
      {"di2 4 -> 4.06", [](P& p) { p.di2 = 4.06f; }, {true, true, false}},
      {"di4 0.65 -> 0.71", [](P& p) { p.di4 = 0.71f; }, {true, true, false}},
      {"diFlag", [](P& p) { p.diFlag = 0; }, {true, true, false}},
      {"diInt", [](P& p) { p.diInt = 3; }, {true, true, false}},
      {"p0 4 -> 4.11", [](P& p) { p.p0 = 4.11f; }, {true, false, false}},
      {"p2 0.65 -> 0.71", [](P& p) { p.p2 = 0.71f; }, {true, false, false}},
      {"p5", [](P& p) { p.p5 = 2; }, {true, false, false}},
      {"p8", [](P& p) { p.p8 = 2; }, {true, false, false}},
      {"p6", [](P& p) { p.p6 = 2; }, {true, true, true}},
  };
  for (const Case& c : cases) {
    E e(16, 16);
    ASSERT_EQ(e.param(), 0);
    auto& ctx = e.context();
    int t = 0;
    for (auto& f : ctx.sourceFrames) f->time = t++;
    for (auto& f : ctx.deintFrames) f->time = t++;
    ctx.output->time = t;
    P p;
    c.change(p);
    ASSERT_EQ(e.param(p), 0);
    EXPECT_EQ(ctx.output->time == rklib::NoTime, c.emptied.output) << c.what;
    for (auto& f : ctx.deintFrames) EXPECT_EQ(f->time == rklib::NoTime, c.emptied.deinterlaced) << c.what;
    for (auto& f : ctx.sourceFrames) EXPECT_EQ(f->time == rklib::NoTime, c.emptied.sources) << c.what;
    EXPECT_TRUE(e.host.fetched.empty()) << c.what;  // Param fetches and computes nothing
    EXPECT_EQ(e.host.progressCalls, 0) << c.what;
  }
}

// A di3 change of 0.02 computes the seven deinterlaced frames and the output again (4 tiles each, 16 for the 2x
// frame) without fetching; a p6 change fetches every source again.
TEST(QvRezDI2X, NextProcAfterParamRecomputesWithoutOrWithFetching) {
  RezDI2X<u8> e(24, 20);
  ArgbBuffer<u8> buf(48, 40);
  ASSERT_EQ(e.param(), 0);
  ASSERT_EQ(e.proc(0, buf), 0);
  const std::vector<int> first = e.host.fetched;
  EXPECT_EQ(first, (std::vector<int>{-120, -80, -40, 0, 40, 80, 120}));
  RezDI2X<u8>::Params p;
  p.di3 = 0.05f;
  ASSERT_EQ(e.param(p), 0);
  e.host.reset();
  ASSERT_EQ(e.proc(0, buf), 0);
  EXPECT_TRUE(e.host.fetched.empty());
  EXPECT_EQ(e.host.progressCalls, 7 * 4 + 16);
  p.p6 = 2;
  ASSERT_EQ(e.param(p), 0);
  e.host.reset();
  ASSERT_EQ(e.proc(0, buf), 0);
  EXPECT_EQ(e.host.fetched, first);
  EXPECT_EQ(e.host.progressCalls, 7 * 4 + 16);
}

TEST(QvDeint, ParamEmptiesTheOutputFrameOnly) {
  Deint<u8> e(48, 40);
  ArgbBuffer<u8> buf(48, 40);
  ASSERT_EQ(e.proc(0, buf), 0);
  e.host.reset();
  ASSERT_EQ(e.param(1, 2, 4.f, 0.05f), 0);
  ASSERT_EQ(e.proc(0, buf), 0);
  EXPECT_EQ(e.host.progressCalls, 4);
  EXPECT_TRUE(e.host.fetched.empty());
  // The chroma median of the sources stays off whatever the calls.
  for (auto& frame : e.context().sourceFrames) EXPECT_EQ(frame->chromaMedian, 0);
  // A parameter that is not finite has no meaning for any stage: the call fails and the held parameters stay.
  EXPECT_EQ(e.param(1, 2, NAN), 2053);
}

TEST(QvDeint, WritesNoTraceOfItsOwnAndAddsNoNoise) {
  qvtest::TempDir dir;
  ASSERT_EQ(qvSetupLib(1, dir.path().c_str()), 1);
  {
    Deint<short> e(40, 30);
    ArgbBuffer<short> out(40, 30), again(40, 30);
    ASSERT_EQ(e.param(), 0);
    ASSERT_EQ(e.proc(kPeriod / 2, out), 0);
    qvDeintClearCache(e.handle);
    prim::hooks::failAllocations(2);  // a failure inside (the fetch buffer): 2053, still no trace
    EXPECT_EQ(e.proc(kPeriod / 2, again), 2053);
    prim::hooks::failAllocations(0);
    EXPECT_TRUE(again.untouched());
    EXPECT_EQ(qvDeintParam(nullptr, 1, 2, 4.f, 0.03f, 0.65f, 0), 2057);
    // The output is the frame's planes as they are: no noise.
    e.context().output->convertARGB(again.data(), again.stride, again.width, again.height, 1, 0);
    EXPECT_EQ(out.colours(), again.colours());
    qvSetupLib(0, nullptr);
  }
  const std::string log = qvtest::readFile(dir.file("qvtrace_log.txt"));
  EXPECT_EQ(log.find("qvDeint"), std::string::npos);
  EXPECT_EQ(log.find("CB: Progress"), std::string::npos);  // 16-bit frames do not trace progress
  EXPECT_EQ(log.find("out of memory"), std::string::npos);
}

TEST(QvRezDI2X, TraceLines) {
  qvtest::TempDir dir;
  ASSERT_EQ(qvSetupLib(1, dir.path().c_str()), 1);
  const int n0 = rk::hooks::traceCounter();
  VideoHost<short> host;
  EngineHandle* h = qvRezDI2XInit(&VideoHost<short>::fetch, nullptr, &host, 40, 2, 8, 6, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(qvRezDI2XParam(h, 25, 0, 3, 4.5f, 0.25f, 0.5f, 0.2f, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), 0);
  EXPECT_EQ(qvRezDI2XProc(h, &host, -7, nullptr, 64, 16, 12), 2055);
  qvRezDI2XClearCache(h);
  EXPECT_EQ(ObjFree(h), 1);
  qvSetupLib(0, nullptr);
  char handle[32], user[32];
  std::snprintf(handle, sizeof handle, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(h)));
  std::snprintf(user, sizeof user, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&host)));
  const std::vector<std::string> records = {
      std::string("F: qvRezDI2XParam\n -- ") + handle +
          " 25 0 3  4.500000 0.250000 0.500000  0.200000 0.000000 0.650000 1.100000 1.100000   3 1 0 0 rc=0 ",
      std::string("F: qvRezDI2XProc\n -- ") + handle + " " + user + " -7 0  64 16 12 - rc=2055 ",
      "F: qvRezDI2XClearCache 1 ",
      "F: ObjFree  rc= 1 ",
  };
  std::string expected;
  for (std::size_t i = 0; i < records.size(); ++i)
    expected += "<<<<" + std::to_string(n0 + 1 + static_cast<int>(i)) + ": " + records[i] + "\n>>>>\n";
  const std::string log = qvtest::readFile(dir.file("qvtrace_log.txt"));
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
  EXPECT_NE(log.find(" 0 " + std::string(user) + " 40 2, 8, 6 2 rc=" + handle), std::string::npos);
}

// The colours of `frames` output frames half a period apart from time 0, set up by `setup` (defaults when empty).
template <class E, class T>
std::vector<T> framesOn(int threads, int w, int h, int scale, int frames = 2,
                        const std::function<void(E&)>& setup = nullptr) {
  return qvtest::withThreads(threads, [&] {
    E e(w, h);
    if (setup) setup(e);
    ArgbBuffer<T> out(scale * w, scale * h);
    std::vector<T> all;
    for (int f = 0; f < frames; ++f) {
      EXPECT_EQ(e.proc(f * kPeriod / 2, out), 0) << f;
      const auto c = out.colours();
      all.insert(all.end(), c.begin(), c.end());
    }
    return all;
  });
}

TEST(QvDeint, SameFramesOnOneAndEightThreads) {
  EXPECT_EQ((framesOn<Deint<u8>, u8>(1, 64, 48, 1)), (framesOn<Deint<u8>, u8>(8, 64, 48, 1)));
  EXPECT_EQ((framesOn<RezDI2X<short>, short>(1, 24, 20, 2)), (framesOn<RezDI2X<short>, short>(8, 24, 20, 2)));
}

// Six candidates over tiles of unequal sizes at three threads: a worker's accumulator made for a smaller tile is
// refitted to a larger one, whose slot rows its memory never held before. The bytes equal one thread's; under
// memcheck (scripts/memcheck.sh) no sample of a slot is read before it was written.
TEST(QvDeint, AccumulatorsRefittedToLargerTilesGiveOneThreadsFrames) {
  const auto sixCandidates = [](Deint<u8>& e) { ASSERT_EQ(e.param(1, 6, 6.f, 0.f, 0.5f), 0); };
  EXPECT_EQ((framesOn<Deint<u8>, u8>(1, 101, 77, 1, 12, sixCandidates)),
            (framesOn<Deint<u8>, u8>(3, 101, 77, 1, 12, sixCandidates)));
}

TEST(QvDeint, ProgressStopsTheFrameAndAnAllocationFailureGives2053) {
  Deint<u8> e(150, 140);
  ArgbBuffer<u8> out(150, 140);
  e.host.stopAt = 2;
  e.host.stopValue = 6;
  EXPECT_EQ(qvtest::withThreads(1, [&] { return e.proc(0, out); }), 6);
  EXPECT_TRUE(out.untouched());
  e.host.stopAt = 0;
  qvDeintClearCache(e.handle);
  prim::hooks::failAllocations(2);  // the fetch buffer
  EXPECT_EQ(e.proc(0, out), 2053);
  prim::hooks::failAllocations(0);
  EXPECT_TRUE(out.untouched());
  EXPECT_EQ(e.proc(0, out), 0);
  EXPECT_FALSE(out.untouched());
}

TEST(QvDeint, HandlesOfAnotherKindOrNotLiveAreRefused) {
  Deint<u8> d(16, 16);
  RezDI2X<u8> r(16, 16);
  EngineHandle* freed = qvDeintInit(&VideoHost<u8>::fetch, nullptr, nullptr, kPeriod, 0, 8, 8, 1);
  ASSERT_EQ(ObjGetId(freed), QV_ENGINE_DEINT_8BIT);
  ASSERT_EQ(ObjFree(freed), 1);
  ArgbBuffer<u8> out(32, 32);
  for (EngineHandle* h : {r.handle, freed, static_cast<EngineHandle*>(nullptr)}) {
    EXPECT_EQ(qvDeintParam(h, 1, 2, 4.f, 0.03f, 0.65f, 0), 2057);
    EXPECT_EQ(qvDeintProc(h, nullptr, 0, out.data(), out.stride, 16, 16), 2057);
    qvDeintClearCache(h);
  }
  for (EngineHandle* h : {d.handle, freed, static_cast<EngineHandle*>(nullptr)}) {
    EXPECT_EQ(qvRezDI2XParam(h, 40, 1, 2, 4.f, 0.03f, 0.65f, 4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), 2057);
    EXPECT_EQ(qvRezDI2XProc(h, nullptr, 0, out.data(), out.stride, 32, 32), 2057);
    qvRezDI2XClearCache(h);
  }
  EXPECT_TRUE(out.untouched());
  EXPECT_EQ(ObjGetId(r.handle), QV_ENGINE_REZDI2X_8BIT);
  EXPECT_EQ(ObjIsValid(d.handle, QV_ENGINE_DEINT_8BIT), 1);
}

// The field order decides which rows of the source pass through: with diFlag 0 the even rows are the earlier field
// (the centre at the start of a period), with 1 the odd rows; half a period later the other rows.
TEST(QvDeint, FieldOrderChoosesTheRowsThatPassThrough) {
  for (const int diFlag : {0, 1})
    for (const int time : {0, kPeriod / 2}) {
      Deint<u8> e(40, 36);
      ASSERT_EQ(e.param(diFlag), 0);
      ArgbBuffer<u8> out(40, 36);
      ASSERT_EQ(e.proc(time, out), 0);
      const int centreParity = (diFlag == 0) == (time == 0) ? 0 : 1;
      for (int y = 2; y < 34; ++y) {
        if (y % 2 != centreParity) continue;
        for (int x = 0; x < 40; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(out.at(x, y, c + 1), e.host.colour(x, y, 0, c), 3)
                << "diFlag " << diFlag << " time " << time << " at " << x << "," << y;
      }
    }
}

// What the host's fetch callback returns reaches the caller as the frame tree's result, with the buffer untouched.
TEST(QvDeint, FetchFailuresReachTheHost) {
  Deint<u8> d(16, 12);
  RezDI2X<u8> r(16, 12);
  ArgbBuffer<u8> small(16, 12), large(32, 24);
  d.host.fetchResult = r.host.fetchResult = 517;
  EXPECT_EQ(d.proc(0, small), 2049);
  EXPECT_EQ(r.proc(0, large), 2049);
  d.host.fetchResult = r.host.fetchResult = 3;
  EXPECT_EQ(d.proc(0, small), 2058);
  EXPECT_EQ(r.proc(0, large), 2058);
  EXPECT_TRUE(small.untouched());
  EXPECT_TRUE(large.untouched());
  d.host.fetchResult = r.host.fetchResult = 0;
  EXPECT_EQ(d.proc(0, small), 0);
  EXPECT_EQ(r.proc(0, large), 0);
  EngineHandle* noFetch = qvDeintInit(nullptr, nullptr, nullptr, kPeriod, 0, 16, 12, 1);
  ASSERT_NE(noFetch, nullptr);
  EXPECT_EQ(qvDeintProc(noFetch, nullptr, 0, small.data(), small.stride, 16, 12), 2052);
  EXPECT_EQ(ObjFree(noFetch), 1);
}

// A destination that cannot hold the frame is refused before anything is fetched or computed.
TEST(QvDeint, ProcRefusesABadDestinationBeforeFetching) {
  Deint<u8> d(16, 12);
  RezDI2X<short> r(16, 12);
  ArgbBuffer<u8> a(16, 12);
  ArgbBuffer<short> b(32, 24);
  EXPECT_EQ(qvDeintProc(d.handle, &d.host, 0, nullptr, a.stride, 16, 12), 2055);
  EXPECT_EQ(qvDeintProc(d.handle, &d.host, 0, a.data(), a.stride, 0, 12), 2055);
  EXPECT_EQ(qvDeintProc(d.handle, &d.host, 0, a.data(), 16 * 4 - 1, 16, 12), 2055);
  EXPECT_EQ(qvRezDI2XProc(r.handle, &r.host, 0, nullptr, b.stride, 32, 24), 2055);
  EXPECT_EQ(qvRezDI2XProc(r.handle, &r.host, 0, b.data(), b.stride, 32, -1), 2055);
  EXPECT_EQ(qvRezDI2XProc(r.handle, &r.host, 0, b.data(), 32 * 8 - 1, 32, 24), 2055);
  EXPECT_TRUE(d.host.fetched.empty());
  EXPECT_TRUE(r.host.fetched.empty());
  EXPECT_EQ(d.host.progressCalls + r.host.progressCalls, 0);
  EXPECT_TRUE(a.untouched());
  EXPECT_TRUE(b.untouched());
}

TEST(QvDeint, FlatFieldsStayFlat) {
  Deint<u8> d(50, 44);
  RezDI2X<short> r(24, 20);
  d.host.colour = [](int, int, int, int c) { return 60 + 50 * c; };
  r.host.colour = [](int, int, int, int c) { return 8000 + 9000 * c; };
  ArgbBuffer<u8> a(50, 44);
  ArgbBuffer<short> b(48, 40);
  ASSERT_EQ(d.proc(kPeriod / 2, a), 0);
  ASSERT_EQ(r.proc(kPeriod / 2, b), 0);
  const auto ca = a.colours();
  const auto cb = b.colours();
  for (std::size_t i = 3; i < ca.size(); ++i) ASSERT_EQ(ca[i], ca[i % 3]) << i;
  for (std::size_t i = 3; i < cb.size(); ++i) ASSERT_EQ(cb[i], cb[i % 3]) << i;
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(ca[c], 60 + 50 * c, 2);
    EXPECT_NEAR(cb[c], 8000 + 9000 * c, 200);
  }
}

}  // namespace
