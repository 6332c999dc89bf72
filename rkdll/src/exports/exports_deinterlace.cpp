// Exported deinterlacing engines: the deinterlace-then-2x engine (traced like the 2x engine, without the image
// dump) and the deinterlace-only engine (never traced).
#include "qvrestore.h"
#include "rkdll/src/engines/deinterlace_engines.h"
#include "rkdll/src/engines/engine_entry.h"
#include "foundation/export_guard.h"
#include "foundation/trace.h"

// The C interface sits outside the code bases and reaches into them.
using namespace rk;

extern "C" {

// The trace runs after the guard, so it also records the null handle of a refused or failed Init.
QV_API EngineHandle* qvRezDI2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                   int tolerance, int width, int height, int depth) {
  EngineHandle* handle = guardedCall<EngineHandle*>("F: qvRezDI2XInit", nullptr, [&] {
    return rezDI2XInit(fetch, progress, user, period, tolerance, width, height, depth);
  });
  traceRezDI2XInit(fetch, progress, user, period, tolerance, width, height, depth, handle);
  return handle;
}

QV_API int qvRezDI2XParam(EngineHandle* h, int period, int diFlag, int diInt, float di2, float di3, float di4, float p0,
                          float p1, float p2, float p3, float p4, int p5, int p6, int p7, int p8) {
  // An exception becomes kEngineFailed, and that result is traced like any other.
  const int result = guardedCall("F: qvRezDI2XParam", static_cast<int>(rklib::kEngineFailed), [&] {
    return rezDI2XParam(h, period, diFlag, diInt, di2, di3, di4, p0, p1, p2, p3, p4, p5, p6, p7, p8);
  });
  traceRezDI2XParam(h, period, diFlag, diInt, di2, di3, di4, p0, p1, p2, p3, p4, p5, p6, p7, p8, result);
  return result;
}

QV_API int qvRezDI2XProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height) {
  // Proc's result is fixed before tracing begins. The trace has its own guard, so a throw there
  // cannot change the result.
  const int result = guardedCall("F: qvRezDI2XProc", static_cast<int>(rklib::kEngineFailed),
                                 [&] { return rezDI2XProc(h, user, time, dst, dstStride, width, height); });
  guardedCall("F: qvRezDI2XProc", 0, [&] {
    // With dump false, only the trace line is written and no image follows it.
    traceEngineProc("F: qvRezDI2XProc", h, user, time, dst, dstStride, width, height, result, false, 0);
    return 0;
  });
  return result;
}

QV_API void qvRezDI2XClearCache(EngineHandle* h) {
  // The value traced is whatever rezDI2XClearCache returns.
  guardedCall("F: qvRezDI2XClearCache", 0, [&] {
    traceInt("F: qvRezDI2XClearCache", rezDI2XClearCache(h));
    return 0;
  });
}

// The deinterlace-only engine traces nothing, failures included.
QV_API EngineHandle* qvDeintInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                 int tolerance, int width, int height, int depth) {
  // On an exception Init gives null, Param and Proc give kEngineFailed, and ClearCache gives
  // nothing.
  return guardedCall<EngineHandle*>(
      nullptr, nullptr, [&] { return deintInit(fetch, progress, user, period, tolerance, width, height, depth); });
}

// period comes last here, unlike in the deinterlace-then-2x engine's Param, where it follows the
// handle.
QV_API int qvDeintParam(EngineHandle* h, int diFlag, int diInt, float di2, float di3, float di4, int period) {
  return guardedCall(nullptr, static_cast<int>(rklib::kEngineFailed),
                     [&] { return deintParam(h, diFlag, diInt, di2, di3, di4, period); });
}

QV_API int qvDeintProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height) {
  return guardedCall(nullptr, static_cast<int>(rklib::kEngineFailed),
                     [&] { return deintProc(h, user, time, dst, dstStride, width, height); });
}

// Any exception from deintClearCache is swallowed, and the caller learns nothing.
QV_API void qvDeintClearCache(EngineHandle* h) {
  guardedCall(nullptr, 0, [&] { return deintClearCache(h); });
}

}  // extern "C"
