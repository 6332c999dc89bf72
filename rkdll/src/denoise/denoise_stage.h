// The denoising stage of one tile: the pipeline kept in the host's denoiser cache, run on Y, Cb, Cr planes.
#pragma once

#include "qvrestore.h"
#include "rkdll/src/denoise/denoise_cache.h"
#include "rkdll/src/denoise/denoise_roles.h"
#include "foundation/img.h"

namespace rk {

// The denoising stage of one tile: brings *cache up to date for the export's mode and the profile (1 when
// ready, -3 for a foreign cache, which is not touched) and runs the pipeline on the Y, Cb, Cr planes.
int denoiseStage(GIMG<float>* const planes[3], const NoiseProfile* profile, const DenoiseRoles& roles,
                 DenoiseCache** cache);

}  // namespace rk
