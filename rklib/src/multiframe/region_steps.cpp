#include "rklib/src/multiframe/region_steps.h"

#include <array>
#include <type_traits>

#include "prim/arith/sample_arith.h"
#include "prim/median/median.h"
#include "rkdll/src/foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

template <class T>
void crossMedianInto(const PIMG<T>& src, const PIMG<T>& dst) {
  const int w = src.width, h = src.height;
  if (w <= 0 || h <= 0) return;
  if (w < 3 || h < 3) {
    copyPlane<T>({src.data, src.step}, {dst.data, dst.step}, w, h);
    return;
  }
  checkStatus(prim::median(src.row(1) + 1, src.step, dst.row(1) + 1, dst.step, prim::Size{w - 2, h - 2},
                           prim::MedianMask{prim::MedianShape::kCross, 3, 3}),
              MemoryException{});
  std::copy(src.row(0), src.row(0) + w, dst.row(0));
  std::copy(src.row(h - 1), src.row(h - 1) + w, dst.row(h - 1));
  for (int r = 1; r < h - 1; ++r) {
    dst.row(r)[0] = src.row(r)[0];
    dst.row(r)[w - 1] = src.row(r)[w - 1];
  }
}

namespace {

// rne(sum / n) for the box areas 9 and 25, which are odd, so no ties: floor((sum + n/2) / n). The 8-bit sums
// divide by multiplication (exact over their whole range, checked by the tests).
template <class T, int N>
inline T boxRound(int sum) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    if constexpr (N == 25) return static_cast<T>(((sum + 12) * 41944) >> 20);
    if constexpr (N == 9) return static_cast<T>(((sum + 4) * 7282) >> 16);
  }
  const int n = sum + N / 2;
  const int q = n / N;
  return prim::sample::clampTo<T>((n % N != 0 && n < 0) ? q - 1 : q);
}

constexpr int kColumnChunk = 512;

template <class T, int R>
void boxRows(const PIMG<T>& src, const PIMG<T>& dst, int border) {
  constexpr int kArea = (2 * R + 1) * (2 * R + 1);
  using Sum = std::conditional_t<std::is_same_v<T, std::uint8_t>, std::uint16_t, int>;
  const int x0 = border, x1 = src.width - border;  // output columns [x0, x1)
  const int y0 = border, y1 = src.height - border;
  alignas(64) Sum column[kColumnChunk + 2 * R];
  for (int y = y0; y < y1; ++y) {
    // The rows of the neighbourhood in locals, so that the sums below vectorise.
    const T* __restrict a = src.row(y - R);
    const T* __restrict b = src.row(y - R + 1);
    const T* __restrict c = src.row(y - R + 2);
    const T* __restrict d = src.row(y + R - 1);
    const T* __restrict e = src.row(y + R);
    T* __restrict out = dst.row(y);
    for (int c0 = x0; c0 < x1; c0 += kColumnChunk) {
      const int n = std::min(kColumnChunk, x1 - c0);
      const int first = c0 - R;
      Sum* __restrict col = column;
      // Column sums over the chunk and R columns either side (R = 1: rows a, b, c).
#pragma omp simd
      for (int i = 0; i < n + 2 * R; ++i) {
        const int j = first + i;
        if constexpr (R == 1)
          col[i] = static_cast<Sum>(a[j] + b[j] + c[j]);
        else
          col[i] = static_cast<Sum>(a[j] + b[j] + c[j] + d[j] + e[j]);
      }
#pragma omp simd
      for (int i = 0; i < n; ++i) {
        int sum;
        if constexpr (R == 1)
          sum = col[i] + col[i + 1] + col[i + 2];
        else
          sum = col[i] + col[i + 1] + col[i + 2] + col[i + 3] + col[i + 4];
        out[c0 + i] = boxRound<T, kArea>(sum);
      }
    }
  }
}

}  // namespace

template <class T>
void boxMeanInto(const PIMG<T>& src, const PIMG<T>& dst, int r, int border) {
  assert((r == 1 || r == 2) && border >= r);
  if (src.width - 2 * border <= 0 || src.height - 2 * border <= 0) return;
  if (r == 1)
    boxRows<T, 1>(src, dst, border);
  else
    boxRows<T, 2>(src, dst, border);
}

void gaussIfWide(PIMG<unsigned char>* img, float sigma, PIMG<unsigned char>* work) {
  if (!(sigma > 0.8f) || img->width <= 0 || img->height <= 0) return;
  assert(work->width >= img->width && work->height >= img->height && work->data != nullptr);
  gauss9_8u(img, sigma, sigma, work);
}

template void crossMedianInto(const PIMG<std::uint8_t>&, const PIMG<std::uint8_t>&);
template void crossMedianInto(const PIMG<std::int16_t>&, const PIMG<std::int16_t>&);
template void boxMeanInto(const PIMG<std::uint8_t>&, const PIMG<std::uint8_t>&, int, int);
template void boxMeanInto(const PIMG<std::int16_t>&, const PIMG<std::int16_t>&, int, int);

}  // namespace rklib
