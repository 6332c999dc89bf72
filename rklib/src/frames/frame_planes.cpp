/*
 * Holds the shared plumbing of planar frames: the black levels, plane allocation and per-plane
 * median filtering. Black levels are fixed for 8-bit and derived once through the colour converter
 * for 16-bit. allocPlanes keeps planes that already fit and fills new ones with black.
 * medianFilterPlane filters one plane as a whole image or as two fields. convertARGB writes three
 * same-size planes as 4-sample pixels, resizing them in parallel row bands when the target size
 * differs, then adds optional Gaussian noise to samples 1..3.
 */
#include "rklib/src/frames/frame_planes.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "prim/core/cpu.h"
#include "prim/core/saturate.h"
#include "prim/median/median.h"
#include "prim/noise/noise.h"
#include "prim/resize/resize.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/colour/colour.h"
#include "rklib/src/frames/planes_to_argb.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

// The 16-bit levels of a black pixel, through the same float conversion and truncation as the 16-bit loader.
struct Black16 {
  short luma;
  short chroma;
};

// Converts a black RGB pixel in place at 16-bit scale; the first two samples then hold luma and
// the first chroma, truncated to short.
Black16 black16() {
  float r = 0.f, g = 0.f, b = 0.f;
  PIMG3<float> pixel{{&r, &g, &b}, static_cast<int>(sizeof(float)), 1, 1};
  RGB2YCbCr_32f_P3(&pixel, 0.f, 32767.f);
  return {prim::truncate<short>(r), prim::truncate<short>(g)};
}

}  // namespace

// Fixed 8-bit black: luma 16, chroma 128.
template <>
u8 FrameBlack<u8>::luma() {
  return 16;
}
template <>
u8 FrameBlack<u8>::chroma() {
  return 128;
}
template <>
short FrameBlack<short>::luma() {
  // The function-local static computes the levels once, on first use.
  static const Black16 levels = black16();
  return levels.luma;
}
template <>
short FrameBlack<short>::chroma() {
  static const Black16 levels = black16();
  return levels.chroma;
}

// Scales an 8-bit noise level to 16-bit: p = 300 gives 38400, clamped to 32767. The 64-bit product
// cannot overflow.
int outputNoise16(int p) {
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{p} * 128, 0, 32767));
}

template <class T>
CFrameP<T>::CFrameP(int tolerance, FrameList* sources, DependTimes* depend) : Frame(tolerance, sources, depend) {
  for (PIMG<T>& p : planes) initImg(&p);
}

template <class T>
CFrameP<T>::~CFrameP() {
  for (PIMG<T>& p : planes) releaseImg(&p);
}

template <class T>
void CFrameP<T>::allocPlanes(int width, int height) {
  // True when either dimension is zero.
  const bool empty = static_cast<long long>(width) * height == 0;
  for (int k = 0; k < 3; ++k) {
    PIMG<T>& p = planes[k];
    // A plane that already has this size, and data or an empty size, is kept along with its
    // contents.
    if (p.width == width && p.height == height && (p.data != nullptr || empty)) continue;
    releaseImg(&p);
    initImg(&p);
    allocImg(&p, makeSize(width, height));
    // Only newly allocated planes are cleared: plane 0 to the luma black, the others to the chroma
    // black.
    if (p.data != nullptr)
      checkStatus(prim::set(k == 0 ? FrameBlack<T>::luma() : FrameBlack<T>::chroma(), p.data, p.step,
                            prim::Size{width, height}),
                  MemoryException{});
  }
}

