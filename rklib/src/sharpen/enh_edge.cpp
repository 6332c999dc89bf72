#include "rklib/src/sharpen/enh_edge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "prim/copy/copy.h"
#include "prim/core/saturate.h"
#include "prim/morph/morph.h"
#include "prim/resize/resize.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/records/pimg_border.h"
#include "rklib/src/records/work_image.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

constexpr float kEpsFloor = 1e-5f;
// The base and range blurs have 7 taps: 3 samples on each side stay as the working copy.
constexpr int kFrame = 3;
constexpr int kMinWorkingSide = 2 * kFrame + 1;

prim::Size sizeOf(const PIMG<float>& img) {
  return prim::Size{img.width, img.height};
}

void copyPlane(const PIMG<float>& src, PIMG<float>* dst) {
  checkStatus(prim::copy(src.data, src.step, dst->data, dst->step, sizeOf(src)), MemoryException{});
}

bool resizes(double xFactor, double yFactor) {
  return std::fabs(xFactor - 1.0) > 1e-4 || std::fabs(yFactor - 1.0) > 1e-4;
}

bool readable(const PIMG<float>& img) {
  return prim::checkRegion(img.data, img.step, sizeOf(img), sizeof(float)) == prim::kOk;
}

// Whether the samples of two records share no byte (a record without samples shares none).
bool apart(const PIMG<float>& a, const PIMG<float>& b) {
  const auto extent = [](const PIMG<float>& img, std::uintptr_t* lo, std::uintptr_t* hi) {
    if (img.data == nullptr || img.width <= 0 || img.height <= 0) return false;
    const auto first = reinterpret_cast<std::uintptr_t>(img.data);
    const auto last = reinterpret_cast<std::uintptr_t>(img.row(img.height - 1));
    *lo = std::min(first, last);
    *hi = std::max(first, last) + static_cast<std::uintptr_t>(img.width) * sizeof(float);
    return true;
  };
  std::uintptr_t aLo = 0, aHi = 0, bLo = 0, bHi = 0;
  if (!extent(a, &aLo, &aHi) || !extent(b, &bLo, &bHi)) return true;
  return aHi <= bLo || bHi <= aLo;
}

// The working copy D of the input: resized when a factor differs from 1 by more than 1e-4, else copied. An input
// without a readable block gives an empty D.
void workingCopy(const PIMG<float>* in, double xFactor, double yFactor, PIMG<float>* d) {
  if (!readable(*in)) return;
  const bool resize = resizes(xFactor, yFactor);
  int w = in->width, h = in->height;
  if (resize) {
    w = std::max(0, prim::truncate<int>(static_cast<double>(in->width) * xFactor));
    h = std::max(0, prim::truncate<int>(static_cast<double>(in->height) * yFactor));
  }
  allocImg_32f(d, w, h);
  if (d->data == nullptr) return;
  if (!resize) {
    copyPlane(*in, d);
    return;
  }
  if (prim::resizeCubic(in->data, in->step, sizeOf(*in), d->data, d->step, sizeOf(*d), xFactor, yFactor) != prim::kOk)
    throw MemoryException();
}

// Row-wise walk over planes of one size, spread over bands of rows outside parallel regions.
template <class Row>
void forRows(int width, int height, Row row) {
  forRowBands(height, width, [&](int first, int last) {
    for (int y = first; y < last; ++y) row(y);
  });
}

// range = MX - MN and ratio = min(MX - D, D - MN) (the distance to the local minimum on a tie), with MX and MN
// the 3x3 maximum and minimum of D inside and D itself on the one-sample frame.
void rangeAndDistance(const PIMG<float>& d, PIMG<float>* range, PIMG<float>* ratio) {
  const int w = d.width;
  const prim::Size inner{w - 2, 1};
  forRowBands(d.height, w, [&](int first, int last) {
    ScopedImg<PIMG<float>> extremes;
    allocImg_32f(extremes.get(), w, 2);
    float* mx = extremes->row(0);
    float* mn = extremes->row(1);
    for (int y = first; y < last; ++y) {
      const float* dy = d.row(y);
      std::copy_n(dy, w, mx);
      std::copy_n(dy, w, mn);
      if (y >= 1 && y < d.height - 1) {
        checkStatus(prim::max3x3(dy + 1, d.step, mx + 1, extremes->step, inner), MemoryException{});
        checkStatus(prim::min3x3(dy + 1, d.step, mn + 1, extremes->step, inner), MemoryException{});
      }
      float* r = range->row(y);
      float* q = ratio->row(y);
#pragma omp simd
      for (int x = 0; x < w; ++x) {
        const float above = mx[x] - dy[x];
        const float below = dy[x] - mn[x];
        r[x] = mx[x] - mn[x];
        q[x] = above < below ? above : below;
      }
    }
  });
}

