/*
 * Splits same-sized images into polyphase tiles. Tile (j, k) of image m holds the pixels at rows j
 * + e*y and columns k + d*x, stored at index (j*d + k)*sourceCount + m. Every tile is
 * ceil(width/d) by ceil(height/e), and positions past the edge repeat the last sample of the same
 * phase. average writes, per position, the mean of the d*e tiles; merge interleaves the tiles back
 * into full images; tileCoords inverts the index.
 */
#include "qvenhlib/blockmatch/polyphase_tiles.h"

#include <algorithm>

#include "prim/arith/arith.h"
#include "prim/copy/copy.h"
#include "prim/vector/planes.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// For positive arguments: ceilDiv(8, 3) = 3.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// The last index of phase k (k, k + d, ...) below n; a phase without samples reads the last one.
int lastOfPhase(int k, int d, int n) { return k < n ? k + d * ((n - 1 - k) / d) : n - 1; }

}  // namespace

CImageTiles::CImageTiles(int count, int width, int height, int d, int e) { allocate(count, width, height, d, e); }

CImageTiles::CImageTiles(int count, IMG<float, 1>* const* images, int d, int e) {
  // Any missing or differently sized image leaves the object without tiles.
  if (images == nullptr || count < 1) return;
  for (int m = 0; m < count; ++m)
    if (images[m] == nullptr || images[m]->roi == nullptr || images[m]->roiWidth != images[0]->roiWidth ||
        images[m]->roiHeight != images[0]->roiHeight)
      return;
  allocate(count, images[0]->roiWidth, images[0]->roiHeight, d, e);
  for (int m = 0; m < sourceCount; ++m) split(*images[m], m);
}

CImageTiles::~CImageTiles() = default;

void CImageTiles::allocate(int count, int width, int height, int d, int e) {
  // On invalid arguments nothing is allocated. The total tile count d*e*count is capped at
  // kMaxTiles.
  if (count < 1 || d < 1 || e < 1 || width < 1 || height < 1 || d > kMaxTiles || e > kMaxTiles ||
      d * e * count > kMaxTiles)
    return;
  const int tw = ceilDiv(width, d), th = ceilDiv(height, e);
  for (int i = 0; i < d * e * count; ++i) tiles[i] = std::make_unique<GIMG<float>>(tw, th);
  phasesX = d;
  phasesY = e;
  sourceCount = count;
}

void CImageTiles::split(IMG<float, 1>& image, int m) {
  const int d = phasesX, e = phasesY, width = image.roiWidth, height = image.roiHeight;
  for (int j = 0; j < e; ++j) {
    // For example, phase j = 2, e = 3 and height 8 holds rows 2 and 5, so lastRow is 5 and the
    // tile's third row repeats row 5.
    const int lastRow = lastOfPhase(j, e, height);
    for (int k = 0; k < d; ++k) {
      GIMG<float>& tile = *tiles[(j * d + k) * sourceCount + m];
      const int lastColumn = lastOfPhase(k, d, width);
      for (int y = 0; y < tile.height; ++y) {
        const float* src = image.roiRow(std::min(j + e * y, lastRow));
        float* dst = tile.row(y);
        // Real samples in column phase k: width 8, d 3, k 2 gives 2, so the third tile column
        // repeats src[5].
        const int full = std::min(tile.width, k < width ? (width - 1 - k) / d + 1 : 0);
        for (int x = 0; x < full; ++x) dst[x] = src[k + d * x];
        for (int x = full; x < tile.width; ++x) dst[x] = src[lastColumn];
      }
    }
  }
}

int CImageTiles::average(int count, IMG<float, 1>* const* out) {
  // Returns 4 for a count mismatch or a null image, and 2 when an output exceeds the tile size.
  if (count != sourceCount || out == nullptr) return 4;
  for (int m = 0; m < count; ++m) {
    if (out[m] == nullptr || out[m]->roi == nullptr) return 4;
    if (out[m]->roiWidth > tileWidth() || out[m]->roiHeight > tileHeight()) return 2;
  }
  // Example: d = e = 2 gives 4 tiles summed and scaled by 0.25.
  const float scale = 1.0f / static_cast<float>(phasesY * phasesX);
  for (int m = 0; m < count; ++m) {
    IMG<float, 1>& o = *out[m];
    const prim::Size size{o.roiWidth, o.roiHeight};
    checkStatus(prim::set(0.0f, o.roi, o.step, size), kErrImageAlloc);
    for (int t = 0; t < phasesX * phasesY; ++t) {
      const GIMG<float>& tile = *tiles[t * sourceCount + m];
      checkStatus(prim::addInPlace(tile.data, tile.step, o.roi, o.step, size), kErrImageAlloc);
    }
    checkStatus(prim::mulC(o.roi, o.step, scale, o.roi, o.step, size), kErrImageAlloc);
  }
  return 0;
}

int CImageTiles::merge(int count, IMG<float, 1>* const* out) {
  if (count != sourceCount || out == nullptr) return 4;
  for (int m = 0; m < count; ++m)
    if (out[m] == nullptr || out[m]->roi == nullptr) return 4;
  const int d = phasesX, e = phasesY;
  // Only 2 to 4 column phases are merged; other values return 7.
  if (d < 2 || d > 4) return 7;
  const int tw = tileWidth(), th = tileHeight();
  for (int m = 0; m < count; ++m) {
    IMG<float, 1>& o = *out[m];
    const int width = o.roiWidth, height = o.roiHeight;
    for (int j = 0; j < e; ++j) {
      auto tileOf = [&](int k) -> GIMG<float>& { return *tiles[(j * d + k) * sourceCount + m]; };
      if (d == 2) {
        const int pairs = std::min(width / 2, tw);
        // For an odd width the last column comes from phase 0. For example, width 7 gives 3 pairs,
        // and column 6 takes t0[3] if the tile is wide enough.
        const bool oddColumn = width % 2 == 1 && (width - 1) / 2 < tw;
        for (int y = 0; y < th && e * y + j < height; ++y) {
          const float* t0 = tileOf(0).row(y);
          const float* t1 = tileOf(1).row(y);
          float* dst = o.roiRow(e * y + j);
          for (int i = 0; i < pairs; ++i) {
            dst[2 * i] = t0[i];
            dst[2 * i + 1] = t1[i];
          }
          if (oddColumn) dst[width - 1] = t0[(width - 1) / 2];
        }
      } else {
        // This path writes only whole groups of d columns and e rows.
        const int columns = std::min(width / d, tw), rows = std::min(height / e, th);
        for (int k = 0; k < d; ++k) {
          const GIMG<float>& tile = tileOf(k);
          for (int y = 0; y < rows; ++y) {
            const float* src = tile.row(y);
            float* dst = o.roiRow(e * y + j) + k;
            for (int x = 0; x < columns; ++x) dst[d * x] = src[x];
          }
        }
      }
    }
  }
  return 0;
}

int CImageTiles::tileCoords(int index, int& phaseX, int& phaseY, int& image) const {
  if (phasesX < 1 || sourceCount < 1) {
    phaseX = phaseY = image = 0;
    return 0;
  }
  // Example: phasesX 2, sourceCount 3, index 10 gives phaseY 1, r 4, phaseX 1 and image 1; check:
  // (1*2 + 1)*3 + 1 = 10.
  phaseY = index / phasesX / sourceCount;
  const int r = index - sourceCount * phasesX * phaseY;
  phaseX = r / sourceCount;
  image = r - phaseX * sourceCount;
  return phaseX;
}

}  // namespace qvenh
