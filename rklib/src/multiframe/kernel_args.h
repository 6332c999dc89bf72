// Checks of the records a caller hands a multi-frame kernel, made before the kernel writes anything. Internal to
// rklib/src/multiframe.
#pragma once

#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Every plane has a block, the size is positive and rows, in either direction, are at least as long as the width
// (compared without taking the step's magnitude, which the most negative step does not have).
template <class Record>
bool wellFormed(const Record* img) {
  if (img->width <= 0 || img->height <= 0) return false;
  const long long rowBytes = static_cast<long long>(img->width) * static_cast<long long>(sizeof(SampleOf<Record>));
  const long long step = img->step;
  return (step >= rowBytes || step <= -rowBytes) && holds(img, img->width, img->height);
}

// A well-formed record of at least width x height.
template <class Record>
bool covers(const Record* img, int width, int height) {
  return wellFormed(img) && img->width >= width && img->height >= height;
}

}  // namespace rklib
