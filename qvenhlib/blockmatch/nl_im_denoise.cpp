/*
 * Multi-image block-matching denoiser: blocks are matched once on a reference image, and each of
 * up to four source images is filtered with the same groups into its own destination. process
 * validates and clears the outputs, then runs the base block loop. That loop calls TFdoABlock on
 * workers, each holding a MatchContext from createContext. process then divides each destination
 * by its weight image. TFdoABlock picks a group of 4, 8, 12 or 16 patches, and filterImage shrinks
 * the group's 3-D spectrum for each source and adds the windowed, weighted patches back under a
 * lock.
 */
#include "qvenhlib/blockmatch/nl_im_denoise.h"

#include <algorithm>
#include <cmath>

#include "prim/arith/arith.h"
#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "prim/vector/planes.h"
#include "prim/vector/vector.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// TFdoABlock only forms these group sizes, and makePlans plans all four whatever the cap is.
constexpr int kGroupSizes[4] = {4, 8, 12, 16};

prim::Size regionOf(const IMG<float, 1>& image) { return prim::Size{image.roiWidth, image.roiHeight}; }

}  // namespace

// The log2 cap is clamped to 2..4, so maxGroup is 4, 8 or 16; for example, 5 gives 16 and 1 gives
// 4.
CNLImDenoise::CNLImDenoise(int groupCapLog2In, int exclusionRadius, int patch, int window)
    : CNLBase(patch, window),
      exclusionRadiusX(exclusionRadius),
      exclusionRadiusY(exclusionRadius),
      groupCapLog2(std::min(std::max(groupCapLog2In, 2), 4)) {
  makePlans();
}

CNLImDenoise::CNLImDenoise() : CNLBase(), exclusionRadiusX(2), exclusionRadiusY(2), groupCapLog2(4) { makePlans(); }

CNLImDenoise::~CNLImDenoise() = default;

void CNLImDenoise::makePlans() {
  const int p = patchWidth;
  window2D = makeHammingWindow2D(p);
  maxGroup = 1 << groupCapLog2;
  patchRowFloats = prim::realRowFloats(p);
  // patchRowBytes takes floats to be 4 bytes.
  patchRowBytes = 4 * patchRowFloats;
  slotFloats = p * patchRowFloats;
  // The scratch holds the 32 slots makeGroupPlans plans on, more than the 16 a group can fill.
  const auto scratch = prim::FftBuffer::allocate(static_cast<std::size_t>(p) * 32 * patchRowFloats);
  if (!scratch) throw static_cast<int>(kErrFftBuffer);
  makeGroupPlans(scratch.data(), p, kGroupSizes, 4, groupForward, groupInverse);
  // Each worker's group buffer holds maxGroup slots of p * patchRowFloats floats.
  groupFloats = maxGroup * p * patchRowFloats;
}

void CNLImDenoise::prepare(int width, int height, int count) {
  filterCount = count;
  // Only one matching image is prepared, since proc is called with the reference alone.
  prepareImages(width, height, 1);
  for (int i = 0; i < 4; ++i) {
    auto& weights = weightImages[i];
    if (i >= count) {
      weights.reset();
      continue;
    }
    // A weight image of the right size is reused across calls, and those beyond count are freed.
    if (weights && weights->width == width && weights->height == height) continue;
    weights.reset();
    weights = std::make_unique<GIMG<float>>(width, height);
  }
}

