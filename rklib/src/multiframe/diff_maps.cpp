/*
 * Forms the cost and value planes of multi-frame candidates. Each member reads a reference and one
 * or two displaced images (or field planes), combines absolute differences of their samples into a
 * per-pixel cost, averages or copies the displaced samples into a value, then smooths the cost
 * with a cross median, a box mean or a Gaussian. All pointwise math goes through avg, diff and
 * gain, so every member rounds and saturates alike, and shared tails finish several members each.
 * Every member takes its size from the cost, out or size argument, returns at once on an empty
 * region, and asserts windowInside and clearOf on its records.
 */
#include "rklib/src/multiframe/diff_maps.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "prim/core/spans.h"
#include "prim/core/wide.h"
#include "rklib/src/multiframe/region_steps.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

namespace ops = prim::sample;

// The pointwise steps run as one row loop per member (each output sample from its own loads), and the smoothing
// steps as region passes; the result is the chain of whole-region operations the members are defined by.

template <class T>
inline T avg(T a, T b) {
  return ops::halfSum(a, b);
}
template <class T>
inline T diff(T a, T b) {
  return ops::absDiff(a, b);
}
// gain scales by g / 64 with rounding and saturates: 100 with g = 96 gives 150, 200 with g = 128
// gives 400, which clamps to 255, and g = 64 returns a unchanged.
template <class T>
inline T gain(T a, int g) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    // The byte maps' gains are bytes too: a x g is at most 65025 and its rounding adds at most 32, so product and
    // rounding fit 16-bit lanes (twice as many a vector as the 32-bit form) and give the same result.
    assert(g >= 0 && g <= 255);
    const auto scaled = prim::scaleDownLanes<std::uint16_t>(static_cast<std::uint16_t>(a * g), 6);
    return static_cast<std::uint8_t>(scaled > 255 ? 255 : scaled);
  } else {
    return ops::mulScaled(a, g, 6);
  }
}

// Gains as the row loops apply them, so that every sample takes the same arithmetic: a gain of 64 is exact unity,
// and a chroma term that does not count is scaled by 0.
inline int lumaGainAbove64(int g) {
  // Gains below 64 become 64, so these luma gains only amplify: 40 acts as 64 and leaves t as it
  // is, while 96 scales t by 1.5.
  return g > 64 ? g : 64;
}
inline int chromaGainIfCounted(int g) {
  // A chroma gain of 8 or less drops the chroma term entirely; 9 keeps it at 9/64 of its size.
  return g > 8 ? g : 0;
}
// t (+) the chroma term scaled by its effective gain.
inline std::uint8_t withChroma(std::uint8_t t, std::uint8_t term, int g) {
  // The add saturates: with t = 200, term = 80 and g = 32 the term scales to 40 and gives 240,
  // while with t = 230 the result stops at 255.
  return ops::addSat(t, gain(term, g));
}

// ---- The tails of the pair maps.

// med3 into the cost (work1 ends with it), then the 5x5 mean of work1 into the cost's interior.
template <class T>
void medianThenBox5(PIMG<T> cost, PIMG<T> work1) {
  // After this, ring 0 of the cost holds the unfiltered cost, ring 1 the median, and the interior
  // the 5x5 mean of the median.
  const int w = cost.width, h = cost.height;
  crossMedianInto(cost, work1);
  // Below 5 rows or columns there is no interior for the 5x5 mean, so the whole cost takes the
  // median image.
  if (w < 5 || h < 5) {
    copyPlane<T>({work1.data, work1.step}, outAt(&cost), w, h);
    return;
  }
  // Ring 1 of the cost takes the median; ring 0 kept the unfiltered cost, which the median left there too.
  std::copy(work1.row(1) + 1, work1.row(1) + w - 1, cost.row(1) + 1);
  std::copy(work1.row(h - 2) + 1, work1.row(h - 2) + w - 1, cost.row(h - 2) + 1);
  for (int r = 2; r < h - 2; ++r) {
    cost.row(r)[1] = work1.row(r)[1];
    cost.row(r)[w - 2] = work1.row(r)[w - 2];
  }
  // The mean needs two samples on each side, so it writes only rows and columns 2 .. n - 3 of the
  // cost, reading the median in work1; this is why ring 1 was copied over first.
  boxMeanInto(work1, cost, 2, 2);
}

// med3 into the cost, `rough` = a copy of it, then the Gaussian of sigma with `work`.
void medianThenGauss(PIMG<std::uint8_t> cost, PIMG<std::uint8_t> rough, PIMG<std::uint8_t> work, float sigma) {
  // rough ends holding the median-filtered but unsmoothed cost; diffMapMax_8uP3 and
  // diffMapSelf_8uP3 hand it out as their rough output, and only the cost is then smoothed.
  crossMedianInto(cost, rough);
  copyPlane<std::uint8_t>({rough.data, rough.step}, outAt(&cost), cost.width, cost.height);
  gaussIfWide(&cost, sigma, &work);
}

// ---- Pair maps with one reference and a pair (P, Q).

// The planes of one three-plane frame read at a position.
struct Frame8At {
  PlaneAt<const std::uint8_t> k[3];
};
// All three planes are read at the same displaced position, so a frame's Y, Cb and Cr stay
// aligned.
Frame8At frameAt(const Frame8* f, int x, int y) {
  return {{planeAt(f, 0, x, y), planeAt(f, 1, x, y), planeAt(f, 2, x, y)}};
}

// The single-plane pair row loop: t mixes the three pair distances, the cost is t scaled by the
// gain (never below unity), and the value is the pair's mean. For example R = 20, P = 10, Q = 30:
// |P-R| and |Q-R| average to 10, and with |Q-P| = 20 that gives t = 15; value = 20.
template <class T>
void pairMapRows(PlaneAt<const T> R, PlaneAt<const T> P, PlaneAt<const T> Q, int g, PIMG<T> cost, PIMG<T> value) {
  const int gl = lumaGainAbove64(g);
  for (int r = 0; r < cost.height; ++r) {
    const T* const rr = R.row(r);
    const T* const pr = P.row(r);
    const T* const qr = Q.row(r);
    T* const c = cost.row(r);
    T* const v = value.row(r);
    // Every output sample is computed from input loads alone, so a span that covers samples
    // already written recomputes the same values.
    prim::forEachSpan<T>(cost.width, [&](int x0, auto n) PRIM_SPAN_INLINE {
      const T* __restrict rs = rr + x0;
      const T* __restrict ps = pr + x0;
      const T* __restrict qs = qr + x0;
      T* __restrict cs = c + x0;
      T* __restrict vs = v + x0;
      // The gain is copied into the span body, so the loop holds it in a register and does not
      // reload it through the closure.
      const int gain64 = gl;
#pragma omp simd
      for (int x = 0; x < n; ++x) {
        T t = avg(avg(diff(ps[x], rs[x]), diff(qs[x], rs[x])), diff(qs[x], ps[x]));
        cs[x] = gain(t, gain64);
        vs[x] = avg(ps[x], qs[x]);
      }
    });
  }
}