template <class T>
int CFrameP<T>::medianFilterPlane(int plane, int sizeType, int fieldMode) {
  if (plane < 0 || plane >= planeCount || plane >= 4) return kFrameBadPlanes;
  // Size type 0 means no filtering.
  if (sizeType == 0) return kFrameOk;
  if (sizeType < 0 || sizeType > 3) return kFrameBadPlanes;
  PIMG<T>& p = planes[plane];
  if (p.data == nullptr || p.width <= 0 || p.height <= 0) return kFrameOk;
  ScopedImg<PIMG<T>> copy;
  // The median reads the copy and writes the plane, so filtered samples never feed later ones.
  checkStatus(static_cast<prim::Status>(copyImg(&p, copy.get())), MemoryException{});

  // Size types 1, 2, 3 map to a 3x3 cross, a 5x5 cross and a 7x7 rectangle.
  static const prim::MedianMask kMasks[3] = {
      {prim::MedianShape::kCross, 3, 3}, {prim::MedianShape::kCross, 5, 5}, {prim::MedianShape::kRect, 7, 7}};
  const prim::MedianMask mask = kMasks[sizeType - 1];
  // A margin of b rows and columns on each side stays unfiltered.
  const int b = sizeType;
  const int width = p.width - 2 * b;
  const auto filter = [&](int firstRow, int rowStride, int rows) {
    if (width <= 0 || rows <= 0) return;
    // Multiplying both steps by rowStride makes a stride of 2 walk one field's rows.
    checkStatus(prim::median(copy->row(firstRow) + b, std::ptrdiff_t{copy->step} * rowStride, p.row(firstRow) + b,
                             std::ptrdiff_t{p.step} * rowStride, prim::Size{width, rows}, mask),
                MemoryException{});
  };
  if (fieldMode == 0) {
    filter(b, 1, p.height - 2 * b);
  } else {
    // Each field is an image of every second row; both fields stop one field row short of their interior when
    // the height is even (and the even field when it is odd).
    const int rows = (p.height - 1) / 2 - 2 * b;
    // For h = 20 and b = 1: rows = 19 / 2 - 2 = 7, so the even field filters rows 2..14 and the
    // odd field rows 3..15.
    filter(2 * b, 2, rows);
    filter(2 * b + 1, 2, rows);
  }
  return kFrameOk;
}

namespace {

// A return of 0 means nothing was written.
int writePlanes(const PIMG<u8>* const planes[3], void* dst, int stride, int width, int height, u8 convert) {
  return planesToARGB_8u(planes[0], planes[1], planes[2], 0, 0, static_cast<u8*>(dst), stride, width, height, 0, 0,
                         width, height, convert, nullptr);
}

int writePlanes(const PIMG<short>* const planes[3], void* dst, int stride, int width, int height, u8 convert) {
  return planesToARGB_16s(planes[0], planes[1], planes[2], 0, 0, dst, stride, width, height, 0, 0, width, height,
                          convert, nullptr);
}

// Samples 1, 2, 3 of the 16-bit pixels below 0 become 0.
void zeroNegativeSamples(void* dst, int stride, int width, int height) {
  // Each pixel is four shorts; sample 0 is left as it is.
  for (int y = 0; y < height; ++y) {
    short* row = prim::rowAt(static_cast<short*>(dst), stride, y);
    for (int x = 0; x < width; ++x)
      for (int c = 1; c < 4; ++c) {
        short& v = row[static_cast<std::ptrdiff_t>(x) * 4 + c];
        v = v < 0 ? short{0} : v;
      }
  }
}

}  // namespace

