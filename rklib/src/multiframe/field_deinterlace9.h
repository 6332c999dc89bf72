// Deinterlacing of one 8-bit YCbCr field from nine: the centre field t and the fields t-4 .. t+4. Fields t-1, t-3,
// t+1, t+3 have the opposite parity to the centre: their row r, like row r of the lines output, lies between rows r
// and r + 1 of the centre. All fields and both outputs are three-plane records (Y, Cb, Cr) of the centre's size
// w x h, a row being one field line.
//
// Two blends of motion-compensated, bidirectional candidates (each the rounded mean of two fields symmetric in time
// about t, read at positions symmetric about the sample being made, for velocity hypotheses around one global
// displacement (gx, gy) per field step):
//   the missing lines: 56 candidates (7 horizontal velocities u = gx - 3 .. gx + 3, 8 vertical ones), each ranked by
//     how well a partner pair agrees with the centre and the value pair with the first estimate, against the
//     first estimate (the vertical half-row phase filter of the centre) as prior, weighed by f;
//   the existing lines: 35 candidates (7 horizontal velocities, 5 vertical ones), ranked by how well the pair agrees
//     with the centre, against the centre's own lines as prior, weighed by e.
// Per sample the `count` cheapest candidates (costs median-filtered over 3 x 3) are blended with weights
// trunc(255 exp(-(c / s)^2)) of their cost, s = f or e (a slot no candidate reached weighs 0), and the prior with
// max(1e-5, 255 h) (lines) or max(1e-5, 255 g) (field). Over the work region, (w - 56) x (h - 36) samples at
// (28, 18), the outputs hold the blends; outside it the lines output holds the first estimate (in its outer 3
// samples, which the phase filter cannot reach, the rounded mean of the centre rows above and below, the last line
// repeating the centre's last row) and the field output the centre field.
//
// Arguments in order: the centre, fields t-1 .. t-4, t+1 .. t+4, the field output (the re-estimated centre lines),
// the lines output (the missing lines), a diagnostic flag (non-zero: 0.5 x the missing lines' weight total replaces
// Cr over the work region of both outputs), e (at least 0.51f to run the existing-lines blend), f, g, h, count
// (1 .. 8). When e and f are both below 0.51 (or NaN), the lines output holds the first estimate and the field output
// the centre (result 1).
//
// Result 1 when the outputs are made; 0 when the input is rejected: a centre narrower than 58 or lower than 38,
// count outside 1 .. 8, a field or an output smaller than the centre (or without samples), a missing field or
// output. Both outputs (those present) are then copies of the centre field and the fields are untouched; with no
// usable centre nothing is written. MemoryException when memory is short (the lines output may then hold the first
// estimate).
//
// The member with a trailing candidate log (candidate_seam.h) records every candidate: a missing-line candidate is
// a pairCostRows_8u (centre, partner pair) and a pairCandidateAdd_8uP3 (lines output, value pair) closed by its
// insert, an existing-line candidate a pairCandidate_8uP3 (centre, pair) closed by its insert.
#pragma once

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

int sr_DI9YFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* tm1,
                      const PIMG3<unsigned char>* tm2, const PIMG3<unsigned char>* tm3, const PIMG3<unsigned char>* tm4,
                      const PIMG3<unsigned char>* tp1, const PIMG3<unsigned char>* tp2, const PIMG3<unsigned char>* tp3,
                      const PIMG3<unsigned char>* tp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                      int diagnostic, float e, float f, float g, float h, int count);
template <class Log>
int sr_DI9YFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* tm1,
                      const PIMG3<unsigned char>* tm2, const PIMG3<unsigned char>* tm3, const PIMG3<unsigned char>* tm4,
                      const PIMG3<unsigned char>* tp1, const PIMG3<unsigned char>* tp2, const PIMG3<unsigned char>* tp3,
                      const PIMG3<unsigned char>* tp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                      int diagnostic, float e, float f, float g, float h, int count, Log& log);
extern template int sr_DI9YFieldYCbCr<CandidateRecorder>(const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                         const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                         const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                         const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                         const PIMG3<unsigned char>*, PIMG3<unsigned char>*,
                                                         PIMG3<unsigned char>*, int, float, float, float, float, int,
                                                         CandidateRecorder&);

// The global displacement (gx, gy) of the nine fields, in field samples and field rows per field step, over the
// block at (x, y) of `size` of the Y planes: the grid A = -3, -1, 1, 3 (inner), P = -1, 1 (outer), then the four
// diagonal neighbours of its winner, strictly cheaper only (so gx and gy are both odd or both even, within -4 .. 4
// and -2 .. 2). The cost of (A, P) is the sum, in this order, of the SADs of: the centre against t-2 at (-2A, -2P),
// against t+2 at (2A, 2P), against t-4 at (-4A, -4P), against t+4 at (4A, 4P); t-1 at (-A, -P) against t+1 at
// (A, P); t-1 at (-A, -P) against t+3 at (3A, 3P); t-3 at (-3A, -3P) against t+1 at (A, P). The caller keeps the
// displaced blocks inside the fields (a margin of 16 columns and 8 rows). 1.
int searchMotionFields9_8uP3(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* tm1,
                             const PIMG3<unsigned char>* tm2, const PIMG3<unsigned char>* tm3,
                             const PIMG3<unsigned char>* tm4, const PIMG3<unsigned char>* tp1,
                             const PIMG3<unsigned char>* tp2, const PIMG3<unsigned char>* tp3,
                             const PIMG3<unsigned char>* tp4, int x, int y, const ImgSize* size, int* gx, int* gy);

}  // namespace rklib