// The three-plane cost and value rows shared by the maps of a reference R and a pair (P, Q): per pixel
// t = luma(P.Y, Q.Y, R.Y), then t (+) the chroma term, chroma(P.k, Q.k, R.k) of Cb and of Cr halved together and
// scaled by gc, then t scaled by gl; value = avg(VP, VQ) on every plane.
template <class Luma, class Chroma>
void threePlaneRows(const Frame8At& R, const Frame8At& P, const Frame8At& Q, const Frame8At& VP, const Frame8At& VQ,
                    int gc, int gl, PIMG<std::uint8_t> cost, Frame8* value, Luma luma, Chroma chroma) {
  // Cost and value are formed row by row in one sweep. The value's sources VP and VQ are separate
  // arguments because the sum maps average frames other than the ones they compare.
  const int w = cost.width;
  for (int r = 0; r < cost.height; ++r) {
    const std::uint8_t* __restrict ry = R.k[0].row(r);
    const std::uint8_t* __restrict py = P.k[0].row(r);
    const std::uint8_t* __restrict qy = Q.k[0].row(r);
    const std::uint8_t* __restrict rb = R.k[1].row(r);
    const std::uint8_t* __restrict pb = P.k[1].row(r);
    const std::uint8_t* __restrict qb = Q.k[1].row(r);
    const std::uint8_t* __restrict rc = R.k[2].row(r);
    const std::uint8_t* __restrict pc = P.k[2].row(r);
    const std::uint8_t* __restrict qc = Q.k[2].row(r);
    std::uint8_t* __restrict c = cost.row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const std::uint8_t t = luma(py[x], qy[x], ry[x]);
      // The Cb and Cr distances are halved together, so the chroma term is their mean before the
      // chroma gain is applied.
      const std::uint8_t term = avg(chroma(pb[x], qb[x], rb[x]), chroma(pc[x], qc[x], rc[x]));
      c[x] = gain(withChroma(t, term, gc), gl);
    }
    // The value averages every plane, Y included, of VP and VQ at the pair's positions.
    for (int k = 0; k < 3; ++k) {
      const std::uint8_t* __restrict pk = VP.k[k].row(r);
      const std::uint8_t* __restrict qk = VQ.k[k].row(r);
      std::uint8_t* __restrict vk = value->row(k, r);
#pragma omp simd
      for (int x = 0; x < w; ++x) vk[x] = avg(pk[x], qk[x]);
    }
  }
}

// The combining rules of the maps' luma and chroma terms (function objects, so that each row loop inlines its own).
constexpr auto pairLuma = [](std::uint8_t p, std::uint8_t q, std::uint8_t r) {
  return avg(avg(diff(p, r), diff(q, r)), diff(q, p));  // |P-R|/4 + |Q-R|/4 + |Q-P|/2
};
// The distance of R to Q and to P, averaged, with no P-Q term: P = 10, Q = 30, R = 20 gives 10.
constexpr auto refLuma = [](std::uint8_t p, std::uint8_t q, std::uint8_t r) { return avg(diff(r, q), diff(r, p)); };
constexpr auto meanToR = [](std::uint8_t p, std::uint8_t q, std::uint8_t r) { return avg(diff(p, r), diff(q, r)); };
// The two distances are added with saturation instead of averaged, so sums above 255 clamp.
constexpr auto sumToR = [](std::uint8_t p, std::uint8_t q, std::uint8_t r) {
  return ops::addSat(diff(p, r), diff(q, r));
};
// Only the two pair members are compared; the third argument is ignored.
constexpr auto pairOnly = [](std::uint8_t p, std::uint8_t q, std::uint8_t) { return diff(p, q); };

// The single-plane pair map: cost and value from the row loop, then the median and 5x5 mean tail
// on the cost. work1 carries the median between the two steps.
template <class T>
void pairMap(const PIMG<T>* R, const PIMG<T>* P, const PIMG<T>* Q, int g, int xR, int yR, int xP, int yP, int xQ,
             int yQ, PIMG<T>* cost, PIMG<T>* value, PIMG<T>* work1, PIMG<T>* work2) {
  const int w = cost->width, h = cost->height;
  // An empty region writes nothing.
  if (w <= 0 || h <= 0) return;
  // These checks are asserts, so they disappear when NDEBUG is defined; callers must meet them in
  // release builds too.
  assert(windowInside(R, xR, yR, w, h) && windowInside(P, xP, yP, w, h) && windowInside(Q, xQ, yQ, w, h));
  assert(windowInside(value, 0, 0, w, h) && windowInside(work1, 0, 0, w, h) && windowInside(work2, 0, 0, w, h));
  assert(clearOf(cost, R, P, Q) && clearOf(value, R, P, Q) && clearOf(work1, R, P, Q) && clearOf(work2, R, P, Q));
  (void)work2;  // the copy the median reads is work1 here
  prim::withWideKernels([&] {
    pairMapRows(planeAt(R, xR, yR), planeAt(P, xP, yP), planeAt(Q, xQ, yQ), g, regionView(cost, w, h),
                regionView(value, w, h));
  });
  medianThenBox5(regionView(cost, w, h), regionView(work1, w, h));
}

// The three-plane pair map: luma from the pair rule, chroma from the mean distance to R, value
// from P and Q themselves. Gauss picks the median-plus-Gaussian tail (work1 keeps the median,
// work2 is scratch) instead of median plus box mean.
template <bool Gauss>
void pairMapP3(const Frame8* R, const Frame8* P, const Frame8* Q, float sigma, int cg, int lg, int xR, int yR, int xP,
               int yP, int xQ, int yQ, Plane8* cost, Frame8* value, Plane8* work1, Plane8* work2) {
  const int w = cost->width, h = cost->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(R, xR, yR, w, h) && windowInside(P, xP, yP, w, h) && windowInside(Q, xQ, yQ, w, h));
  assert(windowInside(value, 0, 0, w, h) && windowInside(work1, 0, 0, w, h) && windowInside(work2, 0, 0, w, h));
  assert(clearOf(cost, R, P, Q) && clearOf(value, R, P, Q) && clearOf(work1, R, P, Q) && clearOf(work2, R, P, Q));
  const Frame8At p = frameAt(P, xP, yP), q = frameAt(Q, xQ, yQ);
  threePlaneRows(frameAt(R, xR, yR), p, q, p, q, chromaGainIfCounted(cg), lumaGainAbove64(lg), regionView(cost, w, h),
                 value, pairLuma, meanToR);
  if constexpr (Gauss)
    medianThenGauss(regionView(cost, w, h), regionView(work1, w, h), regionView(work2, w, h), sigma);
  else
    medianThenBox5(regionView(cost, w, h), regionView(work1, w, h));
}

// ---- Sum maps.

