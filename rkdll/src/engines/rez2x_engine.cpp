/*
 * Builds, tunes, runs and clears the 2x engine, whose context holds seven source frames and one
 * output frame at twice their width and height. Every entry point after Init goes through
 * withRez2X. withRez2X finds the live handle's context and picks the 8-bit or 16-bit template by
 * the handle's type id. Param must finish its checks before it changes any field. Param marks
 * frames stale by setting their time to NoTime, so the next Proc rebuilds only what changed. Proc
 * hands each frame the caller's user value, brings the output to the requested time, and writes it
 * as ARGB.
 */
#include "rkdll/src/engines/rez2x_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "rkdll/src/engines/engine_entry.h"
#include "foundation/trace.h"

namespace rk {

using rklib::CFrame2XP;
using rklib::NoTime;

namespace {

using u8 = unsigned char;

// Calls fn with the context of a live 2x engine of either sample type; kEngineBadHandle for anything else.
template <class Fn>
int withRez2X(EngineHandle* h, Fn fn) {
  // engineContext returns null for a handle that is not live, has no context, or is of another
  // kind. Otherwise the type id decides the downcast: rez2xInit publishes kEngineRez2X16s only
  // around a Rez2XContext<short>.
  bool is16s = false;
  EngineContext* context = engineContext(h, kEngineRez2X8u, kEngineRez2X16s, &is16s);
  if (context == nullptr) return rklib::kEngineBadHandle;
  if (is16s) return fn(static_cast<Rez2XContext<short>&>(*context));
  return fn(static_cast<Rez2XContext<u8>&>(*context));
}

// Sources get width x height planes and the output gets twice each side: 720x576 sources give a
// 1440x1152 output. If an allocation throws, the unique_ptr frees the partly built context.
template <class T>
std::unique_ptr<EngineContext> buildRez2X(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                          int tolerance, int width, int height) {
  auto context = std::make_unique<Rez2XContext<T>>(fetch, progress, user, period, tolerance);
  for (auto& frame : context->sourceFrames) frame->allocPlanes(width, height);
  context->output->allocPlanes(2 * width, 2 * height);
  return context;
}

// A period of zero or less keeps the held one. Strength is raised to at least 0.5, and the held p0
// is already raised. So a new p0 of 0.3 against a held 0.5 counts as no change.
template <class T>
int setParams(Rez2XContext<T>& c, int period, float p0, float p1, float p2, float p3, float p4, int p5, int p6, int p7,
              int p8) {
  if (period > 0) c.depend.period = period;
  const float strength = std::max(0.5f, p0);
  rklib::Rez2XParams& held = c.params;
  const rklib::Rez2XParams next{strength, p1, p2, p3, p4, p5, p6, p7, p8};
  if (rez2xStageChanged(held, next)) c.output->time = NoTime;
  // A source frame is fetched again when p6 changes, and when its chroma was filtered otherwise than p6 asks
  // (after Init the sources are fetched unfiltered although the held p6 is 1).
  for (auto& frame : c.sourceFrames)
    if (p6 != held.p6 || effectiveChromaMedian(frame->chromaMedian) != effectiveChromaMedian(p6)) frame->time = NoTime;
  held = next;
  for (auto& frame : c.sourceFrames) {
    frame->fieldMode = 0;
    frame->chromaMedian = p6;
  }
  return rklib::kFrameOk;
}

// The user value is set on every frame before setFrameTime, so any fetch during this call carries
// this call's value.
template <class T>
int proc(Rez2XContext<T>& c, void* user, int time, void* dst, int dstStride, int width, int height) {
  c.output->user = user;
  for (auto& frame : c.sourceFrames) frame->user = user;
  const int rc = c.output->setFrameTime(time);
  if (rc != rklib::kFrameOk) return rc;
  // 8-bit output takes p8 as it is; 16-bit output first maps it through outputNoise16.
  const int noise = sizeof(T) == 1 ? c.params.p8 : rklib::outputNoise16(c.params.p8);
  // The destination was checked before anything was computed; what the writer returns says nothing more.
  c.output->convertARGB(dst, dstStride, width, height, 1, noise);
  return rklib::kFrameOk;
}

}  // namespace

// output is the last member and takes pointers to sources, depend and params. So those are already
// built when it is made, and it is destroyed before them.
template <class T>
Rez2XContext<T>::Rez2XContext(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                              int tolerance)
    : depend(period) {
  makeSourceFrames(sources, sourceFrames, fetch, user, tolerance);
  output = std::make_unique<CFrame2XP<T>>(tolerance, &sources, &depend, &params, progress, user);
}

// Float thresholds are 0.1 for p0 and p1, 0.05 for p2, and 0.02 for p3 and p4. For example, p2
// going from 0.30 to 0.34 is no change. p5, p7 and p8 count on any difference; p6 is handled
// through the source frames.
bool rez2xStageChanged(const rklib::Rez2XParams& held, const rklib::Rez2XParams& next) {
  return paramChanged(next.p0, held.p0, 0.1) || paramChanged(next.p1, held.p1, 0.1) ||
         paramChanged(next.p2, held.p2, 0.05) || paramChanged(next.p3, held.p3, 0.02) ||
         paramChanged(next.p4, held.p4, 0.02) || next.p5 != held.p5 || next.p7 != held.p7 || next.p8 != held.p8;
}

// Positive values are capped at 3 and the rest become 0. So 7 gives 3, and -1 gives 0, the same as
// 0.
int effectiveChromaMedian(int chromaMedian) {
  return chromaMedian > 0 ? std::min(chromaMedian, 3) : 0;
}

template struct Rez2XContext<u8>;
template struct Rez2XContext<short>;

EngineHandle* rez2xInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                        int width, int height, int depth) {
  if (!usableEngineSize(period, width, height, depth)) return nullptr;
  // usableEngineSize lets only depth 1 or 2 through, so any other depth reaching the second return
  // is 2.
  if (depth == 1)
    return publishEngine(kEngineRez2X8u, buildRez2X<u8>(fetch, progress, user, period, tolerance, width, height));
  return publishEngine(kEngineRez2X16s, buildRez2X<short>(fetch, progress, user, period, tolerance, width, height));
}

