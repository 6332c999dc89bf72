// The symmetric pairs of source samples about each phase position of a 2x enlargement, shared by the single-frame
// and multi-frame 2x kernels as their spatial candidates.
//
// Pair k of phase (dx, dy) at source sample p = (x, y) is the two samples A = (x + ox[k], y + oy[k]) and
// B = (x + dx - ox[k], y + dy - oy[k]), symmetric about the phase position (x + dx / 2, y + dy / 2). Offsets reach
// at most 4 columns or rows from p and partners at most 3. The lists are in the order the kernels form their
// candidates, which is binding: of equally good candidates the first formed stays ahead.
#pragma once

namespace rklib {

inline constexpr int kMaxPairs = 18;

struct PairList {
  int count;
  int ox[kMaxPairs];
  int oy[kMaxPairs];
};

// In PhaseSet order: (0, 0) 16 pairs, (1, 0) 15, (0, 1) 15, (1, 1) 18.
extern const PairList pairOffsets[4];

}  // namespace rklib
