// One tile of the denoise export on three float planes already loaded with R, G, B, in place: to Y, Cb, Cr;
// chroma median; the denoising stage; grain on the luma; back to R, G, B.
#pragma once

#include "qvrestore.h"
#include "rkdll/src/denoise/denoise_cache.h"
#include "rkdll/src/denoise/denoise_stage.h"
#include "rkdll/src/denoise/denoise_roles.h"
#include "foundation/img.h"

namespace rk {

// Whether a profile can drive the denoising stage: present, six finite values.
bool usableNoiseProfile(const NoiseProfile* profile);

// The tile at (tileX, tileY) of the processor's order; roles already sanitised, the profile usable and the
// cache not foreign whenever roles.lumaStrength > 1e-4.
void denoiseTile(GIMG<float>* const planes[3], const NoiseProfile* profile, const DenoiseRoles& roles,
                 DenoiseCache** cache, int tileX, int tileY);

// The same on planes the caller loaded, with the export's argument list. 1 when done; -1 (nothing changed) for
// a missing plane, planes of different sizes, or, when the stage runs, an unusable profile; -3 for a foreign cache.
int denoiseTilePlanes(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const NoiseProfile* profile,
                      float lumaStrength, float lumaSmoothing, float detailSize, float sharpening,
                      int chromaMedianRadius, float chromaThreshold, float chromaSmoothing, float cbReduction,
                      float crReduction, float addedGrain, float gainFloor, DenoiseCache** cache);

}  // namespace rk
