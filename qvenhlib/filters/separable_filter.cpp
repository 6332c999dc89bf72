/*
 * Runs separable filters on float and 16-bit planes, and a Gaussian blur in place. The shared
 * template borders each source row into a scratch line and filters it into a work buffer with
 * spare rows above and below. It fills those rows according to the border type, then finishes with
 * one column pass into dst. The two public variants differ only in the pass they supply; the
 * 16-bit one divides and truncates. gaussBlur_32f builds taps from each sigma, filters columns
 * into a temporary image and rows back into the image, and copies the frame the kernel cannot
 * cover.
 */
#include "qvenhlib/filters/separable_filter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "prim/border/border_index.h"
#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "prim/filter/filter.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// This value is returned for a border type that prim::isBorderType rejects.
constexpr int kBadBorder = -121;

struct AlignedFree {
  void operator()(void* p) const { prim::alignedFree(p); }
};
template <class T>
using Scratch = std::unique_ptr<T[], AlignedFree>;

// Example: length 5 gives anchor 2, and length 4 gives anchor 1, so an even kernel reaches one
// sample further after the centre than before it.
int anchorOf(int length) { return length % 2 == 1 ? (length - 1) / 2 : length / 2 - 1; }

// The primitives apply their taps reversed about their own anchor; K reversed with anchor L - 1 - a reads
// in(x - a + k) with K[k].
template <class Tap, class K>
bool reversedTaps(const K* kernel, int length, Scratch<Tap>& taps) {
  taps.reset(static_cast<Tap*>(prim::alignedAlloc(sizeof(Tap) * static_cast<std::size_t>(length))));
  if (!taps) return false;
  // Example: taps a, b, c become c, b, a; for the 16-bit filter they are also widened to 32-bit
  // taps.
  for (int i = 0; i < length; ++i) taps[i] = static_cast<Tap>(kernel[length - 1 - i]);
  return true;
}

// Row pass through a bordered scratch row into a work buffer with room for the column kernel above and below,
// border rows per the border type, then the column pass into dst. `pass(column, src, srcStep, dst, dstStep,
// size, taps, length, anchor)` runs one primitive step.
template <class T, class Tap, class K, class Pass>
int separable(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const K* columnKernel,
              int columnLength, const K* rowKernel, int rowLength, int borderType, T borderValue, Pass pass) {
  const prim::Size size{width, height};
  prim::Status s = prim::checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != prim::kOk) return s;
  if (!prim::isBorderType(borderType)) return kBadBorder;
  if (columnKernel == nullptr || rowKernel == nullptr) return prim::kNullPtr;
  if (columnLength < 1 || rowLength < 1) return prim::kBadArg;
  const auto type = static_cast<prim::BorderType>(borderType);
  // Sizes are computed in long long, so oversized kernels return kMemErr instead of overflowing
  // the int sizes handed to the allocators.
  const long long rows = static_cast<long long>(height) + columnLength - 1;
  const long long rowSamples = static_cast<long long>(width) + rowLength - 1;
  if (rows > INT_MAX || rowSamples > INT_MAX / static_cast<long long>(sizeof(T))) return prim::kMemErr;

  const int rowAnchor = anchorOf(rowLength), columnAnchor = anchorOf(columnLength);
  int workStep = 0;
  Scratch<T> work(static_cast<T*>(prim::alignedAllocRows(width * static_cast<int>(sizeof(T)), static_cast<int>(rows),
                                                         &workStep)));
  Scratch<T> line(static_cast<T*>(prim::alignedAlloc(sizeof(T) * static_cast<std::size_t>(rowSamples))));
  Scratch<Tap> rowTaps, columnTaps;
  // Any failed allocation returns kMemErr, and the Scratch pointers free whatever was already
  // made.
  if (!work || !line || !reversedTaps(rowKernel, rowLength, rowTaps) ||
      !reversedTaps(columnKernel, columnLength, columnTaps))
    return prim::kMemErr;

  // Logical row r starts at -columnAnchor. For example, columnLength 5 gives anchor 2, and rows
  // -2..height+1 map to physical rows 0..height+3, which is every row of the buffer.
  auto workRow = [&](int r) { return prim::rowAt(work.get(), workStep, columnAnchor + r); };
  // centre leaves rowAnchor samples before the row and rowLength - 1 - rowAnchor after it, which
  // together with width make up rowSamples.
  T* centre = line.get() + rowAnchor;
  for (int y = 0; y < height; ++y) {
    prim::borderedRow(prim::rowAt(src, srcStep, y), width, rowAnchor, rowLength - 1 - rowAnchor, type, borderValue,
                      centre);
    s = pass(false, centre, static_cast<std::ptrdiff_t>(rowSamples * sizeof(T)), workRow(y), workStep,
             prim::Size{width, 1}, rowTaps.get(), rowLength, rowLength - 1 - rowAnchor);
    // A failing row pass returns its status at once, and dst is not written, because the column
    // pass only runs after every row.
    if (s != prim::kOk) return s;
  }
  const std::size_t rowBytes = sizeof(T) * static_cast<std::size_t>(width);
  const auto borderRow = [&](int r) {
    // borderIndex maps r to a row the row pass has already filtered, or to a negative value, in
    // which case the row takes borderValue.
    const int j = prim::borderIndex(r, height, type);
    if (j < 0)
      std::fill(workRow(r), workRow(r) + width, borderValue);
    else
      std::memcpy(workRow(r), workRow(j), rowBytes);
  };
  // Example: columnLength 4 gives anchor 1, so one row above and two below are filled, height + 3
  // rows in all.
  for (int r = -columnAnchor; r < 0; ++r) borderRow(r);
  for (int r = height; r < height + columnLength - 1 - columnAnchor; ++r) borderRow(r);
  // The column pass starts at logical row 0 and reaches into the filled rows above and below
  // through the reversed column taps.
  return pass(true, workRow(0), workStep, dst, dstStep, size, columnTaps.get(), columnLength,
              columnLength - 1 - columnAnchor);
}

