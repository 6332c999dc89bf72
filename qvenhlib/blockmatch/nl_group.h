// Pieces the block-matching denoisers share when they build and aggregate groups of patches.
#pragma once

#include <memory>
#include <vector>

#include "prim/core/status.h"
#include "prim/fft/fft.h"
#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The p x p separable Hamming window w[y] * w[x], w[m] = 0.54 - 0.46 cos(2 pi m / (p - 1)).
std::unique_ptr<GIMG<float>> makeHammingWindow2D(int p);

// Sets the cost-map cells within rx columns and ry rows of (u, v) to 1e20, clipped to the map.
void excludeAround(IMG<float, 1>& costMap, int u, int v, int rx, int ry);

struct Match {
  int u;
  int v;
  float cost;
};
// Greedy search of a cost map: the first smallest cost in row-major order among the candidate origins of a
// p x p patch (the top-left (map - p + 1) squared corner), again and again with exclusions in between. Keeps the
// minimum of every candidate row, so that a pick reads one column of minima and one row, and an exclusion
// refreshes only the rows it wrote. One per worker; the row store is reused from block to block.
class CandidateSearch {
 public:
  // Starts on a map; later writes to the map must go through exclude.
  void start(IMG<float, 1>& costMap, int p);
  Match best() const;
  // excludeAround, then the minima of the rows it touched.
  void exclude(int u, int v, int rx, int ry);

 private:
  IMG<float, 1>* map_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::vector<float> rowMin_;
};

// Soft-ramp gains in place on spectral magnitudes m: (m - tau) / ((ramp - 1) tau), kept in [floor, 1]. Where
// that scale is not finite (a threshold of 0: flat or clipped content) the gains take its limit, 1 above tau
// and the floor below, so that no NaN reaches a group.
void rampGains(float* g, int len, float tau, float ramp, float floor);

struct AlignedFree {
  void operator()(float* p) const;
};
// Floats from prim::alignedAlloc.
using AlignedFloats = std::unique_ptr<float[], AlignedFree>;

// What one worker of a block-matching denoiser keeps from block to block: the matches of the current block
// (match 0 is the reference block), the group and gain buffers, the candidate search, and the p x p window
// scaled by an aggregation weight.
struct GroupWork {
  int matchX[32] = {};
  int matchY[32] = {};
  float matchCost[32] = {};
  prim::FftBuffer groupBuffer;
  AlignedFloats gainBuffer;
  CandidateSearch search;
  std::unique_ptr<GIMG<float>> tile;
};

// The in-place 3-D transforms of n x p x p real samples for each group size n = sizes[i], planned on `scratch`
// (at least 32 patch slots). Throws 106 when a plan is not created.
void makeGroupPlans(float* scratch, int p, const int* sizes, int count, prim::FftPlan* forward,
                    prim::FftPlan* inverse);

// Copies the p x p patch of `image` at (x, y) into a slot of p rows of rowFloats floats.
void gatherPatch(IMG<float, 1>& image, int x, int y, int p, float* slot, int rowFloats);
// Adds a slot's p x p samples into `image` at (x, y) and returns the primitive's status. The caller holds the
// library lock and checks the status once it has left the critical section (an exception must not leave one).
prim::Status addPatch(const float* slot, int rowFloats, IMG<float, 1>& image, int x, int y, int p);

}  // namespace qvenh
