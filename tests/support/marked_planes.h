// Planes for the oriented-filter tests: a plane (or three) inside a larger record with two columns and one row
// of marker padding on every side, so that a write outside the plane shows up in all(); and a picture with
// shading, an oblique edge, lines and grain, something for every orientation to find.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rklib/src/records/pimg.h"
#include "tests/support/oriented_reference.h"
#include "tests/support/pimg_view.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace qvtest {

template <class T>
void allocRecord(PIMG<T>* img, int w, int h) {
  allocImg(img, makeSize(w, h));
}
template <class T>
void allocRecord(PIMG3<T>* img, int w, int h) {
  allocImg3(img, makeSize(w, h));
}

inline constexpr short kPlaneMarker = 0x2bcd;

template <class T>
struct MarkedPlane {
  MarkedPlane(int w, int h) {
    allocRecord(big.get(), w + 4, h + 2);
    fillRecord(*big, 1, [](int, int, int) { return kPlaneMarker; });
    view = subView(*big, 2, 1, w, h);
  }
  T& at(int x, int y) { return view.row(y)[x]; }
  std::vector<T> all() const {
    std::vector<T> v;
    for (int y = 0; y < big->height; ++y) v.insert(v.end(), big->row(y), big->row(y) + big->width);
    return v;
  }
  // Whether every sample around the view still holds the marker.
  bool paddingIntact() const {
    for (int y = 0; y < big->height; ++y)
      for (int x = 0; x < big->width; ++x) {
        const bool inView = x >= 2 && y >= 1 && x < view.width + 2 && y < view.height + 1;
        if (!inView && big->row(y)[x] != T(kPlaneMarker)) return false;
      }
    return true;
  }
  ScopedImg<PIMG<T>> big;
  PIMG<T> view;
};

template <class T>
struct MarkedPlanes {
  MarkedPlanes(int w, int h) {
    allocRecord(big.get(), w + 4, h + 2);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < h + 2; ++y) std::fill(big->row(p, y), big->row(p, y) + w + 4, T(kPlaneMarker));
    view = subView(*big, 2, 1, w, h);
  }
  T& at(int p, int x, int y) { return view.row(p, y)[x]; }
  PIMG<T> plane(int p) const { return PIMG<T>{view.data[p], view.step, view.width, view.height}; }
  std::vector<T> all() const {
    std::vector<T> v;
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < big->height; ++y) v.insert(v.end(), big->row(p, y), big->row(p, y) + big->width);
    return v;
  }
  ScopedImg<PIMG3<T>> big;
  PIMG3<T> view;
};

inline short pictureSample(int x, int y, int plane, Rng* rng) {
  double v = 4000 + 37 * x - 21 * y + 900 * plane;
  if (2 * x + y > 40) v += 2500;
  if (x % 11 == 3) v -= 1500;
  if (y % 13 == 6) v += 1200;
  return static_cast<short>(v + rng->uniformInt(-300, 300));
}

template <class T>
void fillPicture(MarkedPlane<T>* img, std::uint64_t seed) {
  Rng rng(seed);
  for (int y = 0; y < img->view.height; ++y)
    for (int x = 0; x < img->view.width; ++x) img->at(x, y) = static_cast<T>(pictureSample(x, y, 0, &rng));
}
template <class T>
void fillPicture(MarkedPlanes<T>* img, std::uint64_t seed) {
  Rng rng(seed);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < img->view.height; ++y)
      for (int x = 0; x < img->view.width; ++x) img->at(p, x, y) = static_cast<T>(pictureSample(x, y, p, &rng));
}

template <class T>
PlaneD toPlaneD(const PIMG<T>& img) {
  PlaneD d{img.width, img.height, {}};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) d.v.push_back(img.row(y)[x]);
  return d;
}

inline bool inInterior(int x, int y, int w, int h) { return x >= 8 && y >= 8 && x < w - 8 && y < h - 8; }

}  // namespace qvtest
