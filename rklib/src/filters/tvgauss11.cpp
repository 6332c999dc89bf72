/*
 * Runs separable Gaussian filters over PIMG records. Each entry point builds its kernels from
 * gauss_kernels, where passRuns picks which passes run. It then calls separable, verticalPass or
 * horizontalPass. These send a vertical pass from the image into a work image and a horizontal
 * pass from the work image into the result, through verticalBand and horizontalBand. The vertical
 * pass ends before the horizontal one starts, which is what lets src and dst be the same image. A
 * bad status from a prim filter call goes to checkStatus together with a MemoryException.
 */
#include "rklib/src/filters/tvgauss11.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "prim/core/cpu.h"
#include "prim/filter/filter.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/filters/gauss_kernels.h"
#include "rklib/src/records/work_image.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Integer kernels pass their tap sum as the divisor. The float overloads below take no divisor, so
// float data with a FloatKernel resolves to them.
template <class T>
prim::Status columnFilter(const T* src, int srcStep, T* dst, int dstStep, prim::Size size, const IntKernel& k) {
  return prim::filterColumn(src, srcStep, dst, dstStep, size, k.taps.data(), k.length, k.anchor(), k.divisor);
}
template <class T>
prim::Status rowFilter(const T* src, int srcStep, T* dst, int dstStep, prim::Size size, const IntKernel& k) {
  return prim::filterRow(src, srcStep, dst, dstStep, size, k.taps.data(), k.length, k.anchor(), k.divisor);
}
prim::Status columnFilter(const float* src, int srcStep, float* dst, int dstStep, prim::Size size,
                          const FloatKernel& k) {
  return prim::filterColumn(src, srcStep, dst, dstStep, size, k.taps.data(), k.length, k.anchor());
}
prim::Status rowFilter(const float* src, int srcStep, float* dst, int dstStep, prim::Size size, const FloatKernel& k) {
  return prim::filterRow(src, srcStep, dst, dstStep, size, k.taps.data(), k.length, k.anchor());
}

// Image -> work over rows [first, last) of a width x height image. With a kernel, the rows where it fits are
// filtered (reading up to `anchor` rows beyond the band) and the anchor rows at the top and bottom are copied, so
// that every work row the next pass reads is defined; without one, a copy.
template <class T, class K>
void verticalBand(const T* src, int srcStep, T* work, int workStep, int width, int height, const K* kernel, int first,
                  int last) {
  // With no kernel the anchor is 0. If height <= 2a, no row has its whole kernel inside the image
  // (9 taps, a = 4, height 8), so the whole band is copied.
  const int a = kernel != nullptr ? kernel->anchor() : 0;
  if (kernel == nullptr || height <= 2 * a || width <= 0) {
    copyRows(src, srcStep, work, workStep, width, first, last - first);
    return;
  }
  // Example: height 100, a = 4, band [0, 32) gives top = 4, so rows 0..3 are copied. bottom = 96
  // is not below 32, so no bottom copy is made.
  const int top = std::min(last, a), bottom = std::max(first, height - a);
  if (first < top) copyRows(src, srcStep, work, workStep, width, first, top - first);
  if (bottom < last) copyRows(src, srcStep, work, workStep, width, bottom, last - bottom);
  // Since from >= a and to <= height - a, the rows from - a .. to - 1 + a that the column filter
  // reads all lie inside the source. In the example it filters rows 4..31.
  const int from = std::max(first, a), to = std::min(last, height - a);
  if (from < to)
    checkStatus(columnFilter(prim::rowAt(src, srcStep, from), srcStep, prim::rowAt(work, workStep, from), workStep,
                             prim::Size{width, to - from}, *kernel),
                MemoryException{});
}

// Work -> result over rows [first, last): the columns where the kernel fits, or a copy of everything.
template <class T, class K>
void horizontalBand(const T* work, int workStep, T* dst, int dstStep, int width, const K* kernel, int first,
                    int last) {
  if (kernel == nullptr) {
    copyRows(work, workStep, dst, dstStep, width, first, last - first);
    return;
  }
  const int a = kernel->anchor();
  // When no column fits, or the band is empty, the result rows are not written at all and keep
  // their earlier values.
  if (width <= 2 * a || last <= first) return;
  // Both pointers are shifted by a columns, so the result's first and last a columns are never
  // written by this call.
  checkStatus(rowFilter(prim::rowAt(work, workStep, first) + a, workStep, prim::rowAt(dst, dstStep, first) + a, dstStep,
                        prim::Size{width - 2 * a, last - first}, *kernel),
              MemoryException{});
}

