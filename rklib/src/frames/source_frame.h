// Source frames: the leaves of every frame tree, fetched from the host through its callback and converted into
// Y, Cb, Cr planes, optionally with a median on the two chroma planes.
#pragma once

#include "rklib/src/frames/frame_fetch.h"
#include "rklib/src/frames/frame_planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Host fetch results that the frames tell apart.
inline constexpr int kFetchNoFrame = 9901;
inline constexpr int kFetchRefused = 517;

template <class T>
class CFrameYUVfromARGB : public CFrameP<T> {
 public:
  explicit CFrameYUVfromARGB(int tolerance = 0, FrameFetchCallback fetch = nullptr, void* user = nullptr)
      : CFrameP<T>(tolerance), fetch(fetch), user(user) {}

  // Fetches the frame at `time` into a buffer of the planes' size (zeroed, so that pixels the host leaves
  // unwritten read as 0), converts it into the planes and, with chromaMedian > 0, median-filters planes 1 and 2
  // (chromaMedian above 3 is lowered to 3 and stored). Returns 0; kFrameNoFetch without a callback; kFrameAbsent,
  // kFrameFetchRefused or kFrameFetchFailed for the fetch results 9901, 517 and any other non-zero value; and
  // kFrameBadFormat when the host wrote a format other than QV_FETCH_FORMAT_ARGB or QV_FETCH_FORMAT_ARGB_ALT (the
  // format is 0 until the host writes one).
  // On every failure the planes are left as they were. MemoryException when the buffer or scratch cannot be had.
  int computeFrame() override;

  FrameFetchCallback fetch;
  void* user;            // passed to the callback; the engines replace it on every output request
  int chromaMedian = 0;  // 0 none, 1 3x3 cross, 2 5x5 cross, 3 7x7 square
  int fieldMode = 0;     // non-zero: the chroma median filters the even and the odd rows apart
};

}  // namespace rklib