template <bool kClamp>
void gainRow(const float* ratio, const float* detail, const float* base, float* out, int width, float amount,
             float clampMax, float offset) {
#pragma omp simd
  for (int x = 0; x < width; ++x) {
    float g = ratio[x] * amount;
    if constexpr (kClamp) g = g > clampMax ? clampMax : g;
    g = g + offset;
    g = g * detail[x];
    out[x] = g + base[x];
  }
}

bool holds(const PIMG<float>& img, int width, int height) {
  return img.width == width && img.height == height && (img.data != nullptr || width == 0 || height == 0);
}

}  // namespace

EnhEdge::EnhEdge(float sigmaRow, float sigmaCol, float eps, double xFactor, double yFactor)
    : sigmaRow(sigmaRow),
      sigmaCol(sigmaCol),
      eps(eps >= kEpsFloor ? eps : kEpsFloor),
      xFactor(xFactor),
      yFactor(yFactor) {}

EnhEdge::~EnhEdge() {
  releaseImg(&ratio);
  releaseImg(&detail);
  releaseImg(&base);
}

int EnhEdge::proc(const PIMG<float>* in, PIMG<float>* out) {
  // D is the input itself when it is read in place and lies apart from every image written below; otherwise a
  // copy, complete before out is touched, so that in and out may be one record.
  ScopedImg<PIMG<float>> copy;
  const PIMG<float>* d = copy.get();
  if (!resizes(xFactor, yFactor) && readable(*in) && apart(*in, *out) && apart(*in, base) && apart(*in, detail) &&
      apart(*in, ratio))
    d = in;
  else
    workingCopy(in, xFactor, yFactor, copy.get());
  const int w = d->width, h = d->height;
  workWidth = w;
  workHeight = h;
  sizeWork(out, w, h);
  sizeWork(&base, w, h);
  sizeWork(&detail, w, h);
  sizeWork(&ratio, w, h);
  if (d->data == nullptr) return 1;

  if (w < kMinWorkingSide || h < kMinWorkingSide) {
    // The frame the blurs leave alone covers the whole plane: base = D, no detail.
    copyPlane(*d, &base);
    checkStatus(setImg_32f(0.f, &detail), MemoryException{});
    checkStatus(setImg_32f(0.f, &ratio), MemoryException{});
    copyPlane(*d, out);
    return 1;
  }

  // The local range, held in `detail` until the detail is formed, blurred at twice the sigmas whatever they are
  // (out is the work image); its rows and columns the passes do not reach keep the unblurred range.
  rangeAndDistance(*d, &detail, &ratio);
  gauss7Passes_32f(&detail, out, &detail, gaussKernel7For(2.f * sigmaCol), gaussKernel7For(2.f * sigmaRow));
  forRows(w, h, [&](int y) {
    const float* r = detail.row(y);
    float* q = ratio.row(y);
#pragma omp simd
    for (int x = 0; x < w; ++x) q[x] = q[x] / (r[x] + eps);
  });

  // Base: the 7-tap Gaussian of D; its frame is D's.
  gauss7Passes_32f(d, out, &base, sigmaCol > 0.4f ? gaussKernel7For(sigmaCol) : nullptr,
                   sigmaRow > 0.4f ? gaussKernel7For(sigmaRow) : nullptr);
  checkStatus(copyBorderBlocks_32f(d, &base, kFrame, kFrame), MemoryException{});
  forRows(w, h, [&](int y) {
    const float* dy = d->row(y);
    const float* b = base.row(y);
    float* e = detail.row(y);
#pragma omp simd
    for (int x = 0; x < w; ++x) e[x] = dy[x] - b[x];
  });
  return finish(out);
}

int EnhEdge::finish(PIMG<float>* out) {
  const int w = workWidth, h = workHeight;
  sizeWork(out, w, h);
  if (out->data == nullptr) return 1;
  if (!holds(base, w, h) || !holds(detail, w, h) || !holds(ratio, w, h)) {
    // No proc has filled the members at this size: nothing to build from.
    checkStatus(setImg_32f(0.f, out), MemoryException{});
    return 1;
  }
  const bool clamp = clampMax < 99.f;
  forRows(w, h, [&](int y) {
    if (clamp)
      gainRow<true>(ratio.row(y), detail.row(y), base.row(y), out->row(y), w, amount, clampMax, offset);
    else
      gainRow<false>(ratio.row(y), detail.row(y), base.row(y), out->row(y), w, amount, clampMax, offset);
  });
  return 1;
}

}  // namespace rklib
