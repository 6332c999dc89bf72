// Single-frame 2x enlargement of a YCbCr image held as three planes (plane 0 Y): the four phase images of a
// PhaseSet, each of the source's size, made without other frames.
//
// Each phase image is first the polyphase filter of its phase, then up to two refinement passes replace every
// sample of the refined region (the source less 6 samples on every side) by a weighted mean of its estimate and
// of the means of the symmetric source pairs about the phase position (pairOffsets), each pair weighted by how well
// it agrees with the estimate and with itself (edge-directed interpolation). Only the luma decides the weights;
// the chroma planes are averaged with the luma's weights. The three half-sample phases are then clamped so that
// their luma stays within the range of the neighbouring phase (0, 0) samples (no overshoot).
//
// Per phase k in PhaseSet order, strength[k] is the width s of the weight curve (in cost units); a strength not
// above 0.1f (a single-precision compare), or NaN, leaves the phase as its filter made it. prior[k] weighs the current
// estimate against the pairs: 8-bit weights run 0 .. 254 and the prior counts 255 x prior[k]; 16-bit weights run 0 .. 1
// and the prior counts as it is. The second pass of a phase has strength 0.75 s. clampTwice also clamps after the
// second pass.
//
// Result 1. The four phase images must hold at least the source's size (else 0, nothing written). A source smaller
// than 13 x 13 has no refined region: the four outputs are the phase filters and the result is 0. Outside the
// refined region the outputs keep the phase filters' values, and in their outer 3 samples what the caller left.
// MemoryException when the work images cannot be allocated.
#pragma once

#include <cstdint>

#include "rklib/src/multiframe/weight_tables.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The refined region starts this far into the images on every side.
inline constexpr int kSn2xMargin = 6;

// What one refinement pass needs and the images it reuses for every pair: allocated once per enlargement.
template <class T>
struct Sn2xWorkBase {
  int marginX = kSn2xMargin;
  int marginY = kSn2xMargin;
  float prior = 0.f;  // the current pass's prior weight
  int pairCount = 0;  // the current phase's pairs
  const int* dxList = nullptr;
  const int* dyList = nullptr;
  int medianType = 0;                  // median of the cost: 0 none, 3 the 5 x 5 square
  ImgSize region{};                    // the refined region's size
  ScopedImg<PIMG3<float>> sums;        // weighted sums of the three planes, region-sized
  ScopedImg<PIMG<float>> weightTotal;  // sum of the weights, region-sized
  ScopedImg<PIMG<float>> weight;       // one row: a pair's weights as floats
  ScopedImg<PIMG<T>> cost;             // a pair's cost
  ScopedImg<PIMG<T>> scratch;          // its median

  // MemoryException when an image cannot be allocated (those made are released).
  Sn2xWorkBase(int regionWidth, int regionHeight, int marginX, int marginY);
};

struct Sn2xWork : Sn2xWorkBase<unsigned char> {
  using Sn2xWorkBase::Sn2xWorkBase;
  std::uint8_t weights[kWeightTableSize] = {};  // weight by cost of the current pass
};

struct Sn2xWork16 : Sn2xWorkBase<short> {
  Sn2xWork16(int regionWidth, int regionHeight, int marginX, int marginY);
  int knotCount = kExpCurveKnots;
  float knots[kExpCurveKnots] = {};  // the weight curve's costs for the pass's strength, last 1e30
  float knotValues[kExpCurveKnots] = {};
  // The curve at every cost 0 .. 32767 (costs are never negative), as the curve's lookup gives it.
  ScopedImg<PIMG<float>> curveTable;
};

// Sets the pass's strength s (the weight table with factor 254.999, or the curve with last knot 1e30), prior
// (8-bit: 255 x prior) and median type.
void prepareSn2xPass(Sn2xWork* work, float s, float prior, int medianType);
void prepareSn2xPass(Sn2xWork16* work, float s, float prior, int medianType);

// One refinement pass of the phase image in place over the work's region at its margins. 1, or 0 (nothing
// changed) when (dx, dy) is not a phase or the images do not cover the region with its margins. Per region
// sample, with P the estimate, S the source and the phase's pairs (A, B):
//   cost = rne((min(255, |A0 - P0| + |B0 - P0|) + |A0 - B0|) / 2)  (16-bit: saturating differences, sum at 32767)
//   cost median-filtered by the median type, W = weight of the cost (table or curve)
//   P_j = (prior P_j + sum of W x rne((A_j + B_j) / 2)) / (prior + sum of W), rounded and saturated, in float
// Where the weight total is 0 (prior 0 and every weight 0) the estimate stays.
int sn2xPairRefine_8u(Sn2xWork* work, const PIMG3<unsigned char>* src, PIMG3<unsigned char>* phase, int dx, int dy);
int sn2xPairRefine_16s(Sn2xWork16* work, const PIMG3<short>* src, PIMG3<short>* phase, int dx, int dy);

// Clamps the phase image in place against the reference (phase (0, 0)) for marginX <= x < w - marginX and
// marginY <= y < h - marginY, w x h the phase image's size: where P's luma lies above both (all four for (1, 1))
// neighbouring reference samples, P takes the three planes of the one with the greatest luma; below all of them,
// of the one with the least. Neighbours: (1, 0) Q(x, y), Q(x + 1, y), the later one of equal greatest and the
// earlier one of equal least; (0, 1) Q(x, y), Q(x, y + 1), likewise; (1, 1) Q(x, y), Q(x + 1, y), Q(x, y + 1),
// Q(x + 1, y + 1), the earliest of equals. Phase (0, 0) or any other pair changes nothing, as does a reference
// smaller than the region's reads.
void sn2xClamp_8u(PIMG3<unsigned char>* phase, int dx, int dy, int marginX, int marginY,
                  const PIMG3<unsigned char>* reference);
void sn2xClamp_16s(PIMG3<short>* phase, int dx, int dy, int marginX, int marginY, const PIMG3<short>* reference);

int sn2x_8uYUV(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* p00, PIMG3<unsigned char>* p10,
               PIMG3<unsigned char>* p01, PIMG3<unsigned char>* p11, const float strength[4], const float prior[4],
               int clampTwice);
int sn2x_16sYUV(const PIMG3<short>* src, PIMG3<short>* p00, PIMG3<short>* p10, PIMG3<short>* p01, PIMG3<short>* p11,
                const float strength[4], const float prior[4], int clampTwice);

}  // namespace rklib
