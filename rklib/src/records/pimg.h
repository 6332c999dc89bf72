// Plain image records of the image-processing library: no virtual operations, no guard row. A record is a
// value; copying it copies the pointer, so exactly one copy is released. Rows come from the primitives
// layer's aligned allocator (step rounded up to 32 bytes); a record of zero area holds a null pointer and
// step 0 but keeps its width and height. Allocation failures throw MemoryException by value.
#pragma once

#include "prim/core/geometry.h"
#include "foundation/exceptions.h"
#include "foundation/img_geometry.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

template <class T>
struct PIMG {
  T* data;
  int step;
  int width;
  int height;

  T* row(int y) const { return prim::rowAt(data, step, y); }
};

template <class T>
struct PIMG3 {
  T* data[3];
  int step;
  int width;
  int height;

  T* row(int plane, int y) const { return prim::rowAt(data[plane], step, y); }
};

template <class T>
struct PIMG4 {
  T* data[4];
  int step;
  int width;
  int height;

  T* row(int plane, int y) const { return prim::rowAt(data[plane], step, y); }
};

template <class T>
void initImg(PIMG<T>* img) {
  *img = PIMG<T>{nullptr, 0, 0, 0};
}
template <class T>
void initImg3(PIMG3<T>* img) {
  *img = PIMG3<T>{{nullptr, nullptr, nullptr}, 0, 0, 0};
}
template <class T>
void initImg4(PIMG4<T>* img) {
  *img = PIMG4<T>{{nullptr, nullptr, nullptr, nullptr}, 0, 0, 0};
}

// Allocates width x height samples, then stores the size, block and step (any block held before is not
// released: records are values, and a copy of this one may own it). A zero area leaves data null and step 0.
// A failed allocation throws MemoryException and leaves the record exactly as it was.
// `channels` interleaved samples per pixel: width still counts pixels.
template <class T>
void allocImg(PIMG<T>* img, ImgSize size, int channels = 1);
void allocImg_32f(PIMG<float>* img, ImgSize size);
void allocImg_16s(PIMG<short>* img, ImgSize size);
void allocImg_16u(PIMG<unsigned short>* img, ImgSize size);
void allocImg_8u(PIMG<unsigned char>* img, ImgSize size);
inline void allocImg_32f(PIMG<float>* img, int width, int height) { allocImg_32f(img, makeSize(width, height)); }
inline void allocImg_16s(PIMG<short>* img, int width, int height) { allocImg_16s(img, makeSize(width, height)); }
inline void allocImg_16u(PIMG<unsigned short>* img, int width, int height) {
  allocImg_16u(img, makeSize(width, height));
}
inline void allocImg_8u(PIMG<unsigned char>* img, int width, int height) { allocImg_8u(img, makeSize(width, height)); }

// Three planes in one block of 3 x height rows. A block the record already holds is released once the new one
// is in hand; a failed allocation throws MemoryException and leaves the record (and its block) as it was.
template <class T>
void allocImg3(PIMG3<T>* img, ImgSize size);
void allocImg3_32f(PIMG3<float>* img, ImgSize size);
void allocImg3_16s(PIMG3<short>* img, ImgSize size);
void allocImg3_8u(PIMG3<unsigned char>* img, ImgSize size);
inline void allocImg3_32f(PIMG3<float>* img, int width, int height) { allocImg3_32f(img, makeSize(width, height)); }
inline void allocImg3_16s(PIMG3<short>* img, int width, int height) { allocImg3_16s(img, makeSize(width, height)); }
inline void allocImg3_8u(PIMG3<unsigned char>* img, int width, int height) {
  allocImg3_8u(img, makeSize(width, height));
}

// Keeps the record (and its contents) when the size is equal; otherwise frees, zeroes, stores the new size
// and allocates anew.
void reallocImg(PIMG<float>* img, int width, int height);

// Frees the block (if any) and zeroes all four fields; nothing for a null record. A record without a block
// loses its size too, so no record is left claiming samples it does not have.
template <class T>
void releaseImg(PIMG<T>* img);
template <class T>
void releaseImg3(PIMG3<T>* img);
template <class T>
void releaseImg4(PIMG4<T>* img);

// The primitive's status of the fill over width x height (the last plane's for three planes).
prim::Status setImg_32f(float value, PIMG<float>* img);
prim::Status setImg_8u(unsigned char value, PIMG<unsigned char>* img);
prim::Status setImg_16s(short value, PIMG<short>* img);
prim::Status setImg_32f_P3(float value, PIMG3<float>* img);

// Owns a record for a scope: releases it when the scope ends, also while an exception passes.
template <class Record>
class ScopedImg {
 public:
  ScopedImg() { clear(); }
  ~ScopedImg() { release(); }
  ScopedImg(const ScopedImg&) = delete;
  ScopedImg& operator=(const ScopedImg&) = delete;

  Record* get() { return &rec_; }
  const Record* get() const { return &rec_; }
  Record* operator->() { return &rec_; }
  const Record* operator->() const { return &rec_; }
  Record& operator*() { return rec_; }
  const Record& operator*() const { return rec_; }

 private:
  void clear();
  void release();
  Record rec_;
};

}  // namespace rklib
