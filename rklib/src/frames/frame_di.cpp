/*
 * Deinterlaces one frame from five planar sources. computeFrame first finds the centre field from
 * the frame time, period and parity. It then checks the planes, handles missing sources and copies
 * the middle luma's border blocks. runTiles then runs the field deinterlacer tile by tile under
 * the progress callback, and makeChroma builds the chroma from the middle source. When the engine
 * gives no parameters or pool, defaults and a per-computation pool are used instead.
 */
#include "rklib/src/frames/frame_di.h"

#include <omp.h>

#include <algorithm>

#include "prim/core/cpu.h"
#include "foundation/parallel.h"
#include "rklib/src/frames/tile_progress.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg_border.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

constexpr int kSources = 5;
constexpr int kMiddle = 2;
// Capped by the image size in computeFrame, so a tiny image copies only what it has.
constexpr int kBorder = 2;  // rows and columns of the luma taken from the middle source as they are

template <class T>
struct SamplesDI;
template <>
struct SamplesDI<u8> {
  // di2 is in 8-bit levels; for 16-bit frames it is multiplied by 128.
  static constexpr float kStrengthScale = 1.f;
  static constexpr bool kTraceProgress = true;
  // Forwards one tile, with the field flags and candidate parameters, to the 8-bit deinterlacer.
  static int tile(const PIMG<u8>* const* luma, PIMG<u8>* out, int x0, int y0, int tw, int th, int centreEven,
                  int evenFirst, float b, float c, int d, float x, DIBlockWorkspace<u8>& ws) {
    return diBlock_8u(luma, kSources, out, x0, y0, tw, th, centreEven, evenFirst, b, c, d, x, ws);
  }
};
template <>
struct SamplesDI<short> {
  static constexpr float kStrengthScale = 128.f;
  static constexpr bool kTraceProgress = false;
  static int tile(const PIMG<short>* const* luma, PIMG<short>* out, int x0, int y0, int tw, int th, int centreEven,
                  int evenFirst, float b, float c, int d, float x, DIBlockWorkspace<short>& ws) {
    return diBlock_16s(luma, kSources, out, x0, y0, tw, th, centreEven, evenFirst, b, c, d, x, ws);
  }
};

template <class T>
bool hasPlane(const PIMG<T>& p, int width, int height) {
  return p.data != nullptr && p.width == width && p.height == height;
}

// Used wherever `params` is null.
const DeintParams kDefaultParams{};

}  // namespace

// With period 100: time 110 gives rem 10 <= 25, the earlier field; time 130 gives rem 30, neither
// bound, so parity decides. A negative time gives a negative rem, which is <= period / 4, so the
// earlier field is taken. A period <= 0 always takes the earlier field.
CentreField centreFieldAt(int time, int period, int parity, int diFlag) {
  bool first = true;
  if (period > 0) {
    const long long rem = static_cast<long long>(time) % period;
    first = rem <= period / 4 || rem >= 3LL * period / 4 || parity != 0;
  }
  // The earlier field lies on the even rows when diFlag is 0.
  const bool even = first == (diFlag == 0);
  return CentreField{first, even ? 0 : 1};
}

template <class T>
int CFrameDIP<T>::runTiles(const PIMG<T>* const luma[5], CentreField centre, float balance) {
  const int w = luma[0]->width, h = luma[0]->height;
  const TileAxisDI ax = tileColumnsDI(w), ay = tileRowsDI(h);
  const DeintParams& p = params != nullptr ? *params : kDefaultParams;
  const float b = p.di2 * SamplesDI<T>::kStrengthScale;
  // The deinterlacer takes both field flags as 0 or 1 ints.
  const int centreEven = centre.rowShift == 0 ? 1 : 0, evenFirst = p.diFlag == 0 ? 1 : 0;
  // Made only in case `pool` is null; its workspaces are freed when runTiles returns.
  DIBlockPool<T> own;
  DIBlockPool<T>& workspaces = pool != nullptr ? *pool : own;
  workspaces.reserve(omp_get_max_threads());
  PIMG<T>* out = &this->planes[0];
  return runTilesWithProgress(ax.count * ay.count, progress, user, SamplesDI<T>::kTraceProgress, [&](int k) {
    // Same row-major tile numbering as the 2x frame; tiles starting outside the image are skipped.
    const long long x0 = static_cast<long long>(k % ax.count) * ax.size;
    const long long y0 = static_cast<long long>(k / ax.count) * ay.size;
    if (x0 >= w || y0 >= h) return;
    workspaces.withOwn([&](DIBlockWorkspace<T>& ws) {
      SamplesDI<T>::tile(luma, out, static_cast<int>(x0), static_cast<int>(y0), ax.size, ay.size, centreEven, evenFirst,
                         b, p.di3, p.diInt, balance, ws);
    });
  });
}

