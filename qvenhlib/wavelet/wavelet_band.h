// Coefficient bands of the dual-tree wavelet transform: a float image whose region (the band) is surrounded by a
// margin of `border` samples (one more on the right and below) that the filter banks read, and the per-level
// work bands of those banks.
#pragma once

#include <memory>

#include "foundation/img.h"
#include "foundation/img_geometry.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class WaveletBand {
 public:
  // kind 0: the region is size; kinds 1..4 (the four sub-bands of a level): half of size. Throws 2 for an odd,
  // non-positive or unknown shape, 1 when the image object cannot be made, and the image allocation codes.
  // The whole image, margins included, starts at 0.
  WaveletBand(const ImgSize& size, int kind, int border);
  WaveletBand(const WaveletBand&) = delete;
  WaveletBand& operator=(const WaveletBand&) = delete;

  // Restores the band view after the image's region was reset to the whole image.
  void resetBandRoi();
  bool sameShape(const WaveletBand& other) const;
  // this += other over the whole image, margins included; false (nothing done) unless sameShape.
  bool addFrom(const WaveletBand& other);
  // other[y][x] = this[x][y] over the whole image; false unless the borders match and the regions are swapped.
  bool transposeInto(WaveletBand& other) const;

  // Loads a plane of `size` (a float region at src): 2 (nothing done) when it is narrower or lower than half
  // the region, null, or its step is shorter than a row. The plane's top-left part that fits is copied and
  // repeated to fill the region, then the margins are filled periodically with the region as period.
  int copyFrom(const float* src, int srcStep, const ImgSize& size);
  // Loads the source's region over the band's region and fills the margins periodically; 2 (nothing done)
  // when the source region is smaller than the band's.
  int copyFromImage(const GIMG<float>& src);
  // Copies the part of the region that fits size to dst; 0.
  int copyTo(float* dst, int dstStep, const ImgSize& size) const;

  // Fills the margins (`border` samples on each side) from the opposite side of the region, corners included.
  void extendPeriodic();
  // Checks the guard row and frees the image; throws 103 (after freeing) when the guard was overwritten.
  void release();

  float* at(int x, int y) const { return image->roiRow(y) + x; }
  int step() const { return image->step; }
  int regionWidth() const { return image->roiWidth; }
  int regionHeight() const { return image->roiHeight; }

  int kind;
  std::unique_ptr<GIMG<float>> image;
  int width;
  int height;
  int border;
};

// The work bands of the filter banks for one level input of w x h (w, h multiples of 4), border 5: the analysis
// keeps the two row-filtered halves (low, high) of the input, the synthesis the two column-synthesised halves
// that feed its low and high row filters. Both are w/2 x h; the banks filter columns in place, so no transposed
// copies are needed.
class WaveletScratch {
 public:
  // (Re)creates the bands when the input's region changed; 1 when a band object cannot be created.
  int prepare(const WaveletBand& input);
  void release();

  std::unique_ptr<WaveletBand> halves[2];
};

// For `columns` columns starting at origin, writes `above` rows above row 0 from the last rows
// (row -1-n := row rows-1-n) and `below` rows from row `rows` on from the first rows (row rows+n := row n).
void wrapBorderRows(float* origin, int step, int columns, int rows, int above, int below);

}  // namespace qvenh
