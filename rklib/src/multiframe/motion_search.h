// Global motion search: one integer displacement for a block of a frame sequence, by exhaustive matching over a
// grid of step 2 followed by a check of the four diagonal neighbours of the grid's winner.
//
// Sign convention: with displacement (dx, dy), the block of the frame k steps later than the reference is read at
// (x + k dx, y + k dy), the block of the frame k steps earlier at (x - k dx, y - k dy); the independent members
// use k = 1 for every frame. The cost of two blocks is their sum of absolute differences (rows summed in
// integers, row sums added in double). Costs of one candidate:
//   eight-neighbour: the frames at distance 1 and 3 against B, those at distance 2 and 4 against A, added in the
//                    order F-1, F+1, F-2, F+2, F-3, F+3, F-4, F+4;
//   sequence:        for k = 1 .. n, frame n - k then frame n + k, each against the centre frame n (all costs 0
//                    when n < 1);
//   independent:     frame e against the centre frame n, one search for every e != n in ascending order.
//
// Search: the grid runs dy = 1 - rangeY, 3 - rangeY, ... while dy < rangeY (outer), dx likewise (inner); then the
// diagonal neighbours (cx - 1, cy - 1), (cx + 1, cy - 1), (cx - 1, cy + 1), (cx + 1, cy + 1) of the grid winner
// (cx, cy). A candidate is adopted only when strictly cheaper than the best so far (which starts at 1e50), so of
// equal costs the one met first stays. Consequences: with range 4 the grid is {-3, -1, 1, 3} and a result has both
// components odd or both even, within -range .. range; a constant block gives (1 - rangeX, 1 - rangeY); a range of
// 0 or less gives (-1, -1) or a cheaper diagonal neighbour of (0, 0), never (0, 0).
//
// The caller's obligation: every displaced block lies inside its frame, that is a margin around the block of at
// least 4 x range (eight-neighbour), n x range (sequence) or range (independent) on each axis, 1 more for a range
// of 0 or less. Reads are not bounded; debug builds assert that every read window lies inside its record.
// Blocks are given by their top-left corner (x, y), the same in every frame, and their size (a size <= 0 on an
// axis makes every cost 0). Only the records' first plane (Y), step, width and height are used.
//
// All members are stateless, allocate nothing and return 1.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Frames at distances -1 .. -4 (fm1 .. fm4) and +1 .. +4 (fp1 .. fp4); the result goes to *dx, *dy.
int searchMotion8_16s(const PIMG<short>* a, const PIMG<short>* b, const PIMG<short>* fm1, const PIMG<short>* fm2,
                      const PIMG<short>* fm3, const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2,
                      const PIMG<short>* fp3, const PIMG<short>* fp4, int x, int y, const ImgSize* size, int rangeX,
                      int rangeY, int* dx, int* dy);
int searchMotion8_8u(const PIMG<unsigned char>* a, const PIMG<unsigned char>* b, const PIMG<unsigned char>* fm1,
                     const PIMG<unsigned char>* fm2, const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4,
                     const PIMG<unsigned char>* fp1, const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3,
                     const PIMG<unsigned char>* fp4, int x, int y, const ImgSize* size, int rangeX, int rangeY, int* dx,
                     int* dy);
int searchMotion8_8uP3(const PIMG3<unsigned char>* a, const PIMG3<unsigned char>* b, const PIMG3<unsigned char>* fm1,
                       const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3,
                       const PIMG3<unsigned char>* fm4, const PIMG3<unsigned char>* fp1,
                       const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                       const PIMG3<unsigned char>* fp4, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                       int* dx, int* dy);

// frames[0 .. 2n], frames[n] the centre; the result goes to *dx, *dy.
int searchMotionSeq_16sP3(const PIMG3<short>* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                          int* dx, int* dy);
int searchMotionSeq_16s(const PIMG<short>* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                        int* dx, int* dy);
int searchMotionSeq_8u(const PIMG<unsigned char>* frames, int n, int x, int y, const ImgSize* size, int rangeX,
                       int rangeY, int* dx, int* dy);
int searchMotionSeq_8uP3(const PIMG3<unsigned char>* frames, int n, int x, int y, const ImgSize* size, int rangeX,
                         int rangeY, int* dx, int* dy);

// dx[e], dy[e] for e = 0 .. 2n (2n + 1 entries each), dx[n] = dy[n] = 0. A negative n writes nothing.
int searchMotionEach_16sP3(const PIMG3<short>* frames, int n, int x, int y, const ImgSize* size, int rangeX, int rangeY,
                           int dx[], int dy[]);
int searchMotionEach_8uP3(const PIMG3<unsigned char>* frames, int n, int x, int y, const ImgSize* size, int rangeX,
                          int rangeY, int dx[], int dy[]);

}  // namespace rklib
