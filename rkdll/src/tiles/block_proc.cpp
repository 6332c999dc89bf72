/*
 * Drives a tile pass over a host image. setupBlocks splits both axes and allocates the float tile
 * storage (three planes or one interleaved image) and a band buffer of tileHeight + 1 rows; then
 * nextBlock or nextBlockC3 loads each tile, and setBlock stores it. storeTile multiplies the
 * floats by 256 or 32768, blends the columns shared with the band's previous tile using blendRamp
 * weights, and writes the tile into the band in the host format. After a band's last tile,
 * keepRowsOfNextBand copies the source rows the next band reads again, and writeBand blends the
 * band's top rows into those the previous band wrote and copies the rest. Each setBlock relies on
 * the tileX, tileY and storedRight left by the preceding load.
 */
#include "rkdll/src/tiles/block_proc.h"

#include <algorithm>
#include <cstring>

#include "prim/arith/arith.h"
#include "prim/convert/convert.h"
#include "prim/planes/planes.h"
#include "prim/core/cpu.h"
#include "prim/core/saturate.h"
#include "rkdll/src/tiles/blend_ramp.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "foundation/pixel_type.h"
#include "rkdll/src/tiles/split_axis.h"
#include "rkdll/src/tiles/host_pixels.h"

namespace rk {

namespace {

// body(r) for r = 0 .. rows - 1 in one parallel region, rows split into one contiguous range per thread; the
// first exception leaves the region and is rethrown on the calling thread.
template <class Body>
void forRowsInParallel(int rows, const Body& body) {
  rk::ParallelErrors errors;
#pragma omp parallel
  {
    prim::FpModeScope fp;
#pragma omp for schedule(static)
    for (int r = 0; r < rows; ++r) errors.run([&] { body(r); });
  }
  errors.rethrow();
}

}  // namespace

BlockProcC3P3::BlockProcC3P3(bool isPlanar) : planar(isPlanar) {}

BlockProcC3P3::~BlockProcC3P3() {
  // The band's destructor reports a changed guard as a deferred error instead of throwing.
  tileStore_.reset();
  bandStore_.reset();
  for (auto& p : planeStore_) p.reset();
}

int BlockProcC3P3::setupBlocks(int type, const void* source, int sourceStride, void* destination,
                               int destinationStride, int w, int h, int tileW, int tileH, float overlap,
                               BandAllocFn alloc, BandFreeFn free, void* userData) {
  pixelType = type;
  src = source;
  dst = destination;
  srcStride = sourceStride;
  dstStride = destinationStride;
  width = w;
  height = h;
  tilesX = splitAxis(width, tileW, overlap, &tileWidth, &stepX);
  tilesY = splitAxis(height, tileH, overlap, &tileHeight, &stepY);

  tileStore_.reset();
  tile = nullptr;
  for (int c = 0; c < 3; ++c) {
    planeStore_[c].reset();
    planes[c] = nullptr;
  }
  if (planar) {
    for (int c = 0; c < 3; ++c) {
      planeStore_[c] = std::make_unique<GIMG<float>>(tileWidth, tileHeight);
      planes[c] = planeStore_[c].get();
    }
  } else {
    tileStore_ = std::make_unique<IMG3<float>>(tileWidth, tileHeight);
    tile = tileStore_.get();
  }

  // Releasing before the reset makes a changed guard from an earlier pass throw 104 here, instead
  // of only being deferred.
  if (bandStore_) bandStore_->release();
  bandStore_.reset();
  band = nullptr;
  // The row length is rounded down to a multiple of 8, plus 8, so it always covers a full row:
  // width 1001 at 8 bits gives 3003 bytes, stored as 3008.
  bandRowBytes = bytesPerSample(pixelType) * 3 * width / 8 * 8 + 8;
  bandStore_ = std::make_unique<BandBuffer>(alloc, free, userData);
  band = bandStore_.get();
  band->acquire(bandRowBytes * (tileHeight + 1));

  tileX = tileY = storedRight = prevBandBottom = 0;
  started_ = false;
  kept_.clear();
  // Until rows are kept, every tile row is read straight from the source.
  rows_ = HostRows{};
  rows_.base = src;
  rows_.stride = srcStride;
  return 1;
}

bool BlockProcC3P3::moveToNextTile() {
  if (!started_) {
    // The first tile is the one at the origin that set-up (or advanceBlock) left.
    started_ = true;
    return true;
  }
  return advanceBlock() != 0;
}

int BlockProcC3P3::advanceBlock() {
  // The origin moves right within the band first; it steps down only when the band has no tile
  // left, recording where the finished band ended.
  if (const int x = nextTileOrigin(tileX, tileWidth, stepX, width); x >= 0) {
    tileX = x;
    return 1;
  }
  const int y = nextTileOrigin(tileY, tileHeight, stepY, height);
  if (y < 0) return 0;
  // For example, tileY 0, tileHeight 512 and height 1000 give prevBandBottom 512.
  prevBandBottom = std::min(height, tileY + tileHeight);
  tileX = 0;
  storedRight = 0;
  tileY = y;
  return 1;
}

GIMG<float>** BlockProcC3P3::nextBlock() {
  if (!planar || band == nullptr || band->buffer == nullptr) return nullptr;
  if (!moveToNextTile()) return nullptr;
  // The load reads through rows_, so rows kept from the previous band stand in for source rows
  // that the destination may already have overwritten.
  return loadBlockP3(pixelType, rows_, width, height, tileX, tileY, planes) != 0 ? planes : nullptr;
}

IMG3<float>* BlockProcC3P3::nextBlockC3() {
  if (planar || tile == nullptr) return nullptr;
  if (!moveToNextTile()) return nullptr;
  return loadBlockC3(pixelType, rows_, width, height, tileX, tileY, tile) != 0 ? tile : nullptr;
}

int BlockProcC3P3::setBlock() {
  if (band == nullptr || band->buffer == nullptr || (planar ? planes[0] == nullptr : tile == nullptr)) return 0;
  // This is the number of columns shared with the band's previous tile; it is 0 on a band's first
  // tile because storedRight was reset. A previous right edge of 512 and tileX 470 give 42.
  const int overlapCols = storedRight - tileX;
  if (overlapCols < 0) return 0;
  const int tileCols = std::min(tileWidth, width - tileX);
  const int tileRows = std::min(tileHeight, height - tileY);
  if (pixelType == kPixelRgb8)
    storeTile<std::uint8_t>(overlapCols, tileCols, tileRows);
  else if (pixelType == kPixelRgb16)
    storeTile<std::uint16_t>(overlapCols, tileCols, tileRows);
  else
    return 0;
  // This is the tile that reaches the right edge, so the band is complete.
  if (tileX + tileWidth >= width) {
    if (prevBandBottom - tileY < 0) return 0;
    // The rows must be copied before writeBand, because the destination may be the source.
    keepRowsOfNextBand(tileRows);
    if (pixelType == kPixelRgb8)
      writeBand<std::uint8_t>(tileRows);
    else
      writeBand<std::uint16_t>(tileRows);
  }
  storedRight = std::min(width, tileX + tileCols);
  return 1;
}

template <class T>
void BlockProcC3P3::storeTile(int overlapCols, int tileCols, int tileRows) {
  if (tileCols <= 0 || tileRows <= 0) return;  // a tile of an empty image has nothing to write
  const float scale = sizeof(T) == 1 ? 256.0f : 32768.0f;
  if (planar) {
    for (GIMG<float>* p : planes)
      checkStatus(prim::mulC(p->roi, p->step, scale, p->roi, p->step, {p->roiWidth, p->roiHeight}), kErrImageAlloc);
  } else {
    checkStatus(prim::mulC(tile->roi, tile->step, scale, tile->roi, tile->step, {tile->roiWidth, tile->roiHeight}, 3),
                kErrImageAlloc);
  }
  // Sample (r, j) of channel c of the tile, planar or interleaved.
  const auto tileSample = [this](int r, int j, int c) -> float& {
    return planar ? planes[c]->roiRow(r)[j] : tile->roiRow(r)[static_cast<std::ptrdiff_t>(j) * 3 + c];
  };

  if (overlapCols > 0) {
    const std::vector<float> w = blendRamp(overlapCols);
    forRowsInParallel(tileRows, [&](int r) {
      // These are the band values that the previous tile left. Its share is 1 - w[j], so for four
      // or more columns the first column is all old data.
      const T* stored = reinterpret_cast<const T*>(bandRow(r)) + static_cast<std::ptrdiff_t>(tileX) * 3;
      for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < overlapCols; ++j) {
          const auto b = static_cast<float>(stored[static_cast<std::ptrdiff_t>(j) * 3 + c]);
          float& t = tileSample(r, j, c);
          t = b * (1.0f - w[j]) + t * w[j];
        }
      }
    });
  }

  T* bandOrigin = reinterpret_cast<T*>(bandRow(0)) + static_cast<std::ptrdiff_t>(tileX) * 3;
  if (planar) {
    const float* const tilePlanes[3] = {planes[0]->roi, planes[1]->roi, planes[2]->roi};
    // Each plane's own step: an image whose aligned block was refused has a longer one.
    const std::ptrdiff_t steps[3] = {planes[0]->step, planes[1]->step, planes[2]->step};
    // Writes over the blended overlap columns too, converting to host samples at the tile's column
    // in the band.
    checkStatus(prim::interleaveRounded(tilePlanes, steps, bandOrigin, bandRowBytes, {tileCols, tileRows}),
                kErrImageAlloc);
  } else {
    checkStatus(prim::convert(tile->roi, tile->step, bandOrigin, bandRowBytes, {tileCols, tileRows}, 3),
                kErrImageAlloc);
  }
}

