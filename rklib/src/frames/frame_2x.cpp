/*
 * Builds a 2x frame from seven planar sources in four stages. computeFrame checks the sources and
 * the 2w x 2h output planes, then uses the sources' times to decide whether the temporal balance
 * stays on. runTiles runs the seven-frame core tile by tile under the progress callback.
 * finishLuma fills the last luma row and column and may sharpen through a float copy on 0..1.
 * enlargeChroma makes one base chroma plane per channel, builds its three half-pixel shifted
 * images and interleaves all four into the output. Work memory lives in scratch_ and is reused by
 * every computation of the frame.
 */
#include "rklib/src/frames/frame_2x.h"

#include <omp.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "prim/arith/arith.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "prim/core/cpu.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/frames/phase_interleave.h"
#include "rklib/src/frames/tile_2x.h"
#include "rklib/src/frames/tile_progress.h"
#include "rklib/src/frames/workspace_pool.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg_border.h"
#include "rklib/src/records/pimg_copy.h"
#include "rklib/src/records/pimg_minmax.h"
#include "rklib/src/sharpen/enh_edge.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

// Slot count of the sources; kMiddle is the slot of the middle frame, the one chroma is centred
// on.
constexpr int kSources = 7;
constexpr int kMiddle = 3;

// Sample traits of the two frame types.
template <class T>
struct Samples2x;
template <>
struct Samples2x<u8> {
  // coreParams multiplies the strengths by this; for 16-bit frames it is 128, so a strength of 4
  // becomes 512.
  static constexpr float kStrengthScale = 1.f;
  // finishLuma divides by this to bring luma onto 0..1, and multiplies by it to bring it back.
  static constexpr float kFullScale = 255.f;
  // medianOf fills its sorted lists with this value before any sample is inserted.
  static constexpr u8 kTop = 255;
  static constexpr bool kTraceProgress = true;
  // Forwards one tile, given by its origin and nominal size, to the 8-bit core with the parameters
  // unpacked.
  static int tile(const PIMG<u8>* const* sources, int x0, int y0, int tw, int th, PIMG<u8>* out,
                  const SevenFrameParams& p, Tile2xWorkspace<u8>& ws) {
    return sr2xFrames_8u(sources, kSources, x0, y0, tw, th, out, p.strength, p.lumaGain, p.prior, p.slotCounts,
                         p.balance, ws);
  }
};
template <>
struct Samples2x<short> {
  static constexpr float kStrengthScale = 128.f;
  static constexpr float kFullScale = 32767.f;
  static constexpr short kTop = 32767;
  static constexpr bool kTraceProgress = false;
  static int tile(const PIMG<short>* const* sources, int x0, int y0, int tw, int th, PIMG<short>* out,
                  const SevenFrameParams& p, Tile2xWorkspace<short>& ws) {
    return sr2xFrames_16s(sources, kSources, x0, y0, tw, th, out, p.strength, p.lumaGain, p.prior, p.slotCounts,
                          p.balance, ws);
  }
};

// True only for a plane with data and exactly this size, so an unallocated plane of the right size
// fails.
template <class T>
bool hasPlane(const PIMG<T>& p, int width, int height) {
  return p.data != nullptr && p.width == width && p.height == height;
}

// Rows [first, last) of a record as a record of their own.
template <class T>
PIMG<T> rowsOf(const PIMG<T>& img, int first, int last) {
  // The band shares the record's memory and step; only the start pointer and height differ.
  return PIMG<T>{img.row(first), img.step, img.width, last - first};
}

// Picks the 8-bit or 16-bit border replicator; per the header this fills the last row and column
// from the ones before them.
template <class T>
int replicateLastRowAndColumn(PIMG<T>* plane) {
  if constexpr (std::is_same_v<T, u8>)
    return replicateBorder_8u(plane, 0, 1, 0, 1);
  else
    return replicateBorder_16s(plane, 0, 1, 0, 1);
}

// Work images of the chroma path, w x h each.
template <class T>
struct ChromaWork {
  // Sizes only the four phase images; medianOf sizes the sorted lists and the mask itself.
  void fit(int w, int h) {
    const ImgSize size = makeSize(w, h);
    for (ScopedImg<PIMG<T>>* img : {&base, &right, &below, &diagonal}) fitImg(img->get(), size);
  }
  ScopedImg<PIMG<T>> base, right, below, diagonal;
  // Only the first `count` entries are used: 1 or 3 or 5.
  ScopedImg<PIMG<T>> sorted[5];  // the median's lists
  ScopedImg<PIMG<u8>> mask;
};

