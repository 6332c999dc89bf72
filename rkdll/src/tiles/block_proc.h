// The tile processor: cuts a host image into overlapping float tiles, and blends processed tiles back through a
// one-band buffer into the destination so that no seam shows.
//
//   BlockProcC3P3 proc(true);
//   proc.setupBlocks(type, src, srcStride, dst, dstStride, w, h, 512, 512, 0.08203125f, alloc, free, user);
//   while (GIMG<float>** planes = proc.nextBlock()) { work(planes); proc.setBlock(); }
//
// Tiles come band by band from the top, left to right; the last tile of a band and the last band sit flush with
// the image's right and bottom edges. The destination receives a band when its last tile is stored. Source and
// destination may be the same memory: the source rows that the next band reads again are kept before a band is
// written out, so every pixel is loaded unprocessed exactly as the source held it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qvrestore.h"
#include "rkdll/src/tiles/band_buffer.h"
#include "foundation/img.h"
#include "rkdll/src/tiles/tile_load.h"

namespace rk {

class BlockProcC3P3 {
 public:
  // planar: tiles as three one-channel float planes (the denoise export), else one interleaved float image.
  explicit BlockProcC3P3(bool planar);
  BlockProcC3P3(const BlockProcC3P3&) = delete;
  BlockProcC3P3& operator=(const BlockProcC3P3&) = delete;
  ~BlockProcC3P3();

  // Prepares a pass; releases what an earlier set-up made (throwing 104 when that band's guard was changed).
  // Returns 1. Throws 100 when a band callback is missing or the band cannot be had, and the image codes of
  // IMG when a tile plane cannot be allocated.
  int setupBlocks(int pixelType, const void* src, int srcStride, void* dst, int dstStride, int width, int height,
                  int tileW, int tileH, float overlap, BandAllocFn alloc, BandFreeFn free, void* userData);
  // Loads the next tile and returns the three planes, or null when the pass is complete, the pixel type is not
  // 1 or 3, or the processor is interleaved.
  GIMG<float>** nextBlock();
  // The interleaved twin of nextBlock: the next tile in `tile`, or null when the pass is complete, the pixel
  // type is not 1 or 3, or the processor is planar.
  IMG3<float>* nextBlockC3();
  // Moves the tile origin to the next tile without loading: 1 when it moved, 0 after the last tile.
  int advanceBlock();
  // Stores the current tile (planar or interleaved; changing it) and, after the last tile of a band, writes the
  // band out. Returns 1, or 0 when nothing was stored (pixel type not 1 or 3, no tile, negative overlap).
  int setBlock();

  bool planar;
  int pixelType = 0;
  int width = 0;
  int height = 0;
  int tileWidth = 0;
  int tileHeight = 0;
  const void* src = nullptr;
  void* dst = nullptr;
  int srcStride = 0;
  int dstStride = 0;
  int stepX = 0;
  int stepY = 0;
  int tilesX = 0;
  int tilesY = 0;
  int tileX = 0;
  int tileY = 0;
  int storedRight = 0;
  int prevBandBottom = 0;
  IMG3<float>* tile = nullptr;
  GIMG<float>* planes[3] = {nullptr, nullptr, nullptr};
  BandBuffer* band = nullptr;
  int bandRowBytes = 0;

 private:
  template <class T>
  void storeTile(int overlapCols, int tileCols, int tileRows);
  template <class T>
  void writeBand(int tileRows);
  void keepRowsOfNextBand(int tileRows);
  // The tile origin of the next call: (0, 0) on the first, else the next tile; false after the last tile.
  bool moveToNextTile();
  std::uint8_t* bandRow(int r) const { return band->buffer + static_cast<std::ptrdiff_t>(r) * bandRowBytes; }

  std::unique_ptr<IMG3<float>> tileStore_;
  std::array<std::unique_ptr<GIMG<float>>, 3> planeStore_;
  std::unique_ptr<BandBuffer> bandStore_;
  bool started_ = false;
  // Source rows kept for the next band, in the host's format.
  std::vector<std::uint8_t> kept_;
  HostRows rows_;
};

}  // namespace rk
