/*
 * Runs a 16-bit median over the float planes that have a positive radius, in parallel. One scale
 * and centre are derived from a and b and shared by all planes. Each plane is shifted, scaled and
 * converted to 16 bits, median-filtered with a mask chosen by its radius, then converted back and
 * unscaled in place. Exceptions from the workers go through errors and are rethrown after the
 * loop.
 */
#include "qvenhlib/median_filter.h"

#include <cstdint>

#include "prim/arith/arith.h"
#include "prim/convert/convert.h"
#include "prim/core/cpu.h"
#include "prim/median/median.h"
#include "rkdll/src/parallel.h"

namespace {

// Radii 1 and 2 give cross masks and 3 and 4 give squares. Anything else that reaches here (5 and
// above) gets 11 x 11.
prim::MedianMask maskForRadius(int radius) {
  switch (radius) {
    case 1: return {prim::MedianShape::kCross, 3, 3};
    case 2: return {prim::MedianShape::kCross, 5, 5};
    case 3: return {prim::MedianShape::kRect, 7, 7};
    case 4: return {prim::MedianShape::kRect, 9, 9};
    default: return {prim::MedianShape::kRect, 11, 11};
  }
}

void filterPlane(GIMG<float>& plane, int width, int height, float s, float c, int radius) {
  GIMG<std::int16_t> quantised(width, height);
  GIMG<std::int16_t> filtered(width, height);
  const prim::Size roi{plane.roiWidth, plane.roiHeight};
  plane.status = prim::addC(plane.roi, plane.step, -c, plane.roi, plane.step, roi);
  plane.status = prim::mulC(plane.roi, plane.step, s, plane.roi, plane.step, roi);
  quantised.status = prim::convert(plane.roi, plane.step, quantised.data, quantised.step, {width, height});
  filtered.status = prim::medianInterior(quantised.data, quantised.step, filtered.data, filtered.step,
                                         {width, height}, maskForRadius(radius), prim::MedianBorder::kCopy);
  plane.status = prim::convert(filtered.data, filtered.step, plane.roi, plane.step, roi);
  plane.status = prim::mulC(plane.roi, plane.step, 1.0f / s, plane.roi, plane.step, roi);
  plane.status = prim::addC(plane.roi, plane.step, c, plane.roi, plane.step, roi);
  filtered.release();
  quantised.release();
}

}  // namespace

int medianFilter(GIMG<float>* const planes[], int count, float a, float b, const int radii[]) {
  if (count <= 0) return 1;
  // With a = 1 and b = 0, s = 65435 and c = 0.5, so values 0..1 map to -32717.5..32717.5, inside
  // the 16-bit range.
  const float s = 65435.0f / (a - b);
  const float c = (a + b) * 0.5f;
  const int width = planes[0]->width;
  const int height = planes[0]->height;
  rk::ParallelErrors errors;
#pragma omp parallel
  {
    prim::FpModeScope fp;
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
      if (radii[i] <= 0) continue;
      errors.run([&] { filterPlane(*planes[i], width, height, s, c, radii[i]); });
    }
  }
  errors.rethrow();
  return 1;
}