// Taps exp(-0.5 k^2 / sigma^2) for k = -r..r (in double, stored as float) over their single-precision sum.
std::vector<float> gaussTaps(int length, float sigma) {
  // Both callers pass odd lengths, so k = -r..r covers every tap; for example, length 7 gives r 3.
  const int r = length / 2;
  std::vector<float> taps(static_cast<std::size_t>(length));
  float sum = 0.0f;
  for (int k = -r; k <= r; ++k) {
    taps[k + r] = static_cast<float>(std::exp(-0.5 * k * k / (static_cast<double>(sigma) * sigma)));
    sum = sum + taps[k + r];
  }
  // Dividing by the float sum makes the taps sum to 1 up to rounding.
  for (float& t : taps) t = t / sum;
  return taps;
}

// The bounds 5 and 17 are odd, so an odd length stays odd after clamping.
int clampLength(int length) { return std::min(std::max(length, 5), 17); }

}  // namespace

int separableFilter_32f(const float* src, int srcStep, float* dst, int dstStep, int width, int height,
                        const float* columnKernel, int columnLength, const float* rowKernel, int rowLength,
                        int borderType, float borderValue) {
  return separable<float, float>(
      src, srcStep, dst, dstStep, width, height, columnKernel, columnLength, rowKernel, rowLength, borderType,
      borderValue,
      [](bool column, const float* in, std::ptrdiff_t inStep, float* out, std::ptrdiff_t outStep, prim::Size size,
         const float* taps, int length, int anchor) {
        return column ? prim::filterColumn(in, inStep, out, outStep, size, taps, length, anchor)
                      : prim::filterRow(in, inStep, out, outStep, size, taps, length, anchor);
      });
}

int separableFilter_16s(const std::int16_t* src, int srcStep, std::int16_t* dst, int dstStep, int width,
                        int height, const std::int16_t* columnKernel, int columnLength, const std::int16_t* rowKernel,
                        int rowLength, int borderType, std::int16_t borderValue, int divisor) {
  // The divisor is checked only for a valid border type, so an unknown type still returns
  // kBadBorder from separable.
  if (prim::isBorderType(borderType) && divisor < 1) return prim::kBadArg;
  return separable<std::int16_t, std::int32_t>(
      src, srcStep, dst, dstStep, width, height, columnKernel, columnLength, rowKernel, rowLength, borderType,
      borderValue,
      [divisor](bool column, const std::int16_t* in, std::ptrdiff_t inStep, std::int16_t* out,
                std::ptrdiff_t outStep, prim::Size size, const std::int32_t* taps, int length, int anchor) {
        // The primitives apply the divisor themselves and truncate the quotient.
        const auto mode = prim::RoundMode::kTruncate;
        return column ? prim::filterColumn(in, inStep, out, outStep, size, taps, length, anchor, divisor, mode)
                      : prim::filterRow(in, inStep, out, outStep, size, taps, length, anchor, divisor, mode);
      });
}

