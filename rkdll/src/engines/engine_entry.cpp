/*
 * Shared checks and trace writers for the engine entry points: size and destination limits, the
 * threshold test for parameter changes, and the Init and Proc trace lines. The static_asserts tie
 * the public header's result and fetch codes to the frame code's, so a mismatch fails the build
 * instead of a host misreading a result.
 */
#include "rkdll/src/engines/engine_entry.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/trace.h"
#include "rklib/src/frames/frame.h"
#include "rklib/src/frames/source_frame.h"

namespace rk {

// The public header's names of the frame results and fetch results are the frame code's.
static_assert(QV_ENGINE_FETCH_REFUSED == rklib::kFrameFetchRefused && QV_ENGINE_NO_FETCH == rklib::kFrameNoFetch &&
              QV_ENGINE_FAILED == rklib::kEngineFailed && QV_ENGINE_BAD_BUFFER == rklib::kFrameBadPlanes &&
              QV_ENGINE_BAD_HANDLE == rklib::kEngineBadHandle && QV_ENGINE_FETCH_FAILED == rklib::kFrameFetchFailed &&
              QV_ENGINE_BAD_FORMAT == rklib::kFrameBadFormat && QV_ENGINE_BAD_CHROMA_MODE == rklib::kFrame2XBadChroma);
static_assert(QV_FETCH_NO_FRAME == rklib::kFetchNoFrame && QV_FETCH_REFUSED == rklib::kFetchRefused);

namespace {

unsigned long address(const void* p) {
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p));
}
template <class Fn>
unsigned long functionAddress(Fn fn) {
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(fn));
}

// The allocator rounds rows up to 32 bytes; the rounded row must still be a positive int.
constexpr std::size_t kRowAlignment = 32;
// This is INT_MAX - 31, itself a multiple of 32, so any row up to this length rounds up to at most
// this value and stays a positive int.
constexpr std::size_t kLargestRow = static_cast<std::size_t>(INT_MAX) - (kRowAlignment - 1);

}  // namespace

bool usableEngineSize(int period, int width, int height, int depth) {
  if (depth != 1 && depth != 2) return false;
  if (period < 1 || width < 1 || height < 1) return false;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t sample = depth == 1 ? 1 : 2;
  const std::size_t widest = 2 * w * sizeof(float);  // >= the fetch row 4 x sample x w and every plane row
  // widest is the float row of a plane twice the width, as the 2x output needs, and 2 x height
  // covers the doubled height. With depth 2 and width 100, widest and the fetch row are both 800
  // bytes.
  return widest <= kLargestRow && 4 * sample * w <= kLargestRow && 2 * static_cast<std::size_t>(height) <= INT_MAX;
}

bool usableEngineDestination(const void* dst, int stride, int width, int height, int sampleBytes) {
  if (dst == nullptr || width < 1 || height < 1) return false;
  const std::size_t row = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(sampleBytes);
  // A negative stride is accepted; only its magnitude must cover a row of width x 4 samples.
  const std::size_t step = static_cast<std::size_t>(std::llabs(static_cast<long long>(stride)));
  if (step < row) return false;
  // For 16-bit samples both the address and the stride magnitude must be even. With width 1000 and
  // an even dst, stride 8002 passes and 8001 fails.
  return sampleBytes == 1 || ((reinterpret_cast<std::uintptr_t>(dst) | step) & 1) == 0;
}

bool paramChanged(float value, float held, double threshold) {
  const float difference = value - held;
  // The test is strictly greater, so a difference exactly at the threshold counts as no change.
  return std::fabs(static_cast<double>(difference)) > threshold;
}

void traceEngineInit(const char* label, FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                     int tolerance, int width, int height, int depth, const EngineHandle* handle) noexcept {
  // Nothing is formatted while the trace mask is 0.
  if (getTraceMask() == 0) return;
  char text[256];
  std::snprintf(text, sizeof text, "%lx %lx %lx %ld %ld, %d, %d %d rc=%lx", functionAddress(fetch),
                functionAddress(progress), address(user), static_cast<long>(period), static_cast<long>(tolerance),
                width, height, depth, address(handle));
  traceText(label, text);
}

void traceEngineProc(const char* label, const EngineHandle* handle, void* user, int time, void* dst, int dstStride,
                     int width, int height, int result, bool dump, int depthCode) {
  if (getTraceMask() == 0) return;
  char text[256];
  std::snprintf(text, sizeof text, "%lx %lx %ld %lx  %d %d %d - rc=%d", address(handle), address(user),
                static_cast<long>(time), address(dst), dstStride, width, height, result);
  traceText(label, text);
  if (!dump) return;
  // depthCode 0 hands the dump null pixels; any other value starts the dump depthCode bytes into
  // dst.
  const unsigned char* pixels = depthCode == 0 ? nullptr : static_cast<const unsigned char*>(dst) + depthCode;
  dumpPPM(pixels, width, height, dstStride, 4, 0, depthCode);
}

}  // namespace rk
