/*
 * Implements the single-image block-matching denoiser declared with it. process checks the images
 * and seeds each destination with its source times 1e-10 and the weight image with 1e-10. It then
 * runs the base block loop, which calls TFdoABlock once per reference block, each with a
 * per-worker MatchContext from createContext. TFdoABlock collects matches from the cost map,
 * computes one real gain per spectral coefficient of the group, and adds a scaled window into the
 * weight image. filterGroup applies those same gains to every source's group and adds the result
 * into the destinations. process finally divides each destination by the weights.
 */
#include "qvenhlib/blockmatch/nl_im_dn_cn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "prim/arith/arith.h"
#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "prim/vector/planes.h"
#include "prim/vector/vector.h"
#include "qvenhlib/blockmatch/nl_group.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Bit pattern written just past the gain buffer's used part; releaseContext checks it is still
// there.
constexpr std::uint32_t kWorkBufferGuard = 0x6dff007au;
// Group sizes that get 3-D plans; a size's index here is its index into groupForward and
// groupInverse.
constexpr int kGroupSizes[5] = {2, 4, 8, 12, 16};

// memcpy keeps the exact bit pattern; no float value is read or written.
void writeGuard(float* at) { std::memcpy(at, &kWorkBufferGuard, sizeof(kWorkBufferGuard)); }
bool guardIntact(const float* at) {
  std::uint32_t bits;
  std::memcpy(&bits, at, sizeof(bits));
  return bits == kWorkBufferGuard;
}

prim::Size regionOf(const IMG<float, 1>& image) { return prim::Size{image.roiWidth, image.roiHeight}; }

// Mean of |a - b| over two p x p patches, summed in double.
double meanAbsDifference(IMG<float, 1>& a, int ax, int ay, IMG<float, 1>& b, int bx, int by, int p) {
  // Summed in double so that long runs of small float differences do not lose precision.
  double sum = 0.0;
  for (int y = 0; y < p; ++y) {
    const float* ra = pixelAt(a, ax, ay + y);
    const float* rb = pixelAt(b, bx, by + y);
    for (int x = 0; x < p; ++x) sum += std::fabs(ra[x] - rb[x]);
  }
  return sum / (static_cast<double>(p) * p);
}

// Wiener gains on squared magnitudes m2: m2 / (m2 + tau^2), at least floor. A zero denominator takes the limit
// 0 and an infinite m2 the limit 1, so that no NaN reaches the group.
void wienerGains(float* g, float* scratch, int len, float tau, float floor) {
  // Example: m2 equal to tau^2 gives 0.5 and m2 of 3 tau^2 gives 0.75; any result under floor is
  // raised to floor.
  const float tau2 = tau * tau;
  for (int k = 0; k < len; ++k) scratch[k] = g[k] + tau2;
  for (int k = 0; k < len; ++k) {
    float v = g[k] / scratch[k];
    if (scratch[k] == 0.0f) v = 0.0f;
    if (g[k] == std::numeric_limits<float>::infinity()) v = 1.0f;
    g[k] = v < floor ? floor : v;
  }
}

}  // namespace

// maxGroupIn is clamped, so 20 becomes 17 and 0 becomes 2; matchLimit and groupFloats both follow
// from the clamped value.
CNLImDnCn::CNLImDnCn(int maxGroupIn, int exclusionRadius, int patch, int window)
    : CNLBase(patch, window),
      exclusionRadiusX(exclusionRadius),
      exclusionRadiusY(exclusionRadius),
      maxGroup(std::min(std::max(maxGroupIn, 2), 17)) {
  makePlans();
}

CNLImDnCn::CNLImDnCn() : CNLBase(), exclusionRadiusX(1), exclusionRadiusY(1), maxGroup(12) { makePlans(); }

CNLImDnCn::~CNLImDnCn() = default;

