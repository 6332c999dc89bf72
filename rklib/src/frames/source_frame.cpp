#include "rklib/src/frames/source_frame.h"

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "prim/core/alloc.h"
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
    std::memset(buffer.get(), 0, static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  }

  int format = 0;
  const int rc = fetch(user, this->time, buffer.get(), stride, width, height, &format);
  if (rc == kFetchNoFrame) return kFrameAbsent;
  if (rc == kFetchRefused) return kFrameFetchRefused;
  if (rc != 0) return kFrameFetchFailed;
  if (format != QV_FETCH_FORMAT_ARGB && format != QV_FETCH_FORMAT_ARGB_ALT) return kFrameBadFormat;

  PIMG<T>* cb = this->planeCount > 1 ? &planes[1] : nullptr;
  PIMG<T>* cr = this->planeCount > 2 ? &planes[2] : nullptr;
  if constexpr (std::is_same_v<T, short>)
    argbToPlanes_16s(buffer.get(), stride, width, height, 0, 0, &planes[0], cb, cr, nullptr);
  else
    argbToPlanes_8u(buffer.get(), stride, width, height, 0, 0, &planes[0], cb, cr, nullptr);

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
