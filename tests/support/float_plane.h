// Float planes for tests: a GIMG<float> whose region is a sub-view of a larger image (3 columns and 2 rows of
// slack on each side), so that a step/width mix-up shows.
#pragma once

#include <cmath>
#include <memory>

#include "rkdll/src/img.h"

namespace qvtest {

template <class Fn>
std::unique_ptr<GIMG<float>> makePlane(int width, int height, Fn value) {
  auto img = std::make_unique<GIMG<float>>(width + 6, height + 4);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) img->row(y)[x] = -99.f;
  img->moveOrigin(3, 2);
  img->roiWidth = width;
  img->roiHeight = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img->roiRow(y)[x] = value(x, y);
  return img;
}

// Largest absolute difference between the regions of two planes of one size.
inline float maxAbsDiff(GIMG<float>& a, GIMG<float>& b) {
  float m = 0.f;
  for (int y = 0; y < a.roiHeight; ++y)
    for (int x = 0; x < a.roiWidth; ++x)
      m = std::fmax(m, std::fabs(a.roiRow(y)[x] - b.roiRow(y)[x]));
  return m;
}

}  // namespace qvtest
