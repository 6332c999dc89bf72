// Oriented edge routines on 16-bit images, in place, on the quadrature banks of oriented_kernels.h: the image
// is rebuilt from the even responses of the orientations so that the dominant local orientations are favoured.
//
// Like the single-scale denoisers (tdwl_1s.h) they rebuild only the interior of (width - 16) x (height - 16)
// pixels at (8, 8), the 8-pixel frame keeping its values (after the median pre-filter). lowSigma: in detail
// mode only the detail above a gauss9 low-pass of those horizontal and vertical sigmas is treated and the
// low-pass is added back. medianType 1..4 median-filters the whole image first (1 cross 3x3, 2 square 3x3,
// 3 5x5, 4 7x7). orientations: 4 or 8; weights holds one weight per orientation in the bank's order. amount is
// the output gain. The response of orientation k at a pixel is M_k = |even_k| + |odd_k|.
//
// Results: 1 when processed, 0 when rejected with the image untouched (width or height 16 or less, another
// orientation count). Work images that cannot be had throw MemoryException; the image is then unchanged unless
// the median pre-filter has run. No state is kept.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Edge-directed reconstruction of one plane; direct mode when lowSigma[0] < 0.2. With the coring gain
// K_k = clamp((M_k - noise) / (3 noise + 1e-10), minGain, 1), b_k = weights[k] M_k and a_k = b_k K_k:
//   out = amount (mix (sum a_k E_k) (sum a_k) / (1e-20 + sum b_k^2) + (1 - mix) sum K_k E_k),
// the coring part left out entirely when mix >= 0.99. The orientations run in parallel; their sums are added in
// orientation order, so the result does not depend on the thread count.
int tdwledge_16s_C1IR(PIMG<short>* img, const float lowSigma[2], int medianType, float noise, float amount, float mix,
                      const float weights[], float minGain, int orientations);

// The same for three planes sharing one gain per orientation, the mean of the planes' normalised gains
// (M_pk - noise[p]) / max(noise[p] scale[p], 1e-15), held between minGain and amount (not 1); b_k =
// weights[k] (M_0k + M_1k + M_2k). Direct mode only when both sigmas are below 0.2. Calling thread only.
int tdwledge_16sRGB_P3IR(PIMG3<short>* img, const float lowSigma[2], int medianType, const float noise[3],
                         const float scale[3], float amount, float mix, const float weights[], float minGain,
                         int orientations);

// Edge accent of one plane; direct mode when lowSigma[0] < 0.2. With W_k = (max(M_k - noise, 1e-9)
// max(weights[k], 0))^e, the exponent e chosen by power: 1 -> 1/4, 2 -> 1/2, 4 -> 2, 5 -> 4, any other
// positive power -> 1,
//   out = amount (sum W_k E_k) (1e-12 + sum M_k) / (1e-12 + sum W_k M_k):
// the dominant orientations are amplified while the level stays where all weights are equal. Also rejects a
// power of 0 or less. Parallel over the orientations like tdwledge_16s_C1IR, with the same thread-count
// independence.
int tdwledgeAccent_16s_C1IR(PIMG<short>* img, const float lowSigma[2], int medianType, int power, float noise,
                            float amount, const float weights[], int orientations);

}  // namespace rklib
