// Checks of the frame records a multi-frame kernel is handed, made before anything is written. Internal to
// rklib/src/multiframe.
#pragma once

#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Whether a record can be read (and copied) whole: a size of no negative side, and a block for every plane unless
// it has no area.
template <class Record>
bool hasSamples(const Record* img) {
  if (img == nullptr || img->width < 0 || img->height < 0) return false;
  return img->width == 0 || img->height == 0 || holds(img, img->width, img->height);
}

// Whether every record of frames[0 .. count - 1] has a block and at least width x height samples.
template <class Record>
bool allHold(const Record* frames, int count, int width, int height) {
  for (int e = 0; e < count; ++e)
    if (!holds(&frames[e], width, height)) return false;
  return true;
}

}  // namespace rklib