void CNLImDnCn::makePlans() {
  const int p = patchWidth;
  window2D = makeHammingWindow2D(p);
  // slotFloats is one patch in the padded real-FFT row layout; each group slot in the buffer
  // starts slotFloats apart.
  patchRowFloats = prim::realRowFloats(p);
  patchRowBytes = 4 * patchRowFloats;
  slotFloats = p * patchRowFloats;
  matchLimit = maxGroup;
  const auto scratch = prim::FftBuffer::allocate(static_cast<std::size_t>(p) * 32 * patchRowFloats);
  if (!scratch) throw static_cast<int>(kErrFftBuffer);
  using prim::FftKind;
  const int dims2[2] = {p, p};
  patchForward = prim::FftPlan::make(FftKind::kRealToComplex, 2, dims2, scratch.data());
  patchInverse = prim::FftPlan::make(FftKind::kComplexToReal, 2, dims2, scratch.data());
  if (!patchForward || !patchInverse) throw static_cast<int>(kErrFftPlan);
  makeGroupPlans(scratch.data(), p, kGroupSizes, 5, groupForward, groupInverse);
  // Maps a match count 0..17 to the plans for its group size in nlGroupSizeTable. Counts 0 and 1
  // use the 2-D patch plans; 7 matches give size 4, which is groupForward[1].
  for (int j = 0; j < 18; ++j) {
    const int n = nlGroupSizeTable[j];
    const int i = static_cast<int>(std::find(kGroupSizes, kGroupSizes + 5, n) - kGroupSizes);
    forwardByCount[j] = n == 1 ? &patchForward : &groupForward[i];
    inverseByCount[j] = n == 1 ? &patchInverse : &groupInverse[i];
  }
  // Enough for the largest group, because nlGroupSizeTable[j] never exceeds j and j never exceeds
  // matchLimit, which equals maxGroup.
  groupFloats = maxGroup * p * patchRowFloats;
  // The threshold a first setParams would give with these defaults, so that it is never unset.
  const float pf = static_cast<float>(p);
  // With the defaults (factor 0.01, sigma 0.005, floor 0, p 8): 1.44 * 1e-4 * 2.5e-5 * 64 =
  // 2.304e-7.
  distanceThreshold = (1.44f * (distanceFactor * distanceFactor) * (noiseSigma * noiseSigma) +
                       1.0f * (distanceFloor * distanceFloor)) * pf * pf;
}

int CNLImDnCn::setParams(float gainFloorIn, float strengthIn, float rampFactorIn, float noiseSigmaIn,
                         float distanceFactorIn, float distanceFloorIn, float localNoiseFactorIn, int exclusionRadius,
                         float grainWidth) {
  gainFloor = gainFloorIn;
  strength = strengthIn;
  rampFactor = rampFactorIn;
  noiseSigma = noiseSigmaIn;
  distanceFactor = distanceFactorIn;
  distanceFloor = distanceFloorIn;
  localNoiseFactor = localNoiseFactorIn;
  exclusionRadiusX = exclusionRadiusY = exclusionRadius;
  // With a pilot the factor term is halved and the floor term quartered, so matching becomes
  // stricter.
  const float a = pilot != nullptr ? 0.72f : 1.44f;
  const float b = pilot != nullptr ? 0.25f : 1.0f;
  const float pf = static_cast<float>(patchWidth);
  distanceThreshold =
      (a * (distanceFactor * distanceFactor) * (noiseSigma * noiseSigma) + b * (distanceFloor * distanceFloor)) * pf *
      pf;

  // The negated test also catches NaN. Clearing the weights makes TFdoABlock use the raw
  // magnitudes.
  if (!(grainWidth > 0.09f)) {
    freqWeights.reset();
    return 0;
  }
  const int p = patchWidth;
  // half is the count of complex coefficients in one patch spectrum; magnitude yields one float
  // per coefficient.
  const int half = p * patchRowFloats / 2;
  if (!freqWeights) {
    freqWeights.reset(static_cast<float*>(prim::alignedAlloc(sizeof(float) * static_cast<std::size_t>(half))));
    if (!freqWeights) throw static_cast<int>(kErrVectorAlloc);
  }
  auto gauss = prim::FftBuffer::allocate(static_cast<std::size_t>(slotFloats));
  if (!gauss) throw static_cast<int>(kErrFftBuffer);
  const float width2 = grainWidth * grainWidth;
  // Gaussian centred at (p/2, p/2), transformed with the same 2-D plan that the patches use.
  for (int y = 0; y < p; ++y) {
    for (int x = 0; x < p; ++x) {
      const int dy = y - p / 2, dx = x - p / 2;
      gauss.data()[y * patchRowFloats + x] = static_cast<float>(std::exp(-0.5 * (dy * dy + dx * dx) / width2));
    }
  }
  patchForward.execute(gauss.data());
  float* w = freqWeights.get();
  checkStatus(prim::magnitude(gauss.data(), w, half), kErrVectorAlloc);
  // Each weight is the zero-frequency magnitude over that coefficient's magnitude. This gives 1 at
  // zero frequency and larger values where the Gaussian's spectrum falls off, so those magnitudes
  // are raised before the gains are computed.
  const float zero = w[0];
  // A vanishing coefficient gets the largest finite weight, the limit of the ratio within float.
  for (int k = 0; k < half; ++k) w[k] = w[k] > 0.0f ? zero / w[k] : std::numeric_limits<float>::max();
  for (int k = 0; k < half; ++k)
    if (!std::isfinite(w[k])) w[k] = std::numeric_limits<float>::max();
  return 0;
}