template <class T, class K>
void verticalPass(const T* src, int srcStep, T* work, int workStep, int width, int height, const K* kernel) {
  // A single band over every row, with no parallel split. Used where gauss9Plane handles the work
  // image itself.
  verticalBand(src, srcStep, work, workStep, width, height, kernel, 0, height);
}

template <class T, class K>
void horizontalPass(const T* work, int workStep, T* dst, int dstStep, int width, int height, const K* kernel) {
  horizontalBand(work, workStep, dst, dstStep, width, kernel, 0, height);
}

// Both passes, each spread over bands of rows outside parallel regions (the vertical pass is finished before the
// horizontal one starts, so src may be dst).
template <class T, class K>
void separable(const T* src, int srcStep, T* work, int workStep, T* dst, int dstStep, int width, int height,
               const K* vertical, const K* horizontal) {
  // The second forRowBands call starts only after the first has returned. With src == dst, a
  // vertical band reads up to a rows outside its own band, and those rows must not yet have been
  // overwritten by the horizontal pass.
  forRowBands(height, width, [&](int first, int last) {
    verticalBand(src, srcStep, work, workStep, width, height, vertical, first, last);
  });
  forRowBands(height, width, [&](int first, int last) {
    horizontalBand(work, workStep, dst, dstStep, width, horizontal, first, last);
  });
}

// The kernel pair of one plane; a pass that does not run has none.
struct Gauss9Pair {
  IntKernel vertical, horizontal;
  bool verticalRuns, horizontalRuns;
  // A kernel is built only for a pass that runs. v() and h() then give null for the others, which
  // turns that pass into a copy.
  Gauss9Pair(float sigmaX, float sigmaY) : verticalRuns(passRuns(sigmaY)), horizontalRuns(passRuns(sigmaX)) {
    if (verticalRuns) vertical = gauss9Kernel(sigmaY);
    if (horizontalRuns) horizontal = gauss9Kernel(sigmaX);
  }
  const IntKernel* v() const { return verticalRuns ? &vertical : nullptr; }
  const IntKernel* h() const { return horizontalRuns ? &horizontal : nullptr; }
};

template <class T>
int gauss9Plane(PIMG<T>* img, float sigmaX, float sigmaY, PIMG<T>* work) {
  const Gauss9Pair k(sigmaX, sigmaY);
  // Both sigmas at most 0.4: the image and the work image are left untouched.
  if (!k.verticalRuns && !k.horizontalRuns) return 0;
  if (k.verticalRuns) {
    // coverWork must run before the pass writes, so the work image is at least as large as the
    // image.
    coverWork(work, img->width, img->height);
    verticalPass(img->data, img->step, work->data, work->step, img->width, img->height, k.v());
  } else {
    copyRecord(img, work);  // a skipped vertical pass is a full copy that gives the work image the image's size
  }
  // The horizontal pass writes back into img. With a kernel, img's first and last anchor columns
  // keep their unfiltered values.
  horizontalPass(work->data, work->step, img->data, img->step, img->width, img->height, k.h());
  return 1;
}

// True as soon as any of the six sigmas passes passRuns.
bool anyPassRuns(const float sigmaX[3], const float sigmaY[3]) {
  for (int p = 0; p < 3; ++p)
    if (passRuns(sigmaX[p]) || passRuns(sigmaY[p])) return true;
  return false;
}

template <class T>
int gauss9Planes(PIMG3<T>* img, const float sigmaX[3], const float sigmaY[3], PIMG<T>* work) {
  // One work plane serves all three planes in turn, because each separable call finishes before
  // the next one begins.
  coverWork(work, img->width, img->height);
  for (int p = 0; p < 3; ++p) {
    const Gauss9Pair k(sigmaX[p], sigmaY[p]);
    // A plane whose two sigmas are both at most 0.4 gets null for both kernels. It is copied into
    // work and back unchanged.
    separable(img->data[p], img->step, work->data, work->step, img->data[p], img->step, img->width, img->height, k.v(),
              k.h());
  }
  return 1;
}

