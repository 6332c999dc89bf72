/*
 * Runs a multi-stage denoise, in place, on three same-size float planes Y, Cb and Cr. setup must
 * come first: it picks block-matching geometry from a six-value noise profile and stores that
 * profile, and without it accepts refuses every run. process and processScaled both block-match
 * the half-size pyramid level, then run a detail pass on the full-size band. They then apply
 * optional bilateral-grid smoothing and deconvolution sharpening, in different orders; only
 * process adds a wavelet chroma stage. Each stage reports its parameters to the optional observer
 * through record before it runs. Work images are freed through releaseAll, which checks their
 * guard rows.
 */
#include "qvenhlib/pipeline/vk5_pipeline.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "prim/arith/arith.h"
#include "prim/copy/copy.h"
#include "prim/core/saturate.h"
#include "prim/resize/resize.h"
#include "prim/stats/min_max.h"
#include "prim/vector/planes.h"
#include "qvenhlib/filters/bilateral_grid.h"
#include "qvenhlib/filters/gauss_deconv.h"
#include "qvenhlib/filters/image_pyramid.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using Plane = std::unique_ptr<GIMG<float>>;

// Passed unchanged to every setParams call as the distance factor and floor.
constexpr float kDistanceFactor = 1.5f;
constexpr float kDistanceFloor = 0.03f;
// Decomposition levels given to the chroma wavelet's alloc.
constexpr int kChromaLevels = 6;
// Fixed value range of the chroma grid of the half-size variant: the span of zero-centred Cb and Cr.
constexpr float kChromaRangeMin = -0.61176f;
constexpr float kChromaRangeMax = 0.46275f;

prim::Size sizeOf(const GIMG<float>& image) {
  return {image.width, image.height};
}

// A work image whose samples a stage might leave unwritten starts at zero, never at what the allocator gave.
Plane zeroPlane(int width, int height) {
  auto plane = std::make_unique<GIMG<float>>(width, height);
  checkStatus(prim::set(0.f, plane->data, plane->step, sizeOf(*plane)), kErrImageAlloc);
  return plane;
}

Plane copyOf(const GIMG<float>& src) {
  auto plane = std::make_unique<GIMG<float>>(src.width, src.height);
  checkStatus(prim::copy(src.data, src.step, plane->data, plane->step, sizeOf(src)), kErrImageAlloc);
  return plane;
}

// Copies the top-left of src into dst over dst's size (src is at least as large).
void copyInto(const GIMG<float>& src, GIMG<float>& dst) {
  checkStatus(prim::copy(src.data, src.step, dst.data, dst.step, sizeOf(dst)), kErrImageAlloc);
}

// Grid sampling: the float value plus `offset` (which holds the rounding half), truncated in double precision.
int sampling(float value, double offset) {
  // The half offsets round non-negative values: sampling(8 x 0.5, 6.5) = trunc(10.5) = 10, that is
  // round(4) + 6.
  return prim::truncate<int>(static_cast<double>(value) + offset);
}

// Lowest range sampling of a grid for a smoothing amount: 0.01 s, raised steeply above s = 0.5.
float rangeFloor(float smoothing) {
  // At s = 1, t = 1 adds 0.01 x 5, giving 0.06; at s = 0.75, t = 0.5 adds 0.01, giving 0.0175.
  float r0 = 0.01f * smoothing;
  if (smoothing > 0.5f) {
    const float t = 2.f * (smoothing - 0.5f);
    r0 += 0.01f * (t + 4.f * (t * t * t));
  }
  return r0;
}

// The extra range sampling of the half-size variant above s = 0.5.
float scaledRangeBoost(float smoothing) {
  // NaN and values at or below 0.5 give no boost. Here t is raised to the fourth power, not cubed
  // as in rangeFloor; s = 1 gives 0.02 x 5 = 0.1.
  if (!(smoothing > 0.5f)) return 0.f;
  const float t = 2.f * (smoothing - 0.5f);
  return 0.02f * (t + 4.f * (t * t * t * t));
}

