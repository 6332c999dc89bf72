/*
 * Builds pair candidates from a centre frame M and two frames A and B, each read at its own
 * displacement. Each member writes a per-sample cost or agreement taken on Y. Every member except
 * pairCostRows_8u also writes the avg of A and B on all three planes. Each member takes the region
 * size from its first output image and returns 1 at once when that size is empty, before any
 * assert runs. The three split members share splitPair and differ only in which Y planes and
 * offsets feed the agreement; the difference always comes from the Y planes of A and B.
 */
#include "rklib/src/multiframe/pair_candidates.h"

#include <cassert>
#include <cstdint>

#include "prim/arith/sample_arith.h"
#include "rklib/src/multiframe/region_steps.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

namespace ops = prim::sample;
using u8 = std::uint8_t;

// These per-sample helpers on u8 serve every loop below; avg is the one halving used for both
// costs and values.
inline u8 diff(u8 a, u8 b) {
  return ops::absDiff(a, b);
}
inline u8 avg(u8 a, u8 b) {
  return ops::halfSum(a, b);
}

// value = avg(A, B) on every plane.
void meanValue(const Frame8* A, int xa, int ya, const Frame8* B, int xb, int yb, Frame8* value, int w, int h) {
  // All three planes of A and B are averaged, each read at its own position, while value is
  // written from its origin with its own rows; w and h come from the caller's cost or diff image.
  for (int k = 0; k < 3; ++k) {
    const PlaneAt<const u8> a = planeAt(A, k, xa, ya), b = planeAt(B, k, xb, yb);
    for (int r = 0; r < h; ++r) {
      const u8* __restrict ar = a.row(r);
      const u8* __restrict br = b.row(r);
      u8* __restrict v = value->row(k, r);
      for (int x = 0; x < w; ++x) v[x] = avg(ar[x], br[x]);
    }
  }
}

// The reads of a pair member lie inside the frames, and no output overlaps a frame.
[[maybe_unused]] bool pairReadsInside(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay,
                                      int bx, int by, int w, int h) {
  // Its only callers are inside assert, which expands to nothing under NDEBUG, hence the
  // maybe_unused mark.
  return windowInside(M, x, y, w, h) && windowInside(A, x + ax, y + ay, w, h) && windowInside(B, x + bx, y + by, w, h);
}

}  // namespace

int pairCandidate_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx, int by,
                       Plane8* cost, Frame8* value) {
  const int w = cost->width, h = cost->height;
  // An empty region returns before the asserts, so nothing is read or checked when w or h is 0 or
  // less.
  if (w <= 0 || h <= 0) return 1;
  assert(pairReadsInside(M, A, B, x, y, ax, ay, bx, by, w, h) && windowInside(value, 0, 0, w, h));
  assert(clearOf(cost, M, A, B) && clearOf(value, M, A, B));
  // Only plane 0 enters the cost: with M = 100, A = 90 and B = 130 the sample costs 30 + 10 = 40,
  // and addSat keeps sums that pass 255 from wrapping.
  const PlaneAt<const u8> m = planeAt(M, 0, x, y), a = planeAt(A, 0, x + ax, y + ay), b = planeAt(B, 0, x + bx, y + by);
  for (int r = 0; r < h; ++r) {
    const u8* __restrict mr = m.row(r);
    const u8* __restrict ar = a.row(r);
    const u8* __restrict br = b.row(r);
    u8* __restrict c = cost->row(r);
    for (int i = 0; i < w; ++i) c[i] = ops::addSat(diff(br[i], mr[i]), diff(ar[i], mr[i]));
  }
  meanValue(A, x + ax, y + ay, B, x + bx, y + by, value, w, h);
  return 1;
}

