// N-frame 2x super-resolution of an 8-bit Y, Cb, Cr frame: the centre of frames[0 .. 2 half] (centre
// frames[half], half 0 to 4) enlarged into the four phase images of a PhaseSet with the help of its neighbours.
//
// Each phase starts from the polyphase filter of the centre. Over the work region, (W - 44) x (H - 44) samples at
// (22, 22) of every frame and phase image (W x H the centre's size), a blended phase is then replaced by a blend
// kept by a McAccumulator of u + v slots (payload flag set): its estimate as the prior and
//   - in slots 0 .. u - 1 the best spatial candidates: the mean of two centre samples symmetric about the output
//     sample (the phase's pairOffsets, in list order), their cost from diffMap2_8uP3 against the estimate;
//   - in slots u .. u + v - 1 the best temporal candidates: the mean of a sample of frame half - pos and one of
//     frame half + pos symmetric about the motion-compensated output sample, pos = 1 .. half, x offset (outer) and
//     y offset (inner) from the distance-pos rows of the srSearchTables set that the global motion (gx, gy) picks
//     (the odd list on a half-sample axis, the even list otherwise), their cost from diffMap3_8uP3.
// Candidates rank by the pair map's smoothed cost and weigh by its payload (the cost after the median); on the three
// half-sample phases every payload is first lowered by an allowance that grows with the centre's local luma
// gradient G: A = min(rne(max(G - trunc(s), 0) / 4), trunc(2 s)), s = strength[k].
//
// Before any matching, (gx, gy) is searched over the region (ranges 4 and 4) when some phase forms temporal
// candidates, else (0, 0); then the luma of every frame is sharpened in place with an UnsharpMask of gain lumaGain
// (3 x 3 Gaussian; chroma unchanged) and the centre's G is taken from the sharpened luma (the mean of its right and
// lower differences, rounded, then the 9-tap Gaussian of sigma 1.2).
//
// Per phase k in PhaseSet order:
//   strength[k]      below 0.51f (NaN counts as below) the phase keeps its first estimate: phase (0, 0) the sharpened
//                    centre, the others their phase filters; otherwise the weights' fall-off s of the blend (an
//                    infinite width weighs every slot alike) and the source of the allowance;
//   prior[k]         the estimate's weight in the blend (255 prior against slot weights of 0 .. 255);
//   chromaWeight[k]  x 64 (truncated, held to 255): the pair maps' chroma gain;
//   balance[k]       temporal candidates above 0.05, spatial ones below 0.95 (double compares); the luma gain of the
//                    spatial maps trunc(128 b) above 0.5, of the temporal maps trunc(128 (1 - b)) at or below 0.5
//                    (single precision, held to 255), 64 otherwise;
//   the W member's spatialSigma[k], temporalSigma[k]: the pair maps' final smoothing is the 9-tap Gaussian of that
//                    sigma (none at 0.8 or less) instead of the 5 x 5 mean.
// slotCounts = {u, v}: u >= 1, v >= 1, u + v <= 12. A non-zero confidence writes diagnostics over the work region:
// plane 2 of each blended phase the accumulator's mean slot weight, plane 1 of all four phases G.
//
// The phase images must cover the centre's size; outside the region they keep the first estimates, whose outer
// 3-sample frame keeps what the caller's image held (phase (0, 0) unblended: the whole sharpened centre).
// Result 1 when the phases are made, also when every strength is below 0.51 (dst00 a copy of the centre, the others
// its phase filters, the frames untouched). Result 0 when the input is refused:
//   - nothing is written when frames or a phase image is null, half is negative or the centre has no pixels;
//   - otherwise each phase image becomes a copy of the unsharpened centre (resized to it) and the frames stay as
//     they were: work region narrower or lower than 2 (W or H below 46), slot counts outside the limits, half above
//     4, a null parameter array, a frame or phase image without a block or smaller than the centre.
// MemoryException when memory is short; the frames may be sharpened and phase images partly written then.
//
// The members with a trailing candidate log (candidate_seam.h) record every candidate: one pair map each, closed
// by the accumulator's insert with the kind's slot range.
#pragma once

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The work region's margin on every side.
inline constexpr int kSrNMargin = 22;

int sr_2X_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst00, PIMG3<unsigned char>* dst10,
                      PIMG3<unsigned char>* dst01, PIMG3<unsigned char>* dst11, const float strength[4], float lumaGain,
                      const float prior[4], const float chromaWeight[4], const int slotCounts[2],
                      const float balance[4], int confidence);
int sr_2X_NFrameYCbCrW(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst00, PIMG3<unsigned char>* dst10,
                       PIMG3<unsigned char>* dst01, PIMG3<unsigned char>* dst11, const float strength[4],
                       float lumaGain, const float prior[4], const float chromaWeight[4], const int slotCounts[2],
                       const float balance[4], const float spatialSigma[4], const float temporalSigma[4],
                       int confidence);

template <class Log>
int sr_2X_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst00, PIMG3<unsigned char>* dst10,
                      PIMG3<unsigned char>* dst01, PIMG3<unsigned char>* dst11, const float strength[4], float lumaGain,
                      const float prior[4], const float chromaWeight[4], const int slotCounts[2],
                      const float balance[4], int confidence, Log& log);
template <class Log>
int sr_2X_NFrameYCbCrW(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst00, PIMG3<unsigned char>* dst10,
                       PIMG3<unsigned char>* dst01, PIMG3<unsigned char>* dst11, const float strength[4],
                       float lumaGain, const float prior[4], const float chromaWeight[4], const int slotCounts[2],
                       const float balance[4], const float spatialSigma[4], const float temporalSigma[4],
                       int confidence, Log& log);

extern template int sr_2X_NFrameYCbCr<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*,
                                                         PIMG3<unsigned char>*, PIMG3<unsigned char>*,
                                                         PIMG3<unsigned char>*, const float[4], float, const float[4],
                                                         const float[4], const int[2], const float[4], int,
                                                         CandidateRecorder&);
extern template int sr_2X_NFrameYCbCrW<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*,
                                                          PIMG3<unsigned char>*, PIMG3<unsigned char>*,
                                                          PIMG3<unsigned char>*, const float[4], float, const float[4],
                                                          const float[4], const int[2], const float[4], const float[4],
                                                          const float[4], int, CandidateRecorder&);

// Replaces the pixels of a block whose luma leaves the band [lower, upper] by the source's pixels: where the
// destination's Y lies above upper's, all three planes of the source are copied in; then, where the destination's
// Y (after that copy) lies below lower's, likewise. The block has lower's size and lies at (x, y) in source and
// destination and at the first sample of lower, upper and mask (a work image, which ends holding the second
// comparison, 255 or 0). Result: the status of the last masked copy, prim::kOk (0) when it succeeds; without
// writing anything, prim::kNullPtr for a missing record or plane, prim::kSizeErr for a block without area or one
// that source, destination, upper or mask does not hold.
int maskedBlockCopy_8uC3(const PIMG3<unsigned char>* source, PIMG3<unsigned char>* destination, int x, int y,
                         const PIMG3<unsigned char>* lower, const PIMG3<unsigned char>* upper,
                         PIMG<unsigned char>* mask);

}  // namespace rklib