GIMG<float>* CNLImDnCn::prepare(int width, int height, int count, int refCount) {
  filterCount = count;
  prepareImages(width, height, refCount);
  // Reallocated only when the size changes; process resets the contents on every call.
  if (!weightImage || weightImage->width != width || weightImage->height != height) {
    weightImage.reset();
    weightImage = std::make_unique<GIMG<float>>(width, height);
  }
  return weightImage.get();
}

int CNLImDnCn::process(int refCount, IMG<float, 1>* const* refImages, IMG<float, 1>* referenceIn,
                       IMG<float, 1>* pilotIn, int count, IMG<float, 1>* const* sourcesIn,
                       IMG<float, 1>* const* destinationsIn) {
  // The limits match the fixed arrays: sources and destinations hold 12 entries, and refCount must
  // be 1..3.
  if (count < 0 || count > 12 || refCount < 1 || refCount > 3) return 4;
  if (refImages == nullptr || referenceIn == nullptr || (count > 0 && (sourcesIn == nullptr || destinationsIn == nullptr)))
    return 4;
  auto missing = [](const IMG<float, 1>* image) { return image == nullptr || image->roi == nullptr; };
  for (int k = 0; k < refCount; ++k)
    if (missing(refImages[k])) return 4;
  for (int i = 0; i < count; ++i)
    if (missing(sourcesIn[i]) || missing(destinationsIn[i])) return 4;
  if (missing(referenceIn) || (pilotIn != nullptr && pilotIn->roi == nullptr)) return 4;

  const int width = refImages[0]->roiWidth, height = refImages[0]->roiHeight;
  auto sameSize = [&](const IMG<float, 1>* image) {
    return image->roiWidth == width && image->roiHeight == height;
  };
  // Every image is compared against refImages[0], which fixes the working size.
  bool same = sameSize(referenceIn) && (pilotIn == nullptr || sameSize(pilotIn));
  for (int k = 1; k < refCount; ++k) same = same && sameSize(refImages[k]);
  for (int i = 0; i < count; ++i) same = same && sameSize(sourcesIn[i]) && sameSize(destinationsIn[i]);
  if (!same) return 2;
  if (!fits(width, height)) return 4;

  GIMG<float>* weights = prepare(width, height, count, refCount);
  for (int i = 0; i < 12; ++i) {
    sources[i] = i < count ? sourcesIn[i] : nullptr;
    destinations[i] = i < count ? destinationsIn[i] : nullptr;
  }
  reference = referenceIn;
  pilot = pilotIn;
  // Seeding makes an uncovered pixel end as its source: 1e-10 * s divided by 1e-10 gives s. On
  // covered pixels the seed is negligible next to the window weights.
  for (int i = 0; i < count; ++i)
    checkStatus(prim::mulC(sources[i]->roi, sources[i]->step, 1e-10f, destinations[i]->roi, destinations[i]->step,
                           regionOf(*destinations[i])),
                kErrImageAlloc);
  checkStatus(prim::set(1e-10f, weights->data, weights->step, prim::Size{width, height}), kErrImageAlloc);

  // The block loop; on a nonzero result the destinations keep their unnormalised sums and are not
  // divided.
  const int result = proc(refImages, refCount);
  if (result != 0) return result;
  for (int i = 0; i < count; ++i)
    checkStatus(prim::divInPlace(weights->data, weights->step, destinations[i]->roi, destinations[i]->step,
                                 regionOf(*destinations[i])),
                kErrImageAlloc);
  return 0;
}

