// Field deinterlacers: the lines missing between the lines of one field of interlaced video, from that field (the
// centre field, time t) and the eight fields around it in display order (t-4 .. t+4).
//
// Images. Every field is w x h, a row being one field line. The fields t-1, t-3, t+1, t+3 have the other parity
// than the centre, t-2, t-4, t+2, t+4 the same. Row r of an other-parity field, and row r of the lines output, is
// the picture line between centre rows r and r + 1; rows of a same-parity field lie on the centre's rows. Callers
// extract their fields so that this holds whichever parity the centre has.
//
// Method. An initial estimate from the centre alone (the rounded mean of the centre rows above and below; the
// vertical half-row phase filter in the YCbCr member), then, per pixel of the work region (the field less a margin
// of 32 on every side), candidates in a candidate accumulator keeping the `count` cheapest:
// - spatial candidates (balance < 0.95): the mean of the centre samples at (dx, 0) and (-dx, 1), dx = -2 .. 2, their
//   cost scaled by the direction weights and by S (64, or trunc(128 balance) from balance 0.5 on) and raised by
//   trunc(strength); then clamped between the two centre samples above and below;
// - temporal candidates (balance > 0.05): samples of the other-parity fields t-1, t+1 at whole offsets (j, i) around
//   one global displacement per field (gx, gy) (j = -3 .. 3, -4 .. 4 in the YCbCr member; i = -2 .. 2), and of the
//   same-parity fields t-2, t+2 at half offsets (j' = -3, -1, 1, 3; i' = 0, 1), each checked against a partner
//   field further out and the field on the other side of t; scaled by the distance weights and by T (64, or
//   trunc(128 (1 - balance)) below balance 0.5).
// The balance is widened to double for both thresholds, so that 0.95f and 0.05f given as floats give both kinds.
// The accumulator then blends the candidates with the initial estimate (weight `prior`), weighting each by the
// Gaussian of its payload against `strength`.
//
// Results: 1 when the lines output holds the deinterlaced lines (also when strength < 0.50001 asked for the
// initial estimate only), 0 when the call was refused. Whatever the result, the field output first receives a copy
// of the centre (resized to it). Then:
// - refused without writing the lines output: a lines output smaller than the centre, or a field smaller than it;
// - refused with the lines output a copy of the centre (every missing line repeats the line above it): a work
//   region narrower or lower than 2 (w or h below 66), or a count outside 1 .. 6.
// Lines the method leaves out hold the line average of the centre: the lines output's last row (which has no
// centre row below it) repeats the centre's last row, and in the YCbCr member the three-sample frame that the
// phase filter does not reach holds the rounded mean of the centre rows above and below. Outside the work region
// the lines output keeps the initial estimate.
// The diagnostic flag writes the accumulator's confidence map over the work region of both outputs (plane 2, Cr, in
// the YCbCr member).
//
// The 8-bit members carry trunc(strength), the cost scales and trunc(64 chromaWeight) as 8-bit values and the
// 16-bit member as 16-bit values, saturated. MemoryException when work images cannot be had: the field output then
// holds the centre and the lines output the initial estimate.
//
// A call touches only its arguments and its own work images, starts no threads and may run beside other calls on
// other images. Inside a team of threads (a tile loop), the one-plane members hand bands of rows of their temporal
// candidates to the team as tasks, which threads without a tile of their own take; the results do not change. The
// overloads with a trailing candidate log (candidate_seam.h) record every candidate map and insert.
#pragma once

#include <memory>

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The margin around the work region, in samples and field lines, on every side.
inline constexpr int kFieldMargin = 32;

// Spatial candidate k = 0 .. 4: its column offset, its row offset and the weight of its cost.
inline constexpr int kFieldSpatialColumns[5] = {-2, -1, 0, 1, 2};
inline constexpr int kFieldSpatialRows[5] = {0, 0, 0, 0, 0};
inline constexpr float kFieldSpatialWeights[5] = {1.1f, 1.0f, 1.0f, 1.0f, 1.1f};
// Weights of a temporal candidate by the absolute offset from the global displacement: horizontal and vertical for
// whole offsets, horizontal (by the odd offset) and vertical for half offsets. A candidate's cost is scaled by
// sqrt(H^2 + V^2), so offset zero already costs sqrt(2).
inline constexpr float kFieldTemporalH[6] = {1.0f, 1.0f, 1.05f, 1.1f, 1.15f, 1.2f};
inline constexpr float kFieldTemporalV[6] = {1.0f, 1.0f, 1.05f, 1.1f, 1.15f, 1.2f};
inline constexpr float kFieldHalfH[6] = {1.0f, 1.0f, 1.05f, 1.1f, 1.15f, 1.2f};
inline constexpr float kFieldHalfV[6] = {1.0f, 1.0f, 1.05f, 1.1f, 1.15f, 1.2f};

// Work images of the field deinterlacers (Field = PIMG<short>, PIMG<unsigned char> or PIMG3<unsigned char>), for
// a caller that runs many calls, such as a tile worker: handed to a call, they stay for the next one and are
// allocated again only when the field size, the count or the diagnostic flag changes. The results are those of a
// call without a workspace. One call at a time; a call that throws leaves the workspace to be rebuilt.
template <class Field>
class FieldWorkspace {
 public:
  FieldWorkspace();
  ~FieldWorkspace();
  FieldWorkspace(const FieldWorkspace&) = delete;
  FieldWorkspace& operator=(const FieldWorkspace&) = delete;

