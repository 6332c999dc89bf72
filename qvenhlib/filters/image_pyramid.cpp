/*
 * Builds a Gaussian or Laplacian pyramid in member level images. build pads the input into level 0
 * and reduces each level into the next; for a Laplacian pyramid it also subtracts each coarser
 * level's expansion from the finer one, leaving detail bands under a Gaussian top. collapse undoes
 * this from coarse to fine, and band derives one detail band from a Gaussian pyramid. Both work
 * buffers are sized from level 0's width and serve every level. A failed allocation leaves the
 * pyramid empty.
 */
#include "qvenhlib/filters/image_pyramid.h"

#include <algorithm>

#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "prim/pyramid/pyramid.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

prim::Size sizeOf(const GIMG<float>& img) {
  return prim::Size{img.width, img.height};
}
prim::Size roiSizeOf(const GIMG<float>& img) {
  return prim::Size{img.roiWidth, img.roiHeight};
}

// dst = dst + src or dst - src over `size`, in single precision (adding -src is exactly subtracting src).
prim::Status accumulate(const float* src, int srcStep, float* dst, int dstStep, prim::Size size, bool add) {
  // Regions are checked first, so a bad size or pointer returns its status without touching dst.
  const prim::Status s = prim::checkRegions(src, srcStep, sizeof(float), dst, dstStep, sizeof(float), size);
  if (s != prim::kOk) return s;
  const float sign = add ? 1.f : -1.f;
  for (int y = 0; y < size.height; ++y) {
    const float* a = prim::rowAt(src, srcStep, y);
    float* d = prim::rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) d[x] += sign * a[x];
  }
  return prim::kOk;
}

// The whole source into the top-left of the whole destination; a larger destination repeats the source's
// last column and last row, a smaller one receives the top-left crop.
void copyReplicate(const GIMG<float>& src, GIMG<float>& dst) {
  const int copyWidth = std::min(src.width, dst.width);
  // Example: a 5 x 3 source into an 8 x 4 destination copies 5 samples per row and fills the other
  // 3 with that row's last sample, while row 3 reuses source row 2. When dst is narrower, the fill
  // range is empty.
  for (int y = 0; y < dst.height; ++y) {
    const float* s = src.row(std::min(y, src.height - 1));
    float* d = dst.row(y);
    std::copy(s, s + copyWidth, d);
    std::fill(d + copyWidth, d + dst.width, s[src.width - 1]);
  }
}

// Destroys a level or temporary image, checking its guard row (103) after its memory is gone.
void destroyChecked(std::unique_ptr<GIMG<float>>& img) {
  if (!img) return;
  // Moving the pointer out first leaves the caller's slot empty even when release throws, and the
  // image is still destroyed during unwinding.
  const std::unique_ptr<GIMG<float>> owned = std::move(img);
  owned->release();
}

}  // namespace

void CImagePyramid::BufferFree::operator()(std::uint8_t* p) const noexcept {
  prim::alignedFree(p);
}

void CImagePyramid::release() {
  reduceBuffer.reset();
  expandBuffer.reset();
  levelCount = 0;
  bool guardBroken = false;
  // Every level is destroyed even after one reports a broken guard. Only int throws are absorbed
  // here, and the single kErrGuard is thrown after the loop.
  for (auto& level : levels) {
    try {
      destroyChecked(level);
    } catch (int) {
      guardBroken = true;
    }
  }
  if (guardBroken) throw static_cast<int>(kErrGuard);
}

void CImagePyramid::allocateLevels(int width, int height, int count) {
  try {
    makeLevels(width, height, count);
  } catch (...) {
    // Nothing half-made stays behind: the next build starts from an empty pyramid.
    reduceBuffer.reset();
    expandBuffer.reset();
    for (auto& level : levels) level.reset();
    throw;
  }
}

void CImagePyramid::makeLevels(int width, int height, int count) {
  int reduceBytes = 0, expandBytes = 0;
  if (prim::pyramidReduceBufferSize(width, &reduceBytes) != prim::kOk) throw static_cast<int>(kErrVectorAlloc);
  reduceBuffer.reset(static_cast<std::uint8_t*>(prim::alignedAlloc(static_cast<std::size_t>(reduceBytes))));
  if (!reduceBuffer) throw static_cast<int>(kErrVectorAlloc);
  if (prim::pyramidExpandBufferSize(width, &expandBytes) != prim::kOk) throw static_cast<int>(kErrVectorAlloc);
  expandBuffer.reset(static_cast<std::uint8_t*>(prim::alignedAlloc(static_cast<std::size_t>(expandBytes))));
  if (!expandBuffer) throw static_cast<int>(kErrVectorAlloc);
  // Levels 0..count make count + 1 images, which fit the array because count is at most
  // kMaxLevels. For example, 1008 x 752 with count 3 gives a 126 x 94 top level.
  for (int k = 0; k <= count; ++k) levels[k] = std::make_unique<GIMG<float>>(width >> k, height >> k);
}