// The per-pixel median of `count` planes (3 or 5) into work->base, through a list of that many images kept
// sorted by insertKMin, started at the largest sample.
template <class T>
void medianOf(const PIMG<T>* const planes[], int count, ChromaWork<T>* work) {
  PIMG<T>* base = work->base.get();
  const int w = base->width, h = base->height;
  for (int k = 0; k < count; ++k) fitImg(work->sorted[k].get(), makeSize(w, h));
  fitImg(work->mask.get(), makeSize(w, h));
  // Row bands are processed in parallel; each band writes only its own rows of the lists, mask and
  // base.
  forRowBands(h, w, [&](int first, int last) {
    PIMG<T> sorted[5];
    for (int k = 0; k < count; ++k) {
      sorted[k] = rowsOf(*work->sorted[k], first, last);
      // Each list starts at the top sample value, so every real sample can displace it.
      checkStatus(prim::set(Samples2x<T>::kTop, sorted[k].data, sorted[k].step, prim::Size{w, last - first}),
                  MemoryException{});
    }
    PIMG<u8> bandMask = rowsOf(*work->mask, first, last);
    for (int s = 0; s < count; ++s) {
      const PIMG<T> band = rowsOf(*planes[s], first, last);
      // Each source band is inserted in turn, keeping `count` sorted values per pixel.
      checkStatus(static_cast<prim::Status>(insertKMin(&band, sorted, count, &bandMask)), MemoryException{});
    }
    // With samples 9, 3 and 7 the lists hold 3, 7, 9, and index count / 2 = 1 gives 7, the median.
    const PIMG<T>& middle = sorted[count / 2];
    checkStatus(prim::copy(middle.data, middle.step, base->row(first), base->step, prim::Size{w, last - first}),
                MemoryException{});
  });
}

// right(y, x) = avg(B(y, x), B(y, x + 1)), below(y, x) = avg(B(y, x), B(y + 1, x)), the last column and row
// copied from B; diagonal = avg(below, right). Rounded means, ties to even.
template <class T>
void halfPixelImages(ChromaWork<T>* work) {
  const PIMG<T>& b = *work->base;
  PIMG<T>& r = *work->right;
  PIMG<T>& v = *work->below;
  PIMG<T>& d = *work->diagonal;
  const int w = b.width, h = b.height;
  forRowBands(h, w, [&](int first, int last) {
    const int rows = last - first;
    // A one-column image has no horizontal pair, so `right` is then only the copied column.
    if (w > 1) averageRegions(b.row(first), b.step, b.row(first) + 1, b.step, r.row(first), r.step, {w - 1, rows});
    checkStatus(prim::copy(b.row(first) + (w - 1), b.step, r.row(first) + (w - 1), r.step, prim::Size{1, rows}),
                MemoryException{});
    // A band's last row pairs with the next band's first row; that only reads B, which no band
    // writes. Example: h = 10, band [6, 10) gives pairs = 9 - 6 = 3, so rows 6..8 are averaged and
    // row 9 is copied.
    const int pairs = std::min(last, h - 1) - first;
    if (pairs > 0) averageRegions(b.row(first), b.step, b.row(first + 1), b.step, v.row(first), v.step, {w, pairs});
    if (last == h)
      checkStatus(prim::copy(b.row(h - 1), b.step, v.row(h - 1), v.step, prim::Size{w, 1}), MemoryException{});
    // Must come after the two steps above, since it reads the `below` and `right` rows this band
    // just wrote.
    averageRegions(v.row(first), v.step, r.row(first), r.step, d.row(first), d.step, {w, rows});
  });
}

template <class T>
int interleave(const ChromaWork<T>& work, PIMG<T>* out) {
  if constexpr (std::is_same_v<T, u8>)
    return interleavePhases_8u(work.base.get(), work.right.get(), work.below.get(), work.diagonal.get(), out);
  else
    return interleavePhases_16s(work.base.get(), work.right.get(), work.below.get(), work.diagonal.get(), out);
}

}  // namespace

// Work memory a frame keeps between computations, so that the frames of a video reuse it instead of asking the
// system for fresh pages every time. Nothing computed depends on what it holds.
template <class T>
struct Frame2xScratch {
  // reserve and withOwn give each tile worker its own workspace.
  WorkspacePool<Tile2xWorkspace<T>> tiles;  // one per tile worker
  // finishLuma overwrites offset and amount before each use; the other constructor values stay.
  EnhEdge sharpener{1.25f, 1.25f, 1e-4f, 1.0, 1.0};
  ScopedImg<PIMG<float>> lumaIn, lumaOut;  // the luma on 0..1, before and after sharpening
  ChromaWork<T> chroma;
};

