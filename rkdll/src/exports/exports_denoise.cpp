// Exported noise reduction of a whole image, tile by tile.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "qvrestore.h"
#include "rkdll/src/tiles/block_proc.h"
#include "rkdll/src/tiles/split_axis.h"
#include "rkdll/src/denoise/denoise_tile.h"
#include "foundation/export_guard.h"
#include "foundation/pixel_type.h"

// The C interface sits outside the code bases and reaches into them.
using namespace rk;

namespace {

constexpr int kTileSize = 512;
constexpr float kTileOverlap = 0.08203125f;
constexpr int kProgressTotal = 10000;

// Everything checkable about the request before any callback runs or any byte is written.
bool validRequest(const DenoiseRequest* r) {
  if (r == nullptr || r->src == nullptr || r->dst == nullptr) return false;
  if (r->pixelType != kPixelRgb8 && r->pixelType != kPixelRgb16) return false;
  if (r->width <= 0 || r->height <= 0) return false;
  // 16-bit samples are read and written as such: their buffers must be aligned to two bytes.
  if (r->pixelType == kPixelRgb16 &&
      ((reinterpret_cast<std::uintptr_t>(r->src) | reinterpret_cast<std::uintptr_t>(r->dst) |
        static_cast<std::uintptr_t>(r->srcStride) | static_cast<std::uintptr_t>(r->dstStride)) & 1) != 0)
    return false;
  const long long rowBytes = static_cast<long long>(r->width) * bytesPerPixel(r->pixelType);
  // The band holds rows of the full width, with a guard byte and headroom for the rounding of its row length.
  if (rowBytes > INT_MAX / 1024) return false;
  // The tile count, and with it the progress step 10000 / count, is kept in an int.
  if (tileCount(r->width, r->height, kTileSize, kTileSize, kTileOverlap) > INT_MAX) return false;
  return std::llabs(static_cast<long long>(r->srcStride)) >= rowBytes &&
         std::llabs(static_cast<long long>(r->dstStride)) >= rowBytes;
}

int denoise(DenoiseRequest* request, const NoiseProfile* profile, const DenoiseRoles& roles, DenoiseCache** cache) {
  BlockProcC3P3 proc(true);
  proc.setupBlocks(request->pixelType, request->src, request->srcStride, request->dst, request->dstStride,
                   request->width, request->height, kTileSize, kTileSize, kTileOverlap, request->bandAlloc,
                   request->bandFree, request->userData);
  const int step = kProgressTotal / (proc.tilesX * proc.tilesY);
  GIMG<float>** planes = proc.nextBlock();
  if (planes == nullptr) return -1;
  int done = 0;
  for (; planes != nullptr; planes = proc.nextBlock()) {
    done += step;
    if (request->progress != nullptr && request->progress(done, kProgressTotal, request->userData) == 0) return 0;
    denoiseTile(planes, profile, roles, cache, proc.tileX, proc.tileY);
    proc.setBlock();
  }
  return 1;
}

}  // namespace

extern "C" {

QV_API int qvDenoiseVk5(DenoiseRequest* request, const NoiseProfile* profile, float lumaStrength,
                        float lumaSmoothing, float detailSize, float sharpening, int chromaMedianRadius,
                        float chromaThreshold, float chromaSmoothing, float cbReduction, float crReduction,
                        float addedGrain, float gainFloor, DenoiseCache** cache) {
  return guardedCall("qvDenoiseVk5", -1, [&] {
    if (!validRequest(request)) return -1;
    const DenoiseRoles roles = denoiseRoles(lumaStrength, lumaSmoothing, detailSize, sharpening, chromaMedianRadius, chromaThreshold,
                   chromaSmoothing, cbReduction, crReduction, addedGrain, gainFloor);
    CacheSlot slot(cache);
    // The stage reads the profile and the cache; without it neither is looked at.
    if (roles.lumaStrength > 1e-4f) {
      if (!usableNoiseProfile(profile)) return -1;
      if (slot.foreign()) return -3;
    }
    return denoise(request, profile, roles, slot.get());
  });
}

QV_API int qvDenoiseFree(DenoiseCache* cache) {
  return guardedCall("qvDenoiseFree", -3, [&] { return freeDenoiseCache(cache); });
}

}  // extern "C"
