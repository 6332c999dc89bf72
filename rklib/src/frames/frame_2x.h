// The output frame of the 2x engines: twice the source width and height, computed from seven consecutive source
// frames by seven-frame super-resolution of the luma (tile by tile, in parallel), optional edge-gated sharpening of
// the result, and chroma picked or median-filtered from the sources and enlarged by averaging.
#pragma once

#include <cstdint>
#include <memory>

#include "rklib/src/frames/frame_fetch.h"
#include "rklib/src/frames/frame_planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The processing parameters of a 2x engine, kept by the engine and read by its output frame at every computation.
struct Rez2XParams {
  float p0 = 4.0f;   // strength of the three half-pixel phases (at least 0.5)
  float p1 = 0.0f;   // strength of the phase on the source grid
  float p2 = 0.65f;  // balance between spatial (0) and temporal (1) candidates
  float p3 = 1.1f;   // unsharp gain of the luma before matching
  float p4 = 1.1f;   // sharpening of the 2x luma: runs above 1.05 with offset p4 and amount 3 p4
  int p5 = 3;        // spatial and temporal candidate slots
  int p6 = 1;        // chroma median of the source frames (copied into them by the engine)
  int p7 = 0;        // chroma source: 0 middle frame, 1 median of three, 2 median of five
  int p8 = 0;        // output noise (read by the engine)
};

// The seven-frame core's parameters for one frame.
struct SevenFrameParams {
  float strength[4];
  float lumaGain;
  float prior[4];
  int slotCounts[2];
  float balance[4];
};

template <class T>
struct Frame2xScratch;

// T is unsigned char (8-bit frames) or short (16-bit frames, samples 0..32767). The frame's planes are 2w x 2h,
// its sources (slots 0 .. 6 of `sources`, in time order, slot 3 the middle) planar frames of w x h.
template <class T>
class CFrame2XP : public CFrameP<T> {
 public:
  CFrame2XP(int tolerance, FrameList* sources, DependTimes* depend, Rez2XParams* params, ProgressCallback progress,
            void* user);
  ~CFrame2XP() override;

  // 0 on success; 0 with the frame at NoTime and its planes untouched when the middle source is absent (a missing
  // other source switches the temporal candidates off); kFrame2XBadCount when the dependency object does not
  // name seven times; the progress callback's first non-zero value (tiles not yet begun are skipped, nothing
  // after the tiles runs); kFrame2XBadChroma for a chroma source mode outside 0..2 (the luma is done, the chroma
  // planes keep their content); kFrameBadPlanes when the sources are not planar frames of this sample type and one
  // size, or the planes are not twice their size. Exceptions of a tile are carried out after the tile region
  // (no tile starts after one failed); MemoryException when memory runs short.
  int computeFrame() override;

  // The steps of computeFrame, for benchmarks; each expects what computeFrame has checked.
  // The core's parameters from `params`, with the balance switched off when a source other than the middle one
  // is absent.
  SevenFrameParams coreParams(bool allSources) const;
  // The tile region over the luma planes of the seven sources: the progress result (0 when every tile ran).
  int runTiles(const PIMG<T>* const luma[7], const SevenFrameParams& core);
  // The last row and column of the luma from the ones before them, then the sharpening when p4 > 1.05.
  void finishLuma();
  // Both chroma planes from the sources' chroma: 0, or kFrame2XBadChroma.
  int enlargeChroma(const CFrameP<T>* const frames[7]);

  std::uint8_t chromaEnable = 1;  // 1: compute the chroma planes
  Rez2XParams* params;            // the engine's, not owned
  ProgressCallback progress;      // null: always continue
  void* user;                     // passed to the progress callback; the engines replace it on every request

 private:
  // Work memory kept from one computation to the next (the tile workers' work images, the sharpener, the float
  // luma, the chroma work images).
  std::unique_ptr<Frame2xScratch<T>> scratch_;
};

}  // namespace rklib