int pairCandidateAdd_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx,
                          int by, Plane8* cost, const Plane8* allowance, Frame8* value) {
  // cost must already hold a cost on entry, because each sample is read before it is rewritten.
  const int w = cost->width, h = cost->height;
  if (w <= 0 || h <= 0) return 1;
  assert(pairReadsInside(M, A, B, x, y, ax, ay, bx, by, w, h) && windowInside(value, 0, 0, w, h) &&
         windowInside(allowance, 0, 0, w, h));
  assert(clearOf(cost, M, A, B, allowance) && clearOf(value, M, A, B, allowance));
  const PlaneAt<const u8> m = planeAt(M, 0, x, y), a = planeAt(A, 0, x + ax, y + ay), b = planeAt(B, 0, x + bx, y + by);
  for (int r = 0; r < h; ++r) {
    const u8* __restrict mr = m.row(r);
    const u8* __restrict ar = a.row(r);
    const u8* __restrict br = b.row(r);
    const u8* __restrict al = allowance->row(r);
    u8* __restrict c = cost->row(r);
    for (int i = 0; i < w; ++i) {
      // Worked example: |B - M| = 30 and |A - M| = 10 average to 20, and an allowance of 10 leaves
      // t2 = 10. An old cost of 50 becomes 60, and with |B - A| = 40 the new cost is avg(60, 40) =
      // 50.
      const u8 t2 = ops::subSat(avg(diff(br[i], mr[i]), diff(ar[i], mr[i])), al[i]);
      c[i] = avg(ops::addSat(c[i], t2), diff(br[i], ar[i]));
    }
  }
  meanValue(A, x + ax, y + ay, B, x + bx, y + by, value, w, h);
  return 1;
}

// Only plane 0 of M, A and B is read, and no value image is produced.
int pairCostRows_8u(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx, int by,
                    Plane8* cost, Plane8*) {
  const int w = cost->width, h = cost->height;
  if (w <= 0 || h <= 0) return 1;
  assert(pairReadsInside(M, A, B, x, y, ax, ay, bx, by, w, h));
  assert(clearOf(cost, M, A, B));
  const PlaneAt<const u8> m = planeAt(M, 0, x, y), a = planeAt(A, 0, x + ax, y + ay), b = planeAt(B, 0, x + bx, y + by);
  auto sumRow = [&](int r) {
    const u8* __restrict mr = m.row(r);
    const u8* __restrict ar = a.row(r);
    const u8* __restrict br = b.row(r);
    u8* __restrict c = cost->row(r);
    for (int i = 0; i < w; ++i) c[i] = ops::addSat(diff(br[i], mr[i]), diff(ar[i], mr[i]));
  };
  // Row r + 1's sum is formed just before row r takes its mean with it, and is itself averaged one step later.
  sumRow(0);
  // With h = 1 the loop never runs and the single row keeps its raw sum. When row sums 40, 60 and
  // 20 run down the rows, the rows end as avg(40, 60) = 50, avg(60, 20) = 40 and 20, because row r
  // + 1 is still raw when row r reads it.
  for (int r = 0; r + 1 < h; ++r) {
    sumRow(r + 1);
    u8* __restrict c = cost->row(r);
    const u8* __restrict next = cost->row(r + 1);
    for (int i = 0; i < w; ++i) c[i] = avg(c[i], next[i]);
  }
  return 1;
}

namespace {

// diff = |B - A| on the Y planes, agree = avg(|A' - M'|, |B' - M'|) on the given planes, value = avg(A, B).
int splitPair(PlaneAt<const u8> am, PlaneAt<const u8> bm, PlaneAt<const u8> mm, const Frame8* A, int xa, int ya,
              const Frame8* B, int xb, int yb, Plane8* diffOut, Plane8* agree, Frame8* value) {
  // w and h come from diffOut, and agree and value must cover the same region; am, bm and mm
  // arrive already placed at their block corners, so row(r) indexes the region directly.
  const int w = diffOut->width, h = diffOut->height;
  // The difference always uses the Y planes of A and B themselves, whatever planes feed the
  // agreement.
  const PlaneAt<const u8> a = planeAt(A, 0, xa, ya), b = planeAt(B, 0, xb, yb);
  for (int r = 0; r < h; ++r) {
    const u8* __restrict amr = am.row(r);
    const u8* __restrict bmr = bm.row(r);
    const u8* __restrict mr = mm.row(r);
    const u8* __restrict ar = a.row(r);
    const u8* __restrict br = b.row(r);
    u8* __restrict d = diffOut->row(r);
    u8* __restrict g = agree->row(r);
    for (int i = 0; i < w; ++i) {
      // With agreement samples 90 for A, 130 for B and 100 for M, the agreement is avg(10, 30) =
      // 20.
      g[i] = avg(diff(amr[i], mr[i]), diff(bmr[i], mr[i]));
      d[i] = diff(br[i], ar[i]);
    }
  }
  meanValue(A, xa, ya, B, xb, yb, value, w, h);
  return 1;
}

}  // namespace