std::unique_ptr<CNLBase::Context> CNLImDnCn::createContext() {
  auto context = std::make_unique<MatchContext>();
  context->groupBuffer = prim::FftBuffer::allocate(static_cast<std::size_t>(groupFloats));
  if (!context->groupBuffer) throw static_cast<int>(kErrFftBuffer);
  // Holds one real gain per complex coefficient, which is half of groupFloats, plus room for the
  // guard in the last float.
  const std::size_t gainFloats = static_cast<std::size_t>(groupFloats) / 2 + 3;
  context->gainBuffer.reset(static_cast<float*>(prim::alignedAlloc(gainFloats * sizeof(float))));
  if (!context->gainBuffer) throw static_cast<int>(kErrVectorAlloc);
  writeGuard(context->gainBuffer.get() + gainFloats - 1);
  context->bufferFloats = groupFloats;
  context->tile = std::make_unique<GIMG<float>>(patchWidth, patchWidth);
  return context;
}

void CNLImDnCn::releaseContext(std::unique_ptr<Context> context) {
  auto* ctx = static_cast<MatchContext*>(context.get());
  // Same position as in createContext: bufferFloats / 2 + 2 equals gainFloats - 1. The context is
  // freed before throwing, so a failed check does not leak it.
  const bool intact = guardIntact(ctx->gainBuffer.get() + static_cast<std::size_t>(ctx->bufferFloats) / 2 + 2);
  context.reset();
  if (!intact) throw static_cast<int>(kErrGuard);
}

int CNLImDnCn::TFdoABlock(Context* context, int blockX, int blockY, int windowX, int windowY,
                          float /*referenceEnergy*/, IMG<float, 1>* costMap) {
  auto& ctx = *static_cast<MatchContext*>(context);
  const int p = patchWidth;
  // Blocks out the block and its neighbours within the exclusion radii in window-relative
  // coordinates, so they are never picked. The block itself enters as match 0 with cost 0.
  excludeAround(*costMap, blockX - windowX, blockY - windowY, exclusionRadiusX, exclusionRadiusY);
  ctx.matchX[0] = blockX;
  ctx.matchY[0] = blockY;
  ctx.matchCost[0] = 0.0f;

  ctx.search.start(*costMap, p);
  int j = 1;
  // Each pick is excluded with the same radii so later picks are spaced apart. A pick over the
  // threshold is stored at index j but not counted, so j ends between 1 and matchLimit.
  while (j < matchLimit) {
    const Match m = ctx.search.best();
    ctx.search.exclude(m.u, m.v, exclusionRadiusX, exclusionRadiusY);
    ctx.matchX[j] = windowX + m.u;
    ctx.matchY[j] = windowY + m.v;
    ctx.matchCost[j] = m.cost;
    if (m.cost > distanceThreshold) break;
    ++j;
  }
  ctx.matchCount = j;

  // n is rounded down from j, so only the first n matches form the group. For example, j = 7 gives
  // n = 4 and j = 1 gives n = 1, which uses the 2-D plan.
  const int n = nlGroupSizeTable[j];
  const prim::FftPlan& forward = *forwardByCount[j];
  const prim::FftPlan& inverse = *inverseByCount[j];
  const int half = p * patchRowFloats / 2;
  const int len = n * half;
  float* group = ctx.groupBuffer.data();
  float* gain = ctx.gainBuffer.get();

  IMG<float, 1>& gainSource = pilot != nullptr ? *pilot : *reference;
  for (int i = 0; i < n; ++i)
    gatherPatch(gainSource, ctx.matchX[i], ctx.matchY[i], p, group + i * slotFloats, patchRowFloats);
  // With a pilot: localNoiseFactor times the mean |reference - pilot| at the block. Without one:
  // 0.71 times localNoiseFactor times the mean difference between the block and the pick stored at
  // index 1. The 1e-4 keeps the estimate positive.
  const double meanDiff =
      pilot != nullptr
          ? static_cast<double>(localNoiseFactor) *
                meanAbsDifference(*reference, ctx.matchX[0], ctx.matchY[0], *pilot, ctx.matchX[0], ctx.matchY[0], p)
          : 0.71 * static_cast<double>(localNoiseFactor) *
                meanAbsDifference(*reference, ctx.matchX[0], ctx.matchY[0], *reference, ctx.matchX[1], ctx.matchY[1],
                                  p);
  const float localNoise = static_cast<float>(meanDiff + 1e-4);
  const float nf = static_cast<float>(n), pf = static_cast<float>(p);
  // Example: strength 1.25, n 4 (factor 0.6875), p 8, sigma 0.005 gives 1.25 * 0.6875 * 16 * 0.005
  // = 0.06875.
  const float tau = strength * thresholdFactor[n] * std::sqrt(pf * pf * nf) * std::min(noiseSigma, localNoise);

  forward.execute(group);
  checkStatus(prim::magnitude(group, gain, len), kErrVectorAlloc);
  if (freqWeights)
    for (int r = 0; r < n; ++r) checkStatus(prim::mul(freqWeights.get(), gain + r * half, half), kErrVectorAlloc);
  if (pilot != nullptr) {
    for (int k = 0; k < len; ++k) gain[k] = gain[k] * gain[k];
    // The group buffer serves as scratch here; its spectrum is no longer needed because
    // filterGroup gathers each source again.
    wienerGains(gain, group, len, tau, gainFloor);
  } else {
    rampGains(gain, len, tau, rampFactor, gainFloor);
  }

  double gainSum = 0.0;
  checkStatus(prim::sum(gain, len, &gainSum), kErrVectorAlloc);
  // Groups with more suppressed coefficients weigh more. For example, n = 4 with gain sum 99 gives
  // a = 0.04.
  const float a = static_cast<float>(n / (1.0 + gainSum));
  GIMG<float>& tile = *ctx.tile;
  // The same scaled window goes into the weight image and multiplies every filtered patch, so the
  // final division yields a weighted average.
  checkStatus(prim::mulC(window2D->data, window2D->step, a, tile.data, tile.step, prim::Size{p, p}), kErrImageAlloc);
  for (int i = 0; i < n; ++i) {
    prim::Status weighted;
    // Groups of different blocks overlap in the shared weight image, so each add runs inside the
    // critical section.
    QV_CRITICAL
    weighted = prim::addInPlace(tile.data, tile.step, pixelAt(*weightImage, ctx.matchX[i], ctx.matchY[i]),
                                weightImage->step, prim::Size{p, p});
    // Checked once the critical section is left, which an exception must not do.
    checkStatus(weighted, kErrImageAlloc);
  }
  filterGroup(ctx, n, forward, inverse, tile);
  tile.checkGuard();
  return 0;
}