bool covers(const PIMG3<float>* dst, const PIMG3<float>* src) {
  return dst->width >= src->width && dst->height >= src->height;
}

}  // namespace

int gauss9_8u(PIMG<unsigned char>* img, float sigmaX, float sigmaY, PIMG<unsigned char>* work) {
  return gauss9Plane(img, sigmaX, sigmaY, work);
}

int gauss9_16s(PIMG<short>* img, float sigmaX, float sigmaY, PIMG<short>* work) {
  return gauss9Plane(img, sigmaX, sigmaY, work);
}

int gauss9Alloc_16s(PIMG<short>* img, float sigmaX, float sigmaY) {
  // Checked before allocating, so nothing is allocated when no pass runs.
  if (!passRuns(sigmaX) && !passRuns(sigmaY)) return 0;
  ScopedImg<PIMG<short>> work;
  allocImg_16s(work.get(), img->width, img->height);
  return gauss9Plane(img, sigmaX, sigmaY, work.get());
}

int gauss9_8uP3(PIMG3<unsigned char>* img, const float sigmaX[3], const float sigmaY[3], PIMG<unsigned char>* work) {
  return gauss9Planes(img, sigmaX, sigmaY, work);
}

int gauss9_16sP3(PIMG3<short>* img, const float sigmaX[3], const float sigmaY[3], PIMG<short>* work) {
  if (!anyPassRuns(sigmaX, sigmaY)) return 0;
  return gauss9Planes(img, sigmaX, sigmaY, work);
}

int gauss9Alloc_16sP3(PIMG3<short>* img, const float sigmaX[3], const float sigmaY[3]) {
  if (!anyPassRuns(sigmaX, sigmaY)) return 0;
  ScopedImg<PIMG<short>> work;
  allocImg_16s(work.get(), img->width, img->height);
  return gauss9Planes(img, sigmaX, sigmaY, work.get());
}

int guassFilter(const PIMG3<float>* src, PIMG3<float>* dst, float sigma) {
  // covers compares only width and height: dst must be at least as large as src.
  if (!passRuns(sigma) || !covers(dst, src)) return 0;
  const FloatKernel kernel = floatKernel(sigma);
  ScopedImg<PIMG3<float>> work;
  // Each plane has its own work plane, so the threads share only the read-only kernel and the
  // source.
  allocImg3_32f(work.get(), src->width, src->height);
  ParallelErrors errors;
#pragma omp parallel
  {
    prim::FpModeScope fp;
#pragma omp for schedule(dynamic, 1)
    // One plane per iteration. errors.run catches each plane's exception, because an exception
    // must not leave an OpenMP parallel region. errors.rethrow raises it after the region.
    for (int p = 0; p < 3; ++p)
      errors.run([&] {
        separable(src->data[p], src->step, work->data[p], work->step, dst->data[p], dst->step, src->width, src->height,
                  &kernel, &kernel);
      });
  }
  errors.rethrow();
  return 1;
}

int gaussVarLen_P3(const PIMG3<float>* src, PIMG3<float>* dst, float sigma, PIMG<float>* work) {
  if (!passRuns(sigma) || !covers(dst, src)) return 0;
  const FloatKernel kernel = floatKernel(sigma);
  // Serial, unlike guassFilter: the one caller-supplied work plane is reused for each plane in
  // turn.
  coverWork(work, src->width, src->height);
  for (int p = 0; p < 3; ++p)
    separable(src->data[p], src->step, work->data, work->step, dst->data[p], dst->step, src->width, src->height,
              &kernel, &kernel);
  return 1;
}

