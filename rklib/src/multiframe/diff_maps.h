// Difference maps: one candidate of a multi-frame kernel turned into the images a candidate accumulator takes,
// a per-pixel matching cost (small where the candidate agrees with the reference), for the field members a second
// cost (the payload), and the candidate's value; and the local activity map of a luma plane.
//
// Conventions of every member:
// - X[x] is image X read at position x = (column, row): output pixel (i, j) uses sample (column + i, row + j).
//   The caller keeps every read window inside its image (asserted).
// - The region is the cost image's size, or the `size` argument where a member has one; cost, payload, value and
//   work images cover at least the region and are written over the region only.
// - Output and work images must not overlap any input image (the maps use them as scratch): asserted.
// - 8-bit arithmetic is exact and saturating; 16-bit differences saturate, then their magnitude saturates
//   (-32768 counts as 32767). Halvings ("avg") and gains (g / 64, 64 is unity) round to nearest, ties to even.
// - The smoothing that some members end with leaves the image's outer rings as they were: the cross median a
//   1-sample ring, the 5x5 mean a 2-sample ring, the 9-tap Gaussian 4 samples on each axis.
// - work1 of the members that have one, and `rough`, end holding the cost after the median and before the final
//   smoothing (the kernels pass it to the accumulator as the candidate's payload); other work images end undefined.
// - The Gaussian smoothing of the sigma members runs only for sigma > 0.8f (a single-precision compare; NaN skips).
// - The chroma term of the three-plane members counts only for a chroma gain above 8: each chroma plane's
//   differences of the member's pairs combined as its luma term, the Cb and Cr terms halved together, scaled by the
//   chroma gain unless it is 64, and added (saturating) to the cost (payload in the field members).
//
// Every member has a twin with a trailing candidate log (candidate_seam.h) that records the member's name, its
// displaced reads in argument order and its gains in argument order, then runs the member.
#pragma once

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Pair maps. Luma cost |P-R|/4 + |Q-R|/4 + |Q-P|/2 (each halving rounded), the chroma term (P3 members), the luma
// gain when above 64, the cross median (work1 ends with it), then the 5x5 mean of work1 into the cost's interior
// (G members: the 9-tap Gaussian of sigma, work2 as its work image). value = avg(P, Q) per plane. The "2" members
// read one frame P at p1 (as P) and p2 (as Q).
void diffMap3_16s(const Plane16* R, const Plane16* P, const Plane16* Q, short gain, int xR, int yR, int xP, int yP,
                  int xQ, int yQ, Plane16* cost, Plane16* value, Plane16* work1, Plane16* work2);
void diffMap3_8u(const Plane8* R, const Plane8* P, const Plane8* Q, unsigned char gain, int xR, int yR, int xP, int yP,
                 int xQ, int yQ, Plane8* cost, Plane8* value, Plane8* work1, Plane8* work2);
void diffMap2_16s(const Plane16* R, const Plane16* P, short gain, int xR, int yR, int xP1, int yP1, int xP2, int yP2,
                  Plane16* cost, Plane16* value, Plane16* work1, Plane16* work2);
void diffMap2_8u(const Plane8* R, const Plane8* P, unsigned char gain, int xR, int yR, int xP1, int yP1, int xP2,
                 int yP2, Plane8* cost, Plane8* value, Plane8* work1, Plane8* work2);
void diffMap3_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, unsigned char chromaGain, unsigned char lumaGain,
                   int xR, int yR, int xP, int yP, int xQ, int yQ, Plane8* cost, Frame8* value, Plane8* work1,
                   Plane8* work2);
void diffMap2_8uP3(const Frame8* R, const Frame8* P, unsigned char chromaGain, unsigned char lumaGain, int xR, int yR,
                   int xP1, int yP1, int xP2, int yP2, Plane8* cost, Frame8* value, Plane8* work1, Plane8* work2);
void diffMap3G_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, float sigma, unsigned char chromaGain,
                    unsigned char lumaGain, int xR, int yR, int xP, int yP, int xQ, int yQ, Plane8* cost, Frame8* value,
                    Plane8* work1, Plane8* work2);
void diffMap2G_8uP3(const Frame8* R, const Frame8* P, float sigma, unsigned char chromaGain, unsigned char lumaGain,
                    int xR, int yR, int xP1, int yP1, int xP2, int yP2, Plane8* cost, Frame8* value, Plane8* work1,
                    Plane8* work2);