void BlockProcC3P3::keepRowsOfNextBand(int tileRows) {
  // Keeps the rows from the next band's origin to this band's end: tileY 0, 512 rows and nextY 470
  // keep rows 470 to 511.
  const int nextY = nextTileOrigin(tileY, tileHeight, stepY, height);
  const int first = nextY;
  const int end = tileY + tileRows;
  // With no next band, or no shared rows, nothing is kept and loads go back to the source.
  if (nextY < 0 || first >= end) {
    kept_.clear();
    rows_.saved = nullptr;
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel(pixelType);
  std::vector<std::uint8_t> keep(rowBytes * static_cast<std::size_t>(end - first));
  for (int y = first; y < end; ++y)
    std::memcpy(keep.data() + rowBytes * static_cast<std::size_t>(y - first), rows_.row(y), rowBytes);
  kept_.swap(keep);
  rows_.saved = kept_.data();
  rows_.savedStride = static_cast<std::ptrdiff_t>(rowBytes);
  rows_.savedTop = first;
  rows_.savedRows = end - first;
}

template <class T>
void BlockProcC3P3::writeBand(int tileRows) {
  // This counts the rows the previous band already wrote, 0 for the first band; blendRamp(0) then
  // gives a weight that no row uses.
  const int overlapRows = prevBandBottom - tileY;
  const std::vector<float> w = blendRamp(overlapRows);
  const int samples = width * 3;
  forRowsInParallel(tileRows, [&](int r) {
    const T* b = reinterpret_cast<const T*>(bandRow(r));
    T* d = reinterpret_cast<T*>(static_cast<std::uint8_t*>(dst) + static_cast<std::ptrdiff_t>(tileY + r) * dstStride);
    if (r < overlapRows) {
      // d + w (b - d) rather than d (1 - w) + b w: equal samples stay exactly as they are.
      const float wr = w[r];
      for (int i = 0; i < samples; ++i) {
        const auto dv = static_cast<float>(d[i]);
        d[i] = prim::truncate<T>(dv + wr * (static_cast<float>(b[i]) - dv));
      }
    } else {
      // Rows below the overlap hold only this band's data and are copied whole.
      std::memcpy(d, b, static_cast<std::size_t>(samples) * sizeof(T));
    }
  });
}

}  // namespace rk