  struct Images;
  Images& images() { return *images_; }

 private:
  std::unique_ptr<Images> images_;
};

// Arguments: the centre field, the fields t-1, t-2, t-3, t-4, t+1, t+2, t+3, t+4, the field output, the lines
// output (at least the centre's size), strength b (sample units), prior weight c, count d (1 .. 6), balance x (0
// favours spatial, 1 temporal candidates), diagnostic flag.
int sr_DIField_16s(const PIMG<short>* centre, const PIMG<short>* fm1, const PIMG<short>* fm2, const PIMG<short>* fm3,
                   const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2, const PIMG<short>* fp3,
                   const PIMG<short>* fp4, PIMG<short>* fieldOut, PIMG<short>* linesOut, float strength, float prior,
                   int count, float balance, int diagnostic);
int sr_DIField_8u(const PIMG<unsigned char>* centre, const PIMG<unsigned char>* fm1, const PIMG<unsigned char>* fm2,
                  const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4, const PIMG<unsigned char>* fp1,
                  const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3, const PIMG<unsigned char>* fp4,
                  PIMG<unsigned char>* fieldOut, PIMG<unsigned char>* linesOut, float strength, float prior, int count,
                  float balance, int diagnostic);
// The same on Y, Cb, Cr fields: costs on Y, values and the chroma term of the maps on all three planes. The chroma
// weight enters the maps as trunc(64 chromaWeight) (counted above 8); sigmas[0] smooths the spatial and sigmas[1]
// the temporal costs (each only above 0.8).
int sr_DIFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* fm1,
                    const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3, const PIMG3<unsigned char>* fm4,
                    const PIMG3<unsigned char>* fp1, const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                    const PIMG3<unsigned char>* fp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                    float strength, float prior, float chromaWeight, int count, float balance, const float sigmas[2],
                    int diagnostic);

// The members with a workspace.
int sr_DIField_16s(const PIMG<short>* centre, const PIMG<short>* fm1, const PIMG<short>* fm2, const PIMG<short>* fm3,
                   const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2, const PIMG<short>* fp3,
                   const PIMG<short>* fp4, PIMG<short>* fieldOut, PIMG<short>* linesOut, float strength, float prior,
                   int count, float balance, int diagnostic, FieldWorkspace<PIMG<short>>& workspace);
int sr_DIField_8u(const PIMG<unsigned char>* centre, const PIMG<unsigned char>* fm1, const PIMG<unsigned char>* fm2,
                  const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4, const PIMG<unsigned char>* fp1,
                  const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3, const PIMG<unsigned char>* fp4,
                  PIMG<unsigned char>* fieldOut, PIMG<unsigned char>* linesOut, float strength, float prior, int count,
                  float balance, int diagnostic, FieldWorkspace<PIMG<unsigned char>>& workspace);
int sr_DIFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* fm1,
                    const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3, const PIMG3<unsigned char>* fm4,
                    const PIMG3<unsigned char>* fp1, const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                    const PIMG3<unsigned char>* fp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                    float strength, float prior, float chromaWeight, int count, float balance, const float sigmas[2],
                    int diagnostic, FieldWorkspace<PIMG3<unsigned char>>& workspace);

// The members with a candidate log (NoCandidateLog and CandidateRecorder are instantiated).
template <class Log>
int sr_DIField_16s(const PIMG<short>* centre, const PIMG<short>* fm1, const PIMG<short>* fm2, const PIMG<short>* fm3,
                   const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2, const PIMG<short>* fp3,
                   const PIMG<short>* fp4, PIMG<short>* fieldOut, PIMG<short>* linesOut, float strength, float prior,
                   int count, float balance, int diagnostic, Log& log);
template <class Log>
int sr_DIField_8u(const PIMG<unsigned char>* centre, const PIMG<unsigned char>* fm1, const PIMG<unsigned char>* fm2,
                  const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4, const PIMG<unsigned char>* fp1,
                  const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3, const PIMG<unsigned char>* fp4,
                  PIMG<unsigned char>* fieldOut, PIMG<unsigned char>* linesOut, float strength, float prior, int count,
                  float balance, int diagnostic, Log& log);
template <class Log>
int sr_DIFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* fm1,
                    const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3, const PIMG3<unsigned char>* fm4,
                    const PIMG3<unsigned char>* fp1, const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                    const PIMG3<unsigned char>* fp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                    float strength, float prior, float chromaWeight, int count, float balance, const float sigmas[2],
                    int diagnostic, Log& log);

namespace hooks {
// Runs the temporal candidates of every call that may split them (the one-plane members without a candidate log)
// in this many bands of rows (at most 8, at most the region's rows), inside a team of threads or not; 0 restores
// the automatic choice. Process-wide: set it between calls.
void forceFieldBands(int bands);
}  // namespace hooks

extern template class FieldWorkspace<PIMG<short>>;
extern template class FieldWorkspace<PIMG<unsigned char>>;
extern template class FieldWorkspace<PIMG3<unsigned char>>;

}  // namespace rklib
