// Pieces the block-matching denoisers share when they build and aggregate groups of patches.
#pragma once

#include <memory>

#include "rkdll/src/img.h"

namespace nl {

// The p x p separable Hamming window w[y] * w[x], w[m] = 0.54 - 0.46 cos(2 pi m / (p - 1)).
std::unique_ptr<GIMG<float>> makeHammingWindow2D(int p);

// Sets the cost-map cells within rx columns and ry rows of (u, v) to 1e20, clipped to the map.
void excludeAround(IMG<float, 1>& costMap, int u, int v, int rx, int ry);

struct Match {
  int u;
  int v;
  float cost;
};
// The first smallest cost in row-major order among the candidate origins of a p x p patch (the top-left
// (map - p + 1) squared corner of the map).
Match bestCandidate(IMG<float, 1>& costMap, int p);

// Copies the p x p patch of `image` at (x, y) into a slot of p rows of rowFloats floats.
void gatherPatch(IMG<float, 1>& image, int x, int y, int p, float* slot, int rowFloats);
// Adds a slot's p x p samples into `image` at (x, y). The caller holds the library lock.
void addPatch(const float* slot, int rowFloats, IMG<float, 1>& image, int x, int y, int p);

}  // namespace nl