void CNLImDnCn::filterGroup(MatchContext& ctx, int n, const prim::FftPlan& forward,
                            const prim::FftPlan& inverse, const GIMG<float>& tile) {
  const int p = patchWidth;
  const int len = n * (p * patchRowFloats / 2);
  // Example: p = 8, n = 4 gives 1/256, which undoes the scale of the unnormalised inverse.
  const float norm = 1.0f / (static_cast<float>(p) * static_cast<float>(p) * static_cast<float>(n));
  float* group = ctx.groupBuffer.data();
  // Every source is gathered at the same match positions and filtered with the same real gains.
  for (int t = 0; t < filterCount; ++t) {
    for (int i = 0; i < n; ++i)
      gatherPatch(*sources[t], ctx.matchX[i], ctx.matchY[i], p, group + i * slotFloats, patchRowFloats);
    forward.execute(group);
    checkStatus(prim::mulComplexByReal(ctx.gainBuffer.get(), group, len), kErrVectorAlloc);
    inverse.execute(group);
    // 2 * len floats span all n slots of the group.
    checkStatus(prim::mulC(norm, group, 2 * len), kErrVectorAlloc);
    for (int i = 0; i < n; ++i) {
      float* slot = group + i * slotFloats;
      // Multiplying by the tile makes each contribution carry exactly the weight that was added
      // for it.
      checkStatus(prim::mulInPlace(tile.data, tile.step, slot, patchRowBytes, prim::Size{p, p}), kErrVectorAlloc);
      prim::Status added;
      QV_CRITICAL
      added = addPatch(slot, patchRowFloats, *destinations[t], ctx.matchX[i], ctx.matchY[i], p);
      checkStatus(added, kErrImageAlloc);  // outside the critical section
    }
  }
}

}  // namespace qvenh
