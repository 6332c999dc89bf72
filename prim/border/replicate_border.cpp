/*
 * Fills a region's outer rows and columns from its inner edge, or copies its border stripes from
 * another region. replicateBorder works in two passes: whole rows at the top and bottom first,
 * then the left and right pixels within every row. Because the column pass also runs over the rows
 * just filled, each corner ends up holding the inner corner pixel. copyBorder checks the counts,
 * then copies up to four stripes through copy and stops at the first one that fails.
 */
#include "prim/border/replicate_border.h"

#include <cstdint>
#include <cstring>

#include "prim/copy/copy.h"

namespace prim {

template <class T>
Status replicateBorder(T* data, std::ptrdiff_t step, Size size, int channels, int top, int bottom, int left,
                       int right) {
  if (channels <= 0) return kChannelErr;
  const Status s = checkRegion(data, step, size, sizeof(T) * channels);
  if (s != kOk) return s;
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return kBadArg;
  // Leaves at least one inner row and column. E.g. height 5 with top 2 and bottom 3 gives 5 >= 5
  // and is refused.
  if (top + bottom >= size.height || left + right >= size.width) return kSizeErr;
  const std::size_t rowBytes = static_cast<std::size_t>(size.width) * channels * sizeof(T);
  for (int y = 0; y < top; ++y) std::memcpy(rowAt(data, step, y), rowAt(data, step, top), rowBytes);
  // E.g. height 5, bottom 2: lastInner is 2, and rows 3 and 4 become copies of it.
  const int lastInner = size.height - bottom - 1;
  for (int y = lastInner + 1; y < size.height; ++y)
    std::memcpy(rowAt(data, step, y), rowAt(data, step, lastInner), rowBytes);
  // The rows are done; with no side counts the column pass would change nothing.
  if (left == 0 && right == 0) return kOk;
  for (int y = 0; y < size.height; ++y) {
    T* row = rowAt(data, step, y);
    // Pixel `left` is the first inner pixel; only pixels 0..left-1 are written from it, so it is
    // never overwritten while being read.
    const T* first = row + static_cast<std::ptrdiff_t>(left) * channels;
    for (int x = 0; x < left; ++x)
      for (int c = 0; c < channels; ++c) row[static_cast<std::ptrdiff_t>(x) * channels + c] = first[c];
    // E.g. width 8, right 3: lastX is 4, and pixels 5 to 7 take its samples.
    const int lastX = size.width - right - 1;
    const T* last = row + static_cast<std::ptrdiff_t>(lastX) * channels;
    for (int x = lastX + 1; x < size.width; ++x)
      for (int c = 0; c < channels; ++c) row[static_cast<std::ptrdiff_t>(x) * channels + c] = last[c];
  }
  return kOk;
}

template <class T>
Status copyBorder(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int top,
                  int bottom, int left, int right) {
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return kBadArg;
  // Each count is bounded by the region on its own, so stripes may overlap; the corners are copied
  // by both a row stripe and a column stripe, with the same values.
  if (top > size.height || bottom > size.height || left > size.width || right > size.width) return kSizeErr;
  const auto stripe = [&](int x, int y, int w, int h) {
    // An empty stripe is skipped with kOk, so a zero count never reaches copy.
    if (w <= 0 || h <= 0) return kOk;
    return copy(rowAt(src, srcStep, y) + x, srcStep, rowAt(dst, dstStep, y) + x, dstStep, Size{w, h});
  };
  Status copied = stripe(0, 0, size.width, top);
  // The bottom stripe starts `bottom` rows above the end; the right stripe below starts `right`
  // columns from the right edge.
  if (copied == kOk) copied = stripe(0, size.height - bottom, size.width, bottom);
  if (copied == kOk) copied = stripe(0, 0, left, size.height);
  if (copied == kOk) copied = stripe(size.width - right, 0, right, size.height);
  return copied;
}

template Status replicateBorder<float>(float*, std::ptrdiff_t, Size, int, int, int, int, int);
template Status replicateBorder<std::uint8_t>(std::uint8_t*, std::ptrdiff_t, Size, int, int, int, int, int);
template Status replicateBorder<std::int16_t>(std::int16_t*, std::ptrdiff_t, Size, int, int, int, int, int);
template Status replicateBorder<std::uint16_t>(std::uint16_t*, std::ptrdiff_t, Size, int, int, int, int, int);

template Status copyBorder<float>(const float*, std::ptrdiff_t, float*, std::ptrdiff_t, Size, int, int, int, int);
template Status copyBorder<std::uint8_t>(const std::uint8_t*, std::ptrdiff_t, std::uint8_t*, std::ptrdiff_t, Size,
                                         int, int, int, int);
template Status copyBorder<std::int16_t>(const std::int16_t*, std::ptrdiff_t, std::int16_t*, std::ptrdiff_t, Size,
                                         int, int, int, int);

}  // namespace prim
