// Seven-frame 2x super-resolution of one plane (the luma of the video engines): the frame itself, its three
// predecessors and its three successors enlarged into the four phase images of a PhaseSet.
//
// Each phase starts from the polyphase filter of the centre frame (its first estimate). Over the work region,
// (width - 52) x (height - 52) samples at (26, 26) of every frame and result, the estimate is then replaced by a
// blend of candidates kept by a McAccumulator2X: spatial ones (the mean of two centre-frame samples symmetric
// about the output position, pairOffsets of sn2x.h) in slots 0 .. u - 1, and temporal ones (the mean of a sample
// of frame 3 - i and one of frame 3 + i symmetric about the output position after a global motion compensation,
// i = 1, 2, 3) in slots u .. u + v - 1.
//
// Call: frames[0 .. 2 half] in time order, centre frames[half]; half must be 3. The four results must hold images
// of the centre frame's size. Per phase k in PhaseSet order:
//   strength[k]  below 0.51f (a single-precision compare) the phase keeps its first estimate; otherwise the
//                fall-off s of the blend's weights and the source of the allowance of the half-pixel phases;
//   prior[k]     weight of the first estimate in the blend;
//   balance[k]   spatial candidates when below 0.95, temporal ones when above 0.05 (widened to double); it also
//                sets the gains (1/64 units) of the two kinds of costs.
// lumaGain is the unsharp gain applied to every frame in place before matching (only above 1.05 does it change a
// frame); slotCounts = {u, v} with u >= 1, v >= 1, u + v <= 12; a non-zero confidence writes the blend's
// confidence map over the work region of each blended result instead of the blend.
//
// Result 1 when the four results are made. Result 0 when the input is rejected (work region narrower or lower
// than 2, slot counts outside the limits, half other than 3): the four results are then copies of the unsharpened
// centre frame (none when half is negative) and the frames are untouched. When every strength is below 0.51 the
// frames are untouched too, dst00 is a copy of the centre and the others its phase filters (result 1).
// Otherwise the frames end sharpened. Outside the work region the results hold the phase filter's output; its
// 3-sample frame keeps what the caller's image held. MemoryException when memory is short.
//
// The members with a trailing candidate log (candidate_seam.h) record every candidate the blend forms.
#pragma once

#include <memory>

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Offset lists of the temporal candidates by frame distance 1 to 4, in three sets chosen by the global motion
// (gx, gy) per frame step. An even list serves an axis on which the phase lies on the source grid (offset o pairs
// positions o and -o about the sample), an odd list one on which it lies half a sample off (o pairs o and 1 - o).
struct SearchRows {
  int offsets[4][7];  // row d - 1 for distance d, its offsets first
  int counts[4];
};
struct SearchSet {
  SearchRows even;
  SearchRows odd;
};
extern const SearchSet srSearchTables[3];

// 0 for a still scene, 1 when both components are at most 2 (signed: -4 counts as at most 2), else 2.
inline int searchSetFor(int gx, int gy) {
  if (gx == 0 && gy == 0) return 0;
  return gx <= 2 && gy <= 2 ? 1 : 2;
}

// The margin of the work region on every side.
inline constexpr int kSr7Margin = 26;

// What a caller (a tile worker) keeps from call to call: the sharpener, the gradient and, per phase, the candidate
// images and the accumulator, grown to the largest work region. Nothing a call computes depends on what they held:
// every image is written before it is read and the accumulator's cost slots start empty. One call at a time; the
// four phases of a call may run side by side, each on its own part.
template <class T>
class Sr7FrameWorkspace {
 public:
  Sr7FrameWorkspace();
  ~Sr7FrameWorkspace();
  Sr7FrameWorkspace(const Sr7FrameWorkspace&) = delete;
  Sr7FrameWorkspace& operator=(const Sr7FrameWorkspace&) = delete;

  struct Images;
  Images& images() { return *images_; }

 private:
  std::unique_ptr<Images> images_;
};
extern template class Sr7FrameWorkspace<unsigned char>;
extern template class Sr7FrameWorkspace<short>;

int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence);
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence);

// The same with the caller's workspace. Inside a parallel region the phases run as tasks of their own, so that
// threads without a tile of their own take them over; each phase's arithmetic is the same wherever it runs.
int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence,
                     Sr7FrameWorkspace<short>& workspace);
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence,
                    Sr7FrameWorkspace<unsigned char>& workspace);

template <class Log>
int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence, Log& log);
template <class Log>
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence, Log& log);

extern template int sr_2X_7Frame_16s<CandidateRecorder>(PIMG<short>*, int, PIMG<short>*, PIMG<short>*, PIMG<short>*,
                                                        PIMG<short>*, const float[4], float, const float[4],
                                                        const int[2], const float[4], int, CandidateRecorder&);
extern template int sr_2X_7Frame_8u<CandidateRecorder>(PIMG<unsigned char>*, int, PIMG<unsigned char>*,
                                                       PIMG<unsigned char>*, PIMG<unsigned char>*, PIMG<unsigned char>*,
                                                       const float[4], float, const float[4], const int[2],
                                                       const float[4], int, CandidateRecorder&);

}  // namespace rklib
