#include "rklib/src/oriented/oriented_kernels.h"

#include <vector>

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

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
  static_assert((7 * 7 - 1) / 2 % 4 == 0 && (9 * 9 - 1) / 2 % 4 == 0);
  const float centre = bank.even(k)[bank.anchor * bank.side + bank.anchor];
  const int w = rect.width;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const float* __restrict c = src.row(y) + rect.x;
    float* __restrict e = even->row(y) + rect.x;
    float* __restrict o = odd != nullptr ? odd->row(y) + rect.x : nullptr;
    for (int x = 0; x < w; ++x) e[x] = centre * c[x];
    if (o != nullptr)
      for (int x = 0; x < w; ++x) o[x] = 0.0f;
    // Four tap pairs per pass over the row: a quarter of the accumulator loads and stores. A bank of side s has
    // (s^2 - 1) / 2 pairs, 24 or 40.
    for (std::size_t t = 0; t < taps.size(); t += 4) {
      const float* __restrict p[4];
      const float* __restrict q[4];
      float ke[4], ko[4];
      for (int u = 0; u < 4; ++u) {
        const TapPair& tp = taps[t + u];
        p[u] = src.row(y + tp.dy) + rect.x + tp.dx;
        q[u] = src.row(y - tp.dy) + rect.x - tp.dx;
        ke[u] = tp.even;
        ko[u] = tp.odd;
      }
      if (o != nullptr) {
#pragma omp simd
        for (int x = 0; x < w; ++x) {
          e[x] += ke[0] * (p[0][x] + q[0][x]) + ke[1] * (p[1][x] + q[1][x]) + ke[2] * (p[2][x] + q[2][x]) +
                  ke[3] * (p[3][x] + q[3][x]);
          o[x] += ko[0] * (p[0][x] - q[0][x]) + ko[1] * (p[1][x] - q[1][x]) + ko[2] * (p[2][x] - q[2][x]) +
                  ko[3] * (p[3][x] - q[3][x]);
        }
      } else {
#pragma omp simd
        for (int x = 0; x < w; ++x)
          e[x] += ke[0] * (p[0][x] + q[0][x]) + ke[1] * (p[1][x] + q[1][x]) + ke[2] * (p[2][x] + q[2][x]) +
                  ke[3] * (p[3][x] + q[3][x]);
      }
    }
  }
}

}  // namespace rklib