// The scratch is made once per frame object and then kept for all its computations.
template <class T>
CFrame2XP<T>::CFrame2XP(int tolerance, FrameList* sources, DependTimes* depend, Rez2XParams* params,
                        ProgressCallback progress, void* user)
    : CFrameP<T>(tolerance, sources, depend),
      params(params),
      progress(progress),
      user(user),
      scratch_(std::make_unique<Frame2xScratch<T>>()) {}

template <class T>
CFrame2XP<T>::~CFrame2XP() = default;

// p1 sets the strength of phase 0 and p0 those of phases 1..3, all scaled to the sample type. The
// prior is fixed at 1/255, both slot counts are p5, and all four balances are p2, or 0 when a
// source is missing.
template <class T>
SevenFrameParams CFrame2XP<T>::coreParams(bool allSources) const {
  constexpr float scale = Samples2x<T>::kStrengthScale;
  const Rez2XParams& p = *params;
  SevenFrameParams c{};
  c.strength[0] = p.p1 * scale;
  for (int k = 1; k < 4; ++k) c.strength[k] = p.p0 * scale;
  c.lumaGain = p.p3;
  for (float& v : c.prior) v = 1.f / 255.f;
  c.slotCounts[0] = c.slotCounts[1] = p.p5;
  for (float& v : c.balance) v = allSources ? p.p2 : 0.f;
  return c;
}

template <class T>
int CFrame2XP<T>::runTiles(const PIMG<T>* const luma[7], const SevenFrameParams& core) {
  const int w = luma[0]->width, h = luma[0]->height;
  const TileAxis2x ax = tileAxis2x(w), ay = tileAxis2x(h);
  PIMG<T>* out = &this->planes[0];
  WorkspacePool<Tile2xWorkspace<T>>& workspaces = scratch_->tiles;
  // The pool is sized before the parallel region starts.
  workspaces.reserve(omp_get_max_threads());
  return runTilesWithProgress(ax.count * ay.count, progress, user, Samples2x<T>::kTraceProgress, [&](int k) {
    // Tiles are numbered row-major; with ax.count = 4, k = 6 is column 2, row 1, so x0 = 2 *
    // ax.size. long long keeps index times size from overflowing.
    const long long x0 = static_cast<long long>(k % ax.count) * ax.size;
    const long long y0 = static_cast<long long>(k / ax.count) * ay.size;
    // Grid tiles that start outside the image do nothing.
    if (x0 >= w || y0 >= h) return;
    workspaces.withOwn([&](Tile2xWorkspace<T>& ws) {
      Samples2x<T>::tile(luma, static_cast<int>(x0), static_cast<int>(y0), ax.size, ay.size, out, core, ws);
    });
  });
}

template <class T>
void CFrame2XP<T>::finishLuma() {
  PIMG<T>* luma = &this->planes[0];
  // Runs whether or not sharpening follows, so the sharpener sees filled border samples.
  replicateLastRowAndColumn(luma);
  const float gain = params->p4;
  // The negated comparison also skips sharpening when the gain is NaN.
  if (!(static_cast<double>(gain) > 1.05)) return;

  constexpr float full = Samples2x<T>::kFullScale;
  const int w = luma->width, h = luma->height;
  PIMG<float>* in = scratch_->lumaIn.get();
  PIMG<float>* sharp = scratch_->lumaOut.get();
  fitImg(in, makeSize(w, h));
  // Converts to float and scales to 0..1; for example, 8-bit 255 becomes 1.0.
  forRowBands(h, w, [&](int first, int last) {
    const prim::Size rows{w, last - first};
    checkStatus(prim::convert(luma->row(first), luma->step, in->row(first), in->step, rows), MemoryException{});
    checkStatus(prim::mulC(in->row(first), in->step, 1.f / full, in->row(first), in->step, rows), MemoryException{});
  });
  EnhEdge& sharpener = scratch_->sharpener;
  // With p4 = 1.1 the sharpener gets offset 1.1 and amount 3.3.
  sharpener.offset = gain;
  sharpener.amount = 3.f * gain;
  sharpener.proc(in, sharp);
  // Scales back to the sample range and converts into the luma plane in place.
  forRowBands(h, w, [&](int first, int last) {
    const prim::Size rows{w, last - first};
    checkStatus(prim::mulC(sharp->row(first), sharp->step, full, sharp->row(first), sharp->step, rows),
                MemoryException{});
    checkStatus(prim::convert(sharp->row(first), sharp->step, luma->row(first), luma->step, rows), MemoryException{});
  });
}

