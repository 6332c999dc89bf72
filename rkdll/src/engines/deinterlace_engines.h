// The deinterlacing engines: the deinterlace-only engine, a deinterlaced frame over seven interlaced source frames,
// and the deinterlace-then-2x engine, a 2x output frame over seven deinterlaced frames half a source period apart,
// which share one list of eleven source frames. Both sit behind engine handles; the entry points may throw (the
// exports stop every exception) and leave the engine consistent when they do.
#pragma once

#include <memory>

#include "rkdll/src/engines/engine_handle.h"
#include "rklib/src/frames/frame_2x.h"
#include "rklib/src/frames/frame_di.h"
#include "rklib/src/frames/source_frame.h"

namespace rk {

// The deinterlace-only engine's context.
template <class T>
struct DeintContext : EngineContext {
  using Sample = T;
  static constexpr int kSources = 7;

  DeintContext(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance);

  rklib::DeintParams deintParams;
  rklib::DependTimesDI deintDepend;
  rklib::FrameList sources;  // the seven source frames below, in the order setFrameTime keeps them
  std::unique_ptr<rklib::CFrameYUVfromARGB<T>> sourceFrames[kSources];
  rklib::DIBlockPool<T> tileWorkspaces;
  std::unique_ptr<rklib::CFrameDIP<T>> output;
};

// The deinterlace-then-2x engine's context: the 2x stage runs at half the source period.
template <class T>
struct RezDI2XContext : EngineContext {
  using Sample = T;
  static constexpr int kSources = 11;
  static constexpr int kDeinterlaced = 7;

  RezDI2XContext(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance);

  rklib::FrameList sources;  // the host's interlaced frames, shared by every deinterlaced frame
  std::unique_ptr<rklib::CFrameYUVfromARGB<T>> sourceFrames[kSources];
  rklib::DeintParams deintParams;
  rklib::DependTimesDI deintDepend;
  rklib::FrameList deinterlaced;  // the progressive frames, the 2x output frame's sources
  std::unique_ptr<rklib::CFrameDIP<T>> deintFrames[kDeinterlaced];
  rklib::DIBlockPool<T> tileWorkspaces;  // of the deinterlaced frames, which compute one at a time
  rklib::Rez2XParams params;
  rklib::DependTimes2X depend;
  std::unique_ptr<rklib::CFrame2XP<T>> output;
};

// Init: null for a depth other than 1 or 2, sizes usableEngineSize refuses, or a period below 1 (deinterlace only)
// or below 2 (deinterlace then 2x, whose 2x stage needs a period of at least 1). Throws when memory runs short,
// keeping nothing.
EngineHandle* deintInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                        int width, int height, int depth);
EngineHandle* rezDI2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                          int width, int height, int depth);

// Param: 0; kEngineBadHandle for a handle that is not a live engine of the kind; kEngineFailed, with nothing
// changed, when a float parameter is not finite. A period that Init would refuse is ignored.
int deintParam(EngineHandle* h, int diFlag, int diInt, float di2, float di3, float di4, int period);
int rezDI2XParam(EngineHandle* h, int period, int diFlag, int diInt, float di2, float di3, float di4, float p0,
                 float p1, float p2, float p3, float p4, int p5, int p6, int p7, int p8);

// Proc: brings the output frame to `time` and writes it into dst: 0 or a frame result; kEngineBadHandle for a
// handle that is not a live engine of the kind; kFrameBadPlanes for a destination usableEngineDestination refuses
// (nothing computed).
int deintProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height);
int rezDI2XProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height);

// ClearCache: empties every frame of a live engine of the kind; 1 when it did, else 0.
int deintClearCache(EngineHandle* h);
int rezDI2XClearCache(EngineHandle* h);

// The deinterlace-then-2x engine's trace lines (when tracing is on); the deinterlace-only engine writes none. Never
// throw.
void traceRezDI2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period, int tolerance,
                      int width, int height, int depth, const EngineHandle* handle) noexcept;
void traceRezDI2XParam(const EngineHandle* h, int period, int diFlag, int diInt, float di2, float di3, float di4,
                       float p0, float p1, float p2, float p3, float p4, int p5, int p6, int p7, int p8,
                       int result) noexcept;

}  // namespace rk
