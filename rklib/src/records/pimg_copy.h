// Copying and converting plain records. Every member first gives the destination the source's size: a
// destination of equal width and height keeps its block; any other is released, zeroed and allocated anew at
// the new size (MemoryException on failure, the record then empty: 0 x 0, no block). The result is
// the primitive status of the last plane moved (prim::kOk = 0).
//
// Conversions from float round to nearest with ties to even and saturate to the destination type; NaN gives 0.
// "C3" records hold three interleaved samples per pixel; "P3" records three planes.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

prim::Status copyImg_32f(const PIMG<float>* src, PIMG<float>* dst);
prim::Status copyImg_32f16u_C3(const PIMG<float>* src, PIMG<unsigned short>* dst);
prim::Status copyImg_32f16s_C3(const PIMG<float>* src, PIMG<short>* dst);
prim::Status copyImg_32f16s_P3(const PIMG3<float>* src, PIMG3<short>* dst);
prim::Status copyImg_32f16s(const PIMG<float>* src, PIMG<short>* dst);
prim::Status copyImg_16u32f_C3(const PIMG<unsigned short>* src, PIMG<float>* dst);
prim::Status copyImg_8u_P3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst);
prim::Status copyImg_32f_P3(const PIMG3<float>* src, PIMG3<float>* dst);
prim::Status copyImg_16s32f_P3(const PIMG3<short>* src, PIMG3<float>* dst);
prim::Status copyImg_16s32f(const PIMG<short>* src, PIMG<float>* dst);
// Interleaves planes 0, 1, 2 into channels 0, 1, 2 of a three-channel record.
prim::Status copyImg_16s_P3C3(const PIMG3<short>* src, PIMG<short>* dst);
prim::Status copyImg_16s_P3(const PIMG3<short>* src, PIMG3<short>* dst);
prim::Status copyImg_16s(const PIMG<short>* src, PIMG<short>* dst);
prim::Status copyImg_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst);
prim::Status copyImg_8u32f(const PIMG<unsigned char>* src, PIMG<float>* dst);

// The shared forms behind the members, for the element pairs of the members above.
template <class S, class D>
prim::Status copyImg(const PIMG<S>* src, PIMG<D>* dst, int channels = 1);
template <class S, class D>
prim::Status copyImg(const PIMG3<S>* src, PIMG3<D>* dst);

// Gives a record the size (width x height pixels of `channels` samples) by the rule above, keeping the block
// when the size is already equal.
template <class T>
void fitImg(PIMG<T>* img, ImgSize size, int channels = 1);
template <class T>
void fitImg3(PIMG3<T>* img, ImgSize size);

}  // namespace rklib