float chromaGain(float reduction, float scale, float strength, float noise) {
  // Below 0.001 the gain stays 1 whatever the other factors. Otherwise keep = 1 - reduction^(1/4),
  // so 0.0625 gives keep 0.5; the product is clamped below at 0.
  if (reduction < 0.001f) return 1.0f;
  const float keep = static_cast<float>(1.0 - std::pow(static_cast<double>(reduction), 0.25));
  return std::max(0.f, keep * scale * strength * noise);
}

float chromaBreadth(float detailSize) {
  // Examples: 0.2 gives 0.5, 0.4 gives 0.5 and 1.0 gives 1.1.
  if (detailSize < 0.3f) return 0.5f;
  if (detailSize < 0.75f) return 1.25f * detailSize;
  return 1.1f * detailSize;
}

int clampRadius(int r) {
  return std::clamp(r, 1, 3);
}

// Destroys the work images, checking each guard row (103 after everything is freed).
void releaseAll(std::initializer_list<Plane*> planes) {
  // guardIntact is evaluated before && for every plane, and every plane is reset, so one broken
  // guard still lets the rest be freed before the throw.
  bool intact = true;
  for (Plane* p : planes) {
    if (!*p) continue;
    intact = (*p)->guardIntact() && intact;
    p->reset();
  }
  if (!intact) throw static_cast<int>(kErrGuard);
}

}  // namespace

// Work images of one run.
struct CVk5Pipeline::Work {
  CImagePyramid pyramid;
  // Later stages (pilot pass, chroma wavelet, sharpening) read this copy rather than Y, which by
  // then has changed.
  Plane original;  // Y as it came in
};

// Both wavelet denoisers are made here; the block matcher exists only after setup.
CVk5Pipeline::CVk5Pipeline()
    : lumaWavelet(std::make_unique<CDTDWT2dDnCRImpl>()), chromaWavelet(std::make_unique<CDTDWT2dDnCbCrImpl>()) {}

CVk5Pipeline::~CVk5Pipeline() {
  blockMatcher.reset();
  lumaWavelet.reset();
  chromaWavelet.reset();
}

float CVk5Pipeline::normalisedNoise(const float* p) {
  // p[1] is the full-size noise level. When p[0] is at or below 0.5, it is scaled by 0.5 / p[0]:
  // p[0] = 0.25 and p[1] = 0.02 give 0.04.
  return p[0] > 0.5f ? p[1] : p[1] * 0.5f / p[0];
}

// A pilot pass together with the variant falls through to the last table, the same as neither.
// Higher noise picks larger entries.
CVk5Pipeline::Geometry CVk5Pipeline::geometryFor(float s, bool variant, bool pilot) {
  if (!pilot && variant) {
    if (s < 0.15686275f) return {8, 12, 7, 32};
    return {12, 16, 9, 48};
  }
  if (pilot && !variant) {
    if (s < 0.11764706f) return {12, 8, 3, 48};
    if (s < 0.1764706f) return {16, 12, 5, 64};
    return {16, 16, 7, 64};
  }
  if (s < 0.11764706f) return {8, 8, 4, 32};
  if (s < 0.1764706f) return {12, 12, 6, 48};
  return {12, 16, 8, 48};
}

int CVk5Pipeline::setup(const float* p, bool variant, bool pilot) {
  const Geometry g = geometryFor(normalisedNoise(p), variant, pilot);
  auto matcher = std::make_unique<CNLImDnCn>(g.maxGroup, 2, g.patchSize, g.searchWindow);
  // The patch step may not exceed the matcher's patch width. A larger step becomes width - 1, so
  // width 8 with step 9 gives 7.
  const int step = g.patchStep > matcher->patchWidth ? matcher->patchWidth - 1 : g.patchStep;
  matcher->blockStepX = matcher->blockStepY = step;
  blockMatcher = std::move(matcher);
  // p must hold at least six floats. Entries 1 and 4 later serve as the full- and half-size noise
  // levels.
  std::copy(p, p + 6, profile);
  tableVariant = variant;
  pilotPass = pilot;
  maxGroup = g.maxGroup;
  patchSize = g.patchSize;
  patchStep = g.patchStep;
  searchWindow = g.searchWindow;
  return 0;
}

