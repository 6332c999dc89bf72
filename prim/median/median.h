// Median filters of 8-bit unsigned, 16-bit signed and 16-bit unsigned regions.
//
// A mask is a full rectangle of width x height samples, or a cross: the centre row and the centre column of a
// width x width square (4 x (width/2) + 1 samples; the 3x3 cross is the sample and its four direct neighbours).
// Both sides are odd and the anchor is the mask's centre, so every output sample is the median of the mask's
// input samples centred on the same position. Every mask holds an odd number of samples; the median is the
// middle one in sorted order.
//
// The 3x3 and 5x5 squares and the small crosses run selection networks (min and max only) along the row, which
// vectorise. Larger rectangles slide a histogram along each row (Huang's algorithm, with a coarse level over the
// 16-bit range): per step one column of the mask leaves and one enters, so the cost grows with the mask's side,
// not with its area times a sort.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

enum class MedianShape : int { kRect, kCross };

struct MedianMask {
  MedianShape shape = MedianShape::kRect;
  int width = 3;
  int height = 3;
};

// What the whole-image form does with the frame where the mask does not fit.
enum class MedianBorder : int {
  kLeave,  // the destination's frame is not written
  kCopy    // the destination's frame receives the source's samples
};

// Region form: for each of the size.width x size.height outputs, dst(x, y) = median of the mask's samples of src
// centred on src(x, y). The mask reads width/2 columns and height/2 rows around the region, which the caller
// keeps readable (src points at the sample under the first output, not at the mask's corner). src and dst must
// not overlap. kBadArg for an even, non-positive or non-square-cross mask; kMemErr, nothing written, when the
// scratch of a mask that a selection network does not cover (the sample list, the sliding histogram) cannot be had.
template <class T>
Status median(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, MedianMask mask);

// Whole-image form on two images of `size`: filters the interior where the whole mask fits (the frame is
// width/2 columns left and right, height/2 rows top and bottom) and treats the frame by `border`. An image no
// larger than the mask in a direction has no interior: with kCopy it comes back as a copy. No overlap allowed.
// firstRow/rowCount restrict the writes to a band of the destination's rows (rowCount -1: to the last row), so
// that callers can split one image over threads; the result is the same however the rows are split.
template <class T>
Status medianInterior(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                      MedianMask mask, MedianBorder border, int firstRow = 0, int rowCount = -1);

}  // namespace prim
