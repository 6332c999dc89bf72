/*
 * Converts a region sample by sample between the element types instantiated below. Every pair goes
 * through mapRows with a saturate lambda, except float to integer with RoundMode::kTruncate, which
 * uses truncate instead. The mode has no effect on any other pair.
 */
#include "prim/convert/convert.h"

#include <cstdint>

#include "prim/core/rows.h"

namespace prim {

template <class S, class D>
Status convert(const S* src, std::ptrdiff_t srcStep, D* dst, std::ptrdiff_t dstStep, Size size, int channels,
               RoundMode mode) {
  // Lambdas rather than function pointers, so that the per-sample conversion is inlined into the row loop.
  if constexpr (std::is_floating_point_v<S> && std::is_integral_v<D>) {
    // Any other mode falls through to the saturate path below.
    if (mode == RoundMode::kTruncate)
      return mapRows(src, srcStep, dst, dstStep, size, channels, [](S v) { return truncate<D>(v); });
  }
  return mapRows(src, srcStep, dst, dstStep, size, channels, [](S v) { return saturate<D>(v); });
}

// Ten pairs are instantiated: each of the three integer types to float and back, uint8 and int16
// in both directions, and uint16 and int16 in both directions.
template Status convert<std::uint8_t, float>(const std::uint8_t*, std::ptrdiff_t, float*, std::ptrdiff_t, Size, int,
                                             RoundMode);
template Status convert<std::uint16_t, float>(const std::uint16_t*, std::ptrdiff_t, float*, std::ptrdiff_t, Size,
                                              int, RoundMode);
template Status convert<std::int16_t, float>(const std::int16_t*, std::ptrdiff_t, float*, std::ptrdiff_t, Size, int,
                                             RoundMode);
template Status convert<float, std::uint8_t>(const float*, std::ptrdiff_t, std::uint8_t*, std::ptrdiff_t, Size, int,
                                             RoundMode);
template Status convert<float, std::uint16_t>(const float*, std::ptrdiff_t, std::uint16_t*, std::ptrdiff_t, Size,
                                              int, RoundMode);
template Status convert<float, std::int16_t>(const float*, std::ptrdiff_t, std::int16_t*, std::ptrdiff_t, Size, int,
                                             RoundMode);
template Status convert<std::uint8_t, std::int16_t>(const std::uint8_t*, std::ptrdiff_t, std::int16_t*,
                                                    std::ptrdiff_t, Size, int, RoundMode);
template Status convert<std::int16_t, std::uint8_t>(const std::int16_t*, std::ptrdiff_t, std::uint8_t*,
                                                    std::ptrdiff_t, Size, int, RoundMode);
template Status convert<std::uint16_t, std::int16_t>(const std::uint16_t*, std::ptrdiff_t, std::int16_t*,
                                                     std::ptrdiff_t, Size, int, RoundMode);
template Status convert<std::int16_t, std::uint16_t>(const std::int16_t*, std::ptrdiff_t, std::uint16_t*,
                                                     std::ptrdiff_t, Size, int, RoundMode);

}  // namespace prim
