// YUV conversions on rectangles. The per-pixel order is that of the single-scratch-plane formulation: a
// channel is scaled successively (0.587 G, then x -0.49233389 for -0.289 G, then x 1.7820069 for -0.515 G)
// and each partial product is added to its plane.
#include <algorithm>
#include <cstdint>

#include "prim/core/geometry.h"
#include "prim/core/saturate.h"
#include "rklib/src/colour/colour.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

struct Triple {
  float a, b, c;
};

inline Triple toYUV(float r, float g, float b) {
  float y = 0.299f * r;
  float u = -0.147f * r;
  float v = 0.615f * r;
  float s = g * 0.587f;
  y += s;
  s *= -0.49233389f;
  u += s;
  s *= 1.7820069f;
  v += s;
  s = b * 0.114f;
  y += s;
  s *= 3.8245614f;
  u += s;
  s *= -0.22935781f;
  v += s;
  return {y, u, v};
}

// This computes g = y - 0.394 (u + 1.4746193 v), which is y - 0.394 u - 0.581 v.
inline Triple toRGB(float y, float u, float v) {
  float r = 1.14f * v;
  r += y;
  float b = 2.032f * u;
  b += y;
  float g = 1.4746193f * v;
  g += u;
  g *= -0.394f;
  g += y;
  return {r, g, b};
}

// Only negative fields are rejected here; a rectangle with zero width or height stays valid.
bool validRect(ImgRect r) {
  return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0;
}

// The sums are formed in 64 bits, so x = INT_MAX with width 1 is rejected instead of wrapping to a
// negative int.
bool rectInside(ImgRect r, int width, int height) {
  return static_cast<long long>(r.x) + r.width <= width && static_cast<long long>(r.y) + r.height <= height;
}

bool emptyRect(ImgRect r) {
  return r.width == 0 || r.height == 0;
}

// The region checked starts at the rectangle's first pixel, so it covers only the rectangle's rows
// and columns.
template <class T>
bool walkable(const PIMG<T>* img, ImgRect r, int channels) {
  if (img->data == nullptr) return false;
  return prim::checkRegion(img->row(r.y) + static_cast<std::ptrdiff_t>(r.x) * channels, img->step,
                           prim::Size{r.width, r.height}, sizeof(T) * channels) == prim::kOk;
}

// All three planes must have data and must be walkable over the rectangle.
template <class T>
bool walkable(const PIMG3<T>* img, ImgRect r) {
  for (int k = 0; k < 3; ++k)
    if (img->data[k] == nullptr ||
        prim::checkRegion(img->row(k, r.y) + r.x, img->step, prim::Size{r.width, r.height}, sizeof(T)) != prim::kOk)
      return false;
  return true;
}

// The rectangle is read and written at the same (x, y) in both records, so it must lie inside
// both.
template <class S, class D, class Store>
void interleavedToPlanes(const PIMG<S>* src, const PIMG3<D>* dst, ImgRect r, Store store) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    const S* s = src->row(y) + static_cast<std::ptrdiff_t>(r.x) * 3;
    D* p0 = dst->row(0, y) + r.x;
    D* p1 = dst->row(1, y) + r.x;
    D* p2 = dst->row(2, y) + r.x;
#pragma omp simd
    for (int x = 0; x < r.width; ++x) {
      const Triple t =
          toYUV(static_cast<float>(s[3 * x]), static_cast<float>(s[3 * x + 1]), static_cast<float>(s[3 * x + 2]));
      p0[x] = store(t.a);
      p1[x] = store(t.b);
      p2[x] = store(t.c);
    }
  }
}

template <class S, class D, class Store>
void planesToInterleaved(const PIMG3<S>* src, const PIMG<D>* dst, ImgRect r, Store store) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    const S* p0 = src->row(0, y) + r.x;
    const S* p1 = src->row(1, y) + r.x;
    const S* p2 = src->row(2, y) + r.x;
    D* d = dst->row(y) + static_cast<std::ptrdiff_t>(r.x) * 3;
#pragma omp simd
    for (int x = 0; x < r.width; ++x) {
      const Triple t = toRGB(static_cast<float>(p0[x]), static_cast<float>(p1[x]), static_cast<float>(p2[x]));
      d[3 * x] = store(t.a);
      d[3 * x + 1] = store(t.b);
      d[3 * x + 2] = store(t.c);
    }
  }
}

// Zeroes the samples of a plane of width x height pixels (`channels` samples each) outside the rectangle.
template <class T>
void clearOutside(T* base, int step, int width, int height, int channels, ImgRect r) {
  const std::ptrdiff_t rowSamples = static_cast<std::ptrdiff_t>(width) * channels;
  const std::ptrdiff_t x0 = static_cast<std::ptrdiff_t>(r.x) * channels;
  const std::ptrdiff_t x1 = x0 + static_cast<std::ptrdiff_t>(r.width) * channels;
  for (int y = 0; y < height; ++y) {
    T* row = prim::rowAt(base, step, y);
    // Rows above or below the rectangle, and every row when the width is 0, are cleared in full.
    if (y < r.y || y >= r.y + r.height || r.width == 0) {
      std::fill(row, row + rowSamples, T(0));
    } else {
      std::fill(row, row + x0, T(0));
      std::fill(row + x1, row + rowSamples, T(0));
    }
  }
}

