#include "rklib/src/frames/source_frame.h"

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "prim/core/alloc.h"
#include "prim/core/rows.h"
#include "foundation/parallel.h"
#include "rklib/src/frames/argb_to_planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

struct AlignedFree {
  void operator()(void* p) const { prim::alignedFree(p); }
};

}  // namespace

template <class T>
int CFrameYUVfromARGB<T>::computeFrame() {
  if (fetch == nullptr) return kFrameNoFetch;
  PIMG<T>* planes = this->planes;
  const int width = planes[0].width, height = planes[0].height;

  constexpr int kPixelBytes = 4 * static_cast<int>(sizeof(T));
  std::unique_ptr<void, AlignedFree> buffer;
  int stride = 0;
  if (width > 0 && height > 0) {
    if (width > std::numeric_limits<int>::max() / kPixelBytes) throw MemoryException();
    buffer.reset(prim::alignedAllocRows(width * kPixelBytes, height, &stride));
    if (!buffer) throw MemoryException();
    // Zeroed in bands of rows on the threads: the first touch of fresh pages is most of the cost, and one thread
    // doing it leaves the others idle between frames.
    forRowBands(height, width, [&](int first, int last) {
      std::memset(prim::rowAt(static_cast<unsigned char*>(buffer.get()), stride, first), 0,
                  static_cast<std::size_t>(stride) * static_cast<std::size_t>(last - first));
    });
  }

  int format = 0;
  const int rc = fetch(user, this->time, buffer.get(), stride, width, height, &format);
  if (rc == kFetchNoFrame) return kFrameAbsent;
  if (rc == kFetchRefused) return kFrameFetchRefused;
  if (rc != 0) return kFrameFetchFailed;
  if (format != QV_FETCH_FORMAT_ARGB && format != QV_FETCH_FORMAT_ARGB_ALT) return kFrameBadFormat;

  const int planeCount = this->planeCount < 3 ? this->planeCount : 3;
  const auto convert = [&](int y, PIMG<T>* luma, PIMG<T>* cb, PIMG<T>* cr) {
    if constexpr (std::is_same_v<T, short>)
      argbToPlanes_16s(buffer.get(), stride, width, height, 0, y, luma, cb, cr, nullptr);
    else
      argbToPlanes_8u(buffer.get(), stride, width, height, 0, y, luma, cb, cr, nullptr);
  };
  // The conversion is per pixel: converted in bands of rows on the threads, the planes come out the same. Planes
  // that cannot hold the frame go to the converter whole, which refuses them.
  bool banded = buffer != nullptr;
  for (int k = 0; k < planeCount; ++k)
    banded = banded && planes[k].data != nullptr && planes[k].width >= width && planes[k].height >= height;
  if (!banded) {
    convert(0, &planes[0], planeCount > 1 ? &planes[1] : nullptr, planeCount > 2 ? &planes[2] : nullptr);
  } else {
    forRowBands(height, width, [&](int first, int last) {
      PIMG<T> rows[3] = {};
      for (int k = 0; k < planeCount; ++k) rows[k] = PIMG<T>{planes[k].row(first), planes[k].step, width, last - first};
      convert(first, &rows[0], planeCount > 1 ? &rows[1] : nullptr, planeCount > 2 ? &rows[2] : nullptr);
    });
  }

  if (chromaMedian > 0) {
    chromaMedian = chromaMedian < 3 ? chromaMedian : 3;
    this->medianFilterPlane(1, chromaMedian, fieldMode);
    this->medianFilterPlane(2, chromaMedian, fieldMode);
  }
  return kFrameOk;
}

template class CFrameYUVfromARGB<unsigned char>;
template class CFrameYUVfromARGB<short>;

}  // namespace rklib