template <class T>
int CFrameP<T>::convertARGB(void* dst, int stride, int width, int height, std::uint8_t convert, int noise) {
  if (planeCount < 3) return kFrameBadPlanes;
  const int pw = planes[0].width, ph = planes[0].height;
  for (int k = 0; k < 3; ++k)
    if (planes[k].data == nullptr || planes[k].width != pw || planes[k].height != ph) return kFrameBadPlanes;
  // Example: width 100 of 16-bit samples needs 800 bytes per row. The stride may be negative, but
  // its magnitude must reach that.
  const long long rowBytes = static_cast<long long>(width) * 4 * static_cast<long long>(sizeof(T));
  if (dst == nullptr || width <= 0 || height <= 0 || std::llabs(static_cast<long long>(stride)) < rowBytes)
    return kFrameBadPlanes;

  int written = 0;
  if (width == pw && height == ph) {
    const PIMG<T>* const own[3] = {&planes[0], &planes[1], &planes[2]};
    written = writePlanes(own, dst, stride, width, height, convert);
  } else {
    ScopedImg<PIMG3<T>> resized;
    allocImg3(resized.get(), makeSize(width, height));
    // 16-bit planes are resized as unsigned samples: a copy with its negative samples set to 0 (the frame's
    // own planes stay as they are), and the results above 32767 clamped on the way back.
    ScopedImg<PIMG3<std::uint16_t>> unsignedCopy;
    if constexpr (std::is_same_v<T, short>) allocImg3(unsignedCopy.get(), makeSize(pw, ph));
    const double xFactor = static_cast<double>(width) / pw;
    const double yFactor = static_cast<double>(height) / ph;
    // The super-sampling kernel is used only when both axes shrink below 0.49, for example 1920 to
    // 640; anything else uses Lanczos3.
    const prim::ResizeKernel kernel =
        xFactor < 0.49 && yFactor < 0.49 ? prim::ResizeKernel::kSuperSample : prim::ResizeKernel::kLanczos3;
    const prim::Size from{pw, ph};
    const prim::Size to{width, height};
    // The planes in bands of destination rows, each band resized on its own (the rows come out the same): one
    // region over (plane, band) pairs when the caller runs outside parallel regions, one band per plane inside.
    const int bandsPerPlane = omp_in_parallel() ? 1 : rowBands(height, width);
    ParallelErrors errors;
#pragma omp parallel
    {
      prim::FpModeScope fp;
      if constexpr (std::is_same_v<T, short>) {
#pragma omp for schedule(static)
        // The implicit barrier at the end of this loop makes all three unsigned copies complete
        // before any band resizes them.
        for (int k = 0; k < 3; ++k)
          errors.run([&] {
            checkStatus(prim::convert(planes[k].data, planes[k].step, unsignedCopy->data[k], unsignedCopy->step, from),
                        MemoryException{});
          });
      }
#pragma omp for schedule(static)
      for (int job = 0; job < 3 * bandsPerPlane; ++job)
        errors.run([&] {
          const int k = job / bandsPerPlane, band = job % bandsPerPlane;
          // With height 100 and 3 bands the bounds are 0, 33, 66, 100, so the bands tile the rows
          // exactly.
          const int first = static_cast<int>(static_cast<long long>(height) * band / bandsPerPlane);
          const int last = static_cast<int>(static_cast<long long>(height) * (band + 1) / bandsPerPlane);
          const prim::Size rows{width, last - first};
          if constexpr (std::is_same_v<T, short>) {
            auto* out = reinterpret_cast<std::uint16_t*>(resized->data[k]);
            checkStatus(prim::resizeRows(unsignedCopy->data[k], unsignedCopy->step, from, out, resized->step, to,
                                         xFactor, yFactor, kernel, first, last),
                        MemoryException{});
            // Converts the band back to short inside the same buffer; per the comment above,
            // values over 32767 are clamped.
            checkStatus(prim::convert(prim::rowAt(out, resized->step, first), resized->step,
                                      resized->row(k, first), resized->step, rows),
                        MemoryException{});
          } else {
            checkStatus(prim::resizeRows(planes[k].data, planes[k].step, from, resized->data[k], resized->step, to,
                                         xFactor, yFactor, kernel, first, last),
                        MemoryException{});
          }
        });
    }
    errors.rethrow();
    PIMG<T> views[3];
    // Views of the resized planes in the shape the writers take.
    for (int k = 0; k < 3; ++k) views[k] = PIMG<T>{resized->data[k], resized->step, width, height};
    const PIMG<T>* const scaled[3] = {&views[0], &views[1], &views[2]};
    written = writePlanes(scaled, dst, stride, width, height, convert);
  }
  // The writers refuse only planes they cannot read together (8-bit planes of different steps); nothing written.
  if (written == 0) return kFrameBadPlanes;

  const prim::Size region{width, height};
  // The noise seed is the frame's time.
  const auto seed = static_cast<std::uint32_t>(time);
  if constexpr (std::is_same_v<T, short>) {
    // The noise level is clamped to 0..32767 before use.
    const int deviation = static_cast<int>(std::clamp<std::int64_t>(noise, 0, 32767));
    if (deviation != 0)
      checkStatus(prim::addRandGaussChannels(static_cast<short*>(dst), stride, region, 4, 1, 3,
                                             static_cast<float>(deviation), seed),
                  MemoryException{});
    // Runs after the noise, so noise cannot leave a negative sample either.
    zeroNegativeSamples(dst, stride, width, height);
  } else {
    // Only the low 8 bits are used: 300 gives 44.
    const int deviation = noise & 0xff;
    if (deviation != 0)
      checkStatus(prim::addRandGaussChannels(static_cast<u8*>(dst), stride, region, 4, 1, 3,
                                             static_cast<float>(deviation), seed),
                  MemoryException{});
  }
  return kFrameOk;
}

// Explicit instantiations for the 8-bit and 16-bit frames.
template class CFrameP<unsigned char>;
template class CFrameP<short>;

}  // namespace rklib
