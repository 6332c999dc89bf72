// Frames with planar content: Y, Cb and Cr planes of 8-bit unsigned or 16-bit signed samples, the chroma median
// and the output of a frame into a host's ARGB buffer.
#pragma once

#include <cstdint>

#include "rklib/src/frames/frame.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Sample levels of black in a frame's planes: BT.601 studio swing, 8-bit Y 16 and chroma 128; 16-bit frames the
// levels the 16-bit loader gives a black pixel on the scale 0..32767.
template <class T>
struct FrameBlack {
  static T luma();
  static T chroma();
};

// T is unsigned char (8-bit frames, samples 0..255) or short (16-bit frames, samples 0..32767).
template <class T>
class CFrameP : public Frame {
 public:
  explicit CFrameP(int tolerance = 0, FrameList* sources = nullptr, DependTimes* depend = nullptr);
  // Releases the four plane records.
  ~CFrameP() override;

  // Gives planes 0 .. 2 the size width x height, one block per plane, and fills them with black so that no
  // unwritten sample can ever reach a host; a plane that already has that size keeps its block and content. A
  // zero area leaves the plane empty. MemoryException when a block cannot be had.
  void allocPlanes(int width, int height);

  // Median-filters plane `plane` in place: sizeType 1 a 3x3 cross, 2 a 5x5 cross, 3 a 7x7 square, over the
  // plane without its border of 1, 2 or 3 samples (which keeps its values); 0 does nothing. With fieldMode the
  // even and the odd rows are filtered as two images (each reading every second row), from rows 2b and 2b + 1,
  // over floor((H - 1) / 2) - 2b of their rows. A region that comes out empty on a small plane is skipped.
  // Returns 0, or kFrameBadPlanes for a plane index outside 0 .. planeCount - 1 or a sizeType outside 0..3.
  // MemoryException when the scratch copy cannot be had.
  int medianFilterPlane(int plane, int sizeType, int fieldMode);

  // Writes the frame into samples 1, 2, 3 of the host's width x height four-sample pixels (8-bit frames: bytes,
  // 16-bit frames: 16-bit samples on 0..32767; stride in bytes, negative for bottom-up buffers). Sample 0 is never
  // written. convert != 0 converts YCbCr to RGB, 0 copies the planes as they are. Another size than the planes'
  // is reached by resizing a copy of the planes: super-sampling when both factors (width / planeWidth, height /
  // planeHeight) are below 0.49, Lanczos-3 otherwise, one plane per thread; a 16-bit copy has its negative
  // samples set to 0 before and is clamped to 32767 after. noise != 0 then adds Gaussian noise seeded by the
  // frame's time to the written samples, the same pattern for the same time on any thread count: 8-bit frames
  // with deviation noise & 255, 16-bit frames with deviation noise clamped to 0..32767. 16-bit frames end with
  // every negative written sample set to 0.
  // Returns 0, or kFrameBadPlanes without writing when planeCount is below 3, the planes are empty or unequal,
  // or the destination is unusable (null, a size not positive, a stride shorter than a row). MemoryException
  // (before anything is written) when scratch cannot be had.
  int convertARGB(void* dst, int stride, int width, int height, std::uint8_t convert, int noise);

  PIMG<T> planes[4];   // Y, Cb, Cr; the fourth is never filled
  int planeCount = 3;  // planes in use
};

// The deviation of the 16-bit output noise for an engine noise parameter p: p x 128 formed in 64 bits and
// clamped to 0..32767.
int outputNoise16(int p);

}  // namespace rklib