// Luma cost avg(|R-Q|, |R-P|) with the chroma term, the cross median, the Gaussian, then the luma gain when above
// 64; value = avg(P, Q).
void diffMapRef_8uP3(const Frame8* R, const ImgSize* size, float sigma, unsigned char chromaGain,
                     unsigned char lumaGain, int xR, int yR, const Frame8* P, int xP, int yP, const Frame8* Q, int xQ,
                     int yQ, Plane8* cost, Frame8* value, Plane8* work);

// Luma cost |R-P| (+) |R-Q| with the chroma term (each plane's two differences summed before the halving), the
// luma gain when above 64, the Gaussian; pair = |P.Y - Q.Y|; value = avg(VP, VQ). The "2" member reads P and VP
// at p1 and p2 and adds a non-zero offset (saturating) to cost and pair.
void diffMapSum3_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, const Frame8* VP, const Frame8* VQ,
                      float sigma, unsigned char chromaGain, unsigned char lumaGain, int xR, int yR, int xP, int yP,
                      int xQ, int yQ, Plane8* cost, Frame8* value, Plane8* pair);
void diffMapSum2_8uP3(const Frame8* R, const Frame8* P, const Frame8* VP, float sigma, unsigned char chromaGain,
                      unsigned char lumaGain, unsigned char offset, int xR, int yR, int xP1, int yP1, int xP2, int yP2,
                      Plane8* cost, Frame8* value, Plane8* pair);

// cost = max(|P.Y - Q.Y|, t, t of the next row) with t = avg(|G1[1] - G2[2]|, |G1[3] - G3[4]|) (formed in the
// value's Cb plane; the last row has no next row), the chroma term of P, Q, the luma gain when above 64, the cross
// median (rough ends with it), the Gaussian; value = avg(P, Q).
void diffMapMax_8uP3(const Plane8* G1, const ImgSize* size, float sigma, unsigned char chromaGain,
                     unsigned char lumaGain, const Frame8* P, int xP, int yP, const Frame8* Q, int xQ, int yQ, int x1,
                     int y1, const Plane8* G2, int x2, int y2, int x3, int y3, const Plane8* G3, int x4, int y4,
                     Plane8* cost, Plane8* rough, Frame8* value, Plane8* work);

// cost = |P.Y[p1] - P.Y[p2]| with the chroma term of the same pair, the luma gain whenever it is not 64 (also
// below), the cross median (rough ends with it), the Gaussian; value = avg(P[p1], P[p2]).
void diffMapSelf_8uP3(const Frame8* P, const ImgSize* size, float sigma, unsigned char chromaGain,
                      unsigned char lumaGain, int xP1, int yP1, int xP2, int yP2, Plane8* cost, Plane8* rough,
                      Frame8* value, Plane8* work);

// Temporal candidate of a field deinterlacer. The centre frame, Q and M are not read (only their smoothed forms).
//   cost = |Pg[p] - Gs[p0]|; payload = |Qg[q] - Gc[p0]| (+) cost; the cost's interior (2-sample ring kept) = 5x5
//   mean of the payload; cost scaled when scale is not 64; payload = |Qg[q] - Gc[p0]| averaged with its next row
//   (the last row kept), then avg with |Mg[m] - Pg[p]|, scaled when scale is not 64; value = P[p]. The scratch
//   image ends undefined.
// The P3 member: cost = cost (+) payload, then the Gaussian, in place of the mean into the interior, no scaling
// of the cost there; the row average uses the value's Y plane as its copy; the chroma term of F[p0], Q[q] is added
// to the payload; cost and payload are scaled only for scale above 64; value = P[p] per plane.
void diffMapFieldT_16s(const Plane16* centre, const Plane16* Gc, const Plane16* Gs, int x0, int y0, const ImgSize* size,
                       short scale, const Plane16* P, const Plane16* Pg, int xp, int yp, const Plane16* Q,
                       const Plane16* Qg, int xq, int yq, const Plane16* M, const Plane16* Mg, int xm, int ym,
                       Plane16* cost, Plane16* payload, Plane16* value, Plane16* scratch);
void diffMapFieldT_8u(const Plane8* centre, const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size,
                      unsigned char scale, const Plane8* P, const Plane8* Pg, int xp, int yp, const Plane8* Q,
                      const Plane8* Qg, int xq, int yq, const Plane8* M, const Plane8* Mg, int xm, int ym, Plane8* cost,
                      Plane8* payload, Plane8* value, Plane8* scratch);