void sumMap(const Frame8* R, const Frame8* P, const Frame8* Q, const Frame8* VP, const Frame8* VQ, float sigma, int cg,
            int lg, int offset, int xR, int yR, int xP, int yP, int xQ, int yQ, Plane8* cost, Frame8* value,
            Plane8* pair) {
  // The sum map: cost = sumToR of luma plus the chroma term, scaled, then Gaussian-smoothed, then
  // raised by offset; the pair image ends as |P.Y - Q.Y| + offset. The value averages VP and VQ,
  // read at P's and Q's positions.
  const int w = cost->width, h = cost->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(R, xR, yR, w, h) && windowInside(P, xP, yP, w, h) && windowInside(Q, xQ, yQ, w, h));
  assert(windowInside(VP, xP, yP, w, h) && windowInside(VQ, xQ, yQ, w, h));
  assert(windowInside(value, 0, 0, w, h) && windowInside(pair, 0, 0, w, h));
  assert(clearOf(cost, R, P, Q, VP, VQ) && clearOf(value, R, P, Q, VP, VQ) && clearOf(pair, R, P, Q, VP, VQ));
  PIMG<std::uint8_t> c = regionView(cost, w, h), pr = regionView(pair, w, h);
  const Frame8At p = frameAt(P, xP, yP), q = frameAt(Q, xQ, yQ);
  threePlaneRows(frameAt(R, xR, yR), p, q, frameAt(VP, xP, yP), frameAt(VQ, xQ, yQ), chromaGainIfCounted(cg),
                 lumaGainAbove64(lg), c, value, sumToR, sumToR);
  gaussIfWide(&c, sigma, &pr);  // the pair image is the Gaussian's work image until it is formed
  // offset comes from an unsigned char argument or is 0, so the cast keeps its value.
  const std::uint8_t off = static_cast<std::uint8_t>(offset);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* __restrict py = p.k[0].row(r);
    const std::uint8_t* __restrict qy = q.k[0].row(r);
    std::uint8_t* __restrict d = pr.row(r);
    std::uint8_t* __restrict cr = c.row(r);
    // A zero offset adds nothing.
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      // The offset is added after the smoothing, to the pair distance and to the cost alike,
      // saturating: a cost of 250 with offset 10 ends at 255.
      d[x] = ops::addSat(diff(py[x], qy[x]), off);
      cr[x] = ops::addSat(cr[x], off);
    }
  }
}

}  // namespace

// ---- Pair maps.

