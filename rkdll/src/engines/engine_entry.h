// What the entry points of every engine kind share: the checks of Init's arguments and of Proc's destination
// buffer, the comparison of Param's thresholds, and the trace lines of Init and Proc.
#pragma once

#include "qvrestore.h"

namespace rk {

// Init's arguments: depth 1 or 2, a period of at least 1, width and height of at least 1, and sizes whose rows fit
// the 32-bit row strides of every image the engine makes (the widest is a float row of the 2x planes, 8 x width
// bytes) and whose 2x planes have a height that fits 32 bits.
bool usableEngineSize(int period, int width, int height, int depth);

// Proc's destination: non-null, width and height at least 1, a stride (either sign) of at least a row of
// four-sample pixels of `sampleBytes` each; 16-bit buffers and strides at even addresses.
bool usableEngineDestination(const void* dst, int stride, int width, int height, int sampleBytes);

// Whether Param's new value differs from the held one by more than `threshold`: the difference in single
// precision, its magnitude compared in double precision.
bool paramChanged(float value, float held, double threshold);

// Init's trace line "%lx %lx %lx %ld %ld, %d, %d %d rc=%lx" (callbacks, user, period, tolerance, width, height,
// depth, handle) under `label`, when tracing is on. Never throws.
void traceEngineInit(const char* label, FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                     int tolerance, int width, int height, int depth, const EngineHandle* handle) noexcept;

// Proc's trace line "%lx %lx %ld %lx  %d %d %d - rc=%d" under `label`, when tracing is on; with `dump` the host
// buffer follows as a debug image (depth code 1: bytes 1..3 of each pixel, 2: 16-bit samples 1..3, 0: the
// header only). Throws 404 when the dump's row buffer cannot be had.
void traceEngineProc(const char* label, const EngineHandle* handle, void* user, int time, void* dst, int dstStride,
                     int width, int height, int result, bool dump, int depthCode);

}  // namespace rk