int CNLImDenoise::process(IMG<float, 1>* reference, int count, IMG<float, 1>* const* sourcesIn,
                          IMG<float, 1>* const* destinationsIn) {
  // Every failure code is returned before anything is written: 4 for a bad count, a missing image
  // or a size the geometry cannot fit, and 2 for a region that differs from the reference's.
  if (count < 0 || count > 4) return 4;
  auto missing = [](const IMG<float, 1>* image) { return image == nullptr || image->roi == nullptr; };
  if (missing(reference) || (count > 0 && (sourcesIn == nullptr || destinationsIn == nullptr))) return 4;
  for (int i = 0; i < count; ++i)
    if (missing(sourcesIn[i]) || missing(destinationsIn[i])) return 4;
  const int width = reference->roiWidth, height = reference->roiHeight;
  auto sameSize = [&](const IMG<float, 1>* image) {
    return image->roiWidth == width && image->roiHeight == height;
  };
  for (int i = 0; i < count; ++i)
    if (!sameSize(sourcesIn[i]) || !sameSize(destinationsIn[i])) return 2;
  if (!fits(width, height)) return 4;

  prepare(width, height, count);
  // Stored in members so that filterImage, running on the workers, can reach them; unused slots
  // are set to null.
  for (int i = 0; i < 4; ++i) {
    sources[i] = i < count ? sourcesIn[i] : nullptr;
    destinations[i] = i < count ? destinationsIn[i] : nullptr;
  }
  for (int i = 0; i < count; ++i) {
    checkStatus(prim::set(0.0f, destinations[i]->roi, destinations[i]->step, regionOf(*destinations[i])),
                kErrImageAlloc);
    // Weights start at 1e-20 rather than 0, so the final division gives 0 instead of NaN where no
    // patch landed.
    checkStatus(prim::set(1e-20f, weightImages[i]->data, weightImages[i]->step, prim::Size{width, height}),
                kErrImageAlloc);
  }
  IMG<float, 1>* refs[1] = {reference};
  const int result = proc(refs, 1);
  // After a failing block loop, the destinations keep whatever was accumulated, undivided.
  if (result != 0) return result;
  // Dividing the accumulated patch sums by the summed weights gives each pixel a weighted mean of
  // the patch estimates that covered it.
  for (int i = 0; i < count; ++i)
    checkStatus(prim::divInPlace(weightImages[i]->data, weightImages[i]->step, destinations[i]->roi,
                                 destinations[i]->step, regionOf(*destinations[i])),
                kErrImageAlloc);
  return 0;
}

std::unique_ptr<CNLBase::Context> CNLImDenoise::createContext() {
  auto context = std::make_unique<MatchContext>();
  context->groupBuffer = prim::FftBuffer::allocate(static_cast<std::size_t>(groupFloats));
  if (!context->groupBuffer) throw static_cast<int>(kErrFftBuffer);
  // The magnitudes take one float per complex value: at most groupFloats / 2 for a full group,
  // plus two spare.
  const std::size_t gainFloats = static_cast<std::size_t>(groupFloats) / 2 + 2;
  context->gainBuffer.reset(static_cast<float*>(prim::alignedAlloc(gainFloats * sizeof(float))));
  if (!context->gainBuffer) throw static_cast<int>(kErrVectorAlloc);
  context->tile = std::make_unique<GIMG<float>>(patchWidth, patchWidth);
  return context;
}

void CNLImDenoise::releaseContext(std::unique_ptr<Context> context) { context.reset(); }

int CNLImDenoise::TFdoABlock(Context* context, int blockX, int blockY, int windowX, int windowY,
                             float /*referenceEnergy*/, IMG<float, 1>* costMap) {
  auto& ctx = *static_cast<MatchContext*>(context);
  // The reference's own origin and its neighbours within the radius are excluded, so match 1 is
  // never the block itself.
  excludeAround(*costMap, blockX - windowX, blockY - windowY, exclusionRadiusX, exclusionRadiusY);
  ctx.matchX[0] = blockX;
  ctx.matchY[0] = blockY;
  ctx.matchCost[0] = 0.0f;

  // Matches 1..3 always join and set the bound for the later ones; a group grows by four at a time.
  ctx.search.start(*costMap, patchWidth);
  int n = 4;
  float runningSum = 0.0f, threshold = 0.0f;
  int j = 1;
  // Example with stopFactor 2.5: costs 10, 12 and 14 for matches 1..3 give a threshold of 36 * 2.5
  // / 3, about 30. If matches 4..7 all cost at most 30, n becomes 8 once match 7 joins; a cost
  // above 30 at match 5 stops with n = 4.
  while (j < maxGroup) {
    const Match m = ctx.search.best();
    // Each pick is excluded together with its neighbourhood, so no later match starts within the
    // radius of it.
    ctx.search.exclude(m.u, m.v, exclusionRadiusX, exclusionRadiusY);
    ctx.matchX[j] = windowX + m.u;
    ctx.matchY[j] = windowY + m.v;
    ctx.matchCost[j] = m.cost;
    if (j < 3) {
      runningSum = runningSum + m.cost;
    } else if (j == 3) {
      threshold = (runningSum + m.cost) * (stopFactor * 0.333333f);
      n = 4;
    } else {
      if (m.cost > threshold) break;
      if (j == 7 || j == 11 || j == 15) n = j + 1;
    }
    ++j;
  }
  ctx.groupSize = n;

  // Maps the group size to its plan index; a size outside kGroupSizes returns 7 with nothing
  // filtered.
  const int plan = static_cast<int>(std::find(kGroupSizes, kGroupSizes + 4, n) - kGroupSizes);
  if (plan == 4) return 7;
  for (int t = 0; t < filterCount; ++t) filterImage(ctx, t, n, groupForward[plan], groupInverse[plan]);
  return 0;
}

