// Pair candidates: a candidate made from two frames A and B displaced symmetrically around the centre frame M, its
// value the rounded mean of A and B on every plane, its cost how well A and B agree with M and with each other.
//
// Positions: the region is the size of the cost (or diff) image; M is read from (x, y), A from (x + ax, y + ay),
// B from (x + bx, y + by) (asserted inside the frames). Costs are taken on the Y planes. Output images (cost,
// allowance, diff, agree, scratch, value) cover the region, are addressed from their first sample and must not
// overlap the frames (asserted). sat8 saturates to 0..255; halvings round to nearest, ties to even. Each member
// returns 1.
//
// The twins with a trailing candidate log (candidate_seam.h) record the member's name and its reads, at their
// absolute positions: M (or Ym) at (x, y), then A, then B (then Ya and Yb for the split Y members), then run it.
#pragma once

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// cost = sat8(|B - M| + |A - M|); value = avg(A, B).
int pairCandidate_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx, int by,
                       Plane8* cost, Frame8* value);
// cost (read and written) = avg(sat8(cost + sat8(avg(|B - M|, |A - M|) - allowance)), |B - A|); value = avg(A, B).
int pairCandidateAdd_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx,
                          int by, Plane8* cost, const Plane8* allowance, Frame8* value);
// cost = sat8(|B - M| + |A - M|) (M, A, B one-plane reads of the frames' Y), each row then averaged with the row
// below as it was before (the last row keeps its sum). The scratch image ends undefined.
int pairCostRows_8u(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx, int by,
                    Plane8* cost, Plane8* scratch);
// diff = |B - A|; agree = avg(|A - M|, |B - M|); value = avg(A, B).
int pairCandidateSplit_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx,
                            int by, Plane8* diff, Plane8* agree, Frame8* value);
// As the split member, the agreement taken between Ya (at A's position) and Yb (at B's position) and Ym (at (x, y)).
int pairCandidateSplitY_8uP3(const Frame8* A, const Frame8* B, const Plane8* Ym, const Plane8* Ya, const Plane8* Yb,
                             int x, int y, int ax, int ay, int bx, int by, Plane8* diff, Plane8* agree, Frame8* value);
// As the split Y member with M's Y plane as the centre and Ya, Yb read at their own offsets (yax, yay), (ybx, yby).
int pairCandidateSplitYO_8uP3(const Frame8* A, const Frame8* B, const Frame8* M, const Plane8* Ya, const Plane8* Yb,
                              int x, int y, int ax, int ay, int bx, int by, int yax, int yay, int ybx, int yby,
                              Plane8* diff, Plane8* agree, Frame8* value);

template <class Log>
int pairCandidate_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx, int by,
                       Plane8* cost, Frame8* value, Log& log) {
  log.formed("pairCandidate_8uP3", {{M, x, y}, {A, x + ax, y + ay}, {B, x + bx, y + by}});
  return pairCandidate_8uP3(M, A, B, x, y, ax, ay, bx, by, cost, value);
}
template <class Log>
int pairCandidateAdd_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx,
                          int by, Plane8* cost, const Plane8* allowance, Frame8* value, Log& log) {
  log.formed("pairCandidateAdd_8uP3", {{M, x, y}, {A, x + ax, y + ay}, {B, x + bx, y + by}});
  return pairCandidateAdd_8uP3(M, A, B, x, y, ax, ay, bx, by, cost, allowance, value);
}
template <class Log>
int pairCostRows_8u(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx, int by,
                    Plane8* cost, Plane8* scratch, Log& log) {
  log.formed("pairCostRows_8u", {{M, x, y}, {A, x + ax, y + ay}, {B, x + bx, y + by}});
  return pairCostRows_8u(M, A, B, x, y, ax, ay, bx, by, cost, scratch);
}
template <class Log>
int pairCandidateSplit_8uP3(const Frame8* M, const Frame8* A, const Frame8* B, int x, int y, int ax, int ay, int bx,
                            int by, Plane8* diff, Plane8* agree, Frame8* value, Log& log) {
  log.formed("pairCandidateSplit_8uP3", {{M, x, y}, {A, x + ax, y + ay}, {B, x + bx, y + by}});
  return pairCandidateSplit_8uP3(M, A, B, x, y, ax, ay, bx, by, diff, agree, value);
}
template <class Log>
int pairCandidateSplitY_8uP3(const Frame8* A, const Frame8* B, const Plane8* Ym, const Plane8* Ya, const Plane8* Yb,
                             int x, int y, int ax, int ay, int bx, int by, Plane8* diff, Plane8* agree, Frame8* value,
                             Log& log) {
  log.formed("pairCandidateSplitY_8uP3",
             {{Ym, x, y}, {A, x + ax, y + ay}, {B, x + bx, y + by}, {Ya, x + ax, y + ay}, {Yb, x + bx, y + by}});
  return pairCandidateSplitY_8uP3(A, B, Ym, Ya, Yb, x, y, ax, ay, bx, by, diff, agree, value);
}
template <class Log>
int pairCandidateSplitYO_8uP3(const Frame8* A, const Frame8* B, const Frame8* M, const Plane8* Ya, const Plane8* Yb,
                              int x, int y, int ax, int ay, int bx, int by, int yax, int yay, int ybx, int yby,
                              Plane8* diff, Plane8* agree, Frame8* value, Log& log) {
  log.formed("pairCandidateSplitYO_8uP3",
             {{M, x, y}, {A, x + ax, y + ay}, {B, x + bx, y + by}, {Ya, x + yax, y + yay}, {Yb, x + ybx, y + yby}});
  return pairCandidateSplitYO_8uP3(A, B, M, Ya, Yb, x, y, ax, ay, bx, by, yax, yay, ybx, yby, diff, agree, value);
}

}  // namespace rklib
