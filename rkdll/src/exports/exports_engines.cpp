// Exported video engines: the 2x engine's entry points and the handle calls shared by every engine kind.
#include "qvrestore.h"
#include "rkdll/src/engines/engine_entry.h"
#include "rkdll/src/engines/engine_handle.h"
#include "rkdll/src/engines/rez2x_engine.h"
#include "foundation/export_guard.h"

// The C interface sits outside the code bases and reaches into them.
using namespace rk;

extern "C" {

QV_API EngineHandle* qvRez2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                 int tolerance, int width, int height, int depth) {
  // The trace is written after the guard, so a refused or failed Init is traced with a null
  // handle.
  EngineHandle* handle = guardedCall<EngineHandle*>("F: qvRez2XInit", nullptr, [&] {
    return rez2xInit(fetch, progress, user, period, tolerance, width, height, depth);
  });
  traceRez2XInit(fetch, progress, user, period, tolerance, width, height, depth, handle);
  return handle;
}

QV_API int qvRez2XParam(EngineHandle* h, int period, float p0, float p1, float p2, float p3, float p4, int p5, int p6,
                        int p7, int p8) {
  const int result = guardedCall("F: qvRez2XParam", static_cast<int>(rklib::kEngineFailed),
                                 [&] { return rez2xParam(h, period, p0, p1, p2, p3, p4, p5, p6, p7, p8); });
  // The trace gets the guarded result, including kEngineFailed from an exception.
  traceRez2XParam(h, period, p0, p1, p2, p3, p4, p5, p6, p7, p8, result);
  return result;
}

QV_API int qvRez2XProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height) {
  // depthCode starts at 0 and is changed only by rez2xProc for an accepted destination. So the
  // dump reads the buffer only in that case.
  int depthCode = 0;
  const int result = guardedCall("F: qvRez2XProc", static_cast<int>(rklib::kEngineFailed),
                                 [&] { return rez2xProc(h, user, time, dst, dstStride, width, height, &depthCode); });
  // traceEngineProc throws 404 when it cannot get the dump's row buffer. This separate guard
  // catches that, and Proc's result is returned unchanged.
  guardedCall("F: qvRez2XProc - write ppm", 0, [&] {
    traceEngineProc("F: qvRez2XProc - write ppm", h, user, time, dst, dstStride, width, height, result, true,
                    depthCode);
    return 0;
  });
  return result;
}

QV_API void qvRez2XClearCache(EngineHandle* h) {
  guardedCall("F: qvRez2XClearCache", 0, [&] {
    // Exceptions are swallowed, and rez2xClearCache traces its own outcome.
    rez2xClearCache(h);
    return 0;
  });
}

QV_API int ObjFree(EngineHandle* h) {
  // A throw, a refused handle and a handle freed without a context all give 0 here.
  return guardedCall("F: ObjFree", 0, [&] { return objFree(h); });
}

// An exception reports 0, the same as a handle that is not live or not of typeId.
QV_API int ObjIsValid(EngineHandle* h, int typeId) {
  return guardedCall("F: ObjIsValid", 0, [&] { return objIsValid(h, typeId); });
}

// 0 stands both for a handle that is not live or has no context and for an exception.
QV_API int ObjGetId(EngineHandle* h) {
  return guardedCall("F: ObjGetId", 0, [&] { return objGetId(h); });
}

}  // extern "C"
