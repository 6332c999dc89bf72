#include "qvenhlib/filters/median_filter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "prim/arith/arith.h"
#include "prim/convert/convert.h"
#include "prim/core/cpu.h"
#include "prim/median/median.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

prim::MedianMask maskForRadius(int radius) {
  switch (radius) {
    case 1: return {prim::MedianShape::kCross, 3, 3};
    case 2: return {prim::MedianShape::kCross, 5, 5};
    case 3: return {prim::MedianShape::kRect, 7, 7};
    case 4: return {prim::MedianShape::kRect, 9, 9};
    default: return {prim::MedianShape::kRect, 11, 11};
  }
}

// The two 16-bit work images of a filtered plane: the quantised input and the filtered output.
struct WorkPair {
  WorkPair(int width, int height) : quantised(width, height), filtered(width, height) {}
  GIMG<std::int16_t> quantised;
  GIMG<std::int16_t> filtered;
};

// Rows [y0, y1) of a plane, shifted by -c, scaled by s and rounded into the quantised image.
void quantiseRows(GIMG<float>& plane, GIMG<std::int16_t>& q, int width, float s, float c, int y0, int y1) {
  float* rows = plane.roiRow(y0);
  const prim::Size band{width, y1 - y0};
  checkStatus(prim::addC(rows, plane.step, -c, rows, plane.step, band), kErrImageAlloc);
  checkStatus(prim::mulC(rows, plane.step, s, rows, plane.step, band), kErrImageAlloc);
  checkStatus(prim::convert(rows, plane.step, q.row(y0), q.step, band), kErrImageAlloc);
}

// Rows [y0, y1) of the median into the filtered image (frame copied from the quantised one), back into the plane.
void filterRows(GIMG<float>& plane, WorkPair& work, int width, int height, float s, float c, int radius, int y0,
                int y1) {
  GIMG<std::int16_t>& q = work.quantised;
  GIMG<std::int16_t>& f = work.filtered;
  checkStatus(prim::medianInterior(q.data, q.step, f.data, f.step, {width, height}, maskForRadius(radius),
                                   prim::MedianBorder::kCopy, y0, y1 - y0),
              kErrImageAlloc);
  float* rows = plane.roiRow(y0);
  const prim::Size band{width, y1 - y0};
  checkStatus(prim::convert(f.row(y0), f.step, rows, plane.step, band), kErrImageAlloc);
  checkStatus(prim::mulC(rows, plane.step, 1.0f / s, rows, plane.step, band), kErrImageAlloc);
  checkStatus(prim::addC(rows, plane.step, c, rows, plane.step, band), kErrImageAlloc);
}

}  // namespace

int medianFilter(GIMG<float>* const planes[], int count, float a, float b, const int radii[]) {
  if (count <= 0) return 1;
  const float s = 65435.0f / (a - b);
  const float c = (a + b) * 0.5f;
  const int width = planes[0]->width;
  const int height = planes[0]->height;
  std::vector<std::unique_ptr<WorkPair>> work(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    if (radii[i] > 0) work[i] = std::make_unique<WorkPair>(width, height);

  // The plane loop is split further into bands of rows, so that two chroma planes keep more than two threads
  // busy; every sample is computed the same way whichever band and thread it falls to. All quantisation ends
  // before any median starts, since a band's mask reads the rows of its neighbours.
  const int bands = std::clamp(height / 64, 1, 16);
  const int rowsPerBand = (height + bands - 1) / bands;
  const int items = count * bands;
  ParallelErrors errors;
  // Called by every thread of the region: shares the (plane, band) items out with a static schedule.
  const auto eachBand = [&](const auto& task) {
#pragma omp for schedule(static)
    for (int k = 0; k < items; ++k) {
      const int i = k / bands;
      const int y0 = (k % bands) * rowsPerBand;
      const int y1 = std::min(height, y0 + rowsPerBand);
      if (radii[i] > 0 && y0 < y1) errors.run([&] { task(i, y0, y1); });
    }
  };
#pragma omp parallel
  {
    prim::FpModeScope fp;
    eachBand([&](int i, int y0, int y1) { quantiseRows(*planes[i], work[i]->quantised, width, s, c, y0, y1); });
    eachBand([&](int i, int y0, int y1) {
      filterRows(*planes[i], *work[i], width, height, s, c, radii[i], y0, y1);
    });
  }
  errors.rethrow();
  for (auto& w : work) {
    if (!w) continue;
    w->filtered.release();
    w->quantised.release();
  }
  return 1;
}

}  // namespace qvenh