void diffMapFieldT_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size,
                        float sigma, unsigned char chromaGain, unsigned char scale, const Frame8* P, const Plane8* Pg,
                        int xp, int yp, const Frame8* Q, const Plane8* Qg, int xq, int yq, const Frame8* M,
                        const Plane8* Mg, int xm, int ym, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work);
// Rows first .. last - 1 (clamped to the region) of the one-plane temporal candidate over the region `size`, as
// the member above gives them: the 5x5 mean keeps its 2-sample ring of the region and the row average its last
// row of the region. cost, payload and value hold region row top = max(0, first - 2) at their row 0; cost and
// payload cover the rows top .. min(h, last + 2) - 1 (the mean's halo, which ends undefined) and value the rows
// top .. last - 1 (only first .. last - 1 written). Calls on disjoint rows with their own outputs may run at once.
void diffMapFieldTRows_16s(const Plane16* Gc, const Plane16* Gs, int x0, int y0, const ImgSize* size, int first,
                           int last, short scale, const Plane16* P, const Plane16* Pg, int xp, int yp,
                           const Plane16* Qg, int xq, int yq, const Plane16* Mg, int xm, int ym, Plane16* cost,
                           Plane16* payload, Plane16* value);
void diffMapFieldTRows_8u(const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size, int first,
                          int last, unsigned char scale, const Plane8* P, const Plane8* Pg, int xp, int yp,
                          const Plane8* Qg, int xq, int yq, const Plane8* Mg, int xm, int ym, Plane8* cost,
                          Plane8* payload, Plane8* value);

// Spatial candidate of a field deinterlacer: the pair u, v inside the centre frame.
//   payload = avg(|Gc[u] - Gs[p0]|, |Gc[v] - Gs[p0]|); cost = |Gc[v] - Gs[p0]| with its interior (2-sample ring
//   kept) the 3x3 mean of the payload; payload = |F[v] - F[u]|; cost = cost (+) payload; both scaled when scale
//   is not 64; a non-zero pen added (saturating) to both; value = avg(F[u], F[v]). `spare` is not read.
// The P3 members: cost = avg(|Gc[v] - Gs[p0]|, |Gc[u] - Gs[p0]|) smoothed by the Gaussian of sigma (S) or by
// the fixed separable kernels below (SG, sigma not read), payload on the Y planes, the chroma term of F[u], F[v]
// added to the payload before the scaling; value per plane.
// SG smoothing: vertical 3 taps {0.27407, 0.45186, 0.27407} from the cost into work rows 1 .. h-2, then horizontal
// 5 taps {0.15247, 0.22184, 0.25138, 0.22184, 0.15247} from work into the cost's columns 2 .. w-3 of rows
// 1 .. h-2; single-precision sums in tap order (top to bottom, left to right), each pass rounded to nearest and
// saturated.
void diffMapFieldS_16s(const Plane16* F, const Plane16* Gc, const Plane16* Gs, const ImgSize* size, short scale,
                       short pen, int x0, int y0, int xu, int yu, int xv, int yv, Plane16* cost, Plane16* payload,
                       Plane16* value, Plane16* spare);
void diffMapFieldS_8u(const Plane8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, unsigned char scale,
                      unsigned char pen, int x0, int y0, int xu, int yu, int xv, int yv, Plane8* cost, Plane8* payload,
                      Plane8* value, Plane8* spare);
void diffMapFieldS_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, float sigma,
                        unsigned char chromaGain, unsigned char scale, unsigned char pen, int x0, int y0, int xu,
                        int yu, int xv, int yv, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work);
void diffMapFieldSG_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, float sigma,
                         unsigned char chromaGain, unsigned char scale, unsigned char pen, int x0, int y0, int xu,
                         int yu, int xv, int yv, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work);

// out = avg(avg(|Y[s] - Y[s left]|, |Y[s] - Y[s right]|), avg(|Y[s] - Y[s up]|, |Y[s] - Y[s down]|)) over out's
// size, s = (x, y) of Fr's Y plane (which must hold one sample around the window). The work images end undefined.
// Returns 1.
int activityMap_8u(const Frame8* Fr, int x, int y, Plane8* out, Plane8* work1, Plane8* work2);

// ---- The same members with a candidate log (candidate_seam.h).