void diffMap3_16s(const Plane16* R, const Plane16* P, const Plane16* Q, short gain, int xR, int yR, int xP, int yP,
                  int xQ, int yQ, Plane16* cost, Plane16* value, Plane16* work1, Plane16* work2) {
  pairMap(R, P, Q, gain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
void diffMap3_8u(const Plane8* R, const Plane8* P, const Plane8* Q, unsigned char gain, int xR, int yR, int xP, int yP,
                 int xQ, int yQ, Plane8* cost, Plane8* value, Plane8* work1, Plane8* work2) {
  pairMap(R, P, Q, gain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
void diffMap2_16s(const Plane16* R, const Plane16* P, short gain, int xR, int yR, int xP1, int yP1, int xP2, int yP2,
                  Plane16* cost, Plane16* value, Plane16* work1, Plane16* work2) {
  // P supplies both members of the pair, read at two displacements of the same image.
  pairMap(R, P, P, gain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}
void diffMap2_8u(const Plane8* R, const Plane8* P, unsigned char gain, int xR, int yR, int xP1, int yP1, int xP2,
                 int yP2, Plane8* cost, Plane8* value, Plane8* work1, Plane8* work2) {
  pairMap(R, P, P, gain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}
void diffMap3_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, unsigned char chromaGain, unsigned char lumaGain,
                   int xR, int yR, int xP, int yP, int xQ, int yQ, Plane8* cost, Frame8* value, Plane8* work1,
                   Plane8* work2) {
  // The box-mean tail does not read sigma, so it is passed as 0.
  pairMapP3<false>(R, P, Q, 0.f, chromaGain, lumaGain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
void diffMap2_8uP3(const Frame8* R, const Frame8* P, unsigned char chromaGain, unsigned char lumaGain, int xR, int yR,
                   int xP1, int yP1, int xP2, int yP2, Plane8* cost, Frame8* value, Plane8* work1, Plane8* work2) {
  pairMapP3<false>(R, P, P, 0.f, chromaGain, lumaGain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}
void diffMap3G_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, float sigma, unsigned char chromaGain,
                    unsigned char lumaGain, int xR, int yR, int xP, int yP, int xQ, int yQ, Plane8* cost, Frame8* value,
                    Plane8* work1, Plane8* work2) {
  pairMapP3<true>(R, P, Q, sigma, chromaGain, lumaGain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
void diffMap2G_8uP3(const Frame8* R, const Frame8* P, float sigma, unsigned char chromaGain, unsigned char lumaGain,
                    int xR, int yR, int xP1, int yP1, int xP2, int yP2, Plane8* cost, Frame8* value, Plane8* work1,
                    Plane8* work2) {
  pairMapP3<true>(R, P, P, sigma, chromaGain, lumaGain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}

// The reference map takes its size from the size argument, and applies the luma gain after the
// median and the Gaussian, so the smoothing works on unscaled costs.
void diffMapRef_8uP3(const Frame8* R, const ImgSize* size, float sigma, unsigned char chromaGain,
                     unsigned char lumaGain, int xR, int yR, const Frame8* P, int xP, int yP, const Frame8* Q, int xQ,
                     int yQ, Plane8* cost, Frame8* value, Plane8* work) {
  const int w = size->width, h = size->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(R, xR, yR, w, h) && windowInside(P, xP, yP, w, h) && windowInside(Q, xQ, yQ, w, h));
  assert(windowInside(cost, 0, 0, w, h) && windowInside(value, 0, 0, w, h) && windowInside(work, 0, 0, w, h));
  assert(clearOf(cost, R, P, Q) && clearOf(value, R, P, Q) && clearOf(work, R, P, Q));
  PIMG<std::uint8_t> c = regionView(cost, w, h), wk = regionView(work, w, h);
  const Frame8At p = frameAt(P, xP, yP), q = frameAt(Q, xQ, yQ);
  // The luma gain comes after the smoothing here.
  threePlaneRows(frameAt(R, xR, yR), p, q, p, q, chromaGainIfCounted(chromaGain), 64, c, value, refLuma, meanToR);
  // The work image takes a copy of the cost for the median to read, and the median comes back into
  // the cost.
  copyPlane<std::uint8_t>({c.data, c.step}, outAt(&wk), w, h);
  crossMedianInto(wk, c);
  gaussIfWide(&c, sigma, &wk);
  // Gains of 64 or less leave the smoothed cost as it is, in line with lumaGainAbove64; for
  // example 128 doubles it, saturating at 255.
  if (lumaGain > 64)
    for (int r = 0; r < h; ++r) {
      std::uint8_t* __restrict cr = c.row(r);
#pragma omp simd
      for (int x = 0; x < w; ++x) cr[x] = gain(cr[x], lumaGain);
    }
}

// The three-frame sum map adds no offset.
void diffMapSum3_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, const Frame8* VP, const Frame8* VQ,
                      float sigma, unsigned char chromaGain, unsigned char lumaGain, int xR, int yR, int xP, int yP,
                      int xQ, int yQ, Plane8* cost, Frame8* value, Plane8* pair) {
  sumMap(R, P, Q, VP, VQ, sigma, chromaGain, lumaGain, 0, xR, yR, xP, yP, xQ, yQ, cost, value, pair);
}
// P and VP each serve for both pair members, read at the two displacements; only this form passes
// an offset.
void diffMapSum2_8uP3(const Frame8* R, const Frame8* P, const Frame8* VP, float sigma, unsigned char chromaGain,
                      unsigned char lumaGain, unsigned char offset, int xR, int yR, int xP1, int yP1, int xP2, int yP2,
                      Plane8* cost, Frame8* value, Plane8* pair) {
  sumMap(R, P, P, VP, VP, sigma, chromaGain, lumaGain, offset, xR, yR, xP1, yP1, xP2, yP2, cost, value, pair);
}

// The max map: per pixel the cost is the largest of |P.Y - Q.Y| and the G-plane term t of this row
// and of the next, plus the chroma term, scaled. t is staged in the value's Cb plane, which gets
// its real samples once no later row needs them.
void diffMapMax_8uP3(const Plane8* G1, const ImgSize* size, float sigma, unsigned char chromaGain,
                     unsigned char lumaGain, const Frame8* P, int xP, int yP, const Frame8* Q, int xQ, int yQ, int x1,
                     int y1, const Plane8* G2, int x2, int y2, int x3, int y3, const Plane8* G3, int x4, int y4,
                     Plane8* cost, Plane8* rough, Frame8* value, Plane8* work) {
  const int w = size->width, h = size->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(P, xP, yP, w, h) && windowInside(Q, xQ, yQ, w, h) && windowInside(G1, x1, y1, w, h) &&
         windowInside(G2, x2, y2, w, h) && windowInside(G1, x3, y3, w, h) && windowInside(G3, x4, y4, w, h));
  assert(windowInside(cost, 0, 0, w, h) && windowInside(rough, 0, 0, w, h) && windowInside(value, 0, 0, w, h) &&
         windowInside(work, 0, 0, w, h));
  assert(clearOf(cost, P, Q, G1, G2, G3) && clearOf(rough, P, Q, G1, G2, G3) && clearOf(value, P, Q, G1, G2, G3) &&
         clearOf(work, P, Q, G1, G2, G3));
  const Frame8At p = frameAt(P, xP, yP), q = frameAt(Q, xQ, yQ);
  // The third term reads G1 again, at its second position (x3, y3).
  const PlaneAt<const std::uint8_t> a1 = planeAt(G1, x1, y1), a2 = planeAt(G2, x2, y2), a3 = planeAt(G1, x3, y3),
                                    a4 = planeAt(G3, x4, y4);
  PIMG<std::uint8_t> c = regionView(cost, w, h);
  // t of every row into the value's Cb plane first: row r's cost needs t of row r + 1.
  for (int r = 0; r < h; ++r) {
    // t = avg(|G1 - G2|, |G1' - G3|) over all rows first, because each row's cost also needs the
    // next row's t.
    const std::uint8_t* __restrict g1 = a1.row(r);
    const std::uint8_t* __restrict g2 = a2.row(r);
    const std::uint8_t* __restrict g3 = a3.row(r);
    const std::uint8_t* __restrict g4 = a4.row(r);
    std::uint8_t* __restrict t = value->row(1, r);
#pragma omp simd
    for (int x = 0; x < w; ++x) t[x] = avg(diff(g1[x], g2[x]), diff(g3[x], g4[x]));
  }
  // Gains are fixed once here, outside the row loop.
  const int gc = chromaGainIfCounted(chromaGain), gl = lumaGainAbove64(lumaGain);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* __restrict py = p.k[0].row(r);
    const std::uint8_t* __restrict qy = q.k[0].row(r);
    const std::uint8_t* __restrict pb = p.k[1].row(r);
    const std::uint8_t* __restrict qb = q.k[1].row(r);
    const std::uint8_t* __restrict pc = p.k[2].row(r);
    const std::uint8_t* __restrict qc = q.k[2].row(r);
    const std::uint8_t* t = value->row(1, r);
    const std::uint8_t* tNext = r + 1 < h ? value->row(1, r + 1) : t;  // the last row has no next row
    std::uint8_t* __restrict cr = c.row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      // The largest of the three wins: |Py - Qy| = 12, t = 20 and tNext = 30 give 30; on the last
      // row t and tNext are the same row.
      std::uint8_t v = std::max(std::max(diff(py[x], qy[x]), t[x]), tNext[x]);
      v = withChroma(v, avg(diff(pb[x], qb[x]), diff(pc[x], qc[x])), gc);
      cr[x] = gain(v, gl);
    }
    // Row r's t is no longer needed by any row: the value may take its place.
    std::uint8_t* __restrict vy = value->row(0, r);
    std::uint8_t* __restrict vc = value->row(2, r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      // The Y and Cr planes never hold t, so their value rows can be written as soon as the row is
      // read.
      vy[x] = avg(py[x], qy[x]);
      vc[x] = avg(pc[x], qc[x]);
    }
    if (r > 0) {
      // Row r - 1's t was last read as tNext of row r - 1, so its Cb row is dead and takes the
      // averaged chroma now.
      std::uint8_t* __restrict vb = value->row(1, r - 1);
      const std::uint8_t* __restrict pb0 = p.k[1].row(r - 1);
      const std::uint8_t* __restrict qb0 = q.k[1].row(r - 1);
#pragma omp simd
      for (int x = 0; x < w; ++x) vb[x] = avg(pb0[x], qb0[x]);
    }
  }
  {
    // The loop fills Cb only up to row h - 2, so the last row's Cb value is written here.
    std::uint8_t* __restrict vb = value->row(1, h - 1);
    const std::uint8_t* __restrict pb = p.k[1].row(h - 1);
    const std::uint8_t* __restrict qb = q.k[1].row(h - 1);
#pragma omp simd
    for (int x = 0; x < w; ++x) vb[x] = avg(pb[x], qb[x]);
  }
  // rough ends with the median-filtered cost, the cost with its Gaussian-smoothed form.
  medianThenGauss(c, regionView(rough, w, h), regionView(work, w, h), sigma);
}

// The self map compares two displacements of one frame. The cost is luma |a - b| plus the mean
// chroma distance, scaled by lumaGain as given, so a gain of 32 halves it. The value is avg(a, b);
// the median-plus-Gaussian tail follows.
void diffMapSelf_8uP3(const Frame8* P, const ImgSize* size, float sigma, unsigned char chromaGain,
                      unsigned char lumaGain, int xP1, int yP1, int xP2, int yP2, Plane8* cost, Plane8* rough,
                      Frame8* value, Plane8* work) {
  const int w = size->width, h = size->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(P, xP1, yP1, w, h) && windowInside(P, xP2, yP2, w, h));
  assert(windowInside(cost, 0, 0, w, h) && windowInside(rough, 0, 0, w, h) && windowInside(value, 0, 0, w, h) &&
         windowInside(work, 0, 0, w, h));
  assert(clearOf(cost, P) && clearOf(rough, P) && clearOf(value, P) && clearOf(work, P));
  const Frame8At a = frameAt(P, xP1, yP1), b = frameAt(P, xP2, yP2);
  PIMG<std::uint8_t> c = regionView(cost, w, h);
  // Any luma gain but 64 scales here. The pair has no reference: a stands in for it, unread.
  threePlaneRows(a, a, b, a, b, chromaGainIfCounted(chromaGain), lumaGain, c, value, pairOnly, pairOnly);
  medianThenGauss(c, regionView(rough, w, h), regionView(work, w, h), sigma);
}

// ---- Field maps.

namespace {

// Rows first .. last - 1 of the temporal candidate over a region of size->height rows; the outputs hold region row
// top = max(0, first - 2) at their row 0. The box mean needs two rows of payload on either side of a row, so the
// first pass covers the band with that halo (clipped to the region); the mean's border and the last-row rule are
// the region's, which keeps every band's rows what the whole region gives.
template <class T>
void fieldTemporal(const PIMG<T>* Gc, const PIMG<T>* Gs, int x0, int y0, const ImgSize* size, int first, int last,
                   int scale, const PIMG<T>* P, const PIMG<T>* Pg, int xp, int yp, const PIMG<T>* Qg, int xq, int yq,
                   const PIMG<T>* Mg, int xm, int ym, PIMG<T>* cost, PIMG<T>* payload, PIMG<T>* value) {
  // The box mean's radius in rows; the band is computed with this many extra rows on each side.
  constexpr int kHalo = 2;
  const int w = size->width, h = size->height;
  first = std::max(first, 0);
  // The band is clipped to the region's rows.
  last = std::min(last, h);
  if (w <= 0 || first >= last) return;
  // For a band first = 10, last = 20 of 100 rows, top = 8 and bottom = 22, so the first pass
  // covers 14 rows and the outputs hold region row 8 at their row 0.
  const int top = std::max(first - kHalo, 0), bottom = std::min(last + kHalo, h);
  assert(windowInside(Gc, x0, y0, w, h) && windowInside(Gs, x0, y0, w, h) && windowInside(P, xp, yp, w, h) &&
         windowInside(Pg, xp, yp, w, h) && windowInside(Qg, xq, yq, w, h) && windowInside(Mg, xm, ym, w, h));
  // Cost and payload hold the band with its halo; the value holds only rows top .. last - 1, of
  // which rows first - top onward are written.
  assert(windowInside(cost, 0, 0, w, bottom - top) && windowInside(payload, 0, 0, w, bottom - top) &&
         windowInside(value, 0, 0, w, last - top));
  assert(clearOf(cost, Gc, Gs, P, Pg, Qg, Mg) && clearOf(payload, Gc, Gs, P, Pg, Qg, Mg) &&
         clearOf(value, Gc, Gs, P, Pg, Qg, Mg));
  const PlaneAt<const T> gc = planeAt(Gc, x0, y0), gs = planeAt(Gs, x0, y0), p = planeAt(P, xp, yp),
                         pg = planeAt(Pg, xp, yp), qg = planeAt(Qg, xq, yq), mg = planeAt(Mg, xm, ym);
  PIMG<T> c = regionView(cost, w, bottom - top), pay = regionView(payload, w, bottom - top);
  prim::withWideKernels([&] {
    // First pass: cost = d = |Pg - Gs|, payload = |Qg - Gc| + d, saturating. The payload is the
    // box mean's input, and only its mean is kept.
    for (int r = top; r < bottom; ++r) {
      const T* const pgRow = pg.row(r);
      const T* const gsRow = gs.row(r);
      const T* const qgRow = qg.row(r);
      const T* const gcRow = gc.row(r);
      T* const cRow = c.row(r - top);
      T* const yRow = pay.row(r - top);
      prim::forEachSpan<T>(w, [&](int x0, auto n) PRIM_SPAN_INLINE {
        const T* __restrict pgr = pgRow + x0;
        const T* __restrict gsr = gsRow + x0;
        const T* __restrict qgr = qgRow + x0;
        const T* __restrict gcr = gcRow + x0;
        T* __restrict cr = cRow + x0;
        T* __restrict yr = yRow + x0;
#pragma omp simd
        for (int x = 0; x < n; ++x) {
          const T d = diff(pgr[x], gsr[x]);
          cr[x] = d;
          yr[x] = ops::addSat(diff(qgr[x], gcr[x]), d);
        }
      });
    }
  });
  // The mean's rows of this band, region rows boxFirst .. boxLast - 1, with their halo around them.
  const int boxFirst = std::max(first, kHalo), boxLast = std::min(last, h - kHalo);
  // With first = 10, last = 20 and h = 100, boxFirst = 10 and boxLast = 20, so from = 0 and rows =
  // 14. The mean then writes region rows 10 .. 19 into the cost from the payload. Region rows 0,
  // 1, h - 2 and h - 1 keep d, as in a whole-region call.
  if (boxFirst < boxLast) {
    const int from = boxFirst - kHalo - top, rows = boxLast - boxFirst + 2 * kHalo;
    boxMeanInto(PIMG<T>{pay.row(from), pay.step, w, rows}, PIMG<T>{c.row(from), c.step, w, rows}, kHalo, kHalo);
  }
  prim::withWideKernels([&] {
    // A local, not the caller's variable: the byte stores below may alias anything reached through the closure, which
    // would keep the gain from being held in a register and the loop from vectorising.
    const int gScale = scale;  // "unless 64": a gain of 64 is exact unity
    // Second pass: the payload is overwritten with the scaled temporal term, the cost is scaled in
    // place, and the value copies P.
    for (int r = first; r < last; ++r) {
      const T* const qgRow = qg.row(r);
      const T* const gcRow = gc.row(r);
      // Row r + 1 can lie past the band but still inside the region, which is why the input
      // windows cover all h rows.
      const T* const qgNext = qg.row(r + 1 < h ? r + 1 : r);
      const T* const gcNext = gc.row(r + 1 < h ? r + 1 : r);
      const T* const mgRow = mg.row(r);
      const T* const pgRow = pg.row(r);
      const T* const pRow = p.row(r);
      T* const cRow = c.row(r - top);
      T* const yRow = pay.row(r - top);
      T* const vRow = value->row(r - top);
      // The cost is scaled in place: a moved-back last span leaves the samples it already scaled as they are.
      prim::forEachSpanOnce<T>(w, [&](int x0, auto n, int from) PRIM_SPAN_INLINE {
        const T* __restrict qgr = qgRow + x0;
        const T* __restrict gcr = gcRow + x0;
        const T* __restrict qgn = qgNext + x0;
        const T* __restrict gcn = gcNext + x0;
        const T* __restrict mgr = mgRow + x0;
        const T* __restrict pgr = pgRow + x0;
        const T* __restrict pr = pRow + x0;
        T* __restrict cr = cRow + x0;
        T* __restrict yr = yRow + x0;
        T* __restrict vr = vRow + x0;
        // fresh marks the first sample of this span not yet visited. In a last span moved back to
        // x0 = 4 with from = 16, fresh = 12, so only its samples from 12 onward are scaled.
        const int g = gScale, fresh = from - x0;
#pragma omp simd
        for (int x = 0; x < n; ++x) {
          // On the last row `below` is row r itself, and the mean of d with itself is d.
          const T d = diff(qgr[x], gcr[x]), below = diff(qgn[x], gcn[x]);
          const T v = avg(avg(d, below), diff(mgr[x], pgr[x]));
          // The payload takes scale as given, not clamped to 64, so a scale below 64 shrinks it.
          yr[x] = gain(v, g);
          const T cost = cr[x];
          cr[x] = x >= fresh ? gain(cost, g) : cost;
          vr[x] = pr[x];
        }
      });
    }
  });
}

// The single-plane spatial field map: cost = |Gc at v - Gs|, payload = its mean with |Gc at u -
// Gs|; a box mean of the payload goes into the cost. Then the F distance |F at v - F at u| is
// added into the cost, and both are scaled and raised by the pen. The value is the mean of F at u
// and v.
template <class T>
void fieldSpatial(const PIMG<T>* F, const PIMG<T>* Gc, const PIMG<T>* Gs, const ImgSize* size, int scale, int pen,
                  int x0, int y0, int xu, int yu, int xv, int yv, PIMG<T>* cost, PIMG<T>* payload, PIMG<T>* value) {
  const int w = size->width, h = size->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(F, xu, yu, w, h) && windowInside(F, xv, yv, w, h) && windowInside(Gc, xu, yu, w, h) &&
         windowInside(Gc, xv, yv, w, h) && windowInside(Gs, x0, y0, w, h));
  assert(windowInside(cost, 0, 0, w, h) && windowInside(payload, 0, 0, w, h) && windowInside(value, 0, 0, w, h));
  assert(clearOf(cost, F, Gc, Gs) && clearOf(payload, F, Gc, Gs) && clearOf(value, F, Gc, Gs));
  const PlaneAt<const T> gu = planeAt(Gc, xu, yu), gv = planeAt(Gc, xv, yv), gs = planeAt(Gs, x0, y0),
                         fu = planeAt(F, xu, yu), fv = planeAt(F, xv, yv);
  PIMG<T> c = regionView(cost, w, h), pay = regionView(payload, w, h);
  for (int r = 0; r < h; ++r) {
    const T* __restrict ur = gu.row(r);
    const T* __restrict vr = gv.row(r);
    const T* __restrict sr = gs.row(r);
    T* __restrict cr = c.row(r);
    T* __restrict yr = pay.row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const T dv = diff(vr[x], sr[x]);
      cr[x] = dv;
      yr[x] = avg(diff(ur[x], sr[x]), dv);
    }
  }
  // The box mean uses radii 1 and 2 here, unlike the 2 and 2 of the pair maps; the cost's border
  // keeps the unsmoothed distance.
  boxMeanInto(pay, c, 1, 2);
  const int gScale = scale;  // "unless 64": a gain of 64 is exact unity
  // pen is saturated to T, which keeps every 8-bit and 16-bit pen as it is.
  const T penT = prim::saturate<T>(pen);
  for (int r = 0; r < h; ++r) {
    const T* __restrict ur = fu.row(r);
    const T* __restrict vr = fv.row(r);
    T* __restrict cr = c.row(r);
    T* __restrict yr = pay.row(r);
    T* __restrict out = value->row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      T d = diff(vr[x], ur[x]);
      // The cost adds the F distance to the smoothed term, saturating; for example 40 + 20 = 60,
      // which scale 96 turns into 90 before the pen is added.
      T s = ops::addSat(cr[x], d);
      d = ops::addSat(gain(d, gScale), penT);  // a zero pen adds nothing
      s = ops::addSat(gain(s, gScale), penT);
      yr[x] = d;
      cr[x] = s;
      out[x] = avg(ur[x], vr[x]);
    }
  }
}

// The spatial three-plane members after their smoothing: payload on Y with the chroma term, scaling, pen, value.
void fieldSpatialTailP3(const Frame8* F, int xu, int yu, int xv, int yv, int cg, int scale, int pen,
                        PIMG<std::uint8_t> c, PIMG<std::uint8_t> pay, Frame8* value) {
  const Frame8At u = frameAt(F, xu, yu), v = frameAt(F, xv, yv);
  const int gc = chromaGainIfCounted(cg), gScale = scale;
  // pen comes from an unsigned char argument, so the byte cast keeps it.
  const std::uint8_t penT = static_cast<std::uint8_t>(pen);
  const int w = c.width;
  for (int r = 0; r < c.height; ++r) {
    const std::uint8_t* __restrict uy = u.k[0].row(r);
    const std::uint8_t* __restrict vy = v.k[0].row(r);
    const std::uint8_t* __restrict ub = u.k[1].row(r);
    const std::uint8_t* __restrict vb = v.k[1].row(r);
    const std::uint8_t* __restrict uc = u.k[2].row(r);
    const std::uint8_t* __restrict vc = v.k[2].row(r);
    std::uint8_t* __restrict cr = c.row(r);
    std::uint8_t* __restrict yr = pay.row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      std::uint8_t d = diff(vy[x], uy[x]);
      // The cost takes only the luma distance; the chroma term goes into the payload alone.
      std::uint8_t s = ops::addSat(cr[x], d);
      d = withChroma(d, avg(diff(ub[x], vb[x]), diff(uc[x], vc[x])), gc);
      d = ops::addSat(gain(d, gScale), penT);  // a zero pen adds nothing
      s = ops::addSat(gain(s, gScale), penT);
      yr[x] = d;
      cr[x] = s;
    }
    for (int k = 0; k < 3; ++k) {
      const std::uint8_t* __restrict uk = u.k[k].row(r);
      const std::uint8_t* __restrict vk = v.k[k].row(r);
      std::uint8_t* __restrict out = value->row(k, r);
#pragma omp simd
      for (int x = 0; x < w; ++x) out[x] = avg(uk[x], vk[x]);
    }
  }
}

// The first step of the spatial three-plane members: cost = avg(|Gc[v] - Gs|, |Gc[u] - Gs|).
void fieldSpatialCostP3(const Plane8* Gc, const Plane8* Gs, int x0, int y0, int xu, int yu, int xv, int yv,
                        PIMG<std::uint8_t> c) {
  const PlaneAt<const std::uint8_t> gu = planeAt(Gc, xu, yu), gv = planeAt(Gc, xv, yv), gs = planeAt(Gs, x0, y0);
  for (int r = 0; r < c.height; ++r) {
    const std::uint8_t* __restrict ur = gu.row(r);
    const std::uint8_t* __restrict vr = gv.row(r);
    const std::uint8_t* __restrict sr = gs.row(r);
    std::uint8_t* __restrict cr = c.row(r);
#pragma omp simd
    for (int x = 0; x < c.width; ++x) cr[x] = avg(diff(vr[x], sr[x]), diff(ur[x], sr[x]));
  }
}

// The fixed separable smoothing of diffMapFieldSG_8uP3.
void fixedSmoothing(PIMG<std::uint8_t> c, PIMG<std::uint8_t> work) {
  // The taps of each pass sum to 1, so a flat region stays flat apart from the rounding of
  // saturate.
  static constexpr float kV[3] = {0.27407f, 0.45186f, 0.27407f};
  static constexpr float kH[5] = {0.15247f, 0.22184f, 0.25138f, 0.22184f, 0.15247f};
  const int w = c.width, h = c.height;
  // Fewer than 3 rows leave the cost unsmoothed.
  if (h < 3) return;
  // Vertical pass: the 3-tap rows go into work, leaving the cost's rows intact for the rows below
  // to read.
  for (int r = 1; r < h - 1; ++r) {
    const std::uint8_t* __restrict a = c.row(r - 1);
    const std::uint8_t* __restrict b = c.row(r);
    const std::uint8_t* __restrict d = c.row(r + 1);
    std::uint8_t* __restrict o = work.row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      float s = 0.f;
      s += kV[0] * static_cast<float>(a[x]);
      s += kV[1] * static_cast<float>(b[x]);
      s += kV[2] * static_cast<float>(d[x]);
      o[x] = prim::saturate<std::uint8_t>(s);
    }
  }
  // Below 5 columns the vertical result stays in work and the cost is left unsmoothed.
  if (w < 5) return;
  for (int r = 1; r < h - 1; ++r) {
    const std::uint8_t* __restrict i = work.row(r);
    std::uint8_t* __restrict o = c.row(r);
#pragma omp simd
    // The horizontal pass writes back into the cost only columns 2 .. w - 3 of rows 1 .. h - 2;
    // the border samples keep the unsmoothed cost.
    for (int x = 2; x < w - 2; ++x) {
      float s = 0.f;
      s += kH[0] * static_cast<float>(i[x - 2]);
      s += kH[1] * static_cast<float>(i[x - 1]);
      s += kH[2] * static_cast<float>(i[x]);
      s += kH[3] * static_cast<float>(i[x + 1]);
      s += kH[4] * static_cast<float>(i[x + 2]);
      o[x] = prim::saturate<std::uint8_t>(s);
    }
  }
}

