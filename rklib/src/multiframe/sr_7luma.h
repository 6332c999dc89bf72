// Seven-frame 2x super-resolution of an 8-bit Y, Cb, Cr frame whose candidates are judged on luma alone: the
// centre frames[c] (c >= 3) enlarged into the four phase images of a PhaseSet, from the seven records
// frames[c - 3 .. c + 3] (the caller's list must hold them; nothing else is read). Below, frame 3 + i stands for
// frames[c + i].
//
// Each phase starts from the polyphase filter of the centre M. Over the work region R, (W - 44) x (H - 36)
// samples at (22, 18) of every frame and phase image (W x H the centre's size), a refined phase is then replaced
// by the weighted mean of its estimate and of the K cheapest candidates per pixel, on all three planes. A
// candidate is the rounded mean of two frames displaced symmetrically about the output sample along the global
// motion (gx, gy) per frame step, found over R with ranges 4 and 3 (frame 3 - k matches M at -k (gx, gy)):
//   (0, 0): frames 3 -+ v, v = 1, 2, each over a 5 x 5 grid of extra offsets; its cost is how far both samples
//           lie from the phase's estimate;                                                         50 candidates;
//   (1, 0), (0, 1): for five offsets l across the half-sample axis and the eight rows of sr7YOffsetTable, a cost
//           pair (frames 3 -+ u, offsets e0, e1 about the output sample along that axis) measured against M and
//           less a smoothed allowance that grows with the local mismatch between M, the estimate and the (1, 1)
//           estimate, then a value pair (frames 3 -+ v, offsets f0, f1 about the half sample) added to the cost by
//           its own mismatch;                                                                  40 candidates each;
//   (1, 1): rows 0 .. 3 on both axes (u = 2, v = 1), then rows 4 .. 7 (u = 3, v = 2);          32 candidates.
// Every cost is median-filtered (3 vertical, then 3 horizontal taps) before the sorted insert; of equal costs the
// earlier candidate stays ahead. The blend of a phase, per pixel and plane, in single precision:
//   out = (p e + sum T[cost_t] v_t) / (p + sum T[cost_t]),   p = 255 prior[k] held to [1e-6, 2^64],
//   T[i] = trunc(255 exp(-(i / s)^2)) with s = strength[k], T[255] = 0 (an empty slot weighs nothing),
// rounded to nearest (ties to even) and saturated; value slots start at 0. An infinite strength weighs every slot
// alike (T[i] = 255 but T[255]). Each half-sample phase takes off its allowance the byte trunc(strength + 0.4)
// (in double, held to 255).
//
// Call: strength[k] above 0.51 (a double compare) refines phase k; when every strength is below 0.51f (a float
// compare; NaN counts as below) the four estimates are returned at once and no motion is searched. prior[k] weighs
// the estimate. candidates = K, 1 to 8. A non-zero confidence writes the confidence map F over plane 2 (Cr) of R in
// all four phase images: F = rne(P / 2) of phase (1, 1)'s weight total P, or 0 where that phase is not refined.
//
// The phase images must cover the centre's size; outside R they keep the polyphase estimates, whose outer 3-sample
// frame keeps what the caller's image held. Result 1 when the phases are made. Result 0 when the input is refused:
//   - nothing is written when frames or a phase image is null, c is below 3 (the list has no three records before
//     the centre) or the centre has no pixels;
//   - otherwise each phase image becomes a copy of the centre (resized to it): work region narrower than 2
//     (W < 46) or lower than 2 (H < 38), K outside 1 .. 8, a null strength or prior, a frame or phase image
//     without a block or smaller than the centre.
// The frames are only read. MemoryException when memory is short (phase images may be partly written then).
//
// The member with a trailing candidate log (candidate_seam.h) records every candidate: phase (0, 0) one
// pairCandidate_8uP3, the others a pairCostRows_8u then a pairCandidateAdd_8uP3, each closed by insertKMinP3_8u.
#pragma once

#include <array>

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// One row of the offsets of the half-sample phases along their shifted axis: u the frame distance of the cost pair
// and e0, e1 its earlier and later frame's offsets (e0 + e1 = 0, symmetric about the output sample); v the frame
// distance of the value pair and f0, f1 its offsets (f0 + f1 = 1, symmetric about the half sample after it).
struct Sr7YOffsets {
  int u, v, e0, e1, f0, f1;
};
extern const std::array<Sr7YOffsets, 8> sr7YOffsetTable;

// The work region's margins: 22 columns and 18 rows on every side.
inline constexpr int kSr7YMarginX = 22;
inline constexpr int kSr7YMarginY = 18;

int sr_2X_7YFrameYCbCr(const PIMG3<unsigned char>* frames, int c, PIMG3<unsigned char>* p00, PIMG3<unsigned char>* p10,
                       PIMG3<unsigned char>* p01, PIMG3<unsigned char>* p11, const float strength[4],
                       const float prior[4], int candidates, int confidence);

template <class Log>
int sr_2X_7YFrameYCbCr(const PIMG3<unsigned char>* frames, int c, PIMG3<unsigned char>* p00, PIMG3<unsigned char>* p10,
                       PIMG3<unsigned char>* p01, PIMG3<unsigned char>* p11, const float strength[4],
                       const float prior[4], int candidates, int confidence, Log& log);

extern template int sr_2X_7YFrameYCbCr<CandidateRecorder>(const PIMG3<unsigned char>*, int, PIMG3<unsigned char>*,
                                                          PIMG3<unsigned char>*, PIMG3<unsigned char>*,
                                                          PIMG3<unsigned char>*, const float[4], const float[4], int,
                                                          int, CandidateRecorder&);

}  // namespace rklib
