// Sub-views of plain records for tests: a record that points into the interior of a larger one, so that the
// row step differs from the row length and writes outside the view show up in the padding.
#pragma once

#include <cstddef>

#include "rklib/src/records/pimg.h"

using namespace rklib;

namespace qvtest {

template <class T>
PIMG<T> subView(const PIMG<T>& big, int x, int y, int width, int height, int channels = 1) {
  return PIMG<T>{big.row(y) + static_cast<std::ptrdiff_t>(x) * channels, big.step, width, height};
}

template <class T>
PIMG3<T> subView(const PIMG3<T>& big, int x, int y, int width, int height) {
  return PIMG3<T>{{big.row(0, y) + x, big.row(1, y) + x, big.row(2, y) + x}, big.step, width, height};
}

// Fills every sample of a record (width x channels per row) from gen(x, y, c).
template <class T, class Gen>
void fillRecord(const PIMG<T>& img, int channels, Gen gen) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < channels; ++c) img.row(y)[x * channels + c] = static_cast<T>(gen(x, y, c));
}

}  // namespace qvtest