template <class Log>
void diffMap3_16s(const Plane16* R, const Plane16* P, const Plane16* Q, short gain, int xR, int yR, int xP, int yP,
                  int xQ, int yQ, Plane16* cost, Plane16* value, Plane16* work1, Plane16* work2, Log& log) {
  log.formed("diffMap3_16s", {{R, xR, yR}, {P, xP, yP}, {Q, xQ, yQ}}, {gain});
  diffMap3_16s(R, P, Q, gain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
template <class Log>
void diffMap3_8u(const Plane8* R, const Plane8* P, const Plane8* Q, unsigned char gain, int xR, int yR, int xP, int yP,
                 int xQ, int yQ, Plane8* cost, Plane8* value, Plane8* work1, Plane8* work2, Log& log) {
  log.formed("diffMap3_8u", {{R, xR, yR}, {P, xP, yP}, {Q, xQ, yQ}}, {gain});
  diffMap3_8u(R, P, Q, gain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
template <class Log>
void diffMap2_16s(const Plane16* R, const Plane16* P, short gain, int xR, int yR, int xP1, int yP1, int xP2, int yP2,
                  Plane16* cost, Plane16* value, Plane16* work1, Plane16* work2, Log& log) {
  log.formed("diffMap2_16s", {{R, xR, yR}, {P, xP1, yP1}, {P, xP2, yP2}}, {gain});
  diffMap2_16s(R, P, gain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}
template <class Log>
void diffMap2_8u(const Plane8* R, const Plane8* P, unsigned char gain, int xR, int yR, int xP1, int yP1, int xP2,
                 int yP2, Plane8* cost, Plane8* value, Plane8* work1, Plane8* work2, Log& log) {
  log.formed("diffMap2_8u", {{R, xR, yR}, {P, xP1, yP1}, {P, xP2, yP2}}, {gain});
  diffMap2_8u(R, P, gain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}
template <class Log>
void diffMap3_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, unsigned char chromaGain, unsigned char lumaGain,
                   int xR, int yR, int xP, int yP, int xQ, int yQ, Plane8* cost, Frame8* value, Plane8* work1,
                   Plane8* work2, Log& log) {
  log.formed("diffMap3_8uP3", {{R, xR, yR}, {P, xP, yP}, {Q, xQ, yQ}}, {chromaGain, lumaGain});
  diffMap3_8uP3(R, P, Q, chromaGain, lumaGain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
template <class Log>
void diffMap2_8uP3(const Frame8* R, const Frame8* P, unsigned char chromaGain, unsigned char lumaGain, int xR, int yR,
                   int xP1, int yP1, int xP2, int yP2, Plane8* cost, Frame8* value, Plane8* work1, Plane8* work2,
                   Log& log) {
  log.formed("diffMap2_8uP3", {{R, xR, yR}, {P, xP1, yP1}, {P, xP2, yP2}}, {chromaGain, lumaGain});
  diffMap2_8uP3(R, P, chromaGain, lumaGain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}
template <class Log>
void diffMap3G_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, float sigma, unsigned char chromaGain,
                    unsigned char lumaGain, int xR, int yR, int xP, int yP, int xQ, int yQ, Plane8* cost, Frame8* value,
                    Plane8* work1, Plane8* work2, Log& log) {
  log.formed("diffMap3G_8uP3", {{R, xR, yR}, {P, xP, yP}, {Q, xQ, yQ}}, {chromaGain, lumaGain});
  diffMap3G_8uP3(R, P, Q, sigma, chromaGain, lumaGain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2);
}
template <class Log>
void diffMap2G_8uP3(const Frame8* R, const Frame8* P, float sigma, unsigned char chromaGain, unsigned char lumaGain,
                    int xR, int yR, int xP1, int yP1, int xP2, int yP2, Plane8* cost, Frame8* value, Plane8* work1,
                    Plane8* work2, Log& log) {
  log.formed("diffMap2G_8uP3", {{R, xR, yR}, {P, xP1, yP1}, {P, xP2, yP2}}, {chromaGain, lumaGain});
  diffMap2G_8uP3(R, P, sigma, chromaGain, lumaGain, xR, yR, xP1, yP1, xP2, yP2, cost, value, work1, work2);
}
template <class Log>
void diffMapRef_8uP3(const Frame8* R, const ImgSize* size, float sigma, unsigned char chromaGain,
                     unsigned char lumaGain, int xR, int yR, const Frame8* P, int xP, int yP, const Frame8* Q, int xQ,
                     int yQ, Plane8* cost, Frame8* value, Plane8* work, Log& log) {
  log.formed("diffMapRef_8uP3", {{R, xR, yR}, {P, xP, yP}, {Q, xQ, yQ}}, {chromaGain, lumaGain});
  diffMapRef_8uP3(R, size, sigma, chromaGain, lumaGain, xR, yR, P, xP, yP, Q, xQ, yQ, cost, value, work);
}
template <class Log>
void diffMapSum3_8uP3(const Frame8* R, const Frame8* P, const Frame8* Q, const Frame8* VP, const Frame8* VQ,
                      float sigma, unsigned char chromaGain, unsigned char lumaGain, int xR, int yR, int xP, int yP,
                      int xQ, int yQ, Plane8* cost, Frame8* value, Plane8* pair, Log& log) {
  log.formed("diffMapSum3_8uP3", {{R, xR, yR}, {P, xP, yP}, {Q, xQ, yQ}, {VP, xP, yP}, {VQ, xQ, yQ}},
             {chromaGain, lumaGain});
  diffMapSum3_8uP3(R, P, Q, VP, VQ, sigma, chromaGain, lumaGain, xR, yR, xP, yP, xQ, yQ, cost, value, pair);
}
template <class Log>
void diffMapSum2_8uP3(const Frame8* R, const Frame8* P, const Frame8* VP, float sigma, unsigned char chromaGain,
                      unsigned char lumaGain, unsigned char offset, int xR, int yR, int xP1, int yP1, int xP2, int yP2,
                      Plane8* cost, Frame8* value, Plane8* pair, Log& log) {
  log.formed("diffMapSum2_8uP3", {{R, xR, yR}, {P, xP1, yP1}, {P, xP2, yP2}, {VP, xP1, yP1}, {VP, xP2, yP2}},
             {chromaGain, lumaGain, offset});
  diffMapSum2_8uP3(R, P, VP, sigma, chromaGain, lumaGain, offset, xR, yR, xP1, yP1, xP2, yP2, cost, value, pair);
}
template <class Log>
void diffMapMax_8uP3(const Plane8* G1, const ImgSize* size, float sigma, unsigned char chromaGain,
                     unsigned char lumaGain, const Frame8* P, int xP, int yP, const Frame8* Q, int xQ, int yQ, int x1,
                     int y1, const Plane8* G2, int x2, int y2, int x3, int y3, const Plane8* G3, int x4, int y4,
                     Plane8* cost, Plane8* rough, Frame8* value, Plane8* work, Log& log) {
  log.formed("diffMapMax_8uP3", {{P, xP, yP}, {Q, xQ, yQ}, {G1, x1, y1}, {G2, x2, y2}, {G1, x3, y3}, {G3, x4, y4}},
             {chromaGain, lumaGain});
  diffMapMax_8uP3(G1, size, sigma, chromaGain, lumaGain, P, xP, yP, Q, xQ, yQ, x1, y1, G2, x2, y2, x3, y3, G3, x4, y4,
                  cost, rough, value, work);
}
template <class Log>
void diffMapSelf_8uP3(const Frame8* P, const ImgSize* size, float sigma, unsigned char chromaGain,
                      unsigned char lumaGain, int xP1, int yP1, int xP2, int yP2, Plane8* cost, Plane8* rough,
                      Frame8* value, Plane8* work, Log& log) {
  log.formed("diffMapSelf_8uP3", {{P, xP1, yP1}, {P, xP2, yP2}}, {chromaGain, lumaGain});
  diffMapSelf_8uP3(P, size, sigma, chromaGain, lumaGain, xP1, yP1, xP2, yP2, cost, rough, value, work);
}
// The field members record Gc and Gs at p0, then P (the value), Pg, Qg and Mg at their positions, and for the P3
// member F at p0 and Q at q (its chroma pair).
template <class Log>
void diffMapFieldT_16s(const Plane16* centre, const Plane16* Gc, const Plane16* Gs, int x0, int y0, const ImgSize* size,
                       short scale, const Plane16* P, const Plane16* Pg, int xp, int yp, const Plane16* Q,
                       const Plane16* Qg, int xq, int yq, const Plane16* M, const Plane16* Mg, int xm, int ym,
                       Plane16* cost, Plane16* payload, Plane16* value, Plane16* scratch, Log& log) {
  log.formed("diffMapFieldT_16s", {{Gc, x0, y0}, {Gs, x0, y0}, {P, xp, yp}, {Pg, xp, yp}, {Qg, xq, yq}, {Mg, xm, ym}},
             {scale});
  diffMapFieldT_16s(centre, Gc, Gs, x0, y0, size, scale, P, Pg, xp, yp, Q, Qg, xq, yq, M, Mg, xm, ym, cost, payload,
                    value, scratch);
}
template <class Log>
void diffMapFieldT_8u(const Plane8* centre, const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size,
                      unsigned char scale, const Plane8* P, const Plane8* Pg, int xp, int yp, const Plane8* Q,
                      const Plane8* Qg, int xq, int yq, const Plane8* M, const Plane8* Mg, int xm, int ym, Plane8* cost,
                      Plane8* payload, Plane8* value, Plane8* scratch, Log& log) {
  log.formed("diffMapFieldT_8u", {{Gc, x0, y0}, {Gs, x0, y0}, {P, xp, yp}, {Pg, xp, yp}, {Qg, xq, yq}, {Mg, xm, ym}},
             {scale});
  diffMapFieldT_8u(centre, Gc, Gs, x0, y0, size, scale, P, Pg, xp, yp, Q, Qg, xq, yq, M, Mg, xm, ym, cost, payload,
                   value, scratch);
}
template <class Log>
void diffMapFieldT_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, int x0, int y0, const ImgSize* size,
                        float sigma, unsigned char chromaGain, unsigned char scale, const Frame8* P, const Plane8* Pg,
                        int xp, int yp, const Frame8* Q, const Plane8* Qg, int xq, int yq, const Frame8* M,
                        const Plane8* Mg, int xm, int ym, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work,
                        Log& log) {
  log.formed(
      "diffMapFieldT_8uP3",
      {{F, x0, y0}, {Gc, x0, y0}, {Gs, x0, y0}, {P, xp, yp}, {Pg, xp, yp}, {Q, xq, yq}, {Qg, xq, yq}, {Mg, xm, ym}},
      {chromaGain, scale});
  diffMapFieldT_8uP3(F, Gc, Gs, x0, y0, size, sigma, chromaGain, scale, P, Pg, xp, yp, Q, Qg, xq, yq, M, Mg, xm, ym,
                     cost, payload, value, work);
}
// The spatial field members record F at u and v, then Gc at u and v, then Gs at p0.
template <class Log>
void diffMapFieldS_16s(const Plane16* F, const Plane16* Gc, const Plane16* Gs, const ImgSize* size, short scale,
                       short pen, int x0, int y0, int xu, int yu, int xv, int yv, Plane16* cost, Plane16* payload,
                       Plane16* value, Plane16* spare, Log& log) {
  log.formed("diffMapFieldS_16s", {{F, xu, yu}, {F, xv, yv}, {Gc, xu, yu}, {Gc, xv, yv}, {Gs, x0, y0}}, {scale, pen});
  diffMapFieldS_16s(F, Gc, Gs, size, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value, spare);
}
template <class Log>
void diffMapFieldS_8u(const Plane8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, unsigned char scale,
                      unsigned char pen, int x0, int y0, int xu, int yu, int xv, int yv, Plane8* cost, Plane8* payload,
                      Plane8* value, Plane8* spare, Log& log) {
  log.formed("diffMapFieldS_8u", {{F, xu, yu}, {F, xv, yv}, {Gc, xu, yu}, {Gc, xv, yv}, {Gs, x0, y0}}, {scale, pen});
  diffMapFieldS_8u(F, Gc, Gs, size, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value, spare);
}
template <class Log>
void diffMapFieldS_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, float sigma,
                        unsigned char chromaGain, unsigned char scale, unsigned char pen, int x0, int y0, int xu,
                        int yu, int xv, int yv, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work, Log& log) {
  log.formed("diffMapFieldS_8uP3", {{F, xu, yu}, {F, xv, yv}, {Gc, xu, yu}, {Gc, xv, yv}, {Gs, x0, y0}},
             {chromaGain, scale, pen});
  diffMapFieldS_8uP3(F, Gc, Gs, size, sigma, chromaGain, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value,
                     work);
}
template <class Log>
void diffMapFieldSG_8uP3(const Frame8* F, const Plane8* Gc, const Plane8* Gs, const ImgSize* size, float sigma,
                         unsigned char chromaGain, unsigned char scale, unsigned char pen, int x0, int y0, int xu,
                         int yu, int xv, int yv, Plane8* cost, Plane8* payload, Frame8* value, Plane8* work, Log& log) {
  log.formed("diffMapFieldSG_8uP3", {{F, xu, yu}, {F, xv, yv}, {Gc, xu, yu}, {Gc, xv, yv}, {Gs, x0, y0}},
             {chromaGain, scale, pen});
  diffMapFieldSG_8uP3(F, Gc, Gs, size, sigma, chromaGain, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value,
                      work);
}

}  // namespace rklib