int rez2xParam(EngineHandle* h, int period, float p0, float p1, float p2, float p3, float p4, int p5, int p6, int p7,
               int p8) {
  return withRez2X(h, [&](auto& c) {
    // Every float is checked before setParams runs, so a NaN or infinity leaves the engine as it
    // was. The cast gives both returns of the lambda the type int.
    for (float v : {p0, p1, p2, p3, p4})
      if (!std::isfinite(v)) return static_cast<int>(rklib::kEngineFailed);
    return setParams(c, period, p0, p1, p2, p3, p4, p5, p6, p7, p8);
  });
}

// depthCode stays 0 for a refused handle or destination. It is set to 1 or 2 only after the
// destination check, so Proc's trace dumps only a buffer that passed that check.
int rez2xProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height, int* depthCode) {
  *depthCode = 0;
  return withRez2X(h, [&](auto& c) {
    using T = typename std::remove_reference_t<decltype(c)>::Sample;
    if (!usableEngineDestination(dst, dstStride, width, height, sizeof(T)))
      return static_cast<int>(rklib::kFrameBadPlanes);
    *depthCode = sizeof(T) == 1 ? 1 : 2;
    return proc(c, user, time, dst, dstStride, width, height);
  });
}

void rez2xClearCache(EngineHandle* h) {
  // Only the lambda returns 1. Any other result, such as kEngineBadHandle, is traced as 0.
  const int flag = withRez2X(h, [](auto& c) {
    c.output->clearFrameTime();
    return 1;
  });
  traceInt("F: qvRez2XClearCache  =", flag == 1 ? 1 : 0);
}

void traceRez2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                    int width, int height, int depth, const EngineHandle* handle) noexcept {
  traceEngineInit("F: qvRez2XInit", fetch, progress, user, period, tolerance, width, height, depth, handle);
}

void traceRez2XParam(const EngineHandle* h, int period, float p0, float p1, float p2, float p3, float p4, int p5,
                     int p6, int p7, int p8, int result) noexcept {
  // With tracing off, nothing is formatted. snprintf cuts the line at 511 characters, and the
  // floats are widened to double for %f.
  if (getTraceMask() == 0) return;
  char text[512];
  std::snprintf(text, sizeof text, "%lx %d %f %f %f %f %f   %d %d %d %d rc=%d",
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(h)), period, static_cast<double>(p0),
                static_cast<double>(p1), static_cast<double>(p2), static_cast<double>(p3), static_cast<double>(p4), p5,
                p6, p7, p8, result);
  traceText("F: qvRez2XParam", text);
}

}  // namespace rk
