// The JPEG artefact remover in one thread, with an optional oriented post-filter of the average.
#pragma once

namespace rklib {


// The same shifted round trips and average as qn_unblock (unblock.h; the same arguments up to shiftStep, the
// same refusals), made one after another in the calling thread with one canvas and one coding buffer. When any
// strength[k] exceeds 0.05 or any maxGain[k] exceeds 1, the average is rounded to 16-bit samples and each
// channel runs three times through tdwldn_16s_C1IR (4 orientations, scale 3, minGain 0.1, no median), coarse to
// fine: low-pass sigmas 4, 2, 1 with noise strength[k] (x 128 for 16-bit images) and maxGain[k], k = 0, 1, 2;
// then it is written back as qn_unblock writes. Images of 16 pixels or less across skip the post-filter.
// Returns the number of round trips made (shiftCount squared), or 0 with the pixels untouched when the
// arguments are refused (also for a null strength or maxGain). Throws as qn_unblock does.
int unblockSerial(int is16bit, void* pixels, int pixelStep, int rowStep, int width, int height, int quality,
                  int unblockMode, int shiftStep, const float strength[3], const float maxGain[3]);

}  // namespace rklib