bool CVk5Pipeline::accepts(const GIMG<float>* y, const GIMG<float>* cb, const GIMG<float>* cr) const {
  if (!blockMatcher || y == nullptr || cb == nullptr || cr == nullptr) return false;
  if (y->data == nullptr || cb->data == nullptr || cr->data == nullptr) return false;
  const bool same = cb->width == y->width && cb->height == y->height && cr->width == y->width &&
                    cr->height == y->height;
  // A search window larger than the plane in either direction refuses the run.
  return same && searchWindow <= y->width && searchWindow <= y->height;
}

void CVk5Pipeline::record(const Vk5StageCall& call) const {
  if (observer) observer(call);
}

void CVk5Pipeline::configureHalfSizePass(float gainFloor, float strength, float detailSize, float ramp,
                                         float localFactor) {
  Vk5StageCall call;
  call.stage = Vk5StageCall::kHalfSizePass;
  // The half-size pass uses profile[4] as sigma. detailSize 1.6 gives exclusion radius trunc(2.1)
  // = 2 and spectral width 0.8.
  call.matchStrength = (pilotPass ? 2.0f : 1.75f) * strength;
  call.sigma = profile[4];
  call.exclusionRadius = clampRadius(sampling(detailSize, 0.5));
  call.spectralWidth = detailSize / 2.f;
  call.gainFloor = gainFloor;
  record(call);
  blockMatcher->setParams(call.gainFloor, call.matchStrength, ramp, call.sigma, kDistanceFactor, kDistanceFloor,
                          localFactor, call.exclusionRadius, call.spectralWidth);
}

void CVk5Pipeline::lumaDetailPass(Work& work, GIMG<float>* y, float gainFloor, float strength, float detailSize,
                                  float ramp, float localFactor) {
  GIMG<float>& level0 = *work.pyramid.levels[0];
  // Level 0 is Y padded to even size; an odd plane is matched on that padded copy so that the matching image
  // and the detail band have one size (matching on Y itself would be refused and drop the detail band).
  Plane padded;
  if (level0.width != y->width || level0.height != y->height) padded = copyOf(level0);
  GIMG<float>* match = padded ? padded.get() : y;

  // Both planes are sized to level 0, which can exceed Y by one row or column.
  Plane band = zeroPlane(level0.width, level0.height);
  Plane filtered = zeroPlane(level0.width, level0.height);
  work.pyramid.band(0, band.get());
  Vk5StageCall call;
  call.stage = Vk5StageCall::kDetailPass;
  call.matchStrength = (pilotPass ? 1.5f : 1.25f) * strength;
  call.sigma = profile[1];
  // Twice the detail size here: detailSize 0.6 gives trunc(1.7) = 1, and 1.0 gives 2.
  call.exclusionRadius = clampRadius(sampling(2.f * detailSize, 0.5));
  call.spectralWidth = detailSize;
  call.gainFloor = gainFloor;
  record(call);
  blockMatcher->setParams(call.gainFloor, call.matchStrength, ramp, call.sigma, kDistanceFactor, kDistanceFloor,
                          localFactor, call.exclusionRadius, call.spectralWidth);
  IMG<float, 1>* ref[1] = {match};
  IMG<float, 1>* src[1] = {band.get()};
  IMG<float, 1>* dst[1] = {filtered.get()};
  // The reference is Y or its padded copy. The band is passed both as the second argument and as
  // the only source, and filtered is the only destination.
  blockMatcher->process(1, ref, band.get(), nullptr, 1, src, dst);
  // Level 0 now holds the expanded denoised half-size luma; adding the filtered band restores the detail.
  checkStatus(prim::addInPlace(level0.data, level0.step, filtered->data, filtered->step, sizeOf(level0)),
              kErrImageAlloc);
  copyInto(*filtered, *y);

  // The pilot pass matches on the Y just written and filters the untouched original into guided,
  // which then replaces Y.
  if (pilotPass) {
    Plane guided = zeroPlane(y->width, y->height);
    call.stage = Vk5StageCall::kPilotPass;
    call.matchStrength = strength;
    record(call);
    // Repeats the detail pass's settings, but with the plain strength.
    blockMatcher->setParams(call.gainFloor, strength, ramp, profile[1], kDistanceFactor, kDistanceFloor, localFactor,
                            call.exclusionRadius, detailSize);
    IMG<float, 1>* pilotRef[1] = {y};
    IMG<float, 1>* pilotSrc[1] = {work.original.get()};
    IMG<float, 1>* pilotDst[1] = {guided.get()};
    blockMatcher->process(1, pilotRef, work.original.get(), y, 1, pilotSrc, pilotDst);
    copyInto(*guided, *y);
    releaseAll({&guided});
  }
  // padded is empty for even-sized planes; releaseAll skips empty pointers.
  releaseAll({&padded, &band, &filtered});
}