// The three-plane spatial field map: cost step, smoothing, then the shared tail. Fixed selects the
// fixed separable kernel, which ignores sigma, instead of the Gaussian of sigma.
template <bool Fixed>
void fieldSpatialP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, float sigma, int cg,
                    int scale, int pen, int x0, int y0, int xu, int yu, int xv, int yv, Plane8* cost, Plane8* payload,
                    Frame8* value, Plane8* work) {
  const int w = size->width, h = size->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(F, xu, yu, w, h) && windowInside(F, xv, yv, w, h) && windowInside(Gc, xu, yu, w, h) &&
         windowInside(Gc, xv, yv, w, h) && windowInside(Gs, x0, y0, w, h));
  assert(windowInside(cost, 0, 0, w, h) && windowInside(payload, 0, 0, w, h) && windowInside(value, 0, 0, w, h) &&
         windowInside(work, 0, 0, w, h));
  assert(clearOf(cost, F, Gc, Gs) && clearOf(payload, F, Gc, Gs) && clearOf(value, F, Gc, Gs) &&
         clearOf(work, F, Gc, Gs));
  PIMG<std::uint8_t> c = regionView(cost, w, h), wk = regionView(work, w, h);
  fieldSpatialCostP3(Gc, Gs, x0, y0, xu, yu, xv, yv, c);
  if constexpr (Fixed)
    fixedSmoothing(c, wk);
  else
    gaussIfWide(&c, sigma, &wk);
  fieldSpatialTailP3(F, xu, yu, xv, yv, cg, scale, pen, c, regionView(payload, w, h), value);
}

}  // namespace

