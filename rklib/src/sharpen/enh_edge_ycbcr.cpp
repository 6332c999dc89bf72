// The three-plane stage of the sharpener: luma sharpening, chroma blur, chroma shift and the luma-guided chroma
// filter.
#include <algorithm>
#include <cmath>

#include "prim/copy/copy.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "rklib/src/filters/gauss_kernels.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/records/pimg_border.h"
#include "rklib/src/records/work_image.h"
#include "rklib/src/sharpen/enh_edge.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

constexpr int kMaxShift = 7;
constexpr int kShiftMargin = 8;
constexpr int kMaxWindowRadius = 6;
constexpr float kNoCandidate = 1e9f;

prim::Size sizeOf(const PIMG<float>& img) {
  return prim::Size{img.width, img.height};
}

bool readable(const PIMG<float>* img) {
  return img != nullptr && prim::checkRegion(img->data, img->step, sizeOf(*img), sizeof(float)) == prim::kOk;
}

bool sameSize(const PIMG<float>* a, const PIMG<float>* b) {
  return a->width == b->width && a->height == b->height;
}

bool empty(const PIMG<float>* img) {
  return img->width == 0 || img->height == 0;
}

// Three planes of one size, each readable or of zero area (nothing to do).
bool stagePlanes(const PIMG<float>* y, const PIMG<float>* cb, const PIMG<float>* cr) {
  if (y == nullptr || cb == nullptr || cr == nullptr || !sameSize(y, cb) || !sameSize(y, cr)) return false;
  if (y->width < 0 || y->height < 0) return false;
  return empty(y) || (readable(y) && readable(cb) && readable(cr));
}

// new P(x, y) = old P(x - dx, y - dy), the source clamped to the plane: the plane goes into the work plane at
// (8 + dx, 8 + dy), the margin around it repeats its edge, and the window at (8, 8) comes back.
void shiftPlane(PIMG<float>* plane, PIMG<float>* work, int dx, int dy) {
  const prim::Size size = sizeOf(*plane);
  checkStatus(prim::copy(plane->data, plane->step, work->row(kShiftMargin + dy) + kShiftMargin + dx, work->step, size),
              MemoryException{});
  if (replicateBorder_32f(work, kShiftMargin + dx, kShiftMargin - dx, kShiftMargin + dy, kShiftMargin - dy) == 0)
    throw MemoryException{};
  checkStatus(prim::copy(work->row(kShiftMargin) + kShiftMargin, work->step, plane->data, plane->step, size),
              MemoryException{});
}

// The integer part of radius + 0.4, within 0..6.
int windowRadius(float radius) {
  return std::clamp(prim::truncate<int>(static_cast<double>(radius) + 0.4), 0, kMaxWindowRadius);
}

}  // namespace

int EnhEdge::procYCbCr(PIMG<float>* y, PIMG<float>* cb, PIMG<float>* cr) {
  // A resizing object would change the size of Y alone.
  if (std::fabs(xFactor - 1.0) > 1e-4 || std::fabs(yFactor - 1.0) > 1e-4 || !stagePlanes(y, cb, cr)) return 0;
  if (empty(y)) return 1;

  if (offset > 1.f || amount > 1.f || static_cast<double>(sigmaRow) > 0.45 || static_cast<double>(sigmaCol) > 0.45)
    proc(y, y);

  if (passRuns(chromaBlurX) || passRuns(chromaBlurY)) {
    gauss7_32f(cb, chromaBlurX, chromaBlurY);
    gauss7_32f(cr, chromaBlurX, chromaBlurY);
  }

  if (chromaShiftX != 0 || chromaShiftY != 0) {
    chromaShiftX = std::clamp(chromaShiftX, -kMaxShift, kMaxShift);
    chromaShiftY = std::clamp(chromaShiftY, -kMaxShift, kMaxShift);
    ScopedImg<PIMG<float>> work;
    allocImg_32f(work.get(), cb->width + 2 * kShiftMargin, cb->height + 2 * kShiftMargin);
    shiftPlane(cb, work.get(), chromaShiftX, chromaShiftY);
    shiftPlane(cr, work.get(), chromaShiftX, chromaShiftY);
  }

  if (passRuns(chromaRadiusX) || passRuns(chromaRadiusY)) {
    ScopedImg<PIMG<float>> newCb, newCr;
    chromaFilter(y, cb, cr, newCb.get(), newCr.get());
    checkStatus(prim::copy(newCb->data, newCb->step, cb->data, cb->step, sizeOf(*cb)), MemoryException{});
    checkStatus(prim::copy(newCr->data, newCr->step, cr->data, cr->step, sizeOf(*cr)), MemoryException{});
  }
  return 1;
}

