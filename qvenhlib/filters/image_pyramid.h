// Gaussian or Laplacian pyramid of one float plane.
//
// Level 0 is the input padded (last column and row repeated) to a multiple of 2^levels; level k is exactly
// (W >> k) x (H >> k). The owner reads and writes the level images directly. Images, work buffers and
// level count survive rebuilds of the same size and kind, so a pyramid built per tile reallocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CImagePyramid {
 public:
  static constexpr int kMaxLevels = 7;

  CImagePyramid() = default;
  CImagePyramid(const CImagePyramid&) = delete;
  CImagePyramid& operator=(const CImagePyramid&) = delete;
  ~CImagePyramid() = default;

  // 0, or 4 when levels is outside 1..7 (nothing changed). Throws 108 (work buffer), 102/112/113 (image) or
  // 103 (a level's guard row overwritten); after a throw the pyramid is empty and the next build rebuilds it.
  int build(GIMG<float>* image, int levels, bool laplacian);
  // Detail band of level `index` into out; level `index` then holds the expanded level index + 1.
  // 0; 4 for a Laplacian or empty pyramid or an index outside 0..levelCount - 1; 2 when out's size differs.
  // Throws 108 (the expansion) or 102 (the copy and sum) when a step fails.
  int band(int index, GIMG<float>* out);
  // Level 0 of the Gaussian pyramid (a Laplacian one is collapsed first) into out, cropped to out.
  // 0, or 4 when the pyramid is empty. Throws 108 or 102 like band, and what a temporary image throws.
  int collapse(GIMG<float>* out);
  // Releases what the pyramid holds, then allocates work buffers for `width` and level images
  // 0..levelCount of width >> k x height >> k. Returns 1.
  int allocate(int width, int height);
  // Frees buffers and levels (throws 103 after freeing everything when a guard row was overwritten).
  void release();

  struct BufferFree {
    void operator()(std::uint8_t* p) const noexcept;
  };
  using Buffer = std::unique_ptr<std::uint8_t[], BufferFree>;

  bool laplacian = false;
  int levelCount = 0;
  std::array<std::unique_ptr<GIMG<float>>, kMaxLevels + 1> levels;
  Buffer reduceBuffer;
  Buffer expandBuffer;

 private:
  // Buffers and levels 0..count; on a throw the pyramid is left empty.
  void allocateLevels(int width, int height, int count);
  void makeLevels(int width, int height, int count);
  void expandInto(const GIMG<float>& from, GIMG<float>& to);
};

}  // namespace qvenh
