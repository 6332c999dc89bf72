#include "prim/median/median.h"
#include "foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/records/pimg_border.h"
#include "rklib/src/records/pimg_copy.h"
#include "rklib/src/records/work_image.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// The mask of a median type; false for a type that filters nothing.
bool maskOf(int type, prim::MedianMask* mask) {
  switch (type) {
    case 1:
      *mask = prim::MedianMask{prim::MedianShape::kCross, 3, 3};
      return true;
    case 2:
    case 3:
    case 4:
      *mask = prim::MedianMask{prim::MedianShape::kRect, 2 * type - 1, 2 * type - 1};
      return true;
    default:
      return false;
  }
}

// The median of the work plane's samples into the image's interior where the mask fits; the frame keeps its
// values, and an image no larger than the mask is left as it is.
template <class T>
void medianFromWork(const T* work, int workStep, T* img, int imgStep, int width, int height, int type) {
  prim::MedianMask mask;
  if (!maskOf(type, &mask) || width <= 0 || height <= 0) return;
  checkStatus(
      prim::medianInterior(work, workStep, img, imgStep, prim::Size{width, height}, mask, prim::MedianBorder::kLeave),
      MemoryException{});
}

template <class T>
int medianByType(PIMG<T>* img, int type, PIMG<T>* work) {
  copyRecord(img, work);  // for every type, also one that filters nothing
  medianFromWork(work->data, work->step, img->data, img->step, img->width, img->height, type);
  return 1;
}

}  // namespace

int medianByType_8u(PIMG<unsigned char>* img, int type, PIMG<unsigned char>* work) {
  return medianByType(img, type, work);
}

int medianByType_16s(PIMG<short>* img, int type, PIMG<short>* work) {
  return medianByType(img, type, work);
}

int medianByTypeAlloc_16s(PIMG<short>* img, int type) {
  ScopedImg<PIMG<short>> work;
  allocImg_16s(work.get(), img->width, img->height);
  return medianByType(img, type, work.get());
}

int medianByType_16sP3(PIMG3<short>* img, int type) {
  ScopedImg<PIMG<short>> work;
  allocImg_16s(work.get(), img->width, img->height);
  for (int p = 0; p < 3; ++p) {
    copyRows(img->data[p], img->step, work->data, work->step, img->width, 0, img->height);
    medianFromWork(work->data, work->step, img->data[p], img->step, img->width, img->height, type);
  }
  return 1;
}

int median3VH_8u(PIMG<unsigned char>* img, PIMG<unsigned char>* work) {
  const int w = img->width, h = img->height;
  if (w <= 2 || h <= 2) return 1;  // no interior: the frame is the whole image
  coverWork(work, w, h);
  checkStatus(copyBorderBlocks_8u(img, work, 1, 1), MemoryException{});
  const prim::Size inner{w - 2, h - 2};
  unsigned char* imgInner = img->row(1) + 1;
  unsigned char* workInner = work->row(1) + 1;
  checkStatus(
      prim::median(imgInner, img->step, workInner, work->step, inner, prim::MedianMask{prim::MedianShape::kRect, 1, 3}),
      MemoryException{});
  checkStatus(
      prim::median(workInner, work->step, imgInner, img->step, inner, prim::MedianMask{prim::MedianShape::kRect, 3, 1}),
      MemoryException{});
  return 1;
}

}  // namespace rklib
