/*
 * Copies or converts plain one-plane and three-plane records into destinations that take the
 * source's size. Each exported member forwards to one of two copyImg templates. These size the
 * destination through fitImg or fitImg3, then hand the rows to moveRegion, which picks a block
 * copy when the element types match and a primitive conversion otherwise. The destination is sized
 * before its data pointer and step are read, so the move targets the block that the fit left in
 * place. The explicit instantiations at the end provide the template forms for callers outside
 * this file.
 */
#include "rklib/src/records/pimg_copy.h"

#include <cstdint>
#include <type_traits>

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

template <class S, class D>
prim::Status moveRegion(const S* src, int srcStep, D* dst, int dstStep, ImgSize size, int channels) {
  const prim::Size sz{size.width, size.height};
  // Chosen at compile time, so equal element types never instantiate a conversion.
  if constexpr (std::is_same_v<S, D>) {
    // A record copied onto itself already holds the result; the block copy must not see overlapping rows.
    if (src != nullptr && src == dst && srcStep == dstStep) return prim::kOk;
    return prim::copy(src, srcStep, dst, dstStep, sz, channels);
  } else {
    return prim::convert(src, srcStep, dst, dstStep, sz, channels);
  }
}

}  // namespace

template <class T>
void fitImg(PIMG<T>* img, ImgSize size, int channels) {
  // Only width and height are compared. For example, copying 640x480 into an existing 640x480
  // record reuses its block and step, while copying it into a 320x240 record releases and
  // reallocates.
  if (img->width == size.width && img->height == size.height) return;
  // Releasing first keeps the old block from being lost when the record takes a new size.
  releaseImg(img);
  allocImg(img, size, channels);
}

template <class T>
void fitImg3(PIMG3<T>* img, ImgSize size) {
  if (img->width == size.width && img->height == size.height) return;
  releaseImg3(img);
  allocImg3(img, size);
}

template <class S, class D>
prim::Status copyImg(const PIMG<S>* src, PIMG<D>* dst, int channels) {
  const ImgSize size = makeSize(src->width, src->height);
  fitImg(dst, size, channels);
  // dst->data and dst->step are read here, after fitImg, because a reallocation replaces both.
  return moveRegion(src->data, src->step, dst->data, dst->step, size, channels);
}

template <class S, class D>
prim::Status copyImg(const PIMG3<S>* src, PIMG3<D>* dst) {
  const ImgSize size = makeSize(src->width, src->height);
  fitImg3(dst, size);
  prim::Status status = prim::kOk;
  // The three planes of a record share one step and are moved one sample per pixel. status is
  // overwritten on each pass, so the result is that of plane 2.
  for (int k = 0; k < 3; ++k) status = moveRegion(src->data[k], src->step, dst->data[k], dst->step, size, 1);
  return status;
}

prim::Status copyImg_32f(const PIMG<float>* src, PIMG<float>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_32f16u_C3(const PIMG<float>* src, PIMG<unsigned short>* dst) {
  return copyImg(src, dst, 3);
}
prim::Status copyImg_32f16s_C3(const PIMG<float>* src, PIMG<short>* dst) {
  return copyImg(src, dst, 3);
}
prim::Status copyImg_32f16s_P3(const PIMG3<float>* src, PIMG3<short>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_32f16s(const PIMG<float>* src, PIMG<short>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_16u32f_C3(const PIMG<unsigned short>* src, PIMG<float>* dst) {
  return copyImg(src, dst, 3);
}
prim::Status copyImg_8u_P3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_32f_P3(const PIMG3<float>* src, PIMG3<float>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_16s32f_P3(const PIMG3<short>* src, PIMG3<float>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_16s32f(const PIMG<short>* src, PIMG<float>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_16s_P3(const PIMG3<short>* src, PIMG3<short>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_16s(const PIMG<short>* src, PIMG<short>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst) {
  return copyImg(src, dst);
}
prim::Status copyImg_8u32f(const PIMG<unsigned char>* src, PIMG<float>* dst) {
  return copyImg(src, dst);
}

prim::Status copyImg_16s_P3C3(const PIMG3<short>* src, PIMG<short>* dst) {
  const ImgSize size = makeSize(src->width, src->height);
  // dst becomes an interleaved record of three samples per pixel at the source's size before any
  // sample is written.
  fitImg(dst, size, 3);
  prim::Status status = prim::kOk;
  // Plane k lands in every third sample starting at offset k. As in the planar copy, only the last
  // call's status is returned.
  for (int k = 0; k < 3; ++k)
    status = prim::insertChannel(src->data[k], src->step, dst->data, dst->step, 3, k,
                                 prim::Size{size.width, size.height});
  return status;
}

#define RK_FIT_TYPES(X) X(float) X(short) X(unsigned short) X(unsigned char)
// For each of the four element types, this instantiates both fit helpers and both same-type
// copyImg forms, so other files can link against them through the header.
#define RK_INSTANTIATE(T)                                             \
  template void fitImg<T>(PIMG<T>*, ImgSize, int);                    \
  template void fitImg3<T>(PIMG3<T>*, ImgSize);                       \
  template prim::Status copyImg<T, T>(const PIMG<T>*, PIMG<T>*, int); \
  template prim::Status copyImg<T, T>(const PIMG3<T>*, PIMG3<T>*);
RK_FIT_TYPES(RK_INSTANTIATE)
#undef RK_INSTANTIATE
#undef RK_FIT_TYPES
template prim::Status copyImg<float, unsigned short>(const PIMG<float>*, PIMG<unsigned short>*, int);
// The mixed element pairs behind the converting members above; the one-plane float-to-short pair
// serves both the C3 and the single-channel member.
template prim::Status copyImg<float, short>(const PIMG<float>*, PIMG<short>*, int);
template prim::Status copyImg<unsigned short, float>(const PIMG<unsigned short>*, PIMG<float>*, int);
template prim::Status copyImg<short, float>(const PIMG<short>*, PIMG<float>*, int);
template prim::Status copyImg<unsigned char, float>(const PIMG<unsigned char>*, PIMG<float>*, int);
template prim::Status copyImg<float, short>(const PIMG3<float>*, PIMG3<short>*);
template prim::Status copyImg<short, float>(const PIMG3<short>*, PIMG3<float>*);

}  // namespace rklib
