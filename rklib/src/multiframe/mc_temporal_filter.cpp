/*
 * Filters the centre frame of 2 half + 1 frames into dst by motion-compensated candidate blending.
 * mcFilter checks the input, estimates one global motion on the frames as they came, sharpens
 * every frame's luma in place, then fills a McAccumulator: spatial pair maps into the lower slots,
 * temporal pair maps into the upper ones. The finish blends over the work region of dst, and plane
 * 2 can then be overwritten by the confidence map. The public members only pick BoxMaps or
 * GaussMaps as the cost's last step, and the untemplated ones pass a NoCandidateLog.
 */
#include "rklib/src/multiframe/mc_temporal_filter.h"

#include <cstdint>

#include "prim/core/saturate.h"
#include "rklib/src/multiframe/diff_maps.h"
#include "rklib/src/multiframe/kernel_support.h"
#include "rklib/src/multiframe/mc_accumulator.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/pair_offsets.h"
#include "rklib/src/multiframe/region_steps.h"
#include "rklib/src/multiframe/unsharp_mask.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// clang-format off
const McSearchRows mcSearchTables[3] = {
    {{{-3, -2, -1, 0, 1, 2, 3}, {-2, -1, 0, 1, 2}, {-2, -1, 0, 1, 2}, {-1, 0, 1}}, {7, 5, 5, 3}},
    {{{-3, -2, -1, 0, 1, 2, 3}, {-2, -1, 0, 1, 2}, {-1, 0, 1}, {-1, 0, 1}}, {7, 5, 3, 3}},
    {{{-3, -2, -1, 0, 1, 2, 3}, {-2, -1, 0, 1, 2}, {-1, 0, 1}, {}}, {7, 5, 3, 0}},
};
// clang-format on