// The scratch image is not needed: the difference it would hold is formed in registers.
void diffMapFieldT_16s(const Plane16*, const Plane16* Gc, const Plane16* Gs, int x0, int y0, const ImgSize* size,
                       short scale, const Plane16* P, const Plane16* Pg, int xp, int yp, const Plane16*,
                       const Plane16* Qg, int xq, int yq, const Plane16*, const Plane16* Mg, int xm, int ym,
                       Plane16* cost, Plane16* payload, Plane16* value, Plane16*) {
  // The whole region is one band, rows 0 .. h - 1, so top = 0 and the outputs line up with the
  // region.
  fieldTemporal(Gc, Gs, x0, y0, size, 0, size->height, scale, P, Pg, xp, yp, Qg, xq, yq, Mg, xm, ym, cost, payload,
                value);
}
void diffMapFieldT_8u(const Plane8*, const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size,
                      unsigned char scale, const Plane8* P, const Plane8* Pg, int xp, int yp, const Plane8*,
                      const Plane8* Qg, int xq, int yq, const Plane8*, const Plane8* Mg, int xm, int ym, Plane8* cost,
                      Plane8* payload, Plane8* value, Plane8*) {
  fieldTemporal(Gc, Gs, x0, y0, size, 0, size->height, scale, P, Pg, xp, yp, Qg, xq, yq, Mg, xm, ym, cost, payload,
                value);
}