// The float conversions store results unchanged: no rounding and no clamping.
const auto keepFloat = [](float v) { return v; };

// The 16-bit wrappers: dst takes src's size, the rectangle is converted and the rest of dst is zero.
template <class D, class Store>
int planesToInterleaved16(const PIMG3<short>* src, PIMG<D>* dst, ImgRect r, Store store) {
  // The rectangle and the source are checked before dst is resized, so a refused call leaves dst
  // as it was.
  if (!validRect(r) || !rectInside(r, src->width, src->height)) return 0;
  if (!emptyRect(r) && !walkable(src, r)) return 0;
  fitImg(dst, makeSize(src->width, src->height), 3);
  // A zero-sized source returns 1 after the resize, with nothing to clear or convert.
  if (src->width == 0 || src->height == 0) return 1;
  if (!walkable(dst, ImgRect{0, 0, src->width, src->height}, 3)) return 0;
  // Zeroing comes first; the conversion then fills the rectangle.
  clearOutside(dst->data, dst->step, dst->width, dst->height, 3, r);
  planesToInterleaved(src, dst, r, store);
  return 1;
}

}  // namespace

// The float conversions never resize; the rectangle must fit both records, and an empty one
// returns 1 without looking at the data.
int RGB2YUV_32f_C3P3R(const PIMG<float>* src, PIMG3<float>* dst, ImgRect rect) {
  if (!validRect(rect) || !rectInside(rect, src->width, src->height) || !rectInside(rect, dst->width, dst->height))
    return 0;
  if (emptyRect(rect)) return 1;
  if (!walkable(src, rect, 3) || !walkable(dst, rect)) return 0;
  interleavedToPlanes(src, dst, rect, keepFloat);
  return 1;
}

int YUV2RGB_32f_P3C3R(const PIMG3<float>* src, PIMG<float>* dst, ImgRect rect) {
  if (!validRect(rect) || !rectInside(rect, src->width, src->height) || !rectInside(rect, dst->width, dst->height))
    return 0;
  if (emptyRect(rect)) return 1;
  if (!walkable(src, rect) || !walkable(dst, rect, 3)) return 0;
  planesToInterleaved(src, dst, rect, keepFloat);
  return 1;
}

int RGB2YUV_16u16s_C3P3R(const PIMG<unsigned short>* src, PIMG3<short>* dst, ImgRect rect) {
  if (!validRect(rect) || !rectInside(rect, src->width, src->height)) return 0;
  if (!emptyRect(rect) && !walkable(src, rect, 3)) return 0;
  // Validation happens before the resize, as in planesToInterleaved16; the resize is followed by
  // clearing outside the rectangle in each plane.
  fitImg3(dst, makeSize(src->width, src->height));
  if (src->width == 0 || src->height == 0) return 1;
  if (!walkable(dst, ImgRect{0, 0, src->width, src->height})) return 0;
  for (short* plane : dst->data) clearOutside(plane, dst->step, dst->width, dst->height, 1, rect);
  interleavedToPlanes(src, dst, rect, [](float v) { return prim::saturate<std::int16_t>(v); });
  return 1;
}

// A null rectangle gives 0 with dst untouched.
int RGB2YUV_16u16s_C3P3R(const PIMG<unsigned short>* src, PIMG3<short>* dst, const ImgRect* rect) {
  return rect == nullptr ? 0 : RGB2YUV_16u16s_C3P3R(src, dst, *rect);
}

// Each triple is read in full before any of its samples is overwritten, so the conversion can run
// in place.
int YUV2RGB_16s_C3IR(short* pixels, int rowStep, int width, int height) {
  if (prim::checkRegion(pixels, rowStep, prim::Size{width, height}, 3 * sizeof(short)) != prim::kOk) return 0;
  for (int y = 0; y < height; ++y) {
    short* px = prim::rowAt(pixels, rowStep, y);
    for (int x = 0; x < width; ++x, px += 3) {
      const Triple t = toRGB(px[0], px[1], px[2]);
      px[0] = prim::saturate<std::int16_t>(t.a);
      px[1] = prim::saturate<std::int16_t>(t.b);
      px[2] = prim::saturate<std::int16_t>(t.c);
    }
  }
  return 1;
}

int YUV2RGB_16s_P3C3R(const PIMG3<short>* src, PIMG<short>* dst, ImgRect rect) {
  // Saturating to 16-bit signed is the clamp at 32767 (and at -32768).
  return planesToInterleaved16(src, dst, rect, [](float v) { return prim::saturate<std::int16_t>(v); });
}

// A null rectangle gives 0 with dst untouched.
int YUV2RGB_16s_P3C3R(const PIMG3<short>* src, PIMG<short>* dst, const ImgRect* rect) {
  return rect == nullptr ? 0 : YUV2RGB_16s_P3C3R(src, dst, *rect);
}

// Values are clamped at 32767 first, then saturation to unsigned 16 bits turns negatives into 0.
int YUV2RGB_16s16u_P3C3R(const PIMG3<short>* src, PIMG<unsigned short>* dst, ImgRect rect) {
  return planesToInterleaved16(src, dst, rect,
                               [](float v) { return prim::saturate<std::uint16_t>(v > 32767.f ? 32767.f : v); });
}

}  // namespace rklib
