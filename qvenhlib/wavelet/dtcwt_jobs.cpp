/*
 * Keeps a set of wavelet transforms sized for one plane shape and moves planes through them in
 * parallel. reallocTransforms must succeed first; loadAndForward then fills the transforms, and
 * inverseAndStore brings planes back with the same transforms, planes and size. Each job touches
 * only its own transform and its own slot of the result vectors.
 */
#include "qvenhlib/wavelet/dtcwt_jobs.h"

#include <new>
#include <vector>

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

int reallocTransforms(std::unique_ptr<CDTDWT2d>* const* slots, int count, int* width, int* height, int* levels,
                      int newWidth, int newHeight, int newLevels) {
  bool present = true;
  // An empty slot forces a rebuild even when the stored shape matches.
  for (int n = 0; n < count; ++n) present = present && *slots[n] != nullptr;
  if (present && *width == newWidth && *height == newHeight && *levels == newLevels) return 0;
  *width = *height = *levels = 0;
  for (int n = 0; n < count; ++n) slots[n]->reset();
  for (int n = 0; n < count; ++n) {
    slots[n]->reset(new (std::nothrow) CDTDWT2d(ImgSize{newWidth, newHeight}, newLevels));
    if (!*slots[n]) return 8;
  }
  *width = newWidth;
  *height = newHeight;
  *levels = newLevels;
  return 0;
}

bool planeHasSize(const GIMG<float>* plane, int width, int height) {
  return plane != nullptr && plane->roi != nullptr && plane->roiWidth == width && plane->roiHeight == height;
}

int loadAndForward(CDTDWT2d* const* transforms, const GIMG<float>* const* planes, int count, const ImgSize& size) {
  std::vector<int> loaded(count, 0), done(count, 0);
  parallelJobs(count, [&](int n) {
    loaded[n] = transforms[n]->image->copyFrom(planes[n]->roi, planes[n]->step, size);
    if (loaded[n] == 0) done[n] = transforms[n]->forward();
  });
  // A refused plane leaves its transform holding the previous call's coefficients, which must not be used.
  for (int n = 0; n < count; ++n)
    if (loaded[n] != 0) return 2;
  // Refused planes are reported before failed forwards, so 2 wins when both happen.
  for (int n = 0; n < count; ++n)
    if (done[n] != 0) return 8;
  return 0;
}

int inverseAndStore(CDTDWT2d* const* transforms, GIMG<float>* const* planes, int count, const ImgSize& size) {
  std::vector<int> done(count, 0);
  parallelJobs(count, [&](int n) {
    done[n] = transforms[n]->inverse(false);
    // A failed inverse skips the copy, so that plane stays as it was while others may already be
    // stored.
    if (done[n] == 0) transforms[n]->image->copyTo(planes[n]->roi, planes[n]->step, size);
  });
  for (int n = 0; n < count; ++n)
    if (done[n] != 0) return 8;
  return 0;
}

}  // namespace qvenh