int CImagePyramid::allocate(int width, int height) {
  // release sets levelCount to 0, so it is saved first; with no earlier build, only level 0 is
  // made.
  const int count = levelCount;
  release();
  allocateLevels(width, height, count);
  levelCount = count;
  return 1;
}

void CImagePyramid::expandInto(const GIMG<float>& from, GIMG<float>& to) {
  checkStatus(prim::pyramidExpand(from.data, from.step, sizeOf(from), to.data, to.step, expandBuffer.get()),
              kErrVectorAlloc);
}

int CImagePyramid::build(GIMG<float>* image, int count, bool kind) {
  if (count < 1 || count > kMaxLevels) return 4;
  if (image == nullptr || image->data == nullptr || image->width <= 0 || image->height <= 0) return 4;
  const int m = 1 << count;
  // Example: width 1001 with count 3 gives m 8 and w 1008, so every level k halves exactly down to
  // width >> k.
  const int w = (image->width + m - 1) / m * m;
  const int h = (image->height + m - 1) / m * m;
  // Reuse needs the same count, kind and padded size; the levels and buffers are then overwritten
  // in place and nothing is allocated.
  const bool same =
      count == levelCount && kind == laplacian && levels[0] && levels[0]->width == w && levels[0]->height == h;
  if (!same) {
    release();
    allocateLevels(w, h, count);
    levelCount = count;
    laplacian = kind;
  }
  copyReplicate(*image, *levels[0]);
  for (int k = 0; k < count; ++k) {
    GIMG<float>& fine = *levels[k];
    GIMG<float>& coarse = *levels[k + 1];
    // The coarse level is reduced from fine before fine is turned into detail, so every reduction
    // reads a Gaussian level. The coarse level becomes detail only in the next pass.
    checkStatus(prim::pyramidReduce(fine.data, fine.step, sizeOf(fine), coarse.data, coarse.step, reduceBuffer.get()),
                kErrVectorAlloc);
    if (laplacian) {
      auto smooth = std::make_unique<GIMG<float>>(fine.width, fine.height);
      expandInto(coarse, *smooth);
      checkStatus(accumulate(smooth->data, smooth->step, fine.data, fine.step, sizeOf(fine), false), kErrImageAlloc);
      destroyChecked(smooth);
    }
  }
  return 0;
}

int CImagePyramid::band(int index, GIMG<float>* out) {
  if (laplacian || index < 0 || index >= levelCount) return 4;
  GIMG<float>& level = *levels[index];
  if (out == nullptr || out->width != level.width || out->height != level.height) return 2;
  // out first receives level index. The level is then overwritten by the expansion of level index
  // + 1, which is subtracted from out, so afterwards the level no longer holds its Gaussian
  // values.
  checkStatus(prim::copy(level.data, level.step, out->roi, out->step, roiSizeOf(*out)), kErrImageAlloc);
  expandInto(*levels[index + 1], level);
  checkStatus(accumulate(level.data, level.step, out->roi, out->step, roiSizeOf(*out), false), kErrImageAlloc);
  return 0;
}

int CImagePyramid::collapse(GIMG<float>* out) {
  if (levelCount == 0 || out == nullptr) return 4;
  if (laplacian) {
    // Working coarse to fine means level k + 1 is already rebuilt when it is expanded and added
    // into level k, starting from the Gaussian top.
    for (int k = levelCount - 1; k >= 0; --k) {
      GIMG<float>& fine = *levels[k];
      auto smooth = std::make_unique<GIMG<float>>(fine.width, fine.height);
      expandInto(*levels[k + 1], *smooth);
      checkStatus(accumulate(smooth->data, smooth->step, fine.data, fine.step, sizeOf(fine), true), kErrImageAlloc);
      destroyChecked(smooth);
    }
  }
  const GIMG<float>& base = *levels[0];
  // The copy is cropped to both sizes and skipped when out's region is empty.
  const prim::Size size{std::min(base.width, out->roiWidth), std::min(base.height, out->roiHeight)};
  if (size.width > 0 && size.height > 0)
    checkStatus(prim::copy(base.data, base.step, out->roi, out->step, size), kErrImageAlloc);
  return 0;
}

}  // namespace qvenh