int gaussVarLen_32f(PIMG<float>* img, float sigmaX, float sigmaY) {
  const bool vertical = passRuns(sigmaY), horizontal = passRuns(sigmaX);
  if (!vertical && !horizontal) return 0;
  const int width = img->width, height = img->height;
  ScopedImg<PIMG<short>> a, b;
  allocImg_16s(a.get(), width, height);
  allocImg_16s(b.get(), width, height);
  // The float plane goes into a 16-bit image. Filtering then runs a -> b -> a in place, since
  // separable allows src == dst.
  copyRecord(img, a.get());
  IntKernel kv, kh;
  // Example with sigma 2: the vertical length is (8 & ~1) + 3 = 11, anchor 5. The horizontal
  // length is 8 | 1 = 9, anchor 4. The function returns 5.
  if (vertical) kv = intKernel(sigmaY, verticalIntLength(sigmaY));
  if (horizontal) kh = intKernel(sigmaX, horizontalIntLength(sigmaX));
  separable(a->data, a->step, b->data, b->step, a->data, a->step, width, height, vertical ? &kv : nullptr,
            horizontal ? &kh : nullptr);
  copyRecord(a.get(), img);
  return std::max(vertical ? kv.anchor() : 0, horizontal ? kh.anchor() : 0);
}

void gauss7Passes_32f(const PIMG<float>* src, PIMG<float>* work, PIMG<float>* dst, const float* rowY,
                      const float* rowX) {
  // Builds a 7-tap float kernel with anchor 3 from one table row.
  const auto row7 = [](const float* taps) {
    FloatKernel k;
    k.length = 7;
    std::copy_n(taps, 7, k.taps.begin());
    return k;
  };
  // When a row is null, the default kernel is never read, because separable receives null for that
  // pass.
  const FloatKernel kv = rowY != nullptr ? row7(rowY) : FloatKernel{};
  const FloatKernel kh = rowX != nullptr ? row7(rowX) : FloatKernel{};
  separable(src->data, src->step, work->data, work->step, dst->data, dst->step, src->width, src->height,
            rowY != nullptr ? &kv : nullptr, rowX != nullptr ? &kh : nullptr);
}

int gauss7_32f(PIMG<float>* img, float sigmaX, float sigmaY) {
  ScopedImg<PIMG<float>> work;
  allocImg_32f(work.get(), img->width, img->height);
  // Example: sigma 1.0 gives r = (1.0 - 0.54) * 10 = 4.6, which selects row 4, the table kernel of
  // sigma 0.9.
  gauss7Passes_32f(img, work.get(), img, passRuns(sigmaY) ? gaussKernel7For(sigmaY) : nullptr,
                   passRuns(sigmaX) ? gaussKernel7For(sigmaX) : nullptr);
  return 1;
}

int gauss17_32f(const PIMG<float>* src, PIMG<float>* dst, int type, PIMG<float>* work) {
  const float* taps = gauss17Kernel(type);
  // Type 0 returns -1. INT_MIN returns INT_MAX instead, because INT_MIN - 1 would overflow a
  // signed int.
  if (taps == nullptr) return type == INT_MIN ? INT_MAX : type - 1;
  const int width = src->width, height = src->height;
  // The frame equals the anchor of the 17-tap kernel: (17 - 1) / 2 = 8.
  constexpr int kFrame = 8;
  // Each side must exceed 16, so that an interior at least one sample wide remains after removing
  // 8 from every edge.
  if (width <= 2 * kFrame || height <= 2 * kFrame || work->width < width || work->height < height ||
      dst->width < width || dst->height < height)
    return prim::kSizeErr;
  // The vertical pass covers the full width: the horizontal pass reads the frame columns of the work rows.
  const prim::Status vertical = prim::filterColumn(prim::rowAt(src->data, src->step, kFrame), src->step,
                                                   prim::rowAt(work->data, work->step, kFrame), work->step,
                                                   prim::Size{width, height - 2 * kFrame}, taps, 17, kFrame);
  if (vertical != prim::kOk) return vertical;  // the horizontal pass would read work rows never written
  // The horizontal pass reads work rows 8..height-9 over their full width and writes dst's
  // interior. dst's 8-sample frame keeps its values.
  return prim::filterRow(prim::rowAt(work->data, work->step, kFrame) + kFrame, work->step,
                         prim::rowAt(dst->data, dst->step, kFrame) + kFrame, dst->step,
                         prim::Size{width - 2 * kFrame, height - 2 * kFrame}, taps, 17, kFrame);
}

}  // namespace rklib