int pairCandidateSplit_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx,
                            int by, Plane8* diffOut, Plane8* agree, Frame8* value) {
  const int w = diffOut->width, h = diffOut->height;
  if (w <= 0 || h <= 0) return 1;
  assert(pairReadsInside(M, A, B, x, y, ax, ay, bx, by, w, h) && windowInside(agree, 0, 0, w, h) &&
         windowInside(value, 0, 0, w, h));
  assert(clearOf(diffOut, M, A, B) && clearOf(agree, M, A, B) && clearOf(value, M, A, B));
  // Here the agreement reads the same Y planes of A, B and M that the difference reads, so am and
  // a address the same samples.
  return splitPair(planeAt(A, 0, x + ax, y + ay), planeAt(B, 0, x + bx, y + by), planeAt(M, 0, x, y), A, x + ax, y + ay,
                   B, x + bx, y + by, diffOut, agree, value);
}

int pairCandidateSplitY_8uP3(const Frame8* A, const Frame8* B, const Plane8* Ym, const Plane8* Ya, const Plane8* Yb,
                             int x, int y, int ax, int ay, int bx, int by, Plane8* diffOut, Plane8* agree,
                             Frame8* value) {
  const int w = diffOut->width, h = diffOut->height;
  if (w <= 0 || h <= 0) return 1;
  assert(windowInside(A, x + ax, y + ay, w, h) && windowInside(B, x + bx, y + by, w, h) &&
         windowInside(Ym, x, y, w, h) && windowInside(Ya, x + ax, y + ay, w, h) &&
         windowInside(Yb, x + bx, y + by, w, h) && windowInside(agree, 0, 0, w, h) && windowInside(value, 0, 0, w, h));
  assert(clearOf(diffOut, A, B, Ym, Ya, Yb) && clearOf(agree, A, B, Ym, Ya, Yb) && clearOf(value, A, B, Ym, Ya, Yb));
  // Ya and Yb are read at A's and B's positions and Ym at (x, y); the asserts check each window
  // against that plane's own extent.
  return splitPair(planeAt(Ya, x + ax, y + ay), planeAt(Yb, x + bx, y + by), planeAt(Ym, x, y), A, x + ax, y + ay, B,
                   x + bx, y + by, diffOut, agree, value);
}

int pairCandidateSplitYO_8uP3(const Frame8* A, const Frame8* B, const Frame8* M, const Plane8* Ya, const Plane8* Yb,
                              int x, int y, int ax, int ay, int bx, int by, int yax, int yay, int ybx, int yby,
                              Plane8* diffOut, Plane8* agree, Frame8* value) {
  const int w = diffOut->width, h = diffOut->height;
  if (w <= 0 || h <= 0) return 1;
  assert(windowInside(A, x + ax, y + ay, w, h) && windowInside(B, x + bx, y + by, w, h) &&
         windowInside(M, x, y, w, h) && windowInside(Ya, x + yax, y + yay, w, h) &&
         windowInside(Yb, x + ybx, y + yby, w, h) && windowInside(agree, 0, 0, w, h) &&
         windowInside(value, 0, 0, w, h));
  assert(clearOf(diffOut, A, B, M, Ya, Yb) && clearOf(agree, A, B, M, Ya, Yb) && clearOf(value, A, B, M, Ya, Yb));
  // Only the agreement's side planes move, to (x + yax, y + yay) and (x + ybx, y + yby). The
  // centre is M's plane 0 at (x, y), and diff and value still read A and B at their own offsets.
  return splitPair(planeAt(Ya, x + yax, y + yay), planeAt(Yb, x + ybx, y + yby), planeAt(M, 0, x, y), A, x + ax, y + ay,
                   B, x + bx, y + by, diffOut, agree, value);
}

}  // namespace rklib
