#include "qvenhlib/noise/noise_estimator.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "prim/arith/add_sub.h"
#include "prim/arith/arith.h"
#include "prim/compare/compare.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "prim/core/saturate.h"
#include "prim/median/median.h"
#include "prim/stats/histogram.h"
#include "prim/stats/mean.h"
#include "prim/stats/min_max.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

const GrainRatioTable grainRatioTable = {{0.0f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f},
                                         {0.88206f, 0.82103f, 0.72558f, 0.61749f, 0.53407f, 0.47339f, 0.42193f,
                                          0.38045f, 0.34528f, 0.31717f, 0.28241f, 0.25626f},
                                         12};

namespace {

using Plane16 = GIMG<std::int16_t>;

constexpr float kFullScale = 32767.0f;
constexpr int kBins = 110;
// Both medians leave a frame this wide untouched, whatever the mask size.
constexpr int kFrame = 2;

template <class T>
struct Region {
  T* p;
  std::ptrdiff_t step;
  prim::Size size;
};

template <class T>
Region<T> whole(IMG<T, 1>& img) {
  return {img.data, img.step, {img.width, img.height}};
}

// The image without a frame of `border` samples; empty (null) when nothing is left inside.
template <class T>
Region<T> inset(IMG<T, 1>& img, int border) {
  const prim::Size size{img.width - 2 * border, img.height - 2 * border};
  if (size.width <= 0 || size.height <= 0) return {nullptr, img.step, size};
  return {img.row(border) + border, img.step, size};
}

template <class T>
Region<T> at(IMG<T, 1>& img, int x, int y, prim::Size size) {
  return {img.row(y) + x, img.step, size};
}

// dst <- the median of src with a cross mask of side 3 or 5, inside a frame of 2 samples that dst keeps. A plane
// that is all frame is left as it is.
void medianOfInsets(Plane16& src, Plane16& dst, int side) {
  const Region<std::int16_t> s = inset(src, kFrame);
  const Region<std::int16_t> d = inset(dst, kFrame);
  if (s.p == nullptr) return;
  checkStatus(prim::median<std::int16_t>(s.p, s.step, d.p, d.step, s.size, {prim::MedianShape::kCross, side, side}),
              kErrImageAlloc);
}

void copyWhole(Plane16& src, Plane16& dst) {
  checkStatus(prim::copy(src.data, src.step, dst.data, dst.step, prim::Size{src.width, src.height}), kErrImageAlloc);
}

double meanOf(Plane16& img) {
  double m = 0.0;
  checkStatus(prim::mean(img.data, img.step, prim::Size{img.width, img.height}, 1, &m), kErrImageAlloc);
  return m;
}

}  // namespace

void CNoiseEstimator::release() {
  int failure = 0;
  for (auto* slot : {&work, &residual, &smoothed}) {
    if (!*slot) continue;
    try {
      (*slot)->release();
    } catch (int code) {
      failure = failure != 0 ? failure : code;
    }
    slot->reset();
  }
  if (failure != 0) throw failure;
}

void CNoiseEstimator::prepareWork(int width, int height) {
  if (work && work->width == width && work->height == height) return;
  release();
  // All three are made before any is kept, so a failed allocation never leaves a partial set behind.
  auto w = std::make_unique<Plane16>(width, height);
  auto r = std::make_unique<Plane16>(width, height);
  auto s = std::make_unique<Plane16>(width, height);
  work = std::move(w);
  residual = std::move(r);
  smoothed = std::move(s);
}

// work <- the plane x 32767, rounded to nearest (ties to even) and saturated. The scaled values go through a row
// buffer, so the caller's plane is never modified. Returns the minimum of work.
std::int16_t CNoiseEstimator::quantise(const IMG<float, 1>& luma) {
  prepareWork(luma.width, luma.height);
  const prim::Size row{luma.width, 1};
  std::vector<float> scaled(static_cast<std::size_t>(std::max(luma.width, 0)));
  for (int y = 0; y < luma.height; ++y) {
    checkStatus(prim::mulC(luma.row(y), luma.step, kFullScale, scaled.data(), luma.step, row), kErrImageAlloc);
    checkStatus(prim::convert(scaled.data(), luma.step, work->row(y), work->step, row), kErrImageAlloc);
  }
  std::int16_t m = 0;
  checkStatus(prim::min(work->data, work->step, prim::Size{work->width, work->height}, &m), kErrImageAlloc);
  minLevel = static_cast<float>(m) / kFullScale;
  return m;
}

