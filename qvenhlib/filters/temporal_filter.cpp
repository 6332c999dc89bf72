/*
 * Applies a five-tap weighted sum across consecutive float frames, in place, for one- and
 * three-channel images. Both exported functions forward to one template. It checks the frame list,
 * then filters frames 2 through count - 3 in order. Because it overwrites frames as it goes, it
 * keeps unfiltered copies of the last three frames in a ring of three slots and reads the two past
 * neighbours from there. The two future neighbours are still unfiltered and are read from the
 * frames directly.
 */
#include "qvenhlib/filters/temporal_filter.h"

#include <memory>

#include "prim/copy/copy.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

template <int n>
int temporalFilter5(IMG<float, n>* const* frames, int count, const float* w) {
  // Five frames are the fewest in which a frame has two neighbours on each side.
  if (count <= 4) return 0;
  if (frames == nullptr || w == nullptr) return 4;
  for (int i = 0; i < count; ++i)
    if (frames[i] == nullptr || frames[i]->roi == nullptr) return 4;
  const int width = frames[0]->roiWidth, height = frames[0]->roiHeight;
  for (int i = 1; i < count; ++i)
    if (frames[i]->roiWidth != width || frames[i]->roiHeight != height) return 2;

  // Unfiltered copies of frames i - 2, i - 1 and i, in slots i % 3.
  std::unique_ptr<IMG<float, n>> slots[3];
  for (auto& slot : slots) slot = std::make_unique<IMG<float, n>>(width, height);
  auto keep = [&](int i) {
    IMG<float, n>& slot = *slots[i % 3];
    checkStatus(prim::copy(frames[i]->roi, frames[i]->step, slot.data, slot.step, prim::Size{width, height}, n),
                kErrImageAlloc);
  };
  keep(0);
  keep(1);
  const int samples = width * n;
  // keep(i) must run before frame i is overwritten; it reuses the slot of frame i - 3, which no
  // later step reads. With count = 6, only frames 2 and 3 are filtered.
  for (int i = 2; i <= count - 3; ++i) {
    keep(i);
    IMG<float, n>& back2 = *slots[(i - 2) % 3];
    IMG<float, n>& back1 = *slots[(i - 1) % 3];
    for (int y = 0; y < height; ++y) {
      float* f = frames[i]->roiRow(y);
      const float* b2 = back2.row(y);
      const float* b1 = back1.row(y);
      const float* a1 = frames[i + 1]->roiRow(y);
      const float* a2 = frames[i + 2]->roiRow(y);
      for (int x = 0; x < samples; ++x) {
        float v = w[2] * f[x];
        v = v + w[0] * b2[x];
        v = v + w[1] * b1[x];
        v = v + w[3] * a1[x];
        f[x] = v + w[4] * a2[x];
      }
    }
  }
  for (auto& slot : slots) slot->release();
  return 0;
}

}  // namespace

int temporalFilter5_32f_C1(IMG<float, 1>* const* frames, int count, const float* weights) {
  return temporalFilter5(frames, count, weights);
}

int temporalFilter5_32f_C3(IMG<float, 3>* const* frames, int count, const float* weights) {
  return temporalFilter5(frames, count, weights);
}

}  // namespace qvenh