// A band of rows first .. last - 1; each band gives the same rows as the whole-region call, and
// the outputs hold region row max(0, first - 2) at their row 0.
void diffMapFieldTRows_16s(const Plane16* Gc, const Plane16* Gs, int x0, int y0, const ImgSize* size, int first,
                           int last, short scale, const Plane16* P, const Plane16* Pg, int xp, int yp,
                           const Plane16* Qg, int xq, int yq, const Plane16* Mg, int xm, int ym, Plane16* cost,
                           Plane16* payload, Plane16* value) {
  fieldTemporal(Gc, Gs, x0, y0, size, first, last, scale, P, Pg, xp, yp, Qg, xq, yq, Mg, xm, ym, cost, payload, value);
}
void diffMapFieldTRows_8u(const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size, int first,
                          int last, unsigned char scale, const Plane8* P, const Plane8* Pg, int xp, int yp,
                          const Plane8* Qg, int xq, int yq, const Plane8* Mg, int xm, int ym, Plane8* cost,
                          Plane8* payload, Plane8* value) {
  fieldTemporal(Gc, Gs, x0, y0, size, first, last, scale, P, Pg, xp, yp, Qg, xq, yq, Mg, xm, ym, cost, payload, value);
}

// The three-plane temporal field map. The cost = 2|Pg - Gs| + |Qg - Gc|, saturating, is
// Gaussian-smoothed and scaled. The payload is the temporal term plus the chroma distance of F to
// Q, scaled. The value copies P's three planes. Unlike the single-plane form, it uses no box mean
// and no bands.
void diffMapFieldT_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size,
                        float sigma, unsigned char chromaGain, unsigned char scale, const Frame8* P, const Plane8* Pg,
                        int xp, int yp, const Frame8* Q, const Plane8* Qg, int xq, int yq, const Frame8*,
                        const Plane8* Mg, int xm, int ym, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work) {
  const int w = size->width, h = size->height;
  if (w <= 0 || h <= 0) return;
  assert(windowInside(F, x0, y0, w, h) && windowInside(Gc, x0, y0, w, h) && windowInside(Gs, x0, y0, w, h) &&
         windowInside(P, xp, yp, w, h) && windowInside(Pg, xp, yp, w, h) && windowInside(Q, xq, yq, w, h) &&
         windowInside(Qg, xq, yq, w, h) && windowInside(Mg, xm, ym, w, h));
  assert(windowInside(cost, 0, 0, w, h) && windowInside(payload, 0, 0, w, h) && windowInside(value, 0, 0, w, h) &&
         windowInside(work, 0, 0, w, h));
  assert(clearOf(cost, F, P, Q, Gc, Gs, Pg, Qg, Mg) && clearOf(payload, F, P, Q, Gc, Gs, Pg, Qg, Mg) &&
         clearOf(value, F, P, Q, Gc, Gs, Pg, Qg, Mg) && clearOf(work, F, P, Q, Gc, Gs, Pg, Qg, Mg));
  const PlaneAt<const std::uint8_t> gc = planeAt(Gc, x0, y0), gs = planeAt(Gs, x0, y0), pg = planeAt(Pg, xp, yp),
                                    qg = planeAt(Qg, xq, yq), mg = planeAt(Mg, xm, ym);
  const Frame8At f = frameAt(F, x0, y0), p = frameAt(P, xp, yp), q = frameAt(Q, xq, yq);
  PIMG<std::uint8_t> c = regionView(cost, w, h), pay = regionView(payload, w, h), wk = regionView(work, w, h);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* __restrict pgr = pg.row(r);
    const std::uint8_t* __restrict gsr = gs.row(r);
    const std::uint8_t* __restrict qgr = qg.row(r);
    const std::uint8_t* __restrict gcr = gc.row(r);
    std::uint8_t* __restrict cr = c.row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const std::uint8_t d = diff(pgr[x], gsr[x]);
      // d enters twice, saturating at each add: d = 30 and |Qg - Gc| = 50 give 110.
      cr[x] = ops::addSat(d, ops::addSat(diff(qgr[x], gcr[x]), d));
    }
  }
  gaussIfWide(&c, sigma, &wk);
  // Both scales are the effective gains, so a scale below 64 leaves cost and payload unscaled
  // here.
  const int gChroma = chromaGainIfCounted(chromaGain), gScale = lumaGainAbove64(scale);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* __restrict qgr = qg.row(r);
    const std::uint8_t* __restrict gcr = gc.row(r);
    const std::uint8_t* __restrict qgn = qg.row(r + 1 < h ? r + 1 : r);
    const std::uint8_t* __restrict gcn = gc.row(r + 1 < h ? r + 1 : r);
    const std::uint8_t* __restrict mgr = mg.row(r);
    const std::uint8_t* __restrict pgr = pg.row(r);
    const std::uint8_t* __restrict fb = f.k[1].row(r);
    const std::uint8_t* __restrict qb = q.k[1].row(r);
    const std::uint8_t* __restrict fc = f.k[2].row(r);
    const std::uint8_t* __restrict qc = q.k[2].row(r);
    std::uint8_t* __restrict cr = c.row(r);
    std::uint8_t* __restrict yr = pay.row(r);
    const bool last = r + 1 == h;
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const std::uint8_t d = diff(qgr[x], gcr[x]), below = diff(qgn[x], gcn[x]);  // row r itself for the last row
      // On the last row the next row is row r itself, and d is used directly.
      const std::uint8_t rows = last ? d : avg(d, below);
      std::uint8_t v = avg(rows, diff(mgr[x], pgr[x]));
      v = withChroma(v, avg(diff(fb[x], qb[x]), diff(fc[x], qc[x])), gChroma);
      yr[x] = gain(v, gScale);
      // The smoothed cost is scaled in place, once per sample, since this loop visits each sample
      // once.
      cr[x] = gain(cr[x], gScale);
    }
    for (int k = 0; k < 3; ++k) std::copy(p.k[k].row(r), p.k[k].row(r) + w, value->row(k, r));
  }
}

