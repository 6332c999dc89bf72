/*
 * Makes a first estimate of one phase from one image in two ways: phaseFilter runs each plane
 * through prim::filter2D with the phase's fixed kernel inside a 3-pixel frame, and phaseAverage
 * builds the phase from rounded means of neighbouring samples, copying the source for phase (0,
 * 0). Both are templates over the record kind that loop over the planes planeRecord gives, and the
 * exported functions only instantiate them for each sample type and plane count.
 */
#include "rklib/src/multiframe/phase_filters.h"

#include "prim/filter2d/filter2d.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// clang-format off
constexpr std::int32_t kTaps00[7 * 7] = {
    0,   0,   1,   2,   1,   0,   0,
    0,   2,  -6, -23,  -6,   2,   0,
    1,  -6, -18, 122, -18,  -6,   1,
    2, -23, 122, 724, 122, -23,   2,
    1,  -6, -18, 122, -18,  -6,   1,
    0,   2,  -6, -23,  -6,   2,   0,
    0,   0,   1,   2,   1,   0,   0};
// The taps of each table sum to its divisor in phaseKernels: 1024, and 1028 for kTaps11. kTaps01
// is this table transposed, 7 wide by 6 high.
constexpr std::int32_t kTaps10[6 * 7] = {
    0,   0,   2,   2,   0,   0,
    1,   1, -18, -18,   1,   1,
    4, -32,  67,  67, -32,   4,
    5, -43, 500, 500, -43,   5,
    4, -32,  67,  67, -32,   4,
    1,   1, -18, -18,   1,   1,
    0,   0,   2,   2,   0,   0};
constexpr std::int32_t kTaps01[7 * 6] = {
    0,   1,   4,   5,   4,   1,   0,
    0,   1, -32, -43, -32,   1,   0,
    2, -18,  67, 500,  67, -18,   2,
    2, -18,  67, 500,  67, -18,   2,
    0,   1, -32, -43, -32,   1,   0,
    0,   1,   4,   5,   4,   1,   0};
constexpr std::int32_t kTaps11[6 * 6] = {
    0,   2,   5,   5,   2,   0,
    2, -12, -42, -42, -12,   2,
    5, -42, 339, 339, -42,   5,
    5, -42, 339, 339, -42,   5,
    2, -12, -42, -42, -12,   2,
    0,   2,   5,   5,   2,   0};
// clang-format on

// The frame the filters leave unwritten, and the smallest source that has a filtered region.
constexpr int kFrame = 3;
// A 7-pixel source leaves a 1-pixel filtered region inside the two 3-pixel frames.
constexpr int kMinSource = 2 * kFrame + 1;

template <class Record>
int phaseFilter(const Record* src, Record* dst, int dx, int dy) {
  if (!isPhase(dx, dy)) return 0;
  const int w = src->width, h = src->height;
  // This returns 1 before the records are checked, so records without blocks pass here.
  if (w < kMinSource || h < kMinSource) return 1;
  // The destination must hold the whole source size, since it is written at source coordinates.
  if (!holds(dst, w, h) || !holds(src, w, h)) return 0;
  const PhaseKernel& kernel = phaseKernels[phaseIndex(dx, dy)];
  // Anchored at tap (3, 3) the 180-degree turn of the convolution reads a 6-tap axis at -2 .. +3 and a 7-tap
  // axis at -3 .. +3; the kernels are point-symmetric, so they apply as listed.
  for (int p = 0; p < planeCount(src); ++p) {
    const auto s = planeRecord(src, p);
    const auto d = planeRecord(dst, p);
    // Both images are entered at (3, 3), anchored at tap (3, 3): for w = 10, outputs x = 3 .. 6
    // read columns 0 .. 9 on a 7-tap axis and 1 .. 9 on a 6-tap axis.
    checkStatus(prim::filter2D(s.row(kFrame) + kFrame, s.step, d.row(kFrame) + kFrame, d.step,
                               prim::Size{w - 2 * kFrame, h - 2 * kFrame}, kernel.taps,
                               prim::Size{kernel.width, kernel.height}, kFrame, kFrame, kernel.divisor),
                MemoryException{});
  }
  return 1;
}

