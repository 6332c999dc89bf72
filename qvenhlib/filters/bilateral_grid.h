// Edge-preserving smoothing of one float plane on a coarse 3-D grid (x, y and the guide's value):
// splat pixels into cells, blur the cells, normalise, and read each pixel back by trilinear interpolation.
// Cell (x, y, z) is at index (y * gridWidth + x) * gridDepth + z. Every grid array ends in a guard word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CBilateralGrid {
 public:
  static constexpr std::uint32_t kGuard = 0x6d6d6d6du;
  // Cells of border beyond the first and last cells that receive pixels: an inner one that takes a copy of
  // its neighbour before the blur and an outer one that only feeds the blur.
  static constexpr int kPadXY = 1;
  static constexpr int kPadZ = 1;

  CBilateralGrid() = default;
  CBilateralGrid(const CBilateralGrid&) = delete;
  CBilateralGrid& operator=(const CBilateralGrid&) = delete;
  // Frees everything; a changed guard word is recorded as a deferred 104.
  ~CBilateralGrid();

  // 5 when sigmaS < 2; 4 when the size is not positive, the range is not finite or reversed, sigmaR is not
  // positive and finite, or the depth would not fit the 8-bit cell index (nothing changed in all three).
  // Else 0; storage is kept when the grid and image size and the temporal flag are unchanged. Throws 1 (grid
  // array), 102/112/113 (image), 104 or 103 (a guard of the old storage changed); after a throw the grid is
  // unconfigured.
  int configure(int width, int height, float min, float max, int sigmaS, float sigmaR, int temporal);
  // Filters image by the edges of guide (both may be the same image), in place. 2 when the sizes differ from
  // each other or from the configured size; else 0. Throws 1 when the blur of a grid slab fails.
  int run(GIMG<float>* image, GIMG<float>* guide, float blend);

  // Grid size for an image size, range and samplings; depth 0 when it does not fit the cell index.
  struct GridSize {
    int width = 0, height = 0, depth = 0;
  };
  static GridSize gridSizeFor(int width, int height, float min, float max, int sigmaS, float sigmaR);

  struct ArrayFree {
    void operator()(float* p) const noexcept;
  };
  using Array = std::unique_ptr<float[], ArrayFree>;

  int gridWidth = 0;
  int gridHeight = 0;
  int gridDepth = 0;
  Array weightGrid;
  Array valueGrid;
  const int padXY = kPadXY;
  const int padZ = kPadZ;
  int width = 0;
  int height = 0;
  float rangeMin = 0.f;
  float rangeMax = 0.f;
  int sigmaS = 0;
  float sigmaR = 0.f;
  // Cell index along z of every guide pixel, and in the slice its fractional part beside it in scratchB. The
  // guide's clamping and scaling run fused per pixel, so no image holds the scaled guide.
  std::unique_ptr<GIMG<std::uint8_t>> zIndex;
  std::unique_ptr<GIMG<float>> scratchB;
  Array blurGrid;
  int temporal = 0;
  Array previousGrid;
  int firstRun = 1;

 private:
  std::size_t cellCount() const;
  void allocate();
  // Frees arrays and images; throws 104 (array guard) or 103 (image guard) after everything is freed.
  void releaseStorage();
  void buildGrid(const GIMG<float>& image, const GIMG<float>& guide);
  void blurGridArray(float* grid);
  void interpGrid(GIMG<float>& image, const GIMG<float>& guide);

  // Per column of the image: fractional x and offset of cell x0 (x0 * gridDepth).
  std::vector<float> columnFraction_;
  std::vector<int> columnOffset_;
};

}  // namespace qvenh
