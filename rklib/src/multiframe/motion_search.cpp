/*
 * Implements the global motion searches. Each public entry point forwards to one of three
 * templates, which build a candidate cost and hand it to searchGrid. BlockCost fixes the block's
 * corner and size once, so every cost is a sum of blockSad calls between the reference block at
 * (x, y) and another frame's block displaced by a multiple of the candidate. The eight-neighbour
 * and sequence forms yield one displacement for all frames, scaled by each frame's distance; the
 * independent form runs a separate search for each frame.
 */
#include "rklib/src/multiframe/motion_search.h"

#include "rklib/src/multiframe/motion_grid.h"
#include "rklib/src/multiframe/planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// The cost of the block at (x, y) of a reference plane against the block of another plane displaced by (ox, oy).
template <class T>
class BlockCost {
 public:
  // The size is converted to prim::Size once so every cost call can pass it straight to blockSad;
  // the corner stays the same for every frame.
  BlockCost(int x, int y, const ImgSize* size) : x_(x), y_(y), size_{size->width, size->height} {}

  double operator()(const PIMG<T>& ref, const PIMG<T>& other, int ox, int oy) const {
    // Only the other frame moves: with (ox, oy) = (2, -1) its block is read at (x + 2, y - 1),
    // while the reference stays at (x, y).
    return blockSad(ref, x_, y_, other, x_ + ox, y_ + oy, size_);
  }

 private:
  int x_;
  int y_;
  prim::Size size_;
};

template <class Record>
int searchEight(const Record* a, const Record* b, const Record* const past[4], const Record* const future[4], int x,
                int y, const ImgSize* size, int rangeX, int rangeY, int* dx, int* dy) {
  using Plane = PIMG<SampleOf<Record>>;
  *dx = 0;
  *dy = 0;
  const BlockCost<SampleOf<Record>> sad(x, y, size);
  const Plane refs[2] = {planeRecord(a, 0), planeRecord(b, 0)};  // even distances against A, odd against B
  Plane before[4], after[4];
  // Index k holds the frames at distance k + 1, in the order the wrappers pack fm1 .. fm4 and fp1
  // .. fp4.
  for (int k = 0; k < 4; ++k) {
    before[k] = planeRecord(past[k], 0);
    after[k] = planeRecord(future[k], 0);
  }
  // For candidate (1, -1) the frame 3 steps back is read at offset (-3, 3) and the one 3 steps
  // ahead at (3, -3), so the needed margin grows to four times the range; for each distance the
  // past term is added before the future term.
  const auto cost = [&](int cx, int cy) {
    double c = 0.0;
    for (int k = 1; k <= 4; ++k) {
      const Plane& ref = refs[k % 2];
      c += sad(ref, before[k - 1], -k * cx, -k * cy);
      c += sad(ref, after[k - 1], k * cx, k * cy);
    }
    return c;
  };
  searchGrid(rangeX, rangeY, cost, dx, dy);
  return 1;
}

template <class Record>
int searchSequence(const Record* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY, int* dx,
                   int* dy) {
  using Plane = PIMG<SampleOf<Record>>;
  *dx = 0;
  *dy = 0;
  const BlockCost<SampleOf<Record>> sad(x, y, size);
  const auto cost = [&](int cx, int cy) {
    double c = 0.0;
    // With n below 1 every candidate costs 0, so the first candidate searchGrid tries wins (for
    // example (-3, -3) with both ranges 4) and no frame is read.
    if (n < 1) return c;
    // The planes are derived again for every candidate; frames[n] is the centre, with n frames on
    // each side, 2n + 1 in all.
    const Plane centre = planeRecord(&frames[n], 0);
    for (int k = 1; k <= n; ++k) {
      // With n = 2 and candidate (1, 1), frames 1 and 3 are read at offsets (-1, -1) and (1, 1),
      // and frames 0 and 4 at (-2, -2) and (2, 2).
      c += sad(centre, planeRecord(&frames[n - k], 0), -k * cx, -k * cy);
      c += sad(centre, planeRecord(&frames[n + k], 0), k * cx, k * cy);
    }
    return c;
  };
  searchGrid(rangeX, rangeY, cost, dx, dy);
  return 1;
}

