/*
 * Saturating difference and absolute value of integer regions. sub checks the channel count, both
 * source regions and dst, then walks the rows with rowAt, computing each difference in int before
 * saturate clamps it to T. abs hands a per-sample lambda to mapRows, which does the checking and
 * the row walk itself.
 */
#include "prim/arith/sub_abs.h"

#include <cstdint>

#include "prim/core/rows.h"
#include "prim/core/saturate.h"

namespace prim {

template <class T>
Status sub(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
           Size size, int channels) {
  // Checked first because the pixel size below is computed from it.
  if (channels <= 0) return kChannelErr;
  const std::size_t pixel = sizeof(T) * static_cast<std::size_t>(channels);
  Status s = checkRegions(a, aStep, pixel, b, bStep, pixel, size);
  if (s == kOk) s = checkRegion(dst, dstStep, size, pixel);
  if (s != kOk) return s;
  // Width times channels is taken in ptrdiff_t, so a wide multi-channel row cannot overflow int.
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size.width) * channels;
  for (int y = 0; y < size.height; ++y) {
    const T* ra = rowAt(a, aStep, y);
    const T* rb = rowAt(b, bStep, y);
    T* rd = rowAt(dst, dstStep, y);
    // Each index reads both sources before dst at that index is written, so dst equal to a source
    // with the same step still gives the right result. E.g. for uint8, 10 - 20 is -10 in int and
    // is stored as 0.
    for (std::ptrdiff_t i = 0; i < n; ++i) rd[i] = saturate<T>(static_cast<int>(ra[i]) - static_cast<int>(rb[i]));
  }
  return kOk;
}

template <class T>
Status abs(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels) {
  return mapRows(src, srcStep, dst, dstStep, size, channels, [](T v) {
    // Widening to int lets -(-32768) be 32768, which saturate then clamps to 32767.
    const int w = v;
    return saturate<T>(w < 0 ? -w : w);
  });
}

template Status sub<std::int16_t>(const std::int16_t*, std::ptrdiff_t, const std::int16_t*, std::ptrdiff_t,
                                  std::int16_t*, std::ptrdiff_t, Size, int);
template Status sub<std::uint8_t>(const std::uint8_t*, std::ptrdiff_t, const std::uint8_t*, std::ptrdiff_t,
                                  std::uint8_t*, std::ptrdiff_t, Size, int);
template Status sub<std::uint16_t>(const std::uint16_t*, std::ptrdiff_t, const std::uint16_t*, std::ptrdiff_t,
                                   std::uint16_t*, std::ptrdiff_t, Size, int);
template Status abs<std::int16_t>(const std::int16_t*, std::ptrdiff_t, std::int16_t*, std::ptrdiff_t, Size, int);

}  // namespace prim