int EnhEdge::chromaFilter(const PIMG<float>* y, const PIMG<float>* cb, const PIMG<float>* cr, PIMG<float>* newCb,
                          PIMG<float>* newCr) const {
  if (!stagePlanes(y, cb, cr) || newCb == nullptr || newCr == nullptr) return 0;
  const int w = y->width, h = y->height;
  sizeWork(newCb, w, h);
  sizeWork(newCr, w, h);
  if (empty(y)) return 1;
  checkStatus(prim::copy(cb->data, cb->step, newCb->data, newCb->step, sizeOf(*cb)), MemoryException{});
  checkStatus(prim::copy(cr->data, cr->step, newCr->data, newCr->step, sizeOf(*cr)), MemoryException{});

  const int wr = windowRadius(chromaRadiusX), hr = windowRadius(chromaRadiusY);
  // Without a window the only candidate is the pixel itself; a window wider than the plane leaves no interior.
  if ((wr == 0 && hr == 0) || w <= 2 * wr || h <= 2 * hr) return 1;

  // G: the luma blurred with the radii as sigmas.
  ScopedImg<PIMG<float>> g;
  allocImg_32f(g.get(), w, h);
  checkStatus(prim::copy(y->data, y->step, g->data, g->step, sizeOf(*y)), MemoryException{});
  gauss7_32f(g.get(), chromaRadiusX, chromaRadiusY);

  // Offsets in scan order (dy outer, dx inner) with their distance penalties.
  struct Candidate {
    int dx, dy;
    float weight;
  };
  Candidate candidates[(2 * kMaxWindowRadius + 1) * (2 * kMaxWindowRadius + 1)];
  int count = 0;
  for (int dy = -hr; dy <= hr; ++dy)
    for (int dx = -wr; dx <= wr; ++dx) {
      const double steps = static_cast<float>(std::abs(dx) + std::abs(dy));
      const double reach = static_cast<float>(wr + hr);
      candidates[count++] = {dx, dy, static_cast<float>(1.0 + 0.3 * steps / reach)};
    }

  // Each pixel's choice depends on its own candidates only, so one row of best scores serves the whole plane.
  const int iw = w - 2 * wr;
  ScopedImg<PIMG<float>> best;
  allocImg_32f(best.get(), iw, 1);
  float* bestRow = best->data;
  const float threshold = chromaThreshold;
  for (int r = hr; r < h - hr; ++r) {
    std::fill_n(bestRow, iw, kNoCandidate);
    const float* luma = y->row(r) + wr;
    float* outCb = newCb->row(r) + wr;
    float* outCr = newCr->row(r) + wr;
    for (int k = 0; k < count; ++k) {
      const Candidate& c = candidates[k];
      const float* gc = g->row(r + c.dy) + wr + c.dx;
      const float* cbc = cb->row(r + c.dy) + wr + c.dx;
      const float* crc = cr->row(r + c.dy) + wr + c.dx;
      const float weight = c.weight;
#pragma omp simd
      for (int x = 0; x < iw; ++x) {
        const float s = std::fabs(gc[x] - luma[x]) * weight;
        const bool better = s < bestRow[x];
        bestRow[x] = better ? s : bestRow[x];
        outCb[x] = better ? cbc[x] : outCb[x];
        outCr[x] = better ? crc[x] : outCr[x];
      }
    }
    // Pixels whose luma is within the threshold of its blurred value keep their own chroma.
    const float* g0 = g->row(r) + wr;
    const float* cb0 = cb->row(r) + wr;
    const float* cr0 = cr->row(r) + wr;
    for (int x = 0; x < iw; ++x) {
      const bool flat = std::fabs(g0[x] - luma[x]) < threshold;
      outCb[x] = flat ? cb0[x] : outCb[x];
      outCr[x] = flat ? cr0[x] : outCr[x];
    }
  }
  return 1;
}

}  // namespace rklib
