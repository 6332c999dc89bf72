// Phase images of a 2x enlargement, and the two ways of making a first estimate of one phase from one image.
//
// A 2x enlargement is held as four images of the source's size, one per phase (dx, dy) with dx, dy in {0, 1}:
// pixel (x, y) of phase (dx, dy) is pixel (2x + dx, 2y + dy) of the enlarged image, so phase (0, 0) lies on the
// source pixels, (1, 0) half a pixel to the right, (0, 1) half a pixel below, (1, 1) both. Routines that make or
// refine one phase take int dx, dy; any pair other than the four phases makes them return 0 without writing.
//
// Phase filters: a fixed integer kernel per phase (phaseKernels), each dividing by the sum of its taps so that
// a flat image passes unchanged, also phase (0, 0), which is a low-pass interpolator and not the identity.
// They write only destination pixels 3 <= x < w - 3, 3 <= y < h - 3 (w x h the source's size): the outer frame of
// 3 pixels keeps what it held, and every read stays inside the source. Callers therefore pad their images by at
// least 3 pixels and never rely on the frame. Sums are exact in 32 bits; the quotient is rounded to nearest with
// ties to even (1024 is a shift, 1028 is not) and saturated to 0..255 or -32768..32767.
//
// Phase averages: the four phases from means of two or four neighbouring source pixels, each mean rounded to
// nearest with ties to even; they write destination pixels 0 <= x < w - 1, 0 <= y < h - 1 only (never the last
// row or column), except phase (0, 0), which copies (and sizes the destination to) the whole source.
//
// Source and destination are distinct images; the destination's step may differ from the source's. "C3"
// members take three-plane records and treat the three planes alike.
#pragma once

#include <array>
#include <cstdint>

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Whether (dx, dy) is one of the four phases, and its position in a PhaseSet: (0, 0), (1, 0), (0, 1), (1, 1).
inline constexpr bool isPhase(int dx, int dy) {
  return (dx == 0 || dx == 1) && (dy == 0 || dy == 1);
}
inline constexpr int phaseIndex(int dx, int dy) {
  return dx + 2 * dy;
}

// The four phase images of one enlargement, in PhaseSet order; the records belong to the caller.
template <class Record>
struct PhaseSet {
  Record* image[4];
  Record* at(int dx, int dy) const { return image[phaseIndex(dx, dy)]; }
};

// A phase kernel: width x height taps (7 on an axis the phase does not shift, 6 on one it shifts), row by row,
// top row first. Every kernel is point-symmetric. A 7-tap axis is centred on the output pixel; a 6-tap axis on
// the point half a pixel after it: output (x, y) reads source columns x - 3 .. x + 3, or x - 2 .. x + 3 on a
// 6-tap axis (rows alike).
struct PhaseKernel {
  int width;
  int height;
  int divisor;  // the sum of the taps: 1024, and 1028 for phase (1, 1)
  const std::int32_t* taps;
};
extern const std::array<PhaseKernel, 4> phaseKernels;  // in PhaseSet order

// 1 for the four phases, 0 otherwise (nothing written). Also 0, with nothing written, when the destination is
// smaller than the source. A source narrower or lower than 7 pixels has no filtered region: nothing is written
// and the result is 1 (the callers pad their images).
int phaseFilter_8uC3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int dx, int dy);
int phaseFilter_16sC3(const PIMG3<short>* src, PIMG3<short>* dst, int dx, int dy);
int phaseFilter_16sC1(const PIMG<short>* src, PIMG<short>* dst, int dx, int dy);
int phaseFilter_8uC1(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int dx, int dy);

// For destination pixel (x, y), avg(a, b) the rounded mean:
//   (1, 0) avg(s(x, y), s(x + 1, y))      (0, 1) avg(s(x, y), s(x, y + 1))
//   (1, 1) avg(avg(s(x, y), s(x + 1, y)), avg(s(x, y + 1), s(x + 1, y + 1)))
// 1 for the four phases, 0 otherwise (nothing written). Phase (0, 0) copies the source (MemoryException when the
// destination must be resized and cannot be). The other phases need a destination of at least (w - 1) x (h - 1)
// and return 0 without writing for a smaller one; phase (1, 1) allocates a work image for the call
// (MemoryException before anything is written).
int phaseAverage_8uC3(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int dx, int dy);
int phaseAverage_8uC1(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int dx, int dy);
int phaseAverage_16sC3(const PIMG3<short>* src, PIMG3<short>* dst, int dx, int dy);
int phaseAverage_16sC1(const PIMG<short>* src, PIMG<short>* dst, int dx, int dy);

}  // namespace rklib
