/*
 * Implements the deinterlace-only and deinterlace-then-2x engines for 8-bit and 16-bit samples
 * behind engine handles. Init builds a context whose frames share the source list, dependency
 * times, parameters and tile workspaces by pointer, allocates their planes, and publishes the
 * context under a kind id. Every later entry goes through withEngine, which finds the live context
 * for the handle and casts it to its sample type. Param stores new values and marks only the
 * frames they affect as stale by setting their time to NoTime. Proc checks the destination first,
 * stamps this call's user pointer on the frames, then has the output frame compute and write ARGB.
 */
#include "rkdll/src/engines/deinterlace_engines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "rkdll/src/engines/engine_entry.h"
#include "rkdll/src/engines/rez2x_engine.h"
#include "foundation/trace.h"

namespace rk {

using rklib::CFrame2XP;
using rklib::CFrameDIP;
using rklib::NoTime;

namespace {

using u8 = unsigned char;

// The smallest period of each engine: the deinterlace-then-2x engine's 2x stage runs at half of it.
constexpr int kMinDeintPeriod = 1;
// At least 2 so that period / 2 is at least 1; period 3 gives the 2x stage a period of 1.
constexpr int kMinRezDI2XPeriod = 2;

// Calls fn with the context of a live engine of the kind (Context<u8> or Context<short>); kEngineBadHandle for
// anything else.
template <template <class> class Context, class Fn>
int withEngine(EngineHandle* h, int id8u, int id16s, Fn fn) {
  bool is16s = false;
  // engineContext reports through is16s which sample type the engine has; null means the handle is
  // not a live engine of either id.
  EngineContext* context = engineContext(h, id8u, id16s, &is16s);
  if (context == nullptr) return rklib::kEngineBadHandle;
  // The cast relies on each id having been published with the context type of its sample size.
  if (is16s) return fn(static_cast<Context<short>&>(*context));
  return fn(static_cast<Context<u8>&>(*context));
}

// The deinterlacing parameters a frame computed with differ from the new ones by more than the thresholds.
bool deintStageChanged(const rklib::DeintParams& held, const rklib::DeintParams& next) {
  // The two ints must match exactly, di2 and di4 tolerate 0.05, and di3 tolerates 0.01. So di3
  // going from 0.30 to 0.32 is a change, while di2 going from 1.00 to 1.04 is not.
  return next.diFlag != held.diFlag || next.diInt != held.diInt || paramChanged(next.di2, held.di2, 0.05) ||
         paramChanged(next.di3, held.di3, 0.01) || paramChanged(next.di4, held.di4, 0.05);
}

bool allFinite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

template <class Context>
void allocateDeint(Context& c, int width, int height) {
  // The sources and the output all use the engine's width and height.
  for (auto& frame : c.sourceFrames) frame->allocPlanes(width, height);
  c.output->allocPlanes(width, height);
}

template <class Context>
void allocateRezDI2X(Context& c, int width, int height) {
  for (auto& frame : c.sourceFrames) frame->allocPlanes(width, height);
  for (auto& frame : c.deintFrames) frame->allocPlanes(width, height);
  // Only the 2x output is doubled in each direction; the sources and the deinterlaced frames stay
  // at the input size.
  c.output->allocPlanes(2 * width, 2 * height);
}

// Brings the output frame to `time` and writes it (the destination was checked before anything was computed;
// what the writer returns says nothing more).
template <class Frame>
int produce(Frame& output, int time, void* dst, int dstStride, int width, int height, int noise) {
  const int rc = output.setFrameTime(time);
  // A frame result other than kFrameOk returns before anything is written to dst.
  if (rc != rklib::kFrameOk) return rc;
  output.convertARGB(dst, dstStride, width, height, 1, noise);
  return rklib::kFrameOk;
}

template <class T>
int procDeint(DeintContext<T>& c, void* user, int time, void* dst, int dstStride, int width, int height) {
  // The check comes first, so a refused buffer costs no computation and no frame is touched.
  if (!usableEngineDestination(dst, dstStride, width, height, sizeof(T))) return rklib::kFrameBadPlanes;
  // This call's user pointer replaces the one given at Init, or by an earlier call, on the output
  // and on every source frame.
  c.output->user = user;
  for (auto& frame : c.sourceFrames) frame->user = user;
  // The deinterlace-only engine always writes with noise 0.
  return produce(*c.output, time, dst, dstStride, width, height, 0);
}

template <class T>
int procRezDI2X(RezDI2XContext<T>& c, void* user, int time, void* dst, int dstStride, int width, int height) {
  if (!usableEngineDestination(dst, dstStride, width, height, sizeof(T))) return rklib::kFrameBadPlanes;
  c.output->user = user;
  for (auto& frame : c.deintFrames) frame->user = user;
  for (auto& frame : c.sourceFrames) frame->user = user;
  // 8-bit output passes p8 unchanged; 16-bit output passes it through outputNoise16.
  const int noise = sizeof(T) == 1 ? c.params.p8 : rklib::outputNoise16(c.params.p8);
  return produce(*c.output, time, dst, dstStride, width, height, noise);
}

template <class T>
int setDeintParams(DeintContext<T>& c, int diFlag, int diInt, float di2, float di3, float di4, int period) {
  // A period below 1 is ignored and the current one is kept, while the other parameters still
  // apply.
  if (period >= kMinDeintPeriod) c.deintDepend.period = period;
  const rklib::DeintParams next{diFlag, diInt, di2, di3, di4};
  // Only a change beyond the thresholds makes the output stale for the next Proc. Smaller changes
  // keep the cached frame, but the values are still stored below.
  if (deintStageChanged(c.deintParams, next)) c.output->time = NoTime;
  c.deintParams = next;
  return rklib::kFrameOk;
}

template <class T>
int setRezDI2XParams(RezDI2XContext<T>& c, int period, const rklib::DeintParams& deint, const rklib::Rez2XParams& rez) {
  // Below 2 both periods are kept; otherwise the 2x stage gets half, so 5 gives 5 and 2.
  if (period >= kMinRezDI2XPeriod) {
    c.deintDepend.period = period;
    c.depend.period = period / 2;
  }
  // A deinterlacing change makes every deinterlaced frame stale, and the output too, since the
  // output is made from them.
  if (deintStageChanged(c.deintParams, deint)) {
    for (auto& frame : c.deintFrames) frame->time = NoTime;
    c.output->time = NoTime;
  }
  // A change to the 2x stage alone leaves the deinterlaced frames cached and makes only the output
  // stale.
  if (rez2xStageChanged(c.params, rez)) c.output->time = NoTime;
  // Another chroma median empties the whole tree: the deinterlaced frames are made from the filtered sources. So
  // does a source whose chroma was filtered otherwise than p6 asks (after Init the sources are fetched unfiltered
  // although the held p6 is 1).
  bool refetch = rez.p6 != c.params.p6;
  for (auto& frame : c.sourceFrames)
    refetch = refetch || effectiveChromaMedian(frame->chromaMedian) != effectiveChromaMedian(rez.p6);
  if (refetch) c.output->clearFrameTime();  // the deinterlaced frames and the sources with it
  c.deintParams = deint;
  c.params = rez;
  // Each source gets fieldMode 1 and the new p6, so the sources fetched next are filtered as
  // rez.p6 asks.
  for (auto& frame : c.sourceFrames) {
    frame->fieldMode = 1;
    frame->chromaMedian = rez.p6;
  }
  return rklib::kFrameOk;
}

}  // namespace

template <class T>
DeintContext<T>::DeintContext(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                              int tolerance)
    : deintDepend(period) {
  // makeSourceFrames fills both the list and the owning array. The output keeps pointers to
  // sources, deintDepend, deintParams and tileWorkspaces, so these must stay at their addresses;
  // Init keeps the context in a unique_ptr, which ensures that.
  makeSourceFrames(sources, sourceFrames, fetch, user, tolerance);
  output =
      std::make_unique<CFrameDIP<T>>(tolerance, &sources, &deintDepend, &deintParams, progress, user, &tileWorkspaces);
}

template <class T>
RezDI2XContext<T>::RezDI2XContext(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                  int tolerance)
    : deintDepend(period), depend(period / 2) {
  makeSourceFrames(sources, sourceFrames, fetch, user, tolerance);
  deinterlaced.count = kDeinterlaced;
  for (int k = 0; k < kDeinterlaced; ++k) {
    // All seven deinterlaced frames share one source list, one dependency record, one parameter
    // record and one workspace pool.
    deintFrames[k] = std::make_unique<CFrameDIP<T>>(tolerance, &sources, &deintDepend, &deintParams, progress, user,
                                                    &tileWorkspaces);
    // The list holds non-owning pointers; deintFrames owns the frames.
    deinterlaced.frames[k] = deintFrames[k].get();
  }
  // The 2x output reads the deinterlaced frames through the list, never the interlaced sources.
  output = std::make_unique<CFrame2XP<T>>(tolerance, &deinterlaced, &depend, &params, progress, user);
}

// These are the two sample types Init creates: depth 1 is u8 and depth 2 is short.
template struct DeintContext<u8>;
template struct DeintContext<short>;
template struct RezDI2XContext<u8>;
template struct RezDI2XContext<short>;

EngineHandle* deintInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                        int width, int height, int depth) {
  // usableEngineSize refuses every depth but 1 and 2, so the branch after the depth-1 case is
  // depth 2.
  if (period < kMinDeintPeriod || !usableEngineSize(period, width, height, depth)) return nullptr;
  if (depth == 1) {
    auto c = std::make_unique<DeintContext<u8>>(fetch, progress, user, period, tolerance);
    allocateDeint(*c, width, height);
    // publishEngine takes ownership. If allocation above throws, the unique_ptr frees the context
    // and nothing is published.
    return publishEngine(kEngineDeint8u, std::move(c));
  }
  auto c = std::make_unique<DeintContext<short>>(fetch, progress, user, period, tolerance);
  allocateDeint(*c, width, height);
  return publishEngine(kEngineDeint16s, std::move(c));
}

