#include "rklib/src/oriented_kernels.h"

#include <vector>

namespace rk {
namespace {

const OrientedBank kBank4{4, 7, 3, orientedKernels4.data()};
const OrientedBank kBank8{8, 9, 4, orientedKernels8.data()};

// One of the point-mirrored tap pairs: the kernel value at (a - dy, a - dx) multiplies src(x + dx, y + dy) and,
// by the symmetry, the value at (a + dy, a + dx) multiplies src(x - dx, y - dy) with the same (even) or the
// opposite (odd) sign. Summing the pair first halves the multiplications.
struct TapPair {
  int dx, dy;
  float even, odd;
};

std::vector<TapPair> tapPairs(const OrientedBank& bank, int k) {
  const int a = bank.anchor, s = bank.side;
  std::vector<TapPair> taps;
  for (int dy = 0; dy <= a; ++dy)
    for (int dx = -a; dx <= a; ++dx)
      if (dy > 0 || dx > 0) {
        const int at = (a - dy) * s + (a - dx);
        taps.push_back({dx, dy, bank.even(k)[at], bank.odd(k)[at]});
      }
  return taps;
}

}  // namespace

const OrientedBank* orientedBank(int orientations) {
  return orientations == 4 ? &kBank4 : (orientations == 8 ? &kBank8 : nullptr);
}

void orientedResponses(const OrientedBank& bank, int k, const PIMG<float>& src, PIMG<float>* even, PIMG<float>* odd,
                       ImgRect rect) {
  const std::vector<TapPair> taps = tapPairs(bank, k);
  const float centre = bank.even(k)[bank.anchor * bank.side + bank.anchor];
  const int w = rect.width;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const float* __restrict c = src.row(y) + rect.x;
    float* __restrict e = even->row(y) + rect.x;
    float* __restrict o = odd != nullptr ? odd->row(y) + rect.x : nullptr;
    for (int x = 0; x < w; ++x) e[x] = centre * c[x];
    if (o != nullptr)
      for (int x = 0; x < w; ++x) o[x] = 0.0f;
    for (const TapPair& t : taps) {
      const float* __restrict p = src.row(y + t.dy) + rect.x + t.dx;
      const float* __restrict q = src.row(y - t.dy) + rect.x - t.dx;
      const float ke = t.even, ko = t.odd;
      if (o != nullptr) {
#pragma omp simd
        for (int x = 0; x < w; ++x) {
          e[x] += ke * (p[x] + q[x]);
          o[x] += ko * (p[x] - q[x]);
        }
      } else {
#pragma omp simd
        for (int x = 0; x < w; ++x) e[x] += ke * (p[x] + q[x]);
      }
    }
  }
}

}  // namespace rk
