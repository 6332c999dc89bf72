/*
 * Converts 8-bit interleaved RGB to three Y, Cb, Cr planes and back in 16-bit fixed point. The
 * public functions refuse an unknown layout and check the interleaved region and the three planes,
 * which share one step. Only then do they pick the row loop for three or four samples per pixel.
 * Those loops add `first` to each row pointer, so that a leading extra sample is skipped.
 */
#include "prim/colour/ycbcr601.h"

#include "prim/core/saturate.h"

namespace prim {

namespace {

// v / 65536 rounded half up; the shift of a negative value floors.
inline std::int32_t fixedRound(std::int32_t v) {
  return (v + 32768) >> 16;
}

Status checkPlanes(const void* const planes[3], std::ptrdiff_t step, Size size) {
  if (planes == nullptr) return kNullPtr;
  for (int k = 0; k < 3; ++k) {
    const Status s = checkRegion(planes[k], step, size, 1);
    if (s != kOk) return s;
  }
  return kOk;
}

}  // namespace

namespace {

// The layouts accepted: three samples with R first, or four samples with R in sample 0 or 1.
bool knownLayout(int channels, int first) {
  return (channels == 3 && first == 0) || (channels == 4 && (first == 0 || first == 1));
}

template <int Channels>
void toYCbCrRows(const std::uint8_t* src, std::ptrdiff_t srcStep, int first, std::uint8_t* const dst[3],
                 std::ptrdiff_t dstStep, Size size) {
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* p = rowAt(src, srcStep, y) + first;
    std::uint8_t* py = rowAt(dst[0], dstStep, y);
    std::uint8_t* pb = rowAt(dst[1], dstStep, y);
    std::uint8_t* pr = rowAt(dst[2], dstStep, y);
    for (int x = 0; x < size.width; ++x) {
      const std::uint8_t* q = p + static_cast<std::ptrdiff_t>(x) * Channels;
      const std::int32_t r = q[0], g = q[1], b = q[2];
      // For white, r = g = b = 255: the Y sum is 56296 * 255 = 14355480, fixedRound gives 219 and
      // +16 gives 235. The Cb and Cr weights each add up to 0, so both come out as 128.
      py[x] = saturate<std::uint8_t>(fixedRound(16843 * r + 33030 * g + 6423 * b) + 16);
      pb[x] = saturate<std::uint8_t>(fixedRound(-9699 * r - 19071 * g + 28770 * b) + 128);
      pr[x] = saturate<std::uint8_t>(fixedRound(28770 * r - 24117 * g - 4653 * b) + 128);
    }
  }
}

template <int Channels>
void toRgbRows(const std::uint8_t* const src[3], std::ptrdiff_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep,
               int first, Size size) {
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* py = rowAt(src[0], srcStep, y);
    const std::uint8_t* pb = rowAt(src[1], srcStep, y);
    const std::uint8_t* pr = rowAt(src[2], srcStep, y);
    std::uint8_t* p = rowAt(dst, dstStep, y) + first;
    for (int x = 0; x < size.width; ++x) {
      std::uint8_t* q = p + static_cast<std::ptrdiff_t>(x) * Channels;
      // The samples are widened to int32 before subtracting. The largest sum, 76282 * 239 plus
      // 132184 * 127, is about 35 million and fits. Y 235 with Cb and Cr 128 gives l = 16705758,
      // which rounds to 255.
      const std::int32_t l = 76282 * (py[x] - 16), cb = pb[x] - 128, cr = pr[x] - 128;
      q[0] = saturate<std::uint8_t>(fixedRound(l + 104593 * cr));
      q[1] = saturate<std::uint8_t>(fixedRound(l - 25689 * cb - 53279 * cr));
      q[2] = saturate<std::uint8_t>(fixedRound(l + 132184 * cb));
    }
  }
}

}  // namespace

Status rgbToYCbCr601(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* const dst[3],
                     std::ptrdiff_t dstStep, Size size, int channels, int first) {
  if (!knownLayout(channels, first)) return kChannelErr;
  Status s = checkRegion(src, srcStep, size, static_cast<std::size_t>(channels));
  // dst is tested before its three entries are read into the plane list.
  if (s == kOk && dst == nullptr) s = kNullPtr;
  if (s == kOk) {
    const void* const planes[3] = {dst[0], dst[1], dst[2]};
    s = checkPlanes(planes, dstStep, size);
  }
  if (s != kOk) return s;
  if (channels == 3)
    toYCbCrRows<3>(src, srcStep, first, dst, dstStep, size);
  else
    toYCbCrRows<4>(src, srcStep, first, dst, dstStep, size);
  return kOk;
}

Status yCbCr601ToRgb(const std::uint8_t* const src[3], std::ptrdiff_t srcStep, std::uint8_t* dst,
                     std::ptrdiff_t dstStep, Size size, int channels, int first) {
  if (!knownLayout(channels, first)) return kChannelErr;
  // Likewise, src must be non-null before src[0..2] are read.
  Status s = src == nullptr ? kNullPtr : kOk;
  if (s == kOk) {
    const void* const planes[3] = {src[0], src[1], src[2]};
    s = checkPlanes(planes, srcStep, size);
  }
  if (s == kOk) s = checkRegion(dst, dstStep, size, static_cast<std::size_t>(channels));
  if (s != kOk) return s;
  if (channels == 3)
    toRgbRows<3>(src, srcStep, dst, dstStep, first, size);
  else
    toRgbRows<4>(src, srcStep, dst, dstStep, first, size);
  return kOk;
}

}  // namespace prim
