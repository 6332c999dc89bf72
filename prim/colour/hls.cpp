/*
 * In-place RGB to HLS and back on three float planes. convertP3 checks each plane against its own
 * step. For every pixel it clamps the three samples with unit and passes them by value to toHls or
 * toRgb. Those write their results through references to the same samples; because the inputs were
 * already copied into the call, the writes cannot disturb them.
 */
#include "prim/colour/hls.h"

namespace prim {
namespace {

// NaN fails both comparisons and becomes 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

void toHls(float r, float g, float b, float& h, float& l, float& s) {
  const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const float delta = mx - mn, sum = mx + mn;
  l = sum / 2.0f;
  // A grey pixel: hue and saturation are 0, and toRgb maps s 0 back to r = g = b = l.
  if (delta <= 1.1920929e-7f) {
    h = s = 0.0f;
    return;
  }
  // sum is positive here, since delta > 0 needs mx > 0, and 2 - mx - mn is positive, since mn < mx
  // <= 1.
  s = l <= 0.5f ? delta / sum : delta / (2.0f - mx - mn);
  float hue;
  if (r == mx)
    hue = 60.0f * (g - b) / delta;
  else if (g == mx)
    hue = 60.0f * (b - r) / delta + 120.0f;
  else
    hue = 60.0f * (r - g) / delta + 240.0f;
  // E.g. r 1, g 0, b 0.5 gives -30, stored as 330 degrees, so h is about 0.917.
  if (hue < 0.0f) hue = hue + 360.0f;
  h = hue / 360.0f;
}

float channel(float m1, float m2, float t) {
  if (t < 60.0f) return m1 + (m2 - m1) * t / 60.0f;
  if (t < 180.0f) return m2;
  if (t < 240.0f) return m1 + (m2 - m1) * (240.0f - t) / 60.0f;
  return m1;
}

void toRgb(float h, float l, float s, float& r, float& g, float& b) {
  if (s == 0.0f) {
    r = g = b = l;
    return;
  }
  // Worked example with h 30/360, l 0.5, s 1: m2 is 1 and m1 is 0. Red at 150 degrees gives 1,
  // green at 30 gives 0.5 and blue at 270 gives 0, so the pixel (1, 0.5, 0) survives the round
  // trip.
  const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float m1 = 2.0f * l - m2;
  const float hue = 360.0f * h;
  float tr = hue + 120.0f;
  if (tr > 360.0f) tr = tr - 360.0f;
  float tb = hue - 120.0f;
  if (tb < 0.0f) tb = tb + 360.0f;
  r = channel(m1, m2, tr);
  g = channel(m1, m2, hue);
  b = channel(m1, m2, tb);
}

template <class Convert>
Status convertP3(float* const planes[3], const std::ptrdiff_t steps[3], Size size, Convert convert) {
  if (planes == nullptr || steps == nullptr) return kNullPtr;
  for (int c = 0; c < 3; ++c) {
    const Status st = checkRegion(planes[c], steps[c], size, sizeof(float));
    if (st != kOk) return st;
  }
  for (int y = 0; y < size.height; ++y) {
    float* p0 = rowAt(planes[0], steps[0], y);
    float* p1 = rowAt(planes[1], steps[1], y);
    float* p2 = rowAt(planes[2], steps[2], y);
    for (int x = 0; x < size.width; ++x) convert(unit(p0[x]), unit(p1[x]), unit(p2[x]), p0[x], p1[x], p2[x]);
  }
  return kOk;
}

}  // namespace

Status rgbToHlsP3(float* const planes[3], const std::ptrdiff_t steps[3], Size size) {
  return convertP3(planes, steps, size, toHls);
}

Status hlsToRgbP3(float* const planes[3], const std::ptrdiff_t steps[3], Size size) {
  return convertP3(planes, steps, size, toRgb);
}

}  // namespace prim
