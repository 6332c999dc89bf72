// Motion-compensated temporal filters of one 8-bit YCbCr frame from an odd number (1 .. 9) of consecutive frames
// centred on it. Over a work region every sample is blended (McAccumulator) from its own value and its best
// candidates of two kinds, each with a per-sample matching cost from the pair maps:
//   spatial:  the mean of two centre samples symmetric about the sample (the 16 pairs of pairOffsets, phase (0, 0)),
//             kept in slots 0 .. u - 1;
//   temporal: the mean of a sample of frame half - pos and one of frame half + pos, symmetric about the sample's
//             motion-compensated position (one global motion (gx, gy) per frame step plus a square search grid per
//             distance pos from mcSearchTables), kept in slots u .. u + v - 1.
// Before any matching the luma of every frame is sharpened in place (UnsharpMask, 3 x 3 Gaussian, gain lumaGain).
//
// sr_filtMC_NFrameYCbCr arguments:
//   frames        2 half + 1 frames, the centre frames[half]; every frame at least the centre's size W x H. Their
//                 luma is sharpened in place (lumaGain above 1.05) once the strength lets the filter run.
//   half          0 .. 4.
//   dst           the result, given the centre's size: over the work region the blend, outside it the sharpened
//                 centre. The work region, with (rx, ry) = motionRange, starts at (half rx + 8, half ry + 8) and
//                 measures (W - 2 half rx - 16) x (H - 2 half ry - 16).
//   strength      weight fall-off of the blend; below 0.50001f (or NaN) dst is a copy of the centre (result 1) and
//                 the frames are left as they are.
//   lumaGain      unsharp gain of Y (Cb and Cr are not sharpened).
//   prior         weight of the sample's own value in the blend (x 255).
//   chromaWeight  the chroma term's gain trunc(64 chromaWeight), held to 0 .. 255 (4.0 or more gives 255).
//   slotCounts    {u, v}: u >= 1, v >= 1, u + v <= 12.
//   balance       temporal candidates when above 0.05, spatial ones when below 0.95 (widened to double). Above 0.5
//                 the spatial costs are scaled by trunc(128 balance) / 64, at or below it the temporal ones by
//                 trunc(128 (1 - balance)) / 64 (single precision), each gain held to 0 .. 255.
//   motionRange   {rx, ry} >= 0, the largest motion per frame step of the global search.
//   confidence    non-zero: plane 2 of the work region receives the blend's confidence map (mean slot weight).
// sr_filtMCW_NFrameYCbCr takes costSigmas after balance: the sigma of the Gaussian that ends the spatial (element 0)
// and the temporal (element 1) cost maps, in place of their 5 x 5 mean (none at 0.8 or below).
//
// Result 1 when filtered (or copied for a small strength); 0 when the input is rejected, with a copy of the centre
// as it came in dst and the frames untouched: a work region below 2 x 2, slot counts outside the limits, half above
// 4, a negative motion range, a frame smaller than the centre or without samples, a missing slot count, range or
// sigma array. A negative half, a null frame array or dst, or a centre without samples return 0 and write nothing.
// MemoryException when memory is short (the frames may then be sharpened and dst hold the centre).
//
// The members with a trailing candidate log (candidate_seam.h) record every pair map and insert: spatial pairs in
// list order, then temporal candidates by ascending distance, then y offset, then x offset.
#pragma once

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The square search grids of the temporal candidates by frame distance 1 .. 4: per distance one row of ascending
// offsets that serves as the x offsets and as the y offsets, and its length (0: no candidate at that distance).
struct McSearchRows {
  int offsets[4][7];
  int counts[4];
};
extern const McSearchRows mcSearchTables[3];

// The set for a global motion (gx, gy) per frame step: 0 for no motion, 1 when both components are at most 1
// (signed: -4 counts as at most 1), else 2.
inline int mcSearchSetFor(int gx, int gy) {
  if (gx == 0 && gy == 0) return 0;
  return gx <= 1 && gy <= 1 ? 1 : 2;
}

int sr_filtMC_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                          float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                          const int motionRange[2], int confidence);
int sr_filtMCW_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                           float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                           const float costSigmas[2], const int motionRange[2], int confidence);

template <class Log>
int sr_filtMC_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                          float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                          const int motionRange[2], int confidence, Log& log);
template <class Log>
int sr_filtMCW_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                           float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                           const float costSigmas[2], const int motionRange[2], int confidence, Log& log);

extern template int sr_filtMC_NFrameYCbCr<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*, float,
                                                             float, float, float, const int[2], float, const int[2],
                                                             int, CandidateRecorder&);
extern template int sr_filtMCW_NFrameYCbCr<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*, float,
                                                              float, float, float, const int[2], float, const float[2],
                                                              const int[2], int, CandidateRecorder&);

}  // namespace rklib
