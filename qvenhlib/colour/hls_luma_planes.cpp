/*
 * Runs colour conversions on three single-channel float planes: convertPlanes checks every plane
 * against the first one's region and hands region pointers and steps to a prim converter, while
 * rgbPlanesToLuma computes the luma itself row by row.
 */
#include "qvenhlib/colour/hls_luma_planes.h"

#include <cstddef>

#include "prim/colour/hls.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

bool covers(const IMG<float, 1>* image, int width, int height) {
  return image != nullptr && image->roi != nullptr && image->roiWidth >= width && image->roiHeight >= height;
}

template <class Convert>
int convertPlanes(IMG<float, 1>* const planes[3], Convert convert) {
  if (planes == nullptr || planes[0] == nullptr) return 0;
  const int width = planes[0]->roiWidth, height = planes[0]->roiHeight;
  for (int c = 0; c < 3; ++c)
    if (!covers(planes[c], width, height)) return 0;
  float* const p[3] = {planes[0]->roi, planes[1]->roi, planes[2]->roi};
  const std::ptrdiff_t steps[3] = {planes[0]->step, planes[1]->step, planes[2]->step};
  // An empty region still returns 1, without calling the converter.
  if (width > 0 && height > 0) checkStatus(convert(p, steps, prim::Size{width, height}), kErrImageAlloc);
  return 1;
}

}  // namespace

int rgbToHlsPlanes(IMG<float, 1>* const planes[3]) { return convertPlanes(planes, prim::rgbToHlsP3); }

int hlsToRgbPlanes(IMG<float, 1>* const planes[3]) { return convertPlanes(planes, prim::hlsToRgbP3); }

void rgbPlanesToLuma(IMG<float, 1>* r, IMG<float, 1>* g, IMG<float, 1>* b, IMG<float, 1>* y) {
  if (y == nullptr || y->roi == nullptr) return;
  const int width = y->roiWidth, height = y->roiHeight;
  // r, g and b are checked against y's region, not their own, so larger sources are read only over
  // y's width and height.
  if (!covers(r, width, height) || !covers(g, width, height) || !covers(b, width, height)) return;
  for (int row = 0; row < height; ++row) {
    const float* pr = r->roiRow(row);
    const float* pg = g->roiRow(row);
    const float* pb = b->roiRow(row);
    float* py = y->roiRow(row);
    for (int x = 0; x < width; ++x) {
      // Three statements fix the float evaluation order (0.299 r + 0.587 g) + 0.114 b; regrouping
      // the terms can change the last bit of the result.
      float v = 0.299f * pr[x];
      v = v + 0.587f * pg[x];
      py[x] = v + 0.114f * pb[x];
    }
  }
}

}  // namespace qvenh
