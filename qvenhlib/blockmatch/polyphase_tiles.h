// Polyphase images: an image of W x H split into d x e phase images of ceil(W / d) x ceil(H / e), phase (k, j)
// holding the pixels (k + d x, j + e y), and merged back by interleaving. Several images are split alike; the
// tile of phase (k, j) of image m has index (j d + k) sourceCount + m.
#pragma once

#include <memory>

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CImageTiles {
 public:
  static constexpr int kMaxTiles = 48;

  // d x e x count empty tiles of ceil(width / d) x ceil(height / e). Arguments that do not give 1..48 tiles of
  // a positive size make an object without tiles (sourceCount 0). Throws the image allocation codes.
  CImageTiles(int count, int width, int height, int d, int e);
  // Tiles sized from images[0]'s region and filled with the split of every image's region (all of images[0]'s
  // size; otherwise no tiles are made).
  CImageTiles(int count, IMG<float, 1>* const* images, int d, int e);
  CImageTiles(const CImageTiles&) = delete;
  CImageTiles& operator=(const CImageTiles&) = delete;
  ~CImageTiles();

  // out[m] = the mean of the tiles of image m, over out[m]'s region. Returns 0, 4 when count is not
  // sourceCount (or an image is missing), 2 when an out region is larger than a tile.
  int average(int count, IMG<float, 1>* const* out);
  // Interleaves the tiles of image m into out[m]'s region (W x H): for d = 2 every row e y + j < H, an odd
  // W's last column from phase (0, j); for d = 3 and 4 only the first d floor(W / d) columns of the first
  // e floor(H / e) rows, the rest left as it was. Nothing beyond what the tiles hold is written. Returns 0,
  // 4 when count is not sourceCount (or an image is missing), 7 when d is not 2, 3 or 4.
  int merge(int count, IMG<float, 1>* const* out);
  // Splits a tile index into its phase and image; returns phaseX.
  int tileCoords(int index, int& phaseX, int& phaseY, int& image) const;

  GIMG<float>* tile(int index) { return tiles[index].get(); }
  int tileWidth() const { return sourceCount > 0 ? tiles[0]->width : 0; }
  int tileHeight() const { return sourceCount > 0 ? tiles[0]->height : 0; }

  int phasesX = 0;
  int phasesY = 0;
  int sourceCount = 0;
  std::unique_ptr<GIMG<float>> tiles[kMaxTiles];

 private:
  void allocate(int count, int width, int height, int d, int e);
  void split(IMG<float, 1>& image, int m);
};

}  // namespace qvenh