template <class Record>
int searchEach(const Record* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY, int dx[],
               int dy[]) {
  using Plane = PIMG<SampleOf<Record>>;
  // A negative n returns before touching dx or dy; n = 0 writes only dx[0] and dy[0] and runs no
  // search.
  if (n < 0) return 1;
  dx[n] = 0;
  dy[n] = 0;
  const BlockCost<SampleOf<Record>> sad(x, y, size);
  const Plane centre = planeRecord(&frames[n], 0);
  // Each other frame gets its own grid search with no distance scaling, so its result lies within
  // the range on its own and is stored straight into dx[e], dy[e].
  for (int e = 0; e <= 2 * n; ++e) {
    if (e == n) continue;
    const Plane frame = planeRecord(&frames[e], 0);
    searchGrid(
        rangeX, rangeY, [&](int cx, int cy) { return sad(centre, frame, cx, cy); }, &dx[e], &dy[e]);
  }
  return 1;
}

}  // namespace

int searchMotion8_16s(const PIMG<short>* a, const PIMG<short>* b, const PIMG<short>* fm1, const PIMG<short>* fm2,
                      const PIMG<short>* fm3, const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2,
                      const PIMG<short>* fp3, const PIMG<short>* fp4, int x, int y, const ImgSize* size, int rangeX,
                      int rangeY, int* dx, int* dy) {
  // Distance k goes to index k - 1, the layout searchEight reads.
  const PIMG<short>* past[4] = {fm1, fm2, fm3, fm4};
  const PIMG<short>* future[4] = {fp1, fp2, fp3, fp4};
  return searchEight(a, b, past, future, x, y, size, rangeX, rangeY, dx, dy);
}
int searchMotion8_8u(const PIMG<unsigned char>* a, const PIMG<unsigned char>* b, const PIMG<unsigned char>* fm1,
                     const PIMG<unsigned char>* fm2, const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4,
                     const PIMG<unsigned char>* fp1, const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3,
                     const PIMG<unsigned char>* fp4, int x, int y, const ImgSize* size, int rangeX, int rangeY, int* dx,
                     int* dy) {
  const PIMG<unsigned char>* past[4] = {fm1, fm2, fm3, fm4};
  const PIMG<unsigned char>* future[4] = {fp1, fp2, fp3, fp4};
  return searchEight(a, b, past, future, x, y, size, rangeX, rangeY, dx, dy);
}
int searchMotion8_8uP3(const PIMG3<unsigned char>* a, const PIMG3<unsigned char>* b, const PIMG3<unsigned char>* fm1,
                       const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3,
                       const PIMG3<unsigned char>* fm4, const PIMG3<unsigned char>* fp1,
                       const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                       const PIMG3<unsigned char>* fp4, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                       int* dx, int* dy) {
  const PIMG3<unsigned char>* past[4] = {fm1, fm2, fm3, fm4};
  const PIMG3<unsigned char>* future[4] = {fp1, fp2, fp3, fp4};
  return searchEight(a, b, past, future, x, y, size, rangeX, rangeY, dx, dy);
}

int searchMotionSeq_16sP3(const PIMG3<short>* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                          int* dx, int* dy) {
  return searchSequence(frames, n, x, y, size, rangeX, rangeY, dx, dy);
}
int searchMotionSeq_16s(const PIMG<short>* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                        int* dx, int* dy) {
  return searchSequence(frames, n, x, y, size, rangeX, rangeY, dx, dy);
}
int searchMotionSeq_8u(const PIMG<unsigned char>* frames, int n, int x, int y, const ImgSize* size, int rangeX,
                       int rangeY, int* dx, int* dy) {
  return searchSequence(frames, n, x, y, size, rangeX, rangeY, dx, dy);
}
int searchMotionSeq_8uP3(const PIMG3<unsigned char>* frames, int n, int x, int y, const ImgSize* size, int rangeX,
                         int rangeY, int* dx, int* dy) {
  return searchSequence(frames, n, x, y, size, rangeX, rangeY, dx, dy);
}

int searchMotionEach_16sP3(const PIMG3<short>* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                           int dx[], int dy[]) {
  return searchEach(frames, n, x, y, size, rangeX, rangeY, dx, dy);
}
int searchMotionEach_8uP3(const PIMG3<unsigned char>* frames, int n, int x, int y, const ImgSize* size, int rangeX,
                          int rangeY, int dx[], int dy[]) {
  return searchEach(frames, n, x, y, size, rangeX, rangeY, dx, dy);
}

}  // namespace rklib
