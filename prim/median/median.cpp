#include "prim/median/median.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace prim {
namespace {

// Few samples: insertion sort of the gathered values, fastest below a dozen.
template <class T>
T middleOf(T* v, int n) {
  for (int i = 1; i < n; ++i) {
    const T x = v[i];
    int j = i - 1;
    while (j >= 0 && v[j] > x) {
      v[j + 1] = v[j];
      --j;
    }
    v[j + 1] = x;
  }
  return v[n / 2];
}

template <class T>
T selectMiddle(T* v, int n) {
  if (n <= 16) return middleOf(v, n);
  std::nth_element(v, v + n / 2, v + n);
  return v[n / 2];
}

template <class T>
void crossMedian(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int r) {
  const int n = 4 * r + 1;
  std::vector<T> v(static_cast<std::size_t>(n));
  for (int y = 0; y < size.height; ++y) {
    const T* s = rowAt(src, srcStep, y);
    T* d = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x) {
      int k = 0;
      for (int i = -r; i <= r; ++i) v[k++] = s[x + i];
      for (int i = 1; i <= r; ++i) {
        v[k++] = rowAt(s, srcStep, -i)[x];
        v[k++] = rowAt(s, srcStep, i)[x];
      }
      d[x] = selectMiddle(v.data(), n);
    }
  }
}

template <class T>
void smallRectMedian(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int rw,
                     int rh) {
  const int n = (2 * rw + 1) * (2 * rh + 1);
  std::vector<T> v(static_cast<std::size_t>(n));
  for (int y = 0; y < size.height; ++y) {
    T* d = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x) {
      int k = 0;
      for (int j = -rh; j <= rh; ++j) {
        const T* s = rowAt(src, srcStep, y + j) + x;
        for (int i = -rw; i <= rw; ++i) v[k++] = s[i];
      }
      d[x] = selectMiddle(v.data(), n);
    }
  }
}

// Sorted window sliding along a row: all columns the row needs are sorted once, then each step merges the
// entering column in and drops the leaving one in a single linear pass.
template <class T>
void slidingRectMedian(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int rw,
                       int rh) {
  const int h = 2 * rh + 1;
  const int w = 2 * rw + 1;
  const int n = w * h;
  const int columns = size.width + 2 * rw;
  std::vector<T> sortedColumns(static_cast<std::size_t>(columns) * h);
  std::vector<T> window(static_cast<std::size_t>(n));
  std::vector<T> next(static_cast<std::size_t>(n));
  for (int y = 0; y < size.height; ++y) {
    for (int c = 0; c < columns; ++c) {
      T* col = sortedColumns.data() + static_cast<std::ptrdiff_t>(c) * h;
      for (int j = 0; j < h; ++j) col[j] = rowAt(src, srcStep, y - rh + j)[c - rw];
      middleOf(col, h);
    }
    std::copy(sortedColumns.begin(), sortedColumns.begin() + n, window.begin());
    std::sort(window.begin(), window.end());
    T* d = rowAt(dst, dstStep, y);
    d[0] = window[n / 2];
    for (int x = 1; x < size.width; ++x) {
      const T* out = sortedColumns.data() + static_cast<std::ptrdiff_t>(x - 1) * h;
      const T* in = sortedColumns.data() + static_cast<std::ptrdiff_t>(x - 1 + w) * h;
      int j = 0;
      int m = 0;
      int o = 0;
      for (int i = 0; i < n; ++i) {
        const T v = window[i];
        if (j < h && v == out[j]) {
          ++j;
          continue;
        }
        while (m < h && in[m] < v) next[o++] = in[m++];
        next[o++] = v;
      }
      while (m < h) next[o++] = in[m++];
      window.swap(next);
      d[x] = window[n / 2];
    }
  }
}

bool validMask(MedianMask m) {
  if (m.width <= 0 || m.height <= 0 || m.width % 2 == 0 || m.height % 2 == 0) return false;
  return m.shape == MedianShape::kRect || (m.shape == MedianShape::kCross && m.width == m.height);
}

}  // namespace

template <class T>
Status median(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, MedianMask mask) {
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  if (!validMask(mask)) return kBadArg;
  const int rw = mask.width / 2;
  const int rh = mask.height / 2;
  if (mask.shape == MedianShape::kCross)
    crossMedian(src, srcStep, dst, dstStep, size, rw);
  else if (mask.width * mask.height <= 9 || mask.width == 1)
    smallRectMedian(src, srcStep, dst, dstStep, size, rw, rh);
  else
    slidingRectMedian(src, srcStep, dst, dstStep, size, rw, rh);
  return kOk;
}

template <class T>
Status medianInterior(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                      MedianMask mask, MedianBorder border) {
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  if (!validMask(mask)) return kBadArg;
  const int rw = mask.width / 2;
  const int rh = mask.height / 2;
  const bool interior = size.width > 2 * rw && size.height > 2 * rh;
  if (interior) {
    median(rowAt(src, srcStep, rh) + rw, srcStep, rowAt(dst, dstStep, rh) + rw, dstStep,
           {size.width - 2 * rw, size.height - 2 * rh}, mask);
  }
  if (border == MedianBorder::kCopy) {
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * sizeof(T);
    for (int y = 0; y < size.height; ++y) {
      const T* s0 = rowAt(src, srcStep, y);
      T* d0 = rowAt(dst, dstStep, y);
      if (!interior || y < rh || y >= size.height - rh) {
        std::memcpy(d0, s0, rowBytes);
      } else {
        std::copy(s0, s0 + rw, d0);
        std::copy(s0 + size.width - rw, s0 + size.width, d0 + size.width - rw);
      }
    }
  }
  return kOk;
}

#define PRIM_MEDIAN_TYPES(X) X(std::uint8_t) X(std::int16_t) X(std::uint16_t)
#define PRIM_INSTANTIATE(T)                                                                       \
  template Status median<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, MedianMask);     \
  template Status medianInterior<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, MedianMask, MedianBorder);
PRIM_MEDIAN_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_MEDIAN_TYPES

}  // namespace prim
