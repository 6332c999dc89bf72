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
  constexpr int kSide = 2 * R + 1;
  constexpr int kArea = kSide * kSide;
  using Sum = std::conditional_t<std::is_same_v<T, std::uint8_t>, std::uint16_t, int>;
  const int x0 = border, x1 = src.width - border;  // output columns [x0, x1)
  const int y0 = border, y1 = src.height - border;
  std::array<Sum, kColumnChunk + 2 * R> column;
  for (int y = y0; y < y1; ++y) {
    const T* rows[kSide];
    for (int k = 0; k < kSide; ++k) rows[k] = src.row(y - R + k);
    T* out = dst.row(y);
    for (int c0 = x0; c0 < x1; c0 += kColumnChunk) {
      const int n = std::min(kColumnChunk, x1 - c0);
      // Column sums over the chunk and R columns either side.
      Sum* col = column.data();
      const int first = c0 - R;
#pragma omp simd
      for (int i = 0; i < n + 2 * R; ++i) {
        Sum s = 0;
        for (int k = 0; k < kSide; ++k) s = static_cast<Sum>(s + rows[k][first + i]);
        col[i] = s;
      }
#pragma omp simd
      for (int i = 0; i < n; ++i) {
        int s = 0;
        for (int k = 0; k < kSide; ++k) s += col[i + k];
        out[c0 + i] = boxRound<T, kArea>(s);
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
