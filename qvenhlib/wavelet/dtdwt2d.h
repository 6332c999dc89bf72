// Two-dimensional dual-tree complex wavelet transform of one float plane.
//
// Four real separable trees (tree pair (i, j): filter set i along rows, set j along columns; level 0 with the
// near-symmetric first-stage filters, further levels with the Q-shift filters) are combined per detail sub-band
// into six oriented complex sub-bands per level. Borders are periodic with the padded plane size as period, so
// forward followed by inverse gives the plane back at any plane size.
#pragma once

#include <cmath>
#include <memory>

#include "qvenhlib/wavelet/wavelet_band.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Filter rows, 10 taps each: synthesis further levels (tree b low, tree b high, tree a low, tree a high),
// synthesis first level, analysis further levels, analysis first level (same order in each group of four).
extern const float dtcwtFilters[16][10];
// Magnitude scale per level that brings the levels' noise to a common measure.
extern const float dtcwtLevelNorm[8];
extern const float dtcwtBandWeight[8][2][2][3];

// The filter rows of trees i (rows) and j (columns); false, with null rows, for a tree other than 0 or 1.
bool selectAnalysisFilters(bool firstLevel, int i, int j, const float** rowLow, const float** rowHigh,
                           const float** colLow, const float** colHigh);
bool selectSynthesisFilters(bool firstLevel, int i, int j, const float** rowLow, const float** rowHigh,
                            const float** colLow, const float** colHigh);

// One level of tree pair (i, j): in (w x h, multiples of 4, margins filled periodically) into the sub-bands
// o0 (low/low), o1 (rows low, columns high), o2 (rows high, columns low), o3 (high/high), each w/2 x h/2.
// 0; 2 for bands of the wrong shape or border; 4 for a tree index other than 0 or 1; 6 when a filter pass
// cannot run (its work bands could not be made).
int analyzeLevel(bool firstLevel, int i, int j, WaveletBand& in, WaveletBand& o0, WaveletBand& o1, WaveletBand& o2,
                 WaveletBand& o3, WaveletScratch& scratch);
// The inverse: out = rows(high, columns(low, c2) + columns(high, c3)) + rows(low, columns(low, c0) + columns(high,
// c1)) over out's region, replacing it, or added to it with `accumulate`. The sub-bands' margins must be filled.
// Codes as for the analysis.
int synthesizeLevel(bool firstLevel, int i, int j, WaveletBand& c0, WaveletBand& c1, WaveletBand& c2, WaveletBand& c3,
                    WaveletBand& out, WaveletScratch& scratch, bool accumulate = false);

// a, b := (a + b) / sqrt(2), (a - b) / sqrt(2) over the regions; its own inverse. false unless sameShape.
bool combinePair(WaveletBand& a, WaveletBand& b);

class CDTDWT2d {
 public:
  // Builds the transform for a plane of `size` and `levels` levels: the plane band padded to W0 x H0, the
  // smallest multiples of 2^(levels+1) not below the size, and every coefficient band. Throws 5 for levels
  // outside 0..7, 2 for a non-positive size, and the band and image allocation codes.
  CDTDWT2d(const ImgSize& size, int levels);
  CDTDWT2d(const CDTDWT2d&) = delete;
  CDTDWT2d& operator=(const CDTDWT2d&) = delete;

  // Frees everything; throws 103 (after freeing all) when a band's guard row was overwritten.
  void release();

  // The plane must have been loaded into `image` (copyFrom or copyFromImage). 0, or the first level bank code.
  // With 0 levels there is nothing to do.
  int forward();
  // Undoes the tree combination and synthesises every level back into `image`; the last step averages the
  // four tree pairs. With recombine the coefficients are left in the combined form again. 0, or a bank code.
  int inverse(bool recombine);

  // Level 0..levels-1, orientation 0..5: real or imaginary part; level == levels, orientation 0..3: the low
  // band of tree pair (0,0), (0,1), (1,0), (1,1). Null otherwise.
  GIMG<float>* band(int level, int orientation, bool real) const;
  // out = sqrt(re^2 + im^2) over out's size (times dtcwtLevelNorm[level] when normalising); at level == levels
  // the low band is both parts. 1; 0 (nothing written) for a band that does not exist or an out of another size.
  int magnitude(int level, int orientation, bool normalise, GIMG<float>& out) const;
  float bandWeight(int level, int orientation, bool flag) const;

  int paddedWidth() const { return image->regionWidth(); }
  int paddedHeight() const { return image->regionHeight(); }

  std::unique_ptr<WaveletBand> image;
  int levels = 0;
  std::unique_ptr<WaveletBand> bands[8][2][2][4];
  std::unique_ptr<WaveletScratch> scratch[8];

 private:
  int combineLevels();
};

// The magnitude of a complex coefficient, in single precision.
inline float complexMagnitude(float re, float im) {
  return std::sqrt(re * re + im * im);
}

// Vertical tree j and sub-band k of orientation o (0..5).
struct DtcwtOrientation {
  int j;
  int k;
};
extern const DtcwtOrientation dtcwtOrientations[6];

}  // namespace qvenh