template <class T>
int CFrame2XP<T>::enlargeChroma(const CFrameP<T>* const frames[7]) {
  const int mode = params->p7;
  // Checked before any work, so a bad mode leaves both chroma planes as they were.
  if (mode < 0 || mode > 2) return kFrame2XBadChroma;
  const int w = frames[0]->planes[0].width, h = frames[0]->planes[0].height;
  ChromaWork<T>& work = scratch_->chroma;
  // One set of work images serves both planes; plane 2 overwrites what plane 1 left.
  work.fit(w, h);
  for (int plane = 1; plane <= 2; ++plane) {
    const PIMG<T>* chroma[kSources];
    for (int s = 0; s < kSources; ++s) chroma[s] = &frames[s]->planes[plane];
    if (mode == 0) {
      const PIMG<T>& middle = *chroma[kMiddle];
      checkStatus(prim::copy(middle.data, middle.step, work.base->data, work.base->step, {w, h}), MemoryException{});
    } else if (mode == 1) {
      // Slots 2..4, centred on the middle slot 3.
      medianOf(chroma + 2, 3, &work);
    } else {
      // Slots 1..5.
      medianOf(chroma + 1, 5, &work);
    }
    halfPixelImages(&work);
    PIMG<T>* out = &this->planes[plane];
    interleave(work, out);
    replicateLastRowAndColumn(out);
  }
  return kFrameOk;
}

template <class T>
int CFrame2XP<T>::computeFrame() {
  // Anything other than exactly seven dependency times, or fewer than seven source frames, is
  // refused.
  if (this->depend == nullptr || this->depend->count != kSources || this->sources == nullptr ||
      this->sources->count < kSources)
    return kFrame2XBadCount;
  // Every frame of a 2x tree is planar and of one sample type; the sizes are the engine's. Checked all the same,
  // since every tile reads all seven planes.
  const CFrameP<T>* frames[kSources];
  const PIMG<T>* luma[kSources];
  for (int s = 0; s < kSources; ++s) {
    // The cast fails for a source that is not a planar frame of this sample type.
    frames[s] = dynamic_cast<const CFrameP<T>*>(this->sources->frames[s]);
    if (frames[s] == nullptr) return kFrameBadPlanes;
    luma[s] = &frames[s]->planes[0];
  }
  const int w = luma[0]->width, h = luma[0]->height;
  // The output luma must be exactly twice the source size in each dimension.
  if (w <= 0 || h <= 0 || !hasPlane(this->planes[0], 2 * w, 2 * h)) return kFrameBadPlanes;
  for (const PIMG<T>* y : luma)
    if (!hasPlane(*y, w, h)) return kFrameBadPlanes;

  // A source is absent when it holds no time.
  bool allSources = true;
  // The loop stops at the first absent source. The middle source's own time is checked only when
  // some source is absent.
  for (const CFrameP<T>* f : frames)
    if (f->time == NoTime) {
      if (frames[kMiddle]->time == NoTime) {
        this->time = NoTime;
        return kFrameOk;
      }
      allSources = false;
      break;
    }

  // Sets the floating-point mode for the rest of the computation.
  prim::FpModeScope fp;
  const int stopped = runTiles(luma, coreParams(allSources));
  // A stop by the callback returns before finishLuma, so the luma is left unfinished.
  if (stopped != 0) return stopped;
  finishLuma();

  if (chromaEnable == 0 || frames[kMiddle]->planeCount < 3 || this->planeCount < 3) return kFrameOk;
  // Modes outside 0..2 count as one source here, so this check passes and enlargeChroma returns
  // kFrame2XBadChroma.
  const int chromaSources = params->p7 == 2 ? 5 : params->p7 == 1 ? 3 : 1;
  // The slots the chosen mode reads; for five sources that is 3 - 2 .. 3 + 2, slots 1..5.
  for (int s = kMiddle - chromaSources / 2; s <= kMiddle + chromaSources / 2; ++s)
    for (int plane = 1; plane <= 2; ++plane)
      if (frames[s]->planeCount <= plane || !hasPlane(frames[s]->planes[plane], w, h)) return kFrameBadPlanes;
  for (int plane = 1; plane <= 2; ++plane)
    if (!hasPlane(this->planes[plane], 2 * w, 2 * h)) return kFrameBadPlanes;
  return enlargeChroma(frames);
}

// Explicit instantiations for the two sample types the header allows.
template class CFrame2XP<unsigned char>;
template class CFrame2XP<short>;

}  // namespace rklib
