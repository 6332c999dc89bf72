// Checks of the records a caller hands a multi-frame kernel, made before the kernel writes anything. Internal to
// rklib/src/multiframe.
#pragma once

#include <cstdlib>

#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Every plane has a block, the size is positive and rows are at least as long as the width.
template <class Record>
bool wellFormed(const Record* img) {
  return img->width > 0 && img->height > 0 &&
         std::llabs(img->step) >=
             static_cast<long long>(img->width) * static_cast<long long>(sizeof(SampleOf<Record>)) &&
         holds(img, img->width, img->height);
}

// A well-formed record of at least width x height.
template <class Record>
bool covers(const Record* img, int width, int height) {
  return wellFormed(img) && img->width >= width && img->height >= height;
}

}  // namespace rklib
