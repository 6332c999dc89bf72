// Reading and filling the samples of plain records in tests, plane by plane.
#pragma once

#include <cstdint>
#include <vector>

#include "rklib/src/records/pimg.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace qvtest {

// The samples of a record, row after row.
template <class T>
std::vector<T> pixels(const PIMG<T>& img) {
  std::vector<T> v;
  for (int y = 0; y < img.height; ++y) v.insert(v.end(), img.row(y), img.row(y) + img.width);
  return v;
}

template <class T>
PIMG<T> planeOf(const PIMG3<T>& img, int p) {
  return PIMG<T>{img.data[p], img.step, img.width, img.height};
}

// The samples of planes 0, 1, 2 one after the other.
template <class T>
std::vector<T> pixels3(const PIMG3<T>& img) {
  std::vector<T> v;
  for (int p = 0; p < 3; ++p) {
    const auto plane = pixels(planeOf(img, p));
    v.insert(v.end(), plane.begin(), plane.end());
  }
  return v;
}

// Uniform samples in [lo, hi), the same on every platform for a seed.
template <class T>
void fillRandom(const PIMG<T>& img, double lo, double hi, std::uint64_t seed) {
  const auto v = randomSamples<T>(static_cast<std::size_t>(img.width) * img.height, lo, hi, seed);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.row(y)[x] = v[static_cast<std::size_t>(y) * img.width + x];
}

template <class T>
void fillRandom3(const PIMG3<T>& img, double lo, double hi, std::uint64_t seed) {
  for (int p = 0; p < 3; ++p) fillRandom(planeOf(img, p), lo, hi, seed + p);
}

}  // namespace qvtest