namespace {

using u8 = std::uint8_t;

// Border kept on each side beyond half times the motion range: with half 2 and rx 3 the region
// starts at x0 = 2 * 3 + 8 = 14.
constexpr int kMargin = 8;
constexpr int kMaxHalf = 4;
// Compared as !(strength >= kMinStrength), so a NaN strength also takes the copy path.
constexpr float kMinStrength = 0.50001f;
// Both balance limits are compared after widening to double; a balance of 0.5 enables both
// candidate kinds.
constexpr double kTemporalAbove = 0.05;
constexpr double kSpatialBelow = 0.95;
constexpr u8 kUnity = 64;           // gains are in 1/64 units
// finish clamps last to count - 1, so this selects every slot whatever the slot counts are.
constexpr int kAllLastSlot = 9999;  // finish clamps it to the last slot

// The pair maps of the plain member: the cost ends with the 5 x 5 mean.
struct BoxMaps {
  template <class Log>
  void spatial(const PIMG3<u8>* R, const PIMG3<u8>* P, u8 kc, u8 kl, int xR, int yR, int x1, int y1, int x2, int y2,
               PIMG<u8>* cost, PIMG3<u8>* value, PIMG<u8>* work1, PIMG<u8>* work2, Log& log) const {
    diffMap2_8uP3(R, P, kc, kl, xR, yR, x1, y1, x2, y2, cost, value, work1, work2, log);
  }
  template <class Log>
  void temporal(const PIMG3<u8>* R, const PIMG3<u8>* P, const PIMG3<u8>* Q, u8 kc, u8 kl, int xR, int yR, int xP,
                int yP, int xQ, int yQ, PIMG<u8>* cost, PIMG3<u8>* value, PIMG<u8>* work1, PIMG<u8>* work2,
                Log& log) const {
    diffMap3_8uP3(R, P, Q, kc, kl, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2, log);
  }
};

// The pair maps of the W member: the cost ends with the Gaussian of the kind's sigma.
struct GaussMaps {
  const float* sigmas;  // spatial, temporal
  template <class Log>
  void spatial(const PIMG3<u8>* R, const PIMG3<u8>* P, u8 kc, u8 kl, int xR, int yR, int x1, int y1, int x2, int y2,
               PIMG<u8>* cost, PIMG3<u8>* value, PIMG<u8>* work1, PIMG<u8>* work2, Log& log) const {
    diffMap2G_8uP3(R, P, sigmas[0], kc, kl, xR, yR, x1, y1, x2, y2, cost, value, work1, work2, log);
  }
  template <class Log>
  void temporal(const PIMG3<u8>* R, const PIMG3<u8>* P, const PIMG3<u8>* Q, u8 kc, u8 kl, int xR, int yR, int xP,
                int yP, int xQ, int yQ, PIMG<u8>* cost, PIMG3<u8>* value, PIMG<u8>* work1, PIMG<u8>* work2,
                Log& log) const {
    diffMap3G_8uP3(R, P, Q, sigmas[1], kc, kl, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2, log);
  }
};

// A gain in 1/64 units from a float product: truncated, held to 0 .. 255, NaN 0.
u8 gainOf(float product) {
  return prim::truncate<u8>(product);
}

template <class Maps, class Log>
int mcFilter(PIMG3<u8>* frames, int half, PIMG3<u8>* dst, float strength, float lumaGain, float prior,
             float chromaWeight, const int slotCounts[2], float balance, const int motionRange[2], bool mapsGiven,
             const Maps& maps, int confidence, Log& log) {
  // These early returns leave dst unwritten, unlike the rejections below, which copy the centre.
  if (frames == nullptr || dst == nullptr || half < 0) return 0;
  PIMG3<u8>* const centre = &frames[half];
  if (!hasSamples(centre)) return 0;
  const int W = centre->width, H = centre->height;
  // Without sigmas the W member passes mapsGiven false, which rejects the input through this flag.
  const bool given = slotCounts != nullptr && motionRange != nullptr && mapsGiven;
  // Missing arrays yield -1 and 0, which fail the acceptance test below.
  const long long rx = given ? motionRange[0] : -1, ry = given ? motionRange[1] : -1;
  const long long u = given ? slotCounts[0] : 0, v = given ? slotCounts[1] : 0;
  // Computed in long long so a large range cannot overflow: W 640, half 2, rx 3 gives w = 640 - 12
  // - 16 = 612.
  const long long w = W - 2LL * half * rx - 2 * kMargin, h = H - 2LL * half * ry - 2 * kMargin;
  const bool accepted = given && rx >= 0 && ry >= 0 && w >= 2 && h >= 2 && u >= 1 && v >= 1 &&
                        u + v <= McAccumulator::kMaxCount && half <= kMaxHalf && allHold(frames, 2 * half + 1, W, H);
  // Nothing has been sharpened yet, so both paths leave the frames as they came; only an accepted
  // input with a small strength returns 1.
  if (!accepted || !(strength >= kMinStrength)) {
    copyFrame(centre, dst);
    return accepted ? 1 : 0;
  }
  const int x0 = static_cast<int>(half * rx + kMargin), y0 = static_cast<int>(half * ry + kMargin);
  const ImgSize region = makeSize(static_cast<int>(w), static_cast<int>(h));
  const int spatialSlots = static_cast<int>(u), slots = static_cast<int>(u + v);

  const bool temporalOn = static_cast<double>(balance) > kTemporalAbove;
  const bool spatialOn = static_cast<double>(balance) < kSpatialBelow;
  // The global motion of the frames as they came; with one frame it would have no use.
  int gx = 0, gy = 0;
  // Runs before the sharpening, so the motion is measured on the unsharpened frames.
  if (temporalOn && half >= 1)
    searchMotionSeq_8uP3(frames, half, x0, y0, &region, static_cast<int>(rx), static_cast<int>(ry), &gx, &gy);
  {
    // Scoped so the mask's resources go before the accumulator and candidate images are allocated.
    UnsharpMask mask;
    const float gains[3] = {lumaGain, 1.f, 1.f};
    for (int i = 0; i <= 2 * half; ++i) mask.apply_8uP3(&frames[i], gains, 0);
  }

  // The payload flag is always on: the pair map's first work image is inserted as the payload, and
  // finish weights that instead of the cost.
  McAccumulator acc(region.width, region.height, x0, y0, slots, true, confidence != 0);
  ScopedImg<PIMG3<u8>> candidate;
  ScopedImg<PIMG<u8>> cost, scratch, payload;
  allocImg3(candidate.get(), region);
  for (PIMG<u8>* img : {cost.get(), scratch.get(), payload.get()}) allocImg(img, region);
  // From here dst is the reference of every pair map and, over the work region, the blend's target.
  copyFrame(centre, dst);

  // chromaWeight 1.5 gives trunc(96) = 96; 4.0 gives 256, held to 255.
  const u8 kc = gainOf(chromaWeight * 64.f);
  if (spatialOn) {
    // balance 0.75 gives trunc(96) = 96, a 1.5x spatial gain; at or below 0.5 the gain stays at
    // unity.
    const u8 ks = balance > 0.5f ? gainOf(balance * 128.f) : kUnity;
    const PairList& pairs = pairOffsets[0];
    for (int j = 0; j < pairs.count; ++j) {
      const int dx = pairs.ox[j], dy = pairs.oy[j];
      maps.spatial(dst, centre, kc, ks, x0, y0, x0 + dx, y0 + dy, x0 - dx, y0 - dy, cost.get(), candidate.get(),
                   payload.get(), scratch.get(), log);
      // Spatial candidates compete only within slots 0 .. u - 1.
      acc.insert(cost.get(), candidate.get(), payload.get(), 0, spatialSlots - 1, log);
    }
  }
  if (temporalOn && half >= 1) {
    // The mirror of ks: balance 0.25 gives trunc(96) = 96; above 0.5 the temporal gain stays at
    // unity.
    const u8 kt = balance <= 0.5f ? gainOf((1.f - balance) * 128.f) : kUnity;
    // A set whose count for a distance is 0 adds no temporal candidate at that distance.
    const McSearchRows& set = mcSearchTables[mcSearchSetFor(gx, gy)];
    for (int pos = 1; pos <= half; ++pos) {
      const PIMG3<u8>* P = &frames[half - pos];
      const PIMG3<u8>* F = &frames[half + pos];
      const int* row = set.offsets[pos - 1];
      const int n = set.counts[pos - 1];
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          // One row serves both axes. The outer index picks y and the inner one x, which gives the
          // logged order of y offset, then x offset.
          const int ox = row[b], oy = row[a];
          // P is offset by +o - pos g and F by the opposite, symmetric about the compensated
          // point: pos 2, gx 1, ox -1 puts P at x0 - 3 and F at x0 + 3.
          maps.temporal(dst, P, F, kc, kt, x0, y0, x0 + ox - pos * gx, y0 + oy - pos * gy, x0 - ox + pos * gx,
                        y0 - oy + pos * gy, cost.get(), candidate.get(), payload.get(), scratch.get(), log);
          // Temporal candidates compete only within slots u .. u + v - 1, so they never displace
          // spatial ones.
          acc.insert(cost.get(), candidate.get(), payload.get(), spatialSlots, slots - 1, log);
        }
    }
  }
  // No base image: the weights come from the payloads as inserted.
  acc.finish(strength, prior, dst, nullptr, 0, kAllLastSlot);
  if (confidence != 0) {
    const PIMG<u8>* map = acc.confidenceMap();
    // The confidence map overwrites the blended Cr plane over the work region only.
    copyPlane<u8>({map->data, map->step}, {dst->row(2, y0) + x0, dst->step}, region.width, region.height);
  }
  return 1;
}

}  // namespace