int gaussBlur_32f(IMG<float, 1>* image, float sigmaX, float sigmaY) {
  // Returns 0 and leaves the image unchanged for a null image or region, for two sigmas both at
  // most 0.4, or for an empty region.
  if (image == nullptr || image->roi == nullptr) return 0;
  const bool vertical = sigmaY > 0.4f, horizontal = sigmaX > 0.4f;
  if (!vertical && !horizontal) return 0;
  const int width = image->roiWidth, height = image->roiHeight;
  if (width <= 0 || height <= 0) return 0;  // an empty region: no pass has anything to do
  // Columns go from the image into t, and rows go from t back into the image, so the image holds
  // the result only after the second pass.
  GIMG<float> t(width, height);
  float* in = image->roi;
  const int step = image->step;
  const auto copyRegion = [](const float* from, int fromStep, float* to, int toStep, prim::Size size) {
    checkStatus(prim::copy(from, fromStep, to, toStep, size), kErrImageAlloc);
  };

  // Rows (columns) whose kernel would reach outside the image are copied.
  int radiusY = 0;
  if (vertical) {
    // Example: sigma 1.3 truncates to 5, whose even part 4 plus 3 gives length 7 and radius 3;
    // sigma 0.45 gives 0 + 3, clamped to 5.
    const int length = clampLength((prim::truncate<int>(4.0f * sigmaY) & ~1) + 3);
    radiusY = length / 2;
    const auto taps = gaussTaps(length, sigmaY);
    // Example: height 5 with radius 3 leaves inner -1, so top becomes 5 and the whole region is
    // copied unfiltered.
    const int inner = height - 2 * radiusY;
    if (inner > 0)
      checkStatus(prim::filterColumn(prim::rowAt(in, step, radiusY), step, t.row(radiusY), t.step,
                                     prim::Size{width, inner}, taps.data(), length, radiusY),
                  kErrImageAlloc);
    const int top = inner > 0 ? radiusY : height;
    copyRegion(in, step, t.data, t.step, prim::Size{width, top});
    if (inner > 0)
      copyRegion(prim::rowAt(in, step, height - radiusY), step, t.row(height - radiusY), t.step,
                 prim::Size{width, radiusY});
  } else {
    copyRegion(in, step, t.data, t.step, prim::Size{width, height});
  }

  int radiusX = 0;
  if (horizontal) {
    // The horizontal length is built differently: sigma 1.3 gives 5 | 1 = 5 and radius 2, against
    // 7 for the vertical pass.
    const int length = clampLength(prim::truncate<int>(4.0f * sigmaX) | 1);
    radiusX = length / 2;
    const auto taps = gaussTaps(length, sigmaX);
    const int inner = width - 2 * radiusX;
    if (inner > 0) {
      // The row pass reads t, which holds the vertical result, and writes the inner columns
      // straight into the image; the side columns then take t's values.
      checkStatus(prim::filterRow(t.data + radiusX, t.step, in + radiusX, step, prim::Size{inner, height}, taps.data(),
                                  length, radiusX),
                  kErrImageAlloc);
      copyRegion(t.data, t.step, in, step, prim::Size{radiusX, height});
      copyRegion(t.data + width - radiusX, t.step, in + width - radiusX, step, prim::Size{radiusX, height});
    } else {
      copyRegion(t.data, t.step, in, step, prim::Size{width, height});
    }
  } else {
    copyRegion(t.data, t.step, in, step, prim::Size{width, height});
  }
  t.release();
  // Returns the larger radius used, counting 0 for a pass that did not run; for example, sigmaX
  // 1.3 with sigmaY 0.3 returns 2.
  return std::max(radiusX, radiusY);
}

}  // namespace qvenh