EngineHandle* rezDI2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                          int width, int height, int depth) {
  // The same order as deintInit: validation, construction, allocation, then publication only on
  // success.
  if (period < kMinRezDI2XPeriod || !usableEngineSize(period, width, height, depth)) return nullptr;
  if (depth == 1) {
    auto c = std::make_unique<RezDI2XContext<u8>>(fetch, progress, user, period, tolerance);
    allocateRezDI2X(*c, width, height);
    return publishEngine(kEngineRezDI2X8u, std::move(c));
  }
  auto c = std::make_unique<RezDI2XContext<short>>(fetch, progress, user, period, tolerance);
  allocateRezDI2X(*c, width, height);
  return publishEngine(kEngineRezDI2X16s, std::move(c));
}

int deintParam(EngineHandle* h, int diFlag, int diInt, float di2, float di3, float di4, int period) {
  return withEngine<DeintContext>(h, kEngineDeint8u, kEngineDeint16s, [&](auto& c) {
    // A non-finite value rejects the call before the period or any parameter is stored. The cast
    // gives both lambda returns one type.
    if (!allFinite({di2, di3, di4})) return static_cast<int>(rklib::kEngineFailed);
    return setDeintParams(c, diFlag, diInt, di2, di3, di4, period);
  });
}

int rezDI2XParam(EngineHandle* h, int period, int diFlag, int diInt, float di2, float di3, float di4, float p0,
                 float p1, float p2, float p3, float p4, int p5, int p6, int p7, int p8) {
  return withEngine<RezDI2XContext>(h, kEngineRezDI2X8u, kEngineRezDI2X16s, [&](auto& c) {
    if (!allFinite({di2, di3, di4, p0, p1, p2, p3, p4})) return static_cast<int>(rklib::kEngineFailed);
    const rklib::DeintParams deint{diFlag, diInt, di2, di3, di4};
    // p0 is raised to at least 0.5 before it is compared or stored, so 0.2 becomes 0.5. The other
    // values pass through unchanged.
    const rklib::Rez2XParams rez{std::max(0.5f, p0), p1, p2, p3, p4, p5, p6, p7, p8};
    return setRezDI2XParams(c, period, deint, rez);
  });
}

int deintProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height) {
  return withEngine<DeintContext>(h, kEngineDeint8u, kEngineDeint16s,
                                  [&](auto& c) { return procDeint(c, user, time, dst, dstStride, width, height); });
}

int rezDI2XProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height) {
  return withEngine<RezDI2XContext>(h, kEngineRezDI2X8u, kEngineRezDI2X16s,
                                    [&](auto& c) { return procRezDI2X(c, user, time, dst, dstStride, width, height); });
}

int deintClearCache(EngineHandle* h) {
  return withEngine<DeintContext>(h, kEngineDeint8u, kEngineDeint16s, [](auto& c) {
           // On the 2x engine this one call clears the whole frame tree, not just the output.
           c.output->clearFrameTime();
           return 1;
         }) == 1;
}

int rezDI2XClearCache(EngineHandle* h) {
  return withEngine<RezDI2XContext>(h, kEngineRezDI2X8u, kEngineRezDI2X16s, [](auto& c) {
           c.output->clearFrameTime();
           return 1;
         }) == 1;
}

void traceRezDI2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                      int width, int height, int depth, const EngineHandle* handle) noexcept {
  traceEngineInit("F: qvRezDI2XInit", fetch, progress, user, period, tolerance, width, height, depth, handle);
}

void traceRezDI2XParam(const EngineHandle* h, int period, int diFlag, int diInt, float di2, float di3, float di4,
                       float p0, float p1, float p2, float p3, float p4, int p5, int p6, int p7, int p8,
                       int result) noexcept {
  // With tracing off, nothing is formatted.
  if (getTraceMask() == 0) return;
  char text[512];
  // snprintf stops at the 512-byte buffer, so an overlong line is cut off rather than overflowing.
  std::snprintf(text, sizeof text, "%lx %d %d %d  %f %f %f  %f %f %f %f %f   %d %d %d %d rc=%d",
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(h)), period, diFlag, diInt,
                static_cast<double>(di2), static_cast<double>(di3), static_cast<double>(di4), static_cast<double>(p0),
                static_cast<double>(p1), static_cast<double>(p2), static_cast<double>(p3), static_cast<double>(p4), p5,
                p6, p7, p8, result);
  traceText("F: qvRezDI2XParam", text);
}

}  // namespace rk
