// Exported noise reduction of a whole image, tile by tile.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "prim/noise/noise.h"
#include "qvenhlib/colour_planes.h"
#include "qvenhlib/median_filter.h"
#include "qvrestore.h"
#include "rkdll/src/block_proc.h"
#include "rkdll/src/export_guard.h"
#include "rkdll/src/pixel_type.h"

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
  return std::llabs(static_cast<long long>(r->srcStride)) >= rowBytes &&
         std::llabs(static_cast<long long>(r->dstStride)) >= rowBytes;
}

bool allFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// A different grain pattern for every tile, the same from run to run.
std::uint32_t grainSeed(int tileX, int tileY) {
  return 0x2545f491u ^ (static_cast<std::uint32_t>(tileX) * 0x9e3779b1u) ^
         (static_cast<std::uint32_t>(tileY) * 0x85ebca77u);
}

struct TileSettings {
  int chromaMedianRadius;
  float addedGrain;
};

// One tile: to Y, Cb, Cr; chroma median; grain on the luma; back to R, G, B.
void processTile(GIMG<float>* const planes[3], const TileSettings& settings, int tileX, int tileY) {
  rgbToYCbCrPlanes(planes, 1);
  if (settings.chromaMedianRadius > 0) {
    GIMG<float>* const chroma[2] = {planes[1], planes[2]};
    const int radii[2] = {settings.chromaMedianRadius, settings.chromaMedianRadius};
    medianFilter(chroma, 2, -1.0f, 1.0f, radii);
  }
  if (settings.addedGrain > 0.01f) {
    std::uint32_t seed = grainSeed(tileX, tileY);
    GIMG<float>& luma = *planes[0];
    luma.status = prim::addRandGauss(luma.roi, luma.step, {luma.roiWidth, luma.roiHeight}, 0.0f,
                                     0.025f * settings.addedGrain, &seed);
  }
  yCbCrPlanesToRgb(planes, 1);
}

int denoise(DenoiseRequest* request, const TileSettings& settings) {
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
    processTile(planes, settings, proc.tileX, proc.tileY);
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
  return rk::guardedCall("qvDenoiseVk5", -1, [&] {
    if (!validRequest(request)) return -1;
    if (!allFinite({lumaStrength, lumaSmoothing, detailSize, sharpening, chromaThreshold, chromaSmoothing,
                    cbReduction, crReduction, addedGrain, gainFloor}))
      return -1;
    // The denoising stage reads the profile and keeps its state in the host's cache.
    if (lumaStrength > 1e-4f && (profile == nullptr || cache == nullptr)) return -1;
    return denoise(request, {chromaMedianRadius, addedGrain});
  });
}

}  // extern "C"
