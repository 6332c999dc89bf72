/*
 * Prepares the float input of the oriented filter routines and writes their result back. An
 * optional median pre-filter comes first. The float input is then either a straight conversion of
 * the 16-bit image, or of its detail above a gauss9 low-pass that is kept in `low`. Afterwards the
 * result is stored, saturating, into the interior only, with `low` added back in detail mode.
 * Failing statuses from the primitives are turned into MemoryException by checkStatus.
 */
#include "rklib/src/oriented/tdwl_steps.h"

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

prim::Size sizeOf(int width, int height) { return prim::Size{width, height}; }

// detail = img - low, saturating.
void subtractLowPass(const short* img, int imgStep, const short* low, int lowStep, short* detail, int detailStep,
                     int width, int height) {
  for (int y = 0; y < height; ++y) {
    const short* a = prim::rowAt(img, imgStep, y);
    const short* b = prim::rowAt(low, lowStep, y);
    short* d = prim::rowAt(detail, detailStep, y);
    // The difference is taken in int, so 30000 - (-10000) = 40000 saturates to 32767 instead of
    // wrapping.
    for (int x = 0; x < width; ++x) d[x] = prim::saturate<short>(a[x] - b[x]);
  }
}

}  // namespace

void prepareInput(PIMG<short>* img, bool direct, const float lowSigma[2], int medianType, PIMG<short>* low,
                  PIMG<short>* detail, PIMG<float>* input) {
  const int w = img->width, h = img->height;
  // The median runs in place before anything is copied, so the low-pass, the detail and the
  // untouched frame all see the filtered image.
  if (medianSelected(medianType)) medianByTypeAlloc_16s(img, medianType);
  if (direct) {
    checkStatus(prim::convert(img->data, img->step, input->data, input->step, sizeOf(w, h)), MemoryException{});
    return;
  }
  // The blur works in place on `low`, so the image is copied there first and `img` keeps the
  // unblurred samples that the difference needs.
  checkStatus(prim::copy(img->data, img->step, low->data, low->step, sizeOf(w, h)), MemoryException{});
  gauss9Alloc_16s(low, lowSigma[0], lowSigma[1]);
  subtractLowPass(img->data, img->step, low->data, low->step, detail->data, detail->step, w, h);
  checkStatus(prim::convert(detail->data, detail->step, input->data, input->step, sizeOf(w, h)), MemoryException{});
}

void prepareInput(PIMG3<short>* img, bool direct, const float lowSigma[2], int medianType, PIMG3<short>* low,
                  PIMG3<short>* detail, PIMG3<float>* input) {
  const int w = img->width, h = img->height;
  if (medianSelected(medianType)) medianByType_16sP3(img, medianType);
  if (!direct) {
    for (int p = 0; p < 3; ++p)
      checkStatus(prim::copy(img->data[p], img->step, low->data[p], low->step, sizeOf(w, h)), MemoryException{});
    // Each of the three planes gets the same sigmas, and all planes are blurred before any
    // difference is taken.
    const float sx[3] = {lowSigma[0], lowSigma[0], lowSigma[0]}, sy[3] = {lowSigma[1], lowSigma[1], lowSigma[1]};
    gauss9Alloc_16sP3(low, sx, sy);
  }
  for (int p = 0; p < 3; ++p) {
    if (direct) {
      checkStatus(prim::convert(img->data[p], img->step, input->data[p], input->step, sizeOf(w, h)), MemoryException{});
    } else {
      subtractLowPass(img->data[p], img->step, low->data[p], low->step, detail->data[p], detail->step, w, h);
      checkStatus(prim::convert(detail->data[p], detail->step, input->data[p], input->step, sizeOf(w, h)),
                  MemoryException{});
    }
  }
}

void storeInterior(const PIMG<float>& result, const PIMG<short>* low, PIMG<short>* img) {
  const ImgRect in = interiorOf(img->width, img->height);
  for (int y = in.y; y < in.y + in.height; ++y) {
    const float* r = result.row(y);
    short* out = img->row(y);
    // Without a low-pass the result goes straight to 16 bits; the 8-pixel frame outside `in` is
    // never written.
    if (low == nullptr) {
      for (int x = in.x; x < in.x + in.width; ++x) out[x] = prim::saturate<short>(r[x]);
    } else {
      // The result is saturated to 16 bits before the low-pass is added, and the sum is saturated
      // again: with r = 40000 and low 100 the first step gives 32767, the sum 32867, and the
      // stored sample 32767.
      const short* lo = low->row(y);
      for (int x = in.x; x < in.x + in.width; ++x)
        out[x] = prim::saturate<short>(prim::saturate<short>(r[x]) + lo[x]);
    }
  }
}

void setRect(PIMG<float>* img, ImgRect rect, float value) {
  // An empty or negative rectangle returns before the fill primitive is called; a failing fill
  // throws MemoryException.
  if (rect.width <= 0 || rect.height <= 0) return;
  checkStatus(prim::set(value, img->row(rect.y) + rect.x, img->step, sizeOf(rect.width, rect.height)),
              MemoryException{});
}

}  // namespace rklib