template <class Log>
int sr_filtMC_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                          float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                          const int motionRange[2], int confidence, Log& log) {
  // The plain member always counts its maps as given, so only slot counts and range decide
  // acceptance.
  return mcFilter(frames, half, dst, strength, lumaGain, prior, chromaWeight, slotCounts, balance, motionRange, true,
                  BoxMaps{}, confidence, log);
}
template <class Log>
int sr_filtMCW_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                           float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                           const float costSigmas[2], const int motionRange[2], int confidence, Log& log) {
  // A null sigma array is passed on unread; mapsGiven false then rejects the input before any use.
  return mcFilter(frames, half, dst, strength, lumaGain, prior, chromaWeight, slotCounts, balance, motionRange,
                  costSigmas != nullptr, GaussMaps{costSigmas}, confidence, log);
}
// Instantiated for CandidateRecorder so recording callers link against this file.
template int sr_filtMC_NFrameYCbCr<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*, float, float,
                                                      float, float, const int[2], float, const int[2], int,
                                                      CandidateRecorder&);
template int sr_filtMCW_NFrameYCbCr<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*, float, float,
                                                       float, float, const int[2], float, const float[2], const int[2],
                                                       int, CandidateRecorder&);

// The untemplated members forward with a NoCandidateLog, a log that is not read afterwards.
int sr_filtMC_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                          float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                          const int motionRange[2], int confidence) {
  NoCandidateLog log;
  return sr_filtMC_NFrameYCbCr(frames, half, dst, strength, lumaGain, prior, chromaWeight, slotCounts, balance,
                               motionRange, confidence, log);
}
int sr_filtMCW_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength,
                           float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                           const float costSigmas[2], const int motionRange[2], int confidence) {
  NoCandidateLog log;
  return sr_filtMCW_NFrameYCbCr(frames, half, dst, strength, lumaGain, prior, chromaWeight, slotCounts, balance,
                                costSigmas, motionRange, confidence, log);
}

}  // namespace rklib