float CNoiseEstimator::estimate(const IMG<float, 1>& luma) {
  if (maskSize != 3 && maskSize != 5) return -1.0f;
  const std::int16_t m = quantise(luma);
  const prim::Size size{work->width, work->height};
  const Region<std::int16_t> w = whole(*work);
  const Region<std::int16_t> r = whole(*residual);
  const Region<std::int16_t> s = whole(*smoothed);

  copyWhole(*work, *residual);
  medianOfInsets(*work, *residual, maskSize);
  copyWhole(*residual, *smoothed);
  meanLevel = static_cast<float>(meanOf(*smoothed) / 32767.0);

  checkStatus(prim::sub<std::int16_t>(r.p, r.step, w.p, w.step, r.p, r.step, size), kErrImageAlloc);
  checkStatus(prim::abs<std::int16_t>(r.p, r.step, r.p, r.step, size), kErrImageAlloc);
  // The frame of work keeps the quantised luma; the histogram's last bin absorbs it.
  medianOfInsets(*residual, *work, 5);
  const float cap = std::min(kFullScale, 2.0f * static_cast<float>(meanOf(*work)));

  GIMG<std::uint8_t> mask(size.width, size.height);
  const float mf = static_cast<float>(m);
  const auto darkCut = prim::truncate<std::int16_t>(mf + (meanLevel * kFullScale - mf) * darkFraction);
  checkStatus(prim::compareC(s.p, s.step, darkCut, mask.data, mask.step, size, prim::CmpOp::kLess), kErrImageAlloc);
  checkStatus(prim::addC<std::int16_t>(w.p, w.step, 1, w.p, w.step, size, 1, 0), kErrImageAlloc);
  checkStatus(prim::setMasked<std::int16_t>(0, w.p, w.step, size, mask.data, mask.step), kErrImageAlloc);
  const auto brightCut = prim::truncate<std::int16_t>(brightFactor * kFullScale * meanLevel);
  checkStatus(prim::compareC(s.p, s.step, brightCut, mask.data, mask.step, size, prim::CmpOp::kGreater),
              kErrImageAlloc);
  checkStatus(prim::setMasked<std::int16_t>(0, w.p, w.step, size, mask.data, mask.step), kErrImageAlloc);

  // Bin 0 holds the excluded samples (0); bin k >= 1 the smoothed residuals from (k - 1) x z up to below k x z.
  const int z = std::max(1, prim::truncate<int>(cap / 110.0f));
  int levels[kBins + 1];
  levels[0] = 0;
  for (int k = 1; k < kBins; ++k) levels[k] = (k - 1) * z + 1;
  levels[kBins] = 32767;
  std::int64_t hist[kBins] = {};
  checkStatus(prim::histogramRange(w.p, w.step, size, hist, levels, kBins + 1), kErrImageAlloc);

  std::int64_t kept = 0;
  for (int k = 1; k < kBins; ++k) kept += hist[k];
  const float threshold = static_cast<float>(kept) * quantile;
  int bin = kBins;
  std::int64_t running = 0;
  for (int k = 1; k < kBins; ++k) {
    running += hist[k];
    if (static_cast<double>(running) > static_cast<double>(threshold)) {
      bin = k;
      break;
    }
  }
  const float level = (static_cast<float>(levels[bin] - 1) + 0.5f * static_cast<float>(z)) / kFullScale * 1.54f;
  noiseLevel = level;
  mask.release();
  return level;
}

float CNoiseEstimator::estimateByBlocks(const IMG<float, 1>& luma) {
  constexpr int kBlock = 16;
  quantise(luma);
  const prim::Size size{work->width, work->height};
  const Region<std::int16_t> w = whole(*work);
  const Region<std::int16_t> r = whole(*residual);

  copyWhole(*work, *residual);
  medianOfInsets(*work, *residual, 5);
  copyWhole(*residual, *smoothed);
  checkStatus(prim::sub<std::int16_t>(r.p, r.step, w.p, w.step, r.p, r.step, size), kErrImageAlloc);

  const double mean = meanOf(*smoothed);
  meanLevel = static_cast<float>(mean / 32767.0);
  const double lo = std::min(mean, std::max(0.2 * mean, 327.67));
  const double hi = std::min(1.5 * mean, 29490.3);

  GIMG<std::int16_t> block(kBlock, kBlock);
  const prim::Size blockSize{kBlock, kBlock};
  double best = 1e30;
  if (size.height >= 37 && size.width >= 37) {
    for (int y = 4; y < size.height - 32; y += 2) {
      const std::int16_t* smoothedRow = smoothed->row(y);
      for (int x = 4; x < size.width - 32; x += 2) {
        const double s = smoothedRow[x];
        if (s < lo || s > hi) continue;
        const Region<std::int16_t> shifted = at(*residual, x + 2, y + 2, blockSize);
        const Region<std::int16_t> base = at(*residual, x, y, blockSize);
        checkStatus(
            prim::sub<std::int16_t>(shifted.p, shifted.step, base.p, base.step, block.data, block.step, blockSize),
            kErrImageAlloc);
        checkStatus(prim::abs<std::int16_t>(block.data, block.step, block.data, block.step, blockSize), kErrImageAlloc);
        best = std::min(best, meanOf(block));
      }
    }
  }
  noiseLevel = static_cast<float>(best < 1e20 ? best * 1.09 / 32767.0 : 1e-5);
  block.release();
  return noiseLevel;
}

int CNoiseEstimator::estimateWithGrain(const IMG<float, 1>& luma, float out[2]) {
  float e3 = 0.0f;
  maskSize = 3;
  try {
    e3 = estimate(luma);
  } catch (...) {
    maskSize = 5;
    throw;
  }
  maskSize = 5;
  const float e5 = estimate(luma);
  out[0] = e5;
  out[1] = grainWidthForRatio(e3 / (e5 + 1e-8f));
  return 1;
}

// Breakpoint i carries width i, except the last, which carries the width below it (1.5), so that the mapping is
// continuous on both sides of the table.
float grainWidthForRatio(float ratio) {
  const GrainRatioTable& t = grainRatioTable;
  const int last = t.count - 1;
  if (!(ratio <= t.breakpoints[0])) return t.widths[0];  // NaN included
  if (ratio < t.breakpoints[last]) return t.widths[t.count];
  auto widthAt = [&](int i) { return i == last ? t.widths[t.count] : t.widths[i]; };
  for (int i = 0; i < last; ++i) {
    const float upper = t.breakpoints[i];
    const float lower = t.breakpoints[i + 1];
    if (ratio >= lower) {
      const float f = (upper - ratio) / (upper - lower);
      return widthAt(i) + f * (widthAt(i + 1) - widthAt(i));
    }
  }
  return t.widths[t.count];
}

}  // namespace qvenh