// The trailing scratch record is not read.
void diffMapFieldS_16s(const Plane16* F, const Plane16* Gc, const Plane16* Gs, const ImgSize* size, short scale,
                       short pen, int x0, int y0, int xu, int yu, int xv, int yv, Plane16* cost, Plane16* payload,
                       Plane16* value, Plane16*) {
  fieldSpatial(F, Gc, Gs, size, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value);
}
void diffMapFieldS_8u(const Plane8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, unsigned char scale,
                      unsigned char pen, int x0, int y0, int xu, int yu, int xv, int yv, Plane8* cost, Plane8* payload,
                      Plane8* value, Plane8*) {
  fieldSpatial(F, Gc, Gs, size, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value);
}
void diffMapFieldS_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, float sigma,
                        unsigned char chromaGain, unsigned char scale, unsigned char pen, int x0, int y0, int xu,
                        int yu, int xv, int yv, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work) {
  fieldSpatialP3<false>(F, Gc, Gs, size, sigma, chromaGain, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value,
                        work);
}
// The sigma argument is ignored; the fixed kernel sets the smoothing.
void diffMapFieldSG_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, float,
                         unsigned char chromaGain, unsigned char scale, unsigned char pen, int x0, int y0, int xu,
                         int yu, int xv, int yv, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work) {
  fieldSpatialP3<true>(F, Gc, Gs, size, 0.f, chromaGain, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value,
                       work);
}

// Activity of Y around each sample: the mean of the horizontal and the vertical mean neighbour
// distances. A sample of 100 with left 90, right 110, up and down 100 gives horizontal 10 and
// vertical 0, so 5. The two trailing records are not read, and the result is always 1.
int activityMap_8u(const Frame8* Fr, int x, int y, Plane8* out, Plane8*, Plane8*) {
  const int w = out->width, h = out->height;
  if (w <= 0 || h <= 0) return 1;
  // Each output sample reads its four neighbours, so the frame window reaches one sample beyond
  // the region on every side.
  assert(windowInside(Fr, x - 1, y - 1, w + 2, h + 2));
  assert(clearOf(out, Fr));
  // Only plane 0, the Y samples, is read.
  const PlaneAt<const std::uint8_t> s = planeAt(Fr, 0, x, y);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* __restrict up = s.row(r - 1);
    const std::uint8_t* __restrict here = s.row(r);
    const std::uint8_t* __restrict down = s.row(r + 1);
    std::uint8_t* __restrict o = out->row(r);
#pragma omp simd
    for (int i = 0; i < w; ++i) {
      const std::uint8_t z = here[i];
      const std::uint8_t horizontal = avg(diff(z, here[i - 1]), diff(z, here[i + 1]));
      const std::uint8_t vertical = avg(diff(z, up[i]), diff(z, down[i]));
      o[i] = avg(horizontal, vertical);
    }
  }
  return 1;
}

}  // namespace rklib
