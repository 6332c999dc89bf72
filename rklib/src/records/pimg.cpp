/*
 * Allocates, reallocates, releases and fills the plain image records. Every allocation goes
 * through allocRows, which checks the byte and row counts before asking the aligned allocator for
 * one block. A three-plane record carves its planes out of that single block, so its release frees
 * only the first plane pointer. ScopedImg pairs a value-initialised record with the release
 * overload that matches its type, and the templates are instantiated for four sample types at the
 * end.
 */
#include "rklib/src/records/pimg.h"

#include "prim/copy/copy.h"
#include "prim/core/alloc.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Allocates `planes` x height rows of width x channels samples for the record's block; returns the block and
// the step.
template <class T>
T* allocRows(ImgSize size, int planes, int channels, int* step) {
  *step = 0;
  // A zero area returns null with step 0 before the size checks, so a record can keep its width
  // and height without a block.
  if (static_cast<long long>(size.width) * size.height == 0) return nullptr;
  const long long rowBytes = static_cast<long long>(size.width) * channels * static_cast<long long>(sizeof(T));
  const long long rows = static_cast<long long>(size.height) * planes;
  // Both counts must fit the allocator's int arguments; a negative size, a channel count below 1,
  // or an oversized row or row total throws. Example: 100 shorts with 1 channel give rowBytes 200,
  // and three planes of height 50 give 150 rows.
  if (size.width < 0 || size.height < 0 || channels <= 0 || rowBytes > 0x7fffffe0LL || rows > 0x7fffffffLL)
    throw MemoryException();
  void* block = prim::alignedAllocRows(static_cast<int>(rowBytes), static_cast<int>(rows), step);
  // The record is written only after this point, so a failed allocation leaves it as it was.
  if (block == nullptr) throw MemoryException();
  return static_cast<T*>(block);
}

}  // namespace

template <class T>
void allocImg(PIMG<T>* img, ImgSize size, int channels) {
  int step = 0;
  T* block = allocRows<T>(size, 1, channels, &step);
  *img = PIMG<T>{block, step, size.width, size.height};
}

template <class T>
void allocImg3(PIMG3<T>* img, ImgSize size) {
  int step = 0;
  // The new block is in hand before the old one is released, so a throw here leaves the old record
  // and its block intact.
  T* block = allocRows<T>(size, 3, 1, &step);
  releaseImg3(img);
  // Each plane starts step x height bytes after the previous one: with a step of 224 and a height
  // of 50, the planes start at offsets 0, 11200 and 22400.
  const std::ptrdiff_t planeBytes = static_cast<std::ptrdiff_t>(step) * size.height;
  for (int k = 0; k < 3; ++k)
    img->data[k] = block == nullptr ? nullptr
                                    : reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(block) + k * planeBytes);
  img->step = step;
  img->width = size.width;
  img->height = size.height;
}

namespace {

template <class T>
prim::Status fill(T value, PIMG<T>* img) {
  return prim::set(value, img->data, img->step, prim::Size{img->width, img->height});
}

}  // namespace

void allocImg_32f(PIMG<float>* img, ImgSize size) { allocImg(img, size); }
void allocImg_16s(PIMG<short>* img, ImgSize size) { allocImg(img, size); }
void allocImg_16u(PIMG<unsigned short>* img, ImgSize size) { allocImg(img, size); }
void allocImg_8u(PIMG<unsigned char>* img, ImgSize size) { allocImg(img, size); }
void allocImg3_32f(PIMG3<float>* img, ImgSize size) { allocImg3(img, size); }
void allocImg3_16s(PIMG3<short>* img, ImgSize size) { allocImg3(img, size); }
void allocImg3_8u(PIMG3<unsigned char>* img, ImgSize size) { allocImg3(img, size); }

void reallocImg(PIMG<float>* img, int width, int height) {
  // An equal size keeps the block and its samples. Any other size frees first and then allocates,
  // so a failed allocation leaves an empty record.
  if (img->width == width && img->height == height) return;
  releaseImg(img);
  allocImg_32f(img, makeSize(width, height));
}

template <class T>
void releaseImg(PIMG<T>* img) {
  if (img == nullptr) return;
  prim::alignedFree(img->data);
  initImg(img);
}

template <class T>
void releaseImg3(PIMG3<T>* img) {
  if (img == nullptr) return;
  // The planes share one block that starts at data[0], so only that pointer is freed.
  prim::alignedFree(img->data[0]);
  initImg3(img);
}

template <class T>
void releaseImg4(PIMG4<T>* img) {
  if (img == nullptr) return;
  prim::alignedFree(img->data[0]);
  initImg4(img);
}

prim::Status setImg_32f(float value, PIMG<float>* img) {
  return fill(value, img);
}
prim::Status setImg_8u(unsigned char value, PIMG<unsigned char>* img) {
  return fill(value, img);
}
prim::Status setImg_16s(short value, PIMG<short>* img) {
  return fill(value, img);
}
prim::Status setImg_32f_P3(float value, PIMG3<float>* img) {
  prim::Status status = prim::kOk;
  // Only the last plane's status is returned.
  for (int k = 0; k < 3; ++k)
    status = prim::set(value, img->data[k], img->step, prim::Size{img->width, img->height});
  return status;
}

template <class Record>
void ScopedImg<Record>::clear() {
  // Value-initialisation sets every pointer to null and every size to zero, so a record that was
  // never allocated is released with null pointers and zero sizes.
  rec_ = Record{};
}

namespace {
template <class T>
void releaseAny(PIMG<T>* img) {
  releaseImg(img);
}
template <class T>
void releaseAny(PIMG3<T>* img) {
  releaseImg3(img);
}
template <class T>
void releaseAny(PIMG4<T>* img) {
  releaseImg4(img);
}
}  // namespace

template <class Record>
void ScopedImg<Record>::release() {
  // Overload resolution on the record type picks releaseImg, releaseImg3 or releaseImg4.
  releaseAny(&rec_);
}

#define RK_PIMG_TYPES(X) X(float) X(short) X(unsigned short) X(unsigned char)
#define RK_INSTANTIATE(T)                               \
  template void allocImg<T>(PIMG<T>*, ImgSize, int);    \
  template void allocImg3<T>(PIMG3<T>*, ImgSize);       \
  template void releaseImg<T>(PIMG<T>*);                \
  template void releaseImg3<T>(PIMG3<T>*);              \
  template void releaseImg4<T>(PIMG4<T>*);              \
  template class ScopedImg<PIMG<T>>;                    \
  template class ScopedImg<PIMG3<T>>;                   \
  template class ScopedImg<PIMG4<T>>;
RK_PIMG_TYPES(RK_INSTANTIATE)
#undef RK_INSTANTIATE
#undef RK_PIMG_TYPES

}  // namespace rklib