void CNLImDenoise::filterImage(MatchContext& ctx, int t, int n, const prim::FftPlan& forward,
                               const prim::FftPlan& inverse) {
  const int p = patchWidth;
  // len counts the complex values of n slots, half the float count of each slot's p rows of
  // patchRowFloats.
  const int len = n * (p * patchRowFloats / 2);
  float* group = ctx.groupBuffer.data();
  float* gain = ctx.gainBuffer.get();
  for (int i = 0; i < n; ++i)
    gatherPatch(*sources[t], ctx.matchX[i], ctx.matchY[i], p, group + i * slotFloats, patchRowFloats);

  // Local noise from the difference between the reference patch and its best match in this image.
  double squares = 0.0;
  for (int y = 0; y < p; ++y) {
    const float* s0 = group + y * patchRowFloats;
    const float* s1 = s0 + slotFloats;
    for (int x = 0; x < p; ++x) {
      const double d = static_cast<double>(s1[x]) - static_cast<double>(s0[x]);
      squares += d * d;
    }
  }
  const float pf = static_cast<float>(p), nf = static_cast<float>(n);
  const float localNoise = std::sqrt(static_cast<float>(squares) / (pf * pf));
  // Example: p 10, n 4, strength 1.2, noiseSigma 2 and localNoise 3 give tau = 10 * 2 * 1.2 * 2 =
  // 48, since the smaller of the two noise levels is used.
  const float tau = std::sqrt(pf * pf) * std::sqrt(nf) * strength[t] * std::min(noiseSigma[t], localNoise);

  forward.execute(group);
  // The gain buffer holds the spectral magnitudes, turns them into ramp gains with floor 0, and
  // then scales the complex spectrum in place.
  checkStatus(prim::magnitude(group, gain, len), kErrVectorAlloc);
  rampGains(gain, len, tau, rampFactor, 0.0f);
  checkStatus(prim::mulComplexByReal(gain, group, len), kErrVectorAlloc);
  inverse.execute(group);
  // Scales all 2 * len floats of the group by one over the sample count of the 3-D transform, for
  // example 1/400 for p 10 and n 4.
  checkStatus(prim::mulC(1.0f / (pf * pf * nf), group, 2 * len), kErrVectorAlloc);

  double gainSum = 0.0;
  checkStatus(prim::sum(gain, len, &gainSum), kErrVectorAlloc);
  // The aggregation weight falls as more coefficients survive: a gain sum of 40 gives 0.025, any
  // sum up to 1 gives 1, and the 1e-10 keeps an all-zero gain set at weight 1.
  const float a = static_cast<float>(std::min(1.0, 1.0 / (gainSum + 1e-10)));
  GIMG<float>& tile = *ctx.tile;
  checkStatus(prim::mulC(window2D->data, window2D->step, a, tile.data, tile.step, prim::Size{p, p}), kErrImageAlloc);
  IMG<float, 1>& destination = *destinations[t];
  GIMG<float>& weights = *weightImages[t];
  for (int i = 0; i < n; ++i) {
    float* slot = group + i * slotFloats;
    // Each patch is windowed and weighted before it is added, and the same tile is added to the
    // weights, so the final division cancels the weighting.
    checkStatus(prim::mulInPlace(tile.data, tile.step, slot, patchRowBytes, prim::Size{p, p}), kErrVectorAlloc);
    prim::Status added, weighted;
    // Blocks on different workers overlap the same pixels, so both adds run under the lock.
    QV_CRITICAL
    {
      added = addPatch(slot, patchRowFloats, destination, ctx.matchX[i], ctx.matchY[i], p);
      weighted = prim::addInPlace(tile.data, tile.step, pixelAt(weights, ctx.matchX[i], ctx.matchY[i]), weights.step,
                                  prim::Size{p, p});
    }
    // Checked once the critical section is left, which an exception must not do.
    checkStatus(added, kErrImageAlloc);
    checkStatus(weighted, kErrImageAlloc);
  }
  tile.checkGuard();
}

}  // namespace qvenh
