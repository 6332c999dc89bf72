// The steps the wavelet denoisers share: keeping a set of transforms for one plane shape, loading planes into
// them, visiting the oriented sub-bands level by level, and bringing planes back, in parallel where each job
// owns its transform.
#pragma once

#include <memory>

#include "prim/core/cpu.h"
#include "qvenhlib/wavelet/dtdwt2d.h"
#include "foundation/parallel.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Keeps `count` transforms for a width x height plane with `levels` levels: nothing happens when the stored
// shape already matches and every transform is there; otherwise all are rebuilt. 0, or 8 (shape cleared) when a
// transform object cannot be made; transform exceptions propagate with the shape cleared.
int reallocTransforms(std::unique_ptr<CDTDWT2d>* const* slots, int count, int* width, int* height, int* levels,
                      int newWidth, int newHeight, int newLevels);

// True when the plane is there and its region is width x height.
bool planeHasSize(const GIMG<float>* plane, int width, int height);

// Loads planes[n] (their regions, of `size`) into transforms[n] and runs the forward transform, one job per
// transform. 0; 2 when a transform refuses its plane (smaller than half its padded size); 8 when a forward
// transform fails.
int loadAndForward(CDTDWT2d* const* transforms, const GIMG<float>* const* planes, int count, const ImgSize& size);

// Runs the inverse transforms and copies their planes out to planes[n], one job per transform. 0, or 8 when
// an inverse fails (that plane is left as it was).
int inverseAndStore(CDTDWT2d* const* transforms, GIMG<float>* const* planes, int count, const ImgSize& size);

// Runs job(n) for n = 0 .. count-1 in one parallel region (static schedule, each thread with flush-to-zero);
// the first exception a job throws is rethrown here after the region.
template <class Job>
void parallelJobs(int count, Job job) {
  ParallelErrors errors;
#pragma omp parallel if (count > 1)
  {
    prim::FpModeScope fp;
#pragma omp for schedule(static)
    for (int n = 0; n < count; ++n) errors.run([&] { job(n); });
  }
  errors.rethrow();
}

// Calls visit(level, orientation) for the six orientations of every level, the orientations of a level in
// parallel. The visits of one level must touch disjoint bands.
template <class Visit>
void forEachOrientation(int levels, Visit visit) {
  for (int level = 0; level < levels; ++level) parallelJobs(6, [&](int o) { visit(level, o); });
}

}  // namespace qvenh