template <class T>
void CFrameDIP<T>::makeChroma(const CFrameP<T>& middle, int rowShift) {
  // Collects exceptions from both parallel iterations and rethrows after the region.
  ParallelErrors errors;
#pragma omp parallel for schedule(static)
  for (int plane = 1; plane <= 2; ++plane)
    errors.run([&] {
      prim::FpModeScope fp;
      PIMG<T>* out = &this->planes[plane];
      checkStatus(copyImg(&middle.planes[plane], out), MemoryException{});  // sized alike: a plain copy
      // Rows of the other field: the rounded mean of the centre rows above and below, h / 2 - 2 of them.
      const int rows = out->height / 2 - 2;
      if (rows <= 0) return;
      const int step2 = 2 * out->step;
      // Row rowShift+1+2i becomes the mean of rows rowShift+2i and rowShift+2i+2. For h = 10 and
      // rowShift 0 that is rows 1, 3, 5, and rows 7..9 keep the copied values.
      averageRegions(out->row(rowShift), step2, out->row(rowShift + 2), step2, out->row(rowShift + 1), step2,
                     prim::Size{out->width, rows});
    });
  errors.rethrow();
}

template <class T>
int CFrameDIP<T>::computeFrame() {
  if (this->depend == nullptr || this->depend->count != kSources || this->sources == nullptr ||
      this->sources->count < kSources)
    return kFrameDIBadCount;
  // Non-DI dependency objects give parity 0.
  const auto* di = dynamic_cast<const DependTimesDI*>(this->depend);
  const DeintParams& p = params != nullptr ? *params : kDefaultParams;
  // Computed before any check, from this frame's own time.
  const CentreField centre = centreFieldAt(this->time, this->depend->period, di != nullptr ? di->parity : 0, p.diFlag);

  // Five planar frames of this frame's size, with chroma where this frame makes chroma.
  const int w = this->planes[0].width, h = this->planes[0].height;
  // Chroma is made only when this frame has three planes; its sources then need chroma only in the
  // middle slot.
  const bool chroma = this->planeCount >= 3;
  if (!hasPlane(this->planes[0], w, h) ||
      (chroma && !(hasPlane(this->planes[1], w, h) && hasPlane(this->planes[2], w, h))))
    return kFrameBadPlanes;
  const CFrameP<T>* frames[kSources];
  const PIMG<T>* luma[kSources];
  for (int k = 0; k < kSources; ++k) {
    frames[k] = dynamic_cast<const CFrameP<T>*>(this->sources->frames[k]);
    if (frames[k] == nullptr || !hasPlane(frames[k]->planes[0], w, h)) return kFrameBadPlanes;
    luma[k] = &frames[k]->planes[0];
  }
  const CFrameP<T>& middle = *frames[kMiddle];
  if (chroma && !(middle.planeCount >= 3 && hasPlane(middle.planes[1], w, h) && hasPlane(middle.planes[2], w, h)))
    return kFrameBadPlanes;

  // Missing sources: without the middle one there is nothing to show; without another, no temporal candidates.
  float balance = p.di4;
  for (const CFrameP<T>* f : frames)
    if (f->time == NoTime) {
      if (middle.time == NoTime) {
        this->time = NoTime;
        return kFrameOk;
      }
      balance = 0.f;
      break;
    }

  // The border comes straight from the middle source before the tiles fill the interior.
  checkStatus(copyBorderBlocks(&middle.planes[0], &this->planes[0], std::min(kBorder, w), std::min(kBorder, h)),
              MemoryException{});
  const int rc = runTiles(luma, centre, balance);
  // Runs even when the callback stopped the tiles; their result is returned afterwards.
  if (chroma) makeChroma(middle, centre.rowShift);
  return rc;
}

template class CFrameDIP<u8>;
template class CFrameDIP<short>;

}  // namespace rklib
