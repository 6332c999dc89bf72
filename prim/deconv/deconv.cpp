#include "prim/deconv/deconv.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "prim/core/alloc.h"

namespace prim {

struct AlignedBlockFree {
  void operator()(float* p) const noexcept { alignedFree(p); }
};
using AlignedBlock = std::unique_ptr<float[], AlignedBlockFree>;

struct DeconvLRState {
  int size = 0;    // kernel taps per axis
  int radius = 0;  // (size - 1) / 2
  Size maxRoi;
  float threshold = 0.f;
  std::ptrdiff_t planeStride = 0;  // floats per row of the work planes
  // Taps applied as a correlation: forward[t] weighs sample x - radius + t of the blur, adjoint[t] of its adjoint.
  std::vector<float> forwardRow, forwardCol, adjointRow, adjointCol;
  AlignedBlock observed, estimate, ratio, line, acc;
};

void deconvLRFree(DeconvLRState* state) noexcept {
  delete state;
}

namespace {

AlignedBlock allocFloats(std::size_t count) {
  return AlignedBlock(static_cast<float*>(alignedAlloc(count * sizeof(float))));
}

int clampIndex(int i, int n) {
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// Separable correlation of a w x h plane (row stride `stride` floats) with replicated edges; `emit(y, row)` gets
// each filtered row in the state's accumulator.
template <class Emit>
void correlate(const float* plane, std::ptrdiff_t stride, int w, int h, const std::vector<float>& col,
               const std::vector<float>& row, DeconvLRState& st, Emit emit) {
  const int k = st.size, r = st.radius;
  float* line = st.line.get();
  float* acc = st.acc.get();
  for (int y = 0; y < h; ++y) {
    float* mid = line + r;
    {
      const float* p = plane + clampIndex(y - r, h) * stride;
      const float c0 = col[0];
#pragma omp simd
      for (int x = 0; x < w; ++x) mid[x] = c0 * p[x];
    }
    for (int t = 1; t < k; ++t) {
      const float* p = plane + clampIndex(y - r + t, h) * stride;
      const float ct = col[t];
#pragma omp simd
      for (int x = 0; x < w; ++x) mid[x] += ct * p[x];
    }
    for (int x = 0; x < r; ++x) {
      line[x] = mid[0];
      mid[w + x] = mid[w - 1];
    }
    {
      const float c0 = row[0];
#pragma omp simd
      for (int x = 0; x < w; ++x) acc[x] = c0 * line[x];
    }
    for (int t = 1; t < k; ++t) {
      const float ct = row[t];
      const float* l = line + t;
#pragma omp simd
      for (int x = 0; x < w; ++x) acc[x] += ct * l[x];
    }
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
  st->observed = allocFloats(planeFloats);
  st->estimate = allocFloats(planeFloats);
  st->ratio = allocFloats(planeFloats);
  st->line = allocFloats(static_cast<std::size_t>(stride) + 2 * st->radius + 8);
  st->acc = allocFloats(static_cast<std::size_t>(stride));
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

}  // namespace prim
