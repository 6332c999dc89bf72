// BT.601 studio-swing conversions. Every product is formed on its own and the sums run left to right, as the
// whole-plane passes (multiply into a scratch plane, add in place) would evaluate them.
#include <cstdint>

#include "prim/core/geometry.h"
#include "prim/core/saturate.h"
#include "rklib/src/colour/colour.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

struct Offsets {
  float y;
  float c;
};

Offsets studioOffsets(float lo, float hi) {
  const float range = hi - lo;
  return {0.0627451f * range, 0.5019608f * range};
}

struct Triple {
  float a, b, c;
};

inline Triple toYCbCr(float r, float g, float b, Offsets o) {
  float y = 0.257f * r;
  y += 0.504f * g;
  y += 0.098f * b;
  y += o.y;
  float cb = -0.148f * r;
  cb += -0.291f * g;
  cb += 0.439f * b;
  cb += o.c;
  float cr = 0.439f * r;
  cr += -0.368f * g;
  cr += -0.071f * b;
  cr += o.c;
  return {y, cb, cr};
}

inline Triple toRGB(float y, float cb, float cr, Offsets o) {
  y -= o.y;
  cb -= o.c;
  cr -= o.c;
  float r = 1.164f * y;
  r += 1.596f * cr;
  float g = 1.164f * y;
  g += -0.813f * cr;
  g += -0.392f * cb;
  float b = 1.164f * y;
  b += 2.017f * cb;
  return {r, g, b};
}

// 0 when the planes cannot be walked, 1 when there is nothing to do, 2 when they can.
int checkPlanes(const PIMG3<float>* p) {
  if (p == nullptr) return 0;
  if (p->width == 0 || p->height == 0) return p->width >= 0 && p->height >= 0 ? 1 : 0;
  for (float* plane : p->data)
    if (prim::checkRegion(plane, p->step, prim::Size{p->width, p->height}, sizeof(float)) != prim::kOk) return 0;
  return 2;
}

template <class Convert>
int convertPlanes(PIMG3<float>* p, Convert convert) {
  const int state = checkPlanes(p);
  if (state != 2) return state;
  for (int y = 0; y < p->height; ++y) {
    float* p0 = p->row(0, y);
    float* p1 = p->row(1, y);
    float* p2 = p->row(2, y);
#pragma omp simd
    for (int x = 0; x < p->width; ++x) {
      const Triple t = convert(p0[x], p1[x], p2[x]);
      p0[x] = t.a;
      p1[x] = t.b;
      p2[x] = t.c;
    }
  }
  return 1;
}

// Samples 1..3 of each four-sample pixel on the scale 0..32768, results clamped above at 32768 and rounded.
template <class Convert>
int convertAC4(void* pixels, int rowStep, int width, int height, Convert convert) {
  auto* base = static_cast<std::uint16_t*>(pixels);
  if (prim::checkRegion(base, rowStep, prim::Size{width, height}, 4 * sizeof(std::uint16_t)) != prim::kOk) return 0;
  const auto store = [](float v) { return prim::saturate<std::uint16_t>(v > 32768.f ? 32768.f : v); };
  for (int y = 0; y < height; ++y) {
    std::uint16_t* px = prim::rowAt(base, rowStep, y);
    for (int x = 0; x < width; ++x) {
      std::uint16_t* p = px + 4 * x;
      const Triple t = convert(static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3]));
      p[1] = store(t.a);
      p[2] = store(t.b);
      p[3] = store(t.c);
    }
  }
  return 1;
}

}  // namespace

int convertNone(void*, int, int, int) {
  return 1;
}

int RGB2YCbCr_32f_P3(PIMG3<float>* planes, float lo, float hi) {
  const Offsets o = studioOffsets(lo, hi);
  return convertPlanes(planes, [o](float r, float g, float b) { return toYCbCr(r, g, b, o); });
}

int YCbCr2RGB_32f_P3(PIMG3<float>* planes, float lo, float hi) {
  const Offsets o = studioOffsets(lo, hi);
  return convertPlanes(planes, [o](float y, float cb, float cr) { return toRGB(y, cb, cr, o); });
}

int RGB2YCbCr_16u_AC4(void* pixels, int rowStep, int width, int height) {
  const Offsets o = studioOffsets(0.f, 32768.f);
  return convertAC4(pixels, rowStep, width, height, [o](float r, float g, float b) { return toYCbCr(r, g, b, o); });
}

int YCbCr2RGB_16u_AC4(void* pixels, int rowStep, int width, int height) {
  const Offsets o = studioOffsets(0.f, 32768.f);
  return convertAC4(pixels, rowStep, width, height, [o](float y, float cb, float cr) { return toRGB(y, cb, cr, o); });
}

}  // namespace rklib
