// Temporal filter of one YCbCr frame from the frames around it: every frame is aligned to the centre by one global
// integer displacement and split into a smooth part and a detail part; each detail sample of the centre becomes a
// weighted mean of its own detail and of the K best-matching detail candidates gathered from the other frames at
// 25 small shifts (-2 .. 2 on each axis) around their displacement. The smooth part of the result is the centre's.
//
// sr_filt_NFrameYCbCr (8-bit samples) and sr_filt_NFrameYCbCr_16s (16-bit samples 0 .. 32767), arguments:
//   frames      2 half + 1 three-plane frames (Y, Cb, Cr) in time order, the centre frames[half]; every frame at
//               least the centre's size W x H. After a filtering call every frame holds its detail image.
//   half        0 .. 4.
//   dst         the result, given the centre's size. Over the work region, (W - 16) x (H - 16) samples at (8, 8),
//               the filtered frame; outside it the centre as it came in.
//   strength    width of the weight fall-off; below 0.50001f (8-bit) or 64.00128f (16-bit), or NaN, dst is a copy
//               of the centre (result 1) and the frames are left as they are.
//   prior       weight of the centre's own detail, as a fraction of the largest weight (255 or 32767).
//   slots       K, candidates kept per sample, 1 .. 12.
//   reserved1, reserved2  not read.
//   confidence  non-zero: the Cr plane of the work region holds the weight total x 0.2 instead of filtered Cr.
// Result 1 when filtered (or copied for a small strength); 0 when the input is rejected: dst is then a copy of the
// centre and the frames are untouched. Rejected: a work region below 2 x 2, K outside 1 .. 12, half above 4, a
// frame smaller than the centre or without samples. A negative half, a null frame array or dst, or a centre
// without samples return 0 and write nothing. MemoryException when memory is short (dst and the frames may then be
// partly written).
//
// Per candidate (frame e != half in ascending order, row shift -2 .. 2, column shift -2 .. 2) the cost is
// |dY| (+) avg(|dCb|, |dCr|) against the centre's detail, less three quarters of the centre's local activity
// (floored at 0), smoothed by the 9-tap Gaussian of sigma 3; the K cheapest per sample are kept, of equal costs the
// earlier. Weights: 8-bit trunc(255 exp(-(c / s)^2)), s = 0.5 strength; 16-bit the piecewise-linear Gaussian of
// 13 knots at strength x {0, 0.15, ..., 5}, 0 from 5 strength on. A slot no candidate reached weighs 0. Where the
// weight total is not positive (prior 0 and no weight) the centre keeps its own detail.
//
// The members with a trailing candidate log (candidate_seam.h) record each candidate as one "temporalCandidate"
// with two reads, the centre at (8, 8) and frame e at its displaced position, then its insert.
#pragma once

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The fixed margin of the work region on every side.
inline constexpr int kTemporalMargin = 8;

int sr_filt_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength, float prior,
                        int slots, int reserved1, int reserved2, int confidence);
int sr_filt_NFrameYCbCr_16s(PIMG3<short>* frames, int half, PIMG3<short>* dst, float strength, float prior, int slots,
                            int reserved1, int reserved2, int confidence);

template <class Log>
int sr_filt_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength, float prior,
                        int slots, int reserved1, int reserved2, int confidence, Log& log);
template <class Log>
int sr_filt_NFrameYCbCr_16s(PIMG3<short>* frames, int half, PIMG3<short>* dst, float strength, float prior, int slots,
                            int reserved1, int reserved2, int confidence, Log& log);

extern template int sr_filt_NFrameYCbCr<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*, float,
                                                           float, int, int, int, int, CandidateRecorder&);
extern template int sr_filt_NFrameYCbCr_16s<CandidateRecorder>(PIMG3<short>*, int, PIMG3<short>*, float, float, int,
                                                               int, int, int, CandidateRecorder&);

// Smooth/detail split of a sequence in place. For every frame e != half in ascending order, and last for the
// centre: work = copy of frame e (work takes the frame's size), smoothed by the 9-tap Gaussian of sigma on all
// planes in both directions; then every sample of frame e becomes its detail:
//   8-bit:  clamp(rne((frame - work) / 2) + 127, 0, 255);
//   16-bit: sat16(frame - work).
// After the call work holds the smoothed centre. 1; 0 without writing for a null argument or a negative half.
int detailImages_8uP3(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* work, float sigma);
int detailImages_16sP3(PIMG3<short>* frames, int half, PIMG3<short>* work, float sigma);

// Local luma activity over dst's size, read from src's Y plane at (x, y) on (its neighbours one sample further out
// must exist): dst = avg(avg(|zL - z|, |zR - z|), avg(|zU - z|, |zD - z|)), each avg rounded to nearest with ties
// to even and every magnitude saturated to 32767. 1.
int activityMap_16s(const PIMG3<short>* src, int x, int y, PIMG<short>* dst);

}  // namespace rklib
