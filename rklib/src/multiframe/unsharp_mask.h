// Unsharp masking of frames in place, before they are matched or blended: the detail (frame minus its Gaussian)
// is amplified by k / 32, where k = trunc(min(gain, 8) x 32) runs from 33 (gain just above 1.05) to 256 (gain 8
// or more). A gain not above 1.05 (compared in double precision), or NaN, leaves a frame unchanged.
//
// Only the interior that the Gaussian covers changes: wide = 0 takes the 3 x 3 Gaussian and sharpens
// (w - 2) x (h - 2) samples from (1, 1); any other wide value the 5 x 5 Gaussian over (w - 4) x (h - 4) from
// (2, 2). The outer 1 or 2 samples of a frame stay as they were, and frames too small for an interior are left
// alone. Every step saturates to the sample range; the scaled product rounds to nearest with ties to even:
//   8-bit:  f' = sat(g + min(255, round((f - g) k / 32))) where f >= g, sat(g - min(255, round((g - f) k / 32)))
//           where f < g (the positive and negative detail kept apart in 8-bit arithmetic);
//   16-bit: f' = sat(g + sat(round(sat(f - g) k / 32))).
//
// The object keeps its scratch images between calls and reallocates them only when the frame size changes
// (MemoryException when that fails; the frame is then unchanged, and the object may be destroyed or used
// again). One object belongs to one caller at a time.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// k of a gain: 0 when the gain does not sharpen (not above 1.05, or NaN), else 33 .. 256.
int unsharpScale(float gain);

class UnsharpMask {
 public:
  UnsharpMask();
  ~UnsharpMask();
  UnsharpMask(const UnsharpMask&) = delete;
  UnsharpMask& operator=(const UnsharpMask&) = delete;

  void apply_8u(PIMG<unsigned char>* frame, float gain, int wide);
  // Plane j with gain[j]; the planes share one set of scratch images of one plane's size.
  void apply_8uP3(PIMG3<unsigned char>* frame, const float gain[3], int wide);
  void apply_16s(PIMG<short>* frame, float gain, int wide);

 private:
  // The Gaussian of the frame, the positive detail (16-bit: the signed detail) and the negative detail (8-bit
  // only), each of the last frame's size.
  template <class T>
  struct Scratch {
    PIMG<T> blur;
    PIMG<T> detailPos;
    PIMG<T> detailNeg;
  };
  template <class T>
  static void fit(Scratch<T>* s, int width, int height, bool withNegative);
  template <class T>
  static void release(Scratch<T>* s);

  Scratch<unsigned char> bytes_;
  Scratch<short> shorts_;
};

}  // namespace rklib