void CVk5Pipeline::grid(GIMG<float>* plane, Vk5StageCall call) {
  // A new grid is sized to each plane and filters it in place.
  record(call);
  CBilateralGrid bilateral;
  bilateral.configure(plane->width, plane->height, call.rangeMin, call.rangeMax, call.sigmaS, call.sigmaR, 0);
  bilateral.run(plane, plane, 0);
}

// work is overwritten by the deconvolution. Both callers pass the original luma copy, so
// sharpening must come after every stage that reads it.
void CVk5Pipeline::sharpen(GIMG<float>* y, GIMG<float>* work, float sigma, int iterations) {
  Vk5StageCall call;
  call.stage = Vk5StageCall::kSharpen;
  call.deconvSigma = sigma;
  call.iterations = iterations;
  record(call);
  CGaussDeconvFilter deconv;
  deconv.configure(sigma, iterations, -1.0f);
  deconv.apply(y, work);
  copyInto(*work, *y);
  deconv.release();
}

int CVk5Pipeline::process(GIMG<float>* y, GIMG<float>* cb, GIMG<float>* cr, const Vk5Settings& a) {
  // Returns 4 for any refused input, including a call before setup; nothing is written then.
  if (!accepts(y, cb, cr)) return 4;
  Work work;
  work.original = copyOf(*y);

  // A strength of 0.009 or less skips the half-size and detail passes and leaves the pyramid
  // unbuilt.
  if (a.strength > 0.009f) {
    work.pyramid.build(y, 1, false);
    GIMG<float>* level1 = work.pyramid.levels[1].get();
    Plane half = copyOf(*level1);
    configureHalfSizePass(a.gainFloor, a.strength, a.detailSize, a.ramp, a.localFactor);
    IMG<float, 1>* ref[1] = {half.get()};
    IMG<float, 1>* dst[1] = {level1};
    // The half-size copy is both reference and source, and the destination is pyramid level 1
    // itself, so the pyramid receives the denoised half-size luma that the detail pass builds on.
    blockMatcher->process(1, ref, half.get(), nullptr, 1, ref, dst);
    releaseAll({&half});
    lumaDetailPass(work, y, a.gainFloor, a.strength, a.detailSize, a.ramp, a.localFactor);
    // Released only after the detail pass, which reads levels 0 and 1.
    work.pyramid.release();
  }

  if (a.lumaSmoothing > 0.001f) {
    Vk5StageCall call;
    call.stage = Vk5StageCall::kLumaGrid;
    // sigmaS = round(8 s) + 6, so smoothing 0.5 gives 10.
    call.sigmaS = sampling(8.f * a.lumaSmoothing, 6.5);
    checkStatus(prim::minMax(y->data, y->step, sizeOf(*y), &call.rangeMin, &call.rangeMax), kErrImageAlloc);
    // Range sampling is 1/240 of Y's span, never below rangeFloor. A span of 0.96 gives 0.004, and
    // smoothing 1 lifts it to 0.06.
    call.sigmaR = std::max((call.rangeMax - call.rangeMin) / 240.f, rangeFloor(a.lumaSmoothing));
    grid(y, call);
  }

  {
    if (chromaWavelet->alloc(y->width, y->height, kChromaLevels) != 0) throw static_cast<int>(kErrChromaDenoiser);
    Vk5StageCall call;
    call.stage = Vk5StageCall::kChromaWavelet;
    // Both gains use the full-size noise level, with factor 14 for Cb and 8 for Cr.
    call.cbGain = chromaGain(a.cbReduction, 14.f, a.strength, profile[1]);
    call.crGain = chromaGain(a.crReduction, 8.f, a.strength, profile[1]);
    call.breadth = chromaBreadth(a.detailSize);
    // chromaThreshold 1 gives 0.05001; 0 still leaves 1e-5.
    call.lumaThreshold = 0.05f * a.chromaThreshold + 1e-5f;
    record(call);
    if (chromaWavelet->denoiseC(work.original.get(), y, cb, cr, call.cbGain, call.crGain, call.breadth,
                                call.lumaThreshold, a.detailSize) != 0)
      throw static_cast<int>(kErrChromaDenoise);
  }

  if (a.chromaSmoothing > 0.001f) {
    // The floor is shared, but each plane's own span sets its sigmaR. sigmaS = round(10 s) + 8.
    const float floor = rangeFloor(a.chromaSmoothing);
    GIMG<float>* const chroma[2] = {cb, cr};
    for (int k = 0; k < 2; ++k) {
      Vk5StageCall call;
      call.stage = k == 0 ? Vk5StageCall::kCbGrid : Vk5StageCall::kCrGrid;
      call.sigmaS = sampling(10.f * a.chromaSmoothing, 8.5);
      checkStatus(prim::minMax(chroma[k]->data, chroma[k]->step, sizeOf(*chroma[k]), &call.rangeMin, &call.rangeMax),
                  kErrImageAlloc);
      call.sigmaR = std::max((call.rangeMax - call.rangeMin) / 240.f, floor);
      grid(chroma[k], call);
    }
  }

  if (a.sharpening > 0.01f) {
    const float sigma = a.sharpening + 0.2f;
    // Iterations are trunc(10 sigma) clamped to 3..35; sharpening 0.8 gives sigma 1.0 and 10
    // iterations.
    sharpen(y, work.original.get(), sigma, std::clamp(prim::truncate<int>(10.f * sigma), 3, 35));
  }
  // original is freed last, after sharpening, its final reader.
  releaseAll({&work.original});
  return 0;
}

