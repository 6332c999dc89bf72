/*
 * Helpers the denoisers call for each block: a Hamming weighting window, cost-map exclusion, a
 * greedy minimum search over candidate origins, soft-ramp spectral gains, 3-D plan creation, and
 * copying patches in and adding them back. CandidateSearch::start caches the minimum of each
 * candidate row. best reads that cache and then one row. exclude writes the map through
 * excludeAround and refreshes the rows it touched, so the cache stays correct only while every
 * write goes through exclude.
 */
#include "qvenhlib/blockmatch/nl_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "prim/copy/copy.h"
#include "prim/vector/planes.h"
#include "prim/core/alloc.h"
#include "qvenhlib/blockmatch/nl_base.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

std::unique_ptr<GIMG<float>> makeHammingWindow2D(int p) {
  auto window = std::make_unique<GIMG<float>>(p, p);
  const double kPi = 3.14159265358979323846;
  std::vector<float> w(static_cast<std::size_t>(p));
  for (int m = 0; m < p; ++m)
    w[m] = p == 1 ? 1.0f : static_cast<float>(0.54 - 0.46 * std::cos(2.0 * kPi * m / (p - 1)));
  for (int y = 0; y < p; ++y) {
    float* row = window->row(y);
    for (int x = 0; x < p; ++x) row[x] = 1.0f * w[y] * w[x];
  }
  return window;
}

void excludeAround(IMG<float, 1>& costMap, int u, int v, int rx, int ry) {
  const int x0 = std::max(0, u - rx), x1 = std::min(costMap.roiWidth - 1, u + rx);
  const int y0 = std::max(0, v - ry), y1 = std::min(costMap.roiHeight - 1, v + ry);
  for (int y = y0; y <= y1; ++y) {
    float* row = costMap.roiRow(y);
    // 1e20 keeps an excluded cell from being picked while any candidate with a smaller cost
    // remains.
    for (int x = x0; x <= x1; ++x) row[x] = 1e20f;
  }
}

namespace {

// The smallest sample of a row, NaN ignored (+inf when there is none), as prim::minIndex sees it; inline and
// vectorised, since it runs for every candidate row of every block.
float rowMinimum(const float* row, int width) {
  float m = std::numeric_limits<float>::infinity();
#pragma omp simd reduction(min : m)
  for (int i = 0; i < width; ++i) m = row[i] < m ? row[i] : m;
  return m;
}

}  // namespace

void CandidateSearch::start(IMG<float, 1>& costMap, int p) {
  map_ = &costMap;
  // Example: a 32-wide map with p = 8 gives 25 candidate columns and 25 candidate rows; cells
  // beyond them are never searched.
  width_ = costMap.roiWidth - p + 1;
  height_ = costMap.roiHeight - p + 1;
  rowMin_.resize(static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) rowMin_[y] = rowMinimum(costMap.roiRow(y), width_);
}

Match CandidateSearch::best() const {
  // The first row holding the smallest row minimum holds the first smallest cost.
  Match m{0, 0, 0.0f};
  int unused;
  // The row-minimum store is searched as a one-row image, so its column index becomes the best row
  // v and the row output is discarded.
  checkStatus(
      prim::minIndex(rowMin_.data(), static_cast<std::ptrdiff_t>(height_) * static_cast<std::ptrdiff_t>(sizeof(float)),
                     prim::Size{height_, 1}, &m.cost, &m.v, &unused),
      kErrVectorAlloc);
  // The second search overwrites m.cost with the same smallest value and sets u to its column
  // within that row.
  checkStatus(prim::minIndex(map_->roiRow(m.v),
                             static_cast<std::ptrdiff_t>(width_) * static_cast<std::ptrdiff_t>(sizeof(float)),
                             prim::Size{width_, 1}, &m.cost, &m.u, &unused),
              kErrImageAlloc);
  return m;
}

void CandidateSearch::exclude(int u, int v, int rx, int ry) {
  excludeAround(*map_, u, v, rx, ry);
  // Clipped to the candidate rows rather than the whole map, because rowMin_ covers only those
  // rows.
  const int y0 = std::max(0, v - ry), y1 = std::min(height_ - 1, v + ry);
  for (int y = y0; y <= y1; ++y) rowMin_[y] = rowMinimum(map_->roiRow(y), width_);
}

void rampGains(float* g, int len, float tau, float ramp, float floor) {
  // Example: tau 2 and ramp 3 give inv 0.25. Magnitude 4 maps to 0.5, 6 or more maps to 1, and 1
  // maps to -0.25, which floor 0 lifts to 0.
  const float inv = 1.0f / ((ramp - 1.0f) * tau);
  // A tau that is zero, negative or NaN takes the step branch; with NaN every comparison is false,
  // so every gain takes the low value.
  if (tau > 0.0f && std::isfinite(inv)) {
    for (int k = 0; k < len; ++k) {
      float v = (g[k] - tau) * inv;
      v = v < floor ? floor : v;
      g[k] = v > 1.0f ? 1.0f : v;
    }
  } else {
    for (int k = 0; k < len; ++k) {
      float v = g[k] > tau ? 1.0f : -1.0f;
      v = v < floor ? floor : v;
      g[k] = v > 1.0f ? 1.0f : v;
    }
  }
}

void AlignedFree::operator()(float* p) const { prim::alignedFree(p); }

void makeGroupPlans(float* scratch, int p, const int* sizes, int count, prim::FftPlan* forward,
                    prim::FftPlan* inverse) {
  for (int i = 0; i < count; ++i) {
    // The group size comes first and the patch rows and columns after it, so the transform runs
    // across the stack of patches as well as within each patch.
    const int dims[3] = {sizes[i], p, p};
    forward[i] = prim::FftPlan::make(prim::FftKind::kRealToComplex, 3, dims, scratch);
    inverse[i] = prim::FftPlan::make(prim::FftKind::kComplexToReal, 3, dims, scratch);
    if (!forward[i] || !inverse[i]) throw static_cast<int>(kErrFftPlan);
  }
}

void gatherPatch(IMG<float, 1>& image, int x, int y, int p, float* slot, int rowFloats) {
  // The slot's row stride is rowFloats floats, which may exceed p; only the first p floats of each
  // row are written.
  checkStatus(prim::copy(pixelAt(image, x, y), image.step, slot, rowFloats * static_cast<std::ptrdiff_t>(sizeof(float)),
                         prim::Size{p, p}),
              kErrVectorAlloc);
}

prim::Status addPatch(const float* slot, int rowFloats, IMG<float, 1>& image, int x, int y, int p) {
  // The status is returned unchecked so the caller can call this inside its critical section.
  return prim::addInPlace(slot, rowFloats * static_cast<std::ptrdiff_t>(sizeof(float)), pixelAt(image, x, y),
                          image.step, prim::Size{p, p});
}

}  // namespace qvenh
