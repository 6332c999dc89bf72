/*
 * Keeps per-pixel running selections over plain records, with a byte mask recording each pixel's
 * latest decision. insertKMinAny holds k list records sorted ascending per pixel and inserts one
 * image into them. accumulate lets a frame region replace an accumulator's pixels wherever a
 * comparator prefers the frame. Both check every record's size and block before any write and
 * return a negative prim status on failure, leaving list, acc and mask untouched. The exported
 * functions only bind element types and std::less or std::greater to these two templates.
 */
#include "rklib/src/records/pimg_minmax.h"

#include <functional>

#include "prim/core/geometry.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using Mask = PIMG<unsigned char>;

// A record covers a w x h region: it has a block (or the region is empty) and is large enough.
template <class Record>
bool covers(const Record* r, int w, int h) {
  // Larger records pass as well; only their top-left w x h part is read or written.
  return r != nullptr && r->width >= w && r->height >= h;
}

template <class T>
bool hasBlock(const PIMG<T>* r) {
  return r->data != nullptr;
}
template <class T>
bool hasBlock(const PIMG3<T>* r) {
  // A three-plane record counts as having a block only when all three planes do.
  return r->data[0] != nullptr && r->data[1] != nullptr && r->data[2] != nullptr;
}

template <class T>
int insertKMinAny(const PIMG<T>* image, PIMG<T>* list, int k, Mask* mask) {
  if (image == nullptr || list == nullptr || k < 1) return prim::kBadArg;
  const int w = image->width, h = image->height;
  if (w <= 0 || h <= 0) return prim::kSizeErr;
  if (!hasBlock(image) || !covers(mask, w, h) || !hasBlock(mask)) return prim::kNullPtr;
  // list must point to at least k records, each covering the image.
  for (int i = 0; i < k; ++i)
    if (!covers(&list[i], w, h) || !hasBlock(&list[i])) return prim::kNullPtr;
  // Row by row, the slots from the top down, so each pixel sees exactly the per-slot sequence
  // compare / move up / insert of the whole-image form while the rows stay in cache.
  for (int y = 0; y < h; ++y) {
    const T* v = image->row(y);
    // Top-down order lets slot i+1 take slot i's old value before slot i is overwritten. Example
    // with list 2,5,9 and v = 4: slot 2 becomes 4, then 5 (from slot 1), slot 1 becomes 4, and
    // slot 0 stays 2, giving 2,4,5.
    for (int i = k - 1; i >= 0; --i) {
      T* slot = list[i].row(y);
      if (i < k - 1) {
        T* above = list[i + 1].row(y);
#pragma omp simd
        for (int x = 0; x < w; ++x) above[x] = v[x] < slot[x] ? slot[x] : above[x];
      }
      if (i == 0) {
        unsigned char* m = mask->row(y);
#pragma omp simd
        // Written before slot 0 is updated, so the mask compares against the old list[0].
        for (int x = 0; x < w; ++x) m[x] = v[x] < slot[x] ? 255 : 0;
      }
#pragma omp simd
      for (int x = 0; x < w; ++x) slot[x] = v[x] < slot[x] ? v[x] : slot[x];
    }
  }
  return prim::kOk;
}

// Plane 0 decides, every plane of the record moves.
template <class T>
int planeCount(const PIMG<T>*) {
  return 1;
}
template <class T>
int planeCount(const PIMG3<T>*) {
  return 3;
}
template <class T>
T* planeRow(const PIMG<T>* r, int, int y) {
  return r->row(y);
}
template <class T>
T* planeRow(const PIMG3<T>* r, int plane, int y) {
  return r->row(plane, y);
}

template <class Record, class Better>
int accumulate(const Record* frame, int x, int y, Record* acc, Mask* mask, Better better) {
  if (frame == nullptr || acc == nullptr) return prim::kNullPtr;
  const int w = acc->width, h = acc->height;
  if (w <= 0 || h <= 0) return prim::kSizeErr;
  // The sums are taken in long long so that a large x + w cannot overflow int. For example, x = 10
  // and w = 100 need a frame at least 110 wide.
  if (x < 0 || y < 0 || static_cast<long long>(x) + w > frame->width || static_cast<long long>(y) + h > frame->height ||
      !covers(mask, w, h))
    return prim::kSizeErr;
  if (!hasBlock(frame) || !hasBlock(acc) || !hasBlock(mask)) return prim::kNullPtr;
  for (int r = 0; r < h; ++r) {
    unsigned char* m = mask->row(r);
    const auto* f0 = planeRow(frame, 0, y + r) + x;
    const auto* a0 = planeRow(acc, 0, r);
#pragma omp simd
    // The decision is stored in the mask first. Moving plane 0 of acc before the remaining planes
    // are moved would change any comparison recomputed afterwards.
    for (int c = 0; c < w; ++c) m[c] = better(f0[c], a0[c]) ? 255 : 0;
    for (int p = 0; p < planeCount(acc); ++p) {
      const auto* f = planeRow(frame, p, y + r) + x;
      auto* a = planeRow(acc, p, r);
#pragma omp simd
      for (int c = 0; c < w; ++c) {
        const auto fv = f[c], av = a[c];
        a[c] = m[c] != 0 ? fv : av;
      }
    }
  }
  return prim::kOk;
}

}  // namespace

int insertKMin_16s(const PIMG<short>* image, PIMG<short>* list, int k, Mask* mask) {
  return insertKMinAny(image, list, k, mask);
}
int insertKMin_8u(const PIMG<unsigned char>* image, PIMG<unsigned char>* list, int k, Mask* mask) {
  return insertKMinAny(image, list, k, mask);
}

int accumMin_16s(const PIMG<short>* frame, int x, int y, PIMG<short>* acc, Mask* mask) {
  // std::less is strict, so a frame value equal to acc leaves acc and gives a mask value of 0.
  return accumulate(frame, x, y, acc, mask, std::less<>());
}
int accumMax_16s(const PIMG<short>* frame, int x, int y, PIMG<short>* acc, Mask* mask) {
  return accumulate(frame, x, y, acc, mask, std::greater<>());
}
int accumMin_8u(const PIMG<unsigned char>* frame, int x, int y, PIMG<unsigned char>* acc, Mask* mask) {
  return accumulate(frame, x, y, acc, mask, std::less<>());
}
int accumMax_8u(const PIMG<unsigned char>* frame, int x, int y, PIMG<unsigned char>* acc, Mask* mask) {
  return accumulate(frame, x, y, acc, mask, std::greater<>());
}
int accumMin_8u_P3(const PIMG3<unsigned char>* frame, int x, int y, PIMG3<unsigned char>* acc, Mask* mask) {
  return accumulate(frame, x, y, acc, mask, std::less<>());
}
int accumMax_8u_P3(const PIMG3<unsigned char>* frame, int x, int y, PIMG3<unsigned char>* acc, Mask* mask) {
  return accumulate(frame, x, y, acc, mask, std::greater<>());
}

}  // namespace rklib