// Unlike process, this matches half-size chroma alongside luma, and it sharpens before the grids.
// Its grid ranges are fixed rather than measured, and it has no wavelet stage.
int CVk5Pipeline::processScaled(GIMG<float>* y, GIMG<float>* cb, GIMG<float>* cr, const Vk5ScaledSettings& a) {
  if (!accepts(y, cb, cr)) return 4;
  Work work;
  work.original = copyOf(*y);

  if (a.strength > 0.009f) {
    work.pyramid.build(y, 1, false);
    GIMG<float>* level1 = work.pyramid.levels[1].get();
    const prim::Size half = sizeOf(*level1);
    Plane luma = copyOf(*level1);
    Plane cbHalf = zeroPlane(half.width, half.height);
    Plane crHalf = zeroPlane(half.width, half.height);
    // Cb and Cr are resized by 0.5 to the half-size level's dimensions.
    checkStatus(prim::resizeCubic(cb->data, cb->step, sizeOf(*cb), cbHalf->data, cbHalf->step, half, 0.5, 0.5),
                kErrImageAlloc);
    checkStatus(prim::resizeCubic(cr->data, cr->step, sizeOf(*cr), crHalf->data, crHalf->step, half, 0.5, 0.5),
                kErrImageAlloc);
    Plane guide = copyOf(*cbHalf);
    // guide = chromaGuide x (Cb + Cr) / 2, used as a second matching reference; chromaGuide 0
    // makes it all zero.
    checkStatus(prim::addInPlace(crHalf->data, crHalf->step, guide->data, guide->step, half), kErrImageAlloc);
    checkStatus(prim::mulC(guide->data, guide->step, a.chromaGuide * 0.5f, guide->data, guide->step, half),
                kErrImageAlloc);
    Plane cbOut = zeroPlane(half.width, half.height);
    Plane crOut = zeroPlane(half.width, half.height);

    configureHalfSizePass(a.gainFloor, a.strength, a.detailSize, a.ramp, a.localFactor);
    IMG<float, 1>* ref[2] = {luma.get(), guide.get()};
    IMG<float, 1>* src[3] = {luma.get(), cbHalf.get(), crHalf.get()};
    IMG<float, 1>* dst[3] = {level1, cbOut.get(), crOut.get()};
    // Two references and three sources: luma goes to pyramid level 1, and the half-size chroma
    // goes to cbOut and crOut.
    blockMatcher->process(2, ref, luma.get(), nullptr, 3, src, dst);
    // Upscaled by 2 straight into the caller's chroma planes, replacing them before the detail
    // pass.
    checkStatus(prim::resizeCubic(cbOut->data, cbOut->step, half, cb->data, cb->step, sizeOf(*cb), 2.0, 2.0),
                kErrImageAlloc);
    checkStatus(prim::resizeCubic(crOut->data, crOut->step, half, cr->data, cr->step, sizeOf(*cr), 2.0, 2.0),
                kErrImageAlloc);
    releaseAll({&luma, &cbHalf, &crHalf, &guide, &cbOut, &crOut});
    lumaDetailPass(work, y, a.gainFloor, a.strength, a.detailSize, a.ramp, a.localFactor);
    work.pyramid.release();
  }

  if (a.sharpening > 0.01f) {
    const float sigma = a.sharpening + 0.2f;
    sharpen(y, work.original.get(), sigma, std::clamp(prim::truncate<int>(10.f * a.sharpenFactor * sigma), 3, 35));
  }

  if (a.lumaSmoothing > 0.01f || lumaGridOverride[0] > 0.f) {
    Vk5StageCall call;
    call.stage = Vk5StageCall::kLumaGrid;
    // sigmaS is at least 3. Smoothing 1 with noise 0.02 gives sigmaR 0.01 + 0.1 = 0.11. A positive
    // override replaces both values.
    call.sigmaS = std::max(3, sampling(10.f * a.lumaSmoothing, 8.5));
    call.sigmaR = 0.5f * a.lumaSmoothing * profile[1] + scaledRangeBoost(a.lumaSmoothing);
    if (lumaGridOverride[0] > 0.f) {
      call.sigmaS = prim::truncate<int>(lumaGridOverride[0]);
      call.sigmaR = lumaGridOverride[1];
    }
    // The 0.005 floor applies after any override as well.
    call.sigmaR = std::max(0.005f, call.sigmaR);
    call.rangeMin = 0.f;
    call.rangeMax = 1.f;
    grid(y, call);
  }

  if (a.chromaSmoothing > 0.01f || chromaGridOverride[0] > 0.f) {
    Vk5StageCall call;
    call.sigmaS = std::max(3, sampling(10.f * a.chromaSmoothing, 8.5));
    // Here the 0.005 floor is applied before the boost is added; the 0.0053725503 floor below
    // holds after any override.
    call.sigmaR = std::max(0.005f, 0.5f * a.chromaSmoothing * profile[1]) + scaledRangeBoost(a.chromaSmoothing);
    if (chromaGridOverride[0] > 0.f) {
      call.sigmaS = prim::truncate<int>(chromaGridOverride[0]);
      call.sigmaR = chromaGridOverride[1];
    }
    call.sigmaR = std::max(0.0053725503f, call.sigmaR);
    call.rangeMin = kChromaRangeMin;
    call.rangeMax = kChromaRangeMax;
    // One grid serves both planes.
    CBilateralGrid bilateral;
    bilateral.configure(cb->width, cb->height, call.rangeMin, call.rangeMax, call.sigmaS, call.sigmaR, 0);
    call.stage = Vk5StageCall::kCbGrid;
    record(call);
    bilateral.run(cb, cb, 0);
    call.stage = Vk5StageCall::kCrGrid;
    record(call);
    bilateral.run(cr, cr, 0);
  }
  releaseAll({&work.original});
  return 0;
}

}  // namespace qvenh
