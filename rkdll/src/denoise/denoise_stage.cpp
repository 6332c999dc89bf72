/*
 * Runs the denoising stage of one tile. It readies the host's cache for the export's mode and this
 * profile, then hands the Y, Cb and Cr planes to the cached pipeline together with the role
 * values. Ramp 3.0 and local factor 1.5 are fixed, and every other setting comes from the roles
 * record.
 */
#include "rkdll/src/denoise/denoise_stage.h"

#include "qvenhlib/pipeline/vk5_pipeline.h"

namespace rk {

int denoiseStage(GIMG<float>* const planes[3], const NoiseProfile* profile, const DenoiseRoles& roles,
                 DenoiseCache** cache) {
  // A cache of the export's mode and kind built for this profile is reused; any other is rebuilt.
  const int ready = prepareDenoiseCache(kDenoiseExportMode, profile, true, cache);
  // -3 (foreign cache) or -1 goes straight back with the planes untouched. A throw while building
  // the pipeline propagates and leaves *cache null.
  if (ready != 1) return ready;
  // The cast relies on the cache having been prepared with kind true, so that it carries a
  // pipeline engine.
  auto* pipeline = static_cast<qvenh::CVk5Pipeline*>((*cache)->engine);
  pipeline->process(planes[0], planes[1], planes[2],
                    qvenh::Vk5Settings{.gainFloor = roles.gainFloor,
                                .strength = roles.lumaStrength,
                                .detailSize = roles.detailSize,
                                .ramp = 3.0f,
                                .localFactor = 1.5f,
                                .sharpening = roles.sharpening,
                                .lumaSmoothing = roles.lumaSmoothing,
                                .chromaThreshold = roles.chromaThreshold,
                                .cbReduction = roles.cbReduction,
                                .crReduction = roles.crReduction,
                                .chromaSmoothing = roles.chromaSmoothing});
  return 1;
}

}  // namespace rk
