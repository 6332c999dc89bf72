// The 2x engine: a frame tree of one 2x output frame over seven source frames fetched from the host, with its
// parameters, behind an engine handle. The entry points may throw (the exports stop every exception); each
// leaves the engine consistent when it does.
#pragma once

#include <memory>

#include "rkdll/src/engines/engine_handle.h"
#include "rklib/src/frames/frame_2x.h"
#include "rklib/src/frames/source_frame.h"

namespace rk {

// The engine's context: everything of one engine, owned here and released together.
template <class T>
struct Rez2XContext : EngineContext {
  using Sample = T;

  Rez2XContext(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance);

  rklib::Rez2XParams params;
  rklib::DependTimes2X depend;
  rklib::FrameList sources;  // the seven source frames below, in the order setFrameTime keeps them
  std::unique_ptr<rklib::CFrameYUVfromARGB<T>> sourceFrames[7];
  std::unique_ptr<rklib::CFrame2XP<T>> output;
};

// Builds an engine (depth 1: 8-bit frames, 2: 16-bit frames) with every plane allocated; null for arguments that
// usableEngineSize refuses. Throws when memory runs short, keeping nothing.
EngineHandle* rez2xInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                        int width, int height, int depth);

// 0; kEngineBadHandle for a handle that is not a live 2x engine; kEngineFailed, with nothing changed, when a float
// parameter is not finite.
int rez2xParam(EngineHandle* h, int period, float p0, float p1, float p2, float p3, float p4, int p5, int p6, int p7,
               int p8);

// Brings the output frame to `time` and writes it into dst: 0 or a frame result. kEngineBadHandle for a handle
// that is not a live 2x engine; kFrameBadPlanes for a destination usableEngineDestination refuses (nothing
// computed). *depthCode gets 1 or 2 (8-bit or 16-bit buffer) for a buffer that may be read, else 0.
int rez2xProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height, int* depthCode);

// Empties every frame of a live 2x engine; traces whether it did.
void rez2xClearCache(EngineHandle* h);

// Init's and Param's trace lines (when tracing is on). Never throw.
void traceRez2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                    int width, int height, int depth, const EngineHandle* handle) noexcept;
void traceRez2XParam(const EngineHandle* h, int period, float p0, float p1, float p2, float p3, float p4, int p5,
                     int p6, int p7, int p8, int result) noexcept;

}  // namespace rk
