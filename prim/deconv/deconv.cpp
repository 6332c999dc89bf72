#include "prim/deconv/deconv.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "prim/core/alloc.h"

namespace prim {

struct DeconvLRState {
  int size = 0;    // kernel taps per axis
  int radius = 0;  // (size - 1) / 2
  Size maxRoi;
  float threshold = 0.f;
  std::ptrdiff_t planeStride = 0;  // floats per row of the work planes
  // Taps applied as a correlation: forward[t] weighs sample x - radius + t of the blur, adjoint[t] of its adjoint.
  std::vector<float> forwardRow, forwardCol, adjointRow, adjointCol;
  std::vector<const float*> rows;  // the source rows under the vertical taps
  AlignedArray<float> observed, estimate, ratio, line, acc;
};

void deconvLRFree(DeconvLRState* state) noexcept {
  delete state;
}

namespace {

int clampIndex(int i, int n) {
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

std::atomic<bool> gGenericTaps{false};

// out[x] = sum over t of c[t] * in_t[x], t ascending from c[0] * in_0[x]: in_t is rows[t], or line + t when rows
// is null. The general form runs a pass per tap; the fixed forms keep all taps of a sample in registers. Both
// add in the same order, so they give identical results.
void tapsGeneric(const float* const* rows, const float* line, const float* c, int k, int w, float* out) {
  {
    const float* in = rows != nullptr ? rows[0] : line;
    const float c0 = c[0];
#pragma omp simd
    for (int x = 0; x < w; ++x) out[x] = c0 * in[x];
  }
  for (int t = 1; t < k; ++t) {
    const float* in = rows != nullptr ? rows[t] : line + t;
    const float ct = c[t];
#pragma omp simd
    for (int x = 0; x < w; ++x) out[x] += ct * in[x];
  }
}

template <std::size_t... T>
void tapsUnrolled(const float* const* rows, const float* line, const float* c, int w, float* out,
                  std::index_sequence<T...>) {
  constexpr std::size_t kTaps = sizeof...(T);
  const float* const in[kTaps] = {(rows != nullptr ? rows[T] : line + T)...};
  const float ct[kTaps] = {c[T]...};
#pragma omp simd
  for (int x = 0; x < w; ++x) {
    float s = ct[0] * in[0][x];
    ((s = T > 0 ? s + ct[T] * in[T][x] : s), ...);
    out[x] = s;
  }
}

template <int K>
void tapsFixed(const float* const* rows, const float* line, const float* c, int, int w, float* out) {
  tapsUnrolled(rows, line, c, w, out, std::make_index_sequence<K>{});
}

using TapsFn = void (*)(const float* const*, const float*, const float*, int, int, float*);

TapsFn tapsFor(int k) {
  if (gGenericTaps.load(std::memory_order_relaxed)) return tapsGeneric;
  switch (k) {
    case 3:
      return tapsFixed<3>;
    case 5:
      return tapsFixed<5>;
    case 7:
      return tapsFixed<7>;
    case 9:
      return tapsFixed<9>;
    default:
      return tapsGeneric;
  }
}

// Separable correlation of a w x h plane (row stride `stride` floats) with replicated edges; `emit(y, row)` gets
// each filtered row in the state's accumulator.
template <class Emit>
void correlate(const float* plane, std::ptrdiff_t stride, int w, int h, const std::vector<float>& col,
               const std::vector<float>& row, DeconvLRState& st, Emit emit) {
  const int k = st.size, r = st.radius;
  const TapsFn taps = tapsFor(k);
  float* line = st.line.get();
  float* acc = st.acc.get();
  std::vector<const float*>& rows = st.rows;
  for (int y = 0; y < h; ++y) {
    for (int t = 0; t < k; ++t) rows[t] = plane + clampIndex(y - r + t, h) * stride;
    float* mid = line + r;
    taps(rows.data(), nullptr, col.data(), k, w, mid);
    for (int x = 0; x < r; ++x) {
      line[x] = mid[0];
      mid[w + x] = mid[w - 1];
    }
    taps(nullptr, line, row.data(), k, w, acc);
    emit(y, acc);
  }
}

}  // namespace

Status deconvLRInit(const float* rowKernel, const float* colKernel, int kernelSize, Size maxRoi, float threshold,
                    DeconvLRStatePtr* state) {
  if (rowKernel == nullptr || colKernel == nullptr || state == nullptr) return kNullPtr;
  if (maxRoi.width <= 0 || maxRoi.height <= 0) return kSizeErr;
  if (kernelSize <= 0 || kernelSize % 2 == 0 || kernelSize > maxRoi.width || kernelSize > maxRoi.height)
    return kSizeErr;
  if (!(threshold >= 0.f)) return kBadArg;
  const std::ptrdiff_t stride = (static_cast<std::ptrdiff_t>(maxRoi.width) + 7) / 8 * 8;
  const std::size_t planeFloats = static_cast<std::size_t>(stride) * static_cast<std::size_t>(maxRoi.height);
  if (planeFloats > std::numeric_limits<std::size_t>::max() / 4 / sizeof(float)) return kMemErr;
  auto* raw = new (std::nothrow) DeconvLRState;
  if (raw == nullptr) return kMemErr;
  DeconvLRStatePtr st(raw);
  st->size = kernelSize;
  st->radius = (kernelSize - 1) / 2;
  st->maxRoi = maxRoi;
  st->threshold = threshold;
  st->planeStride = stride;
  try {
    st->forwardRow.assign(rowKernel, rowKernel + kernelSize);
    st->forwardCol.assign(colKernel, colKernel + kernelSize);
    st->rows.resize(static_cast<std::size_t>(kernelSize));
  } catch (const std::bad_alloc&) {
    return kMemErr;
  }
  // A convolution applies its kernel mirrored; the adjoint applies it as it stands.
  st->adjointRow = st->forwardRow;
  st->adjointCol = st->forwardCol;
  for (int t = 0; t < kernelSize; ++t) {
    st->forwardRow[t] = rowKernel[kernelSize - 1 - t];
    st->forwardCol[t] = colKernel[kernelSize - 1 - t];
  }
  st->observed = alignedArray<float>(planeFloats);
  st->estimate = alignedArray<float>(planeFloats);
  st->ratio = alignedArray<float>(planeFloats);
  st->line = alignedArray<float>(static_cast<std::size_t>(stride) + 2 * st->radius + 8);
  st->acc = alignedArray<float>(static_cast<std::size_t>(stride));
  if (!st->observed || !st->estimate || !st->ratio || !st->line || !st->acc) return kMemErr;
  *state = std::move(st);
  return kOk;
}

Status deconvLR(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size roi, int iterations,
                DeconvLRState* state) {
  if (state == nullptr) return kNullPtr;
  const Status s = checkRegions(src, srcStep, sizeof(float), dst, dstStep, sizeof(float), roi);
  if (s != kOk) return s;
  if (iterations < 0) return kBadArg;
  DeconvLRState& st = *state;
  const int r = st.radius;
  const int w = roi.width + 2 * r, h = roi.height + 2 * r;
  if (roi.width > st.maxRoi.width - 2 * r || roi.height > st.maxRoi.height - 2 * r) return kSizeErr;
  const std::ptrdiff_t stride = st.planeStride;
  float* obs = st.observed.get();
  float* est = st.estimate.get();
  float* rat = st.ratio.get();
  for (int y = 0; y < h; ++y) {
    const float* in = rowAt(src, srcStep, clampIndex(y - r, roi.height));
    float* o = obs + y * stride;
    for (int x = 0; x < w; ++x) o[x] = in[clampIndex(x - r, roi.width)];
  }
  for (int y = 0; y < h; ++y) {
    const float* o = obs + y * stride;
    float* e = est + y * stride;
    for (int x = 0; x < w; ++x) e[x] = o[x];
  }
  const float threshold = st.threshold;
  for (int it = 0; it < iterations; ++it) {
    correlate(est, stride, w, h, st.forwardCol, st.forwardRow, st, [&](int y, const float* blurred) {
      const float* o = obs + y * stride;
      float* q = rat + y * stride;
      // Divide everywhere, then put 1 where the blur is too small: two branch-free loops that vectorise.
#pragma omp simd
      for (int x = 0; x < w; ++x) q[x] = o[x] / blurred[x];
#pragma omp simd
      for (int x = 0; x < w; ++x) q[x] = std::fabs(blurred[x]) > threshold ? q[x] : 1.f;
    });
    correlate(rat, stride, w, h, st.adjointCol, st.adjointRow, st, [&](int y, const float* correction) {
      float* e = est + y * stride;
#pragma omp simd
      for (int x = 0; x < w; ++x) e[x] *= correction[x];
    });
  }
  for (int y = 0; y < roi.height; ++y) {
    const float* e = est + (y + r) * stride + r;
    float* out = rowAt(dst, dstStep, y);
    for (int x = 0; x < roi.width; ++x) out[x] = e[x];
  }
  return kOk;
}

namespace hooks {

void useGenericDeconvTaps(bool on) {
  gGenericTaps.store(on, std::memory_order_relaxed);
}

}  // namespace hooks
}  // namespace prim
