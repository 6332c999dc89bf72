// Per-level threshold gains of the wavelet denoisers, looked up by a detail-size value.
#pragma once

namespace qvenh {


inline constexpr int kDtcwtGainLevels = 6;

// 20 rows of gains for levels 0..5; row r serves the value g = (r + 1) / 10.
extern const float dtcwtLevelGain[20][kDtcwtGainLevels];

// gains[l] for g: x = 10 g - 1; row 0 when x is not above 0 (or not a number), row 19 from x = 18.9 on, otherwise
// linear between rows floor(x) and floor(x) + 1. Returns 1.
int dtcwtGainLookup(float g, float gains[kDtcwtGainLevels]);

// A coefficient gain limited to [0, cap]: below 0 first, then above cap.
inline float clampGain(float g, float cap) {
  if (g < 0.f) g = 0.f;
  if (g > cap) g = cap;
  return g;
}

// Gain of a coefficient of magnitude m: the ramp (m - tau) * s, raised to the guide ratio r where that is
// larger, within [0, cap].
inline float rampGain(float m, float tau, float s, float r, float cap) {
  float g = (m - tau) * s;
  if (r > g) g = r;
  return clampGain(g, cap);
}

}  // namespace qvenh
