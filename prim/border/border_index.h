// Border modes of the bordered filters, the one rule that maps a position outside a line of samples to the sample
// it reads, and a bordered copy of a row into scratch.
#pragma once

#include <cstddef>

namespace prim {

enum class BorderType : int {
  kConstant = 0,   // a given value
  kReplicate = 1,  // the edge sample repeated
  kMirror = 2,     // mirrored with the edge sample repeated: -1 -> 0, -2 -> 1, n -> n - 1
  kWrap = 3        // periodic: -1 -> n - 1, n -> 0
};

inline bool isBorderType(int type) { return type >= 0 && type <= 3; }

// The index in 0..n-1 that position i of a line of n > 0 samples reads, for any i (kernels longer than the
// line fold as often as needed), or -1 for a constant border outside the line.
inline int borderIndex(std::ptrdiff_t i, int n, BorderType type) {
  if (i >= 0 && i < n) return static_cast<int>(i);
  switch (type) {
    case BorderType::kConstant:
      return -1;
    case BorderType::kReplicate:
      return i < 0 ? 0 : n - 1;
    case BorderType::kMirror: {
      const std::ptrdiff_t period = 2 * static_cast<std::ptrdiff_t>(n);
      std::ptrdiff_t r = i % period;
      if (r < 0) r += period;
      return static_cast<int>(r < n ? r : period - 1 - r);
    }
    case BorderType::kWrap: {
      std::ptrdiff_t r = i % n;
      return static_cast<int>(r < 0 ? r + n : r);
    }
  }
  return -1;
}

// out[-before .. width + after - 1] = row[borderIndex(x)], or `value` where the border is constant.
template <class T>
void borderedRow(const T* row, int width, int before, int after, BorderType type, T value, T* out) {
  for (int x = -before; x < 0; ++x) {
    const int j = borderIndex(x, width, type);
    out[x] = j < 0 ? value : row[j];
  }
  for (int x = 0; x < width; ++x) out[x] = row[x];
  for (int x = width; x < width + after; ++x) {
    const int j = borderIndex(x, width, type);
    out[x] = j < 0 ? value : row[j];
  }
}

}  // namespace prim
