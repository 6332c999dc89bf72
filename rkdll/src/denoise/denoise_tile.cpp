/*
 * Runs one tile of the denoise export in place on three float planes. The planes go to Y, Cb, Cr;
 * the chroma is median-filtered; the cached denoising stage runs; seeded Gaussian grain is added
 * to the luma; and the planes go back to R, G, B. denoiseTile checks nothing and relies on its
 * preconditions. denoiseTilePlanes is the checked entry for a caller's own planes: it validates
 * the planes, sanitises the roles, and wraps the host's cache pointer in a CacheSlot. It also
 * refuses an unusable profile or a foreign cache before any plane is touched.
 */
#include "rkdll/src/denoise/denoise_tile.h"

#include <cmath>
#include <cstdint>

#include "prim/noise/noise.h"
#include "qvenhlib/colour/colour_planes.h"
#include "qvenhlib/filters/median_filter.h"
#include "foundation/errors.h"

namespace rk {

namespace {

constexpr float kStageThreshold = 1e-4f;

// A different grain pattern for every tile, the same from run to run.
std::uint32_t grainSeed(int tileX, int tileY) {
  // Coordinates convert to unsigned and the products wrap mod 2^32, so every int pair, negative
  // ones included, gives a defined seed.
  return 0x2545f491u ^ (static_cast<std::uint32_t>(tileX) * 0x9e3779b1u) ^
         (static_cast<std::uint32_t>(tileY) * 0x85ebca77u);
}

}  // namespace

bool usableNoiseProfile(const NoiseProfile* profile) {
  if (profile == nullptr) return false;
  for (float v : profile->v)
    if (!std::isfinite(v)) return false;
  return true;
}

void denoiseTile(GIMG<float>* const planes[3], const NoiseProfile* profile, const DenoiseRoles& roles,
                 DenoiseCache** cache, int tileX, int tileY) {
  // The conversion is in place. From here planes[0] is luma and planes[1] and planes[2] are
  // chroma, until the matching call at the end converts them back.
  qvenh::rgbToYCbCrPlanes(planes, 1);
  if (roles.chromaMedianRadius > 0) {
    GIMG<float>* const chroma[2] = {planes[1], planes[2]};
    const int radii[2] = {roles.chromaMedianRadius, roles.chromaMedianRadius};
    // Only the two chroma planes are filtered, both with the same radius; the luma never is.
    qvenh::medianFilter(chroma, 2, -1.0f, 1.0f, radii);
  }
  // The stage's result is dropped because the preconditions rule out the -1 and -3 results.
  if (roles.lumaStrength > kStageThreshold) denoiseStage(planes, profile, roles, cache);
  if (roles.addedGrain > 0.01f) {
    std::uint32_t seed = grainSeed(tileX, tileY);
    GIMG<float>& luma = *planes[0];
    // The noise is zero-mean, spread 0.025 x addedGrain (addedGrain 0.4 gives 0.01), over the
    // luma's ROI only. A status checkStatus rejects is reported as kErrImageAlloc.
    checkStatus(prim::addRandGauss(luma.roi, luma.step, {luma.roiWidth, luma.roiHeight}, 0.0f,
                                   0.025f * roles.addedGrain, &seed),
                kErrImageAlloc);
  }
  qvenh::yCbCrPlanesToRgb(planes, 1);
}

int denoiseTilePlanes(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const NoiseProfile* profile,
                      float lumaStrength, float lumaSmoothing, float detailSize, float sharpening,
                      int chromaMedianRadius, float chromaThreshold, float chromaSmoothing, float cbReduction,
                      float crReduction, float addedGrain, float gainFloor, DenoiseCache** cache) {
  GIMG<float>* const planes[3] = {r, g, b};
  for (GIMG<float>* p : planes)
    if (p == nullptr || p->data == nullptr || p->width != r->width || p->height != r->height) return -1;
  const DenoiseRoles roles = denoiseRoles(lumaStrength, lumaSmoothing, detailSize, sharpening, chromaMedianRadius, chromaThreshold,
                   chromaSmoothing, cbReduction, crReduction, addedGrain, gainFloor);
  // The slot is made before the checks. When the host passed no slot, the call works on a local
  // cache that is freed on every return path.
  CacheSlot slot(cache);
  // The profile and the cache matter only when the stage will run. Below the threshold, a null
  // profile or a foreign cache is accepted and never used.
  if (roles.lumaStrength > kStageThreshold) {
    if (!usableNoiseProfile(profile)) return -1;
    if (slot.foreign()) return -3;
  }
  // Tile (0, 0) gives every call the same grain seed.
  denoiseTile(planes, profile, roles, slot.get(), 0, 0);
  return 1;
}

}  // namespace rk