template <class T>
int copyWhole(const PIMG<T>* src, PIMG<T>* dst) {
  return copyImg(src, dst);
}
template <class T>
int copyWhole(const PIMG3<T>* src, PIMG3<T>* dst) {
  return copyImg(src, dst);
}

template <class Record>
int phaseAverage(const Record* src, Record* dst, int dx, int dy) {
  using T = SampleOf<Record>;
  if (!isPhase(dx, dy)) return 0;
  const int w = src->width, h = src->height;
  // The copy's status is checked only for a source with area, so an empty source still returns 1.
  if (dx == 0 && dy == 0) {
    const int status = copyWhole(src, dst);
    if (w > 0 && h > 0) checkStatus(static_cast<prim::Status>(status), MemoryException{});
    return 1;
  }
  // Each mean reads one sample to the right or below, so the region loses the last column and row;
  // a 1-pixel-wide source writes nothing and returns 1.
  const prim::Size region{w - 1, h - 1};
  if (region.width <= 0 || region.height <= 0) return 1;
  if (!holds(dst, region.width, region.height) || !holds(src, w, h)) return 0;
  ScopedImg<PIMG<T>> work;
  if (dx == 1 && dy == 1) allocImg(work.get(), makeSize(w, h));
  for (int p = 0; p < planeCount(src); ++p) {
    const auto s = planeRecord(src, p);
    const auto d = planeRecord(dst, p);
    if (dy == 0) {
      averageRegions(s.data, s.step, s.data + 1, s.step, d.data, d.step, region);
    } else if (dx == 0) {
      averageRegions(s.data, s.step, s.row(1), s.step, d.data, d.step, region);
    } else {
      // Phase (1, 1) takes three rounded steps: the mean along row y into work, the mean along row
      // y + 1 into dst, then the mean of the two written over dst, which averageRegions allows.
      averageRegions(s.data, s.step, s.data + 1, s.step, work->data, work->step, region);
      averageRegions(s.row(1), s.step, s.row(1) + 1, s.step, d.data, d.step, region);
      averageRegions<T>(work->data, work->step, d.data, d.step, d.data, d.step, region);
    }
  }
  return 1;
}

}  // namespace

// Indexed by phaseIndex, so entry 1 is phase (1, 0), whose 6 taps lie along x.
const std::array<PhaseKernel, 4> phaseKernels = {{
    {7, 7, 1024, kTaps00},
    {6, 7, 1024, kTaps10},
    {7, 6, 1024, kTaps01},
    {6, 6, 1028, kTaps11},
}};

int phaseFilter_8uC3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int dx, int dy) {
  return phaseFilter(src, dst, dx, dy);
}
int phaseFilter_16sC3(const PIMG3<short>* src, PIMG3<short>* dst, int dx, int dy) {
  return phaseFilter(src, dst, dx, dy);
}
int phaseFilter_16sC1(const PIMG<short>* src, PIMG<short>* dst, int dx, int dy) {
  return phaseFilter(src, dst, dx, dy);
}
int phaseFilter_8uC1(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int dx, int dy) {
  return phaseFilter(src, dst, dx, dy);
}

int phaseAverage_8uC3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int dx, int dy) {
  return phaseAverage(src, dst, dx, dy);
}
int phaseAverage_8uC1(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int dx, int dy) {
  return phaseAverage(src, dst, dx, dy);
}
int phaseAverage_16sC3(const PIMG3<short>* src, PIMG3<short>* dst, int dx, int dy) {
  return phaseAverage(src, dst, dx, dy);
}
int phaseAverage_16sC1(const PIMG<short>* src, PIMG<short>* dst, int dx, int dy) {
  return phaseAverage(src, dst, dx, dy);
}

}  // namespace rklib
