// Slow references of the difference maps, written step by step from their definitions on plain int images: every
// step is one whole-image operation, rounding done in double with the default (ties-to-even) mode.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rklib/src/records/pimg.h"

namespace qvtest::ref {

// A w x h image of int samples.
struct Plane {
  int w = 0, h = 0;
  // Samples are stored row-major at index y * w + x, so v always holds exactly w * h values; the
  // product is formed in std::size_t.
  std::vector<int> v;
  Plane() = default;
  Plane(int width, int height, int fill = 0) : w(width), h(height), v(static_cast<std::size_t>(width) * height, fill) {}
  // Neither accessor checks bounds: x must lie in 0..w-1 and y in 0..h-1.
  int& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
  int at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};
using Frame = std::vector<Plane>;  // three planes

// Sample ranges.
enum class Depth { k8, k16 };
// Clamps to 0..255 for k8 and to -32768..32767 for k16, e.g. sat(300, k8) = 255 and sat(-40000,
// k16) = -32768.
inline int sat(long long v, Depth d) {
  const long long lo = d == Depth::k8 ? 0 : -32768, hi = d == Depth::k8 ? 255 : 32767;
  return static_cast<int>(std::min(std::max(v, lo), hi));
}
// nearbyint follows the current rounding mode, which by default rounds to nearest with ties to
// even: rne(2.5) = 2, rne(3.5) = 4.
inline int rne(double v) {
  return static_cast<int>(std::nearbyint(v));
}

// Copies row by row through row(y), so any padding in the record's rows is dropped.
template <class T>
Plane fromRecord(const rklib::PIMG<T>& r) {
  Plane p(r.width, r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) p.at(x, y) = r.row(y)[x];
  return p;
}
template <class T>
Frame fromRecord(const rklib::PIMG3<T>& r) {
  Frame f;
  // Each plane becomes a one-plane record that shares the three-plane record's step, width and
  // height.
  for (int k = 0; k < 3; ++k) f.push_back(fromRecord(rklib::PIMG<T>{r.data[k], r.step, r.width, r.height}));
  return f;
}

// X[x]: the w x h window of an image from (x, y).
inline Plane at(const Plane& f, int x, int y, int w, int h) {
  // The assert is the only range check on the window, and it is removed when NDEBUG is defined.
  assert(x >= 0 && y >= 0 && x + w <= f.w && y + h <= f.h);
  Plane p(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) p.at(i, j) = f.at(x + i, y + j);
  return p;
}

template <class Op>
Plane map2(const Plane& a, const Plane& b, Op op) {
  // The output takes a's size; b must hold at least as many samples as a.
  Plane p(a.w, a.h);
  for (std::size_t i = 0; i < p.v.size(); ++i) p.v[i] = op(a.v[i], b.v[i]);
  return p;
}
template <class Op>
Plane map1(const Plane& a, Op op) {
  Plane p(a.w, a.h);
  for (std::size_t i = 0; i < p.v.size(); ++i) p.v[i] = op(a.v[i]);
  return p;
}

// D: 8-bit exact; 16-bit the saturated difference, then its saturated magnitude.
inline Plane D(const Plane& a, const Plane& b, Depth d) {
  // For 0..255 inputs the plain magnitude already fits, so no clamping is needed.
  if (d == Depth::k8) return map2(a, b, [](int x, int y) { return std::abs(x - y); });
  // The difference saturates before the magnitude is taken. For x = -32768 and y = 1, -32769
  // becomes -32768, whose magnitude 32768 saturates again to 32767.
  return map2(a, b, [d](int x, int y) { return sat(std::llabs(sat(static_cast<long long>(x) - y, d)), d); });
}
inline Plane avg(const Plane& a, const Plane& b, Depth d) {
  // (x + y) / 2.0 is exact in double, so ties fall only on halves and go to even: avg(1, 2) = 2,
  // avg(2, 3) = 2, avg(3, 4) = 4.
  return map2(a, b, [d](int x, int y) { return sat(rne((x + y) / 2.0), d); });
}
inline Plane add(const Plane& a, const Plane& b, Depth d) {
  return map2(a, b, [d](int x, int y) { return sat(static_cast<long long>(x) + y, d); });
}
inline Plane addC(const Plane& a, int c, Depth d) {
  return map1(a, [c, d](int x) { return sat(static_cast<long long>(x) + c, d); });
}
inline Plane gain(const Plane& a, int g, Depth d) {
  // g is in 64ths, so 64 is unity. With g = 96, x = 10 gives 15, and x = 3 gives 4.5, which rounds
  // to 4.
  return map1(a, [g, d](int x) { return sat(rne(static_cast<double>(x) * g / 64.0), d); });
}
inline Plane maxOf(const Plane& a, const Plane& b) {
  return map2(a, b, [](int x, int y) { return std::max(x, y); });
}

// Five-sample cross median into the interior; the 1-sample ring keeps its values.
inline Plane med3(const Plane& a) {
  // Starting from a copy keeps the ring of width one, and whole images under 3 rows or columns,
  // unchanged. Medians read only from a, so no result feeds a later one.
  Plane out = a;
  for (int y = 1; y + 1 < a.h; ++y)
    for (int x = 1; x + 1 < a.w; ++x) {
      int s[5] = {a.at(x, y - 1), a.at(x - 1, y), a.at(x, y), a.at(x + 1, y), a.at(x, y + 1)};
      std::sort(s, s + 5);
      out.at(x, y) = s[2];
    }
  return out;
}

// The (2r+1)^2 mean of src written into dst from `border` samples in; the rest of dst kept.
inline void boxInto(const Plane& src, Plane& dst, int r, int border) {
  // r = 2 gives n = 25. border must be at least r so that every tap stays inside src. The mean
  // needs no clamping because it stays within the sample range.
  const int n = (2 * r + 1) * (2 * r + 1);
  for (int y = border; y < src.h - border; ++y)
    for (int x = border; x < src.w - border; ++x) {
      long long s = 0;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) s += src.at(x + i, y + j);
      dst.at(x, y) = rne(static_cast<double>(s) / n);
    }
}

// The 9-tap Gaussian of a sigma in both directions (8-bit samples unless told): taps int(512 exp(-k^2 /
// (2 sigma^2))) over their sum, rounded. The vertical pass goes into a work image over the rows whose taps fit (the other rows are
// copied); the horizontal pass goes from the work image back into the columns whose taps fit. Only for
// sigma > 0.8.
inline Plane gauss(const Plane& a, float sigma, Depth depth = Depth::k8) {
  // The negated test also returns NaN sigmas unchanged.
  if (!(sigma > 0.8f)) return a;
  int taps[9], sum = 0;
  const double s2 = static_cast<double>(sigma * sigma);
  for (int k = -4; k <= 4; ++k) {
    // For sigma = 1 the taps are 0, 5, 69, 310, 512, 310, 69, 5, 0, whose sum is 1280.
    taps[k + 4] = static_cast<int>(512.0 * std::exp(-0.5 * k * k / s2));
    sum += taps[k + 4];
  }
  // Rows within 4 of the top or bottom keep a in work. Columns within 4 of either side keep a in
  // out, so they are never filtered, not even vertically.
  Plane work = a, out = a;
  for (int y = 4; y + 4 < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      long long s = 0;
      for (int k = -4; k <= 4; ++k) s += static_cast<long long>(taps[k + 4]) * a.at(x, y + k);
      work.at(x, y) = sat(rne(static_cast<double>(s) / sum), depth);
    }
  for (int y = 0; y < a.h; ++y)
    for (int x = 4; x + 4 < a.w; ++x) {
      long long s = 0;
      for (int k = -4; k <= 4; ++k) s += static_cast<long long>(taps[k + 4]) * work.at(x + k, y);
      out.at(x, y) = sat(rne(static_cast<double>(s) / sum), depth);
    }
  return out;
}

// ---- The members.

struct PairOut {
  // cost is the map and value holds the per-plane samples. What work1 holds depends on the
  // producing function, and it may be left empty.
  Plane cost, work1;
  Frame value;
};

// The chroma term of one pair map: per chroma plane combine(pairs), then avg of the two, then the gain unless 64.
template <class Combine>
Plane chromaTerm(int g, Combine combine) {
  // Planes 1 and 2 are each combined, then averaged at 8-bit depth whatever the caller's depth.
  Plane t = avg(combine(1), combine(2), Depth::k8);
  return g == 64 ? t : gain(t, g, Depth::k8);
}

// diffMap3 / diffMap2 (one plane) and the three-plane forms (chromaGain < 0 for one plane). sigma < 0: box5 tail.
inline PairOut pairMap(const Frame& R, const Frame& P, const Frame& Q, int cg, int lg, float sigma, int xR, int yR,
                       int xP, int yP, int xQ, int yQ, int w, int h, Depth d) {
  // Each call cuts a fresh window, so every use re-reads the source frame.
  auto Rk = [&](int k) { return at(R[k], xR, yR, w, h); };
  auto Pk = [&](int k) { return at(P[k], xP, yP, w, h); };
  auto Qk = [&](int k) { return at(Q[k], xQ, yQ, w, h); };
  Plane cost = D(Pk(0), Rk(0), d);
  Plane work2 = D(Qk(0), Rk(0), d);
  // The nested averages weight D(Q,P) by 1/2 and each reference difference by 1/4. Differences 8,
  // 4 and 12 give avg(8, 4) = 6, then avg(6, 12) = 9.
  cost = avg(cost, work2, d);
  Plane work1 = D(Qk(0), Pk(0), d);
  cost = avg(cost, work1, d);
  const bool planes3 = cg >= 0;
  // The chroma term needs both three planes and cg above 8; cg values from 0 to 8 add nothing.
  if (planes3 && cg > 8)
    cost = add(cost, chromaTerm(cg, [&](int k) { return avg(D(Pk(k), Rk(k), d), D(Qk(k), Rk(k), d), d); }), d);
  // The luma gain applies only above 64; smaller values leave cost unscaled.
  if (lg > 64) cost = gain(cost, lg, d);
  cost = med3(cost);
  // work1 keeps the median-filtered map from before smoothing.
  work1 = cost;
  // With sigma below 0, the outer two-sample ring of cost stays at its median-filtered values,
  // because only the interior is overwritten.
  if (sigma < 0)
    boxInto(work1, cost, 2, 2);
  else
    cost = gauss(cost, sigma);
  Frame value;
  for (int k = 0; k < (planes3 ? 3 : 1); ++k) value.push_back(avg(Pk(k), Qk(k), d));
  return {cost, work1, value};
}

inline PairOut refMap(const Frame& R, int w, int h, float sigma, int cg, int lg, int xR, int yR, const Frame& P, int xP,
                      int yP, const Frame& Q, int xQ, int yQ) {
  const Depth d = Depth::k8;
  auto Rk = [&](int k) { return at(R[k], xR, yR, w, h); };
  auto Pk = [&](int k) { return at(P[k], xP, yP, w, h); };
  auto Qk = [&](int k) { return at(Q[k], xQ, yQ, w, h); };
  // Unlike pairMap, there is no D(Q,P) term here, and the gain is applied after the Gaussian
  // rather than before it.
  Plane cost = avg(D(Rk(0), Qk(0), d), D(Rk(0), Pk(0), d), d);
  if (cg > 8)
    cost = add(cost, chromaTerm(cg, [&](int k) { return avg(D(Pk(k), Rk(k), d), D(Qk(k), Rk(k), d), d); }), d);
  cost = gauss(med3(cost), sigma);
  if (lg > 64) cost = gain(cost, lg, d);
  Frame value;
  for (int k = 0; k < 3; ++k) value.push_back(avg(Pk(k), Qk(k), d));
  return {cost, {}, value};
}

// diffMapSum3 (offset 0) and diffMapSum2; the pair image goes into work1.
inline PairOut sumMap(const Frame& R, const Frame& P, const Frame& Q, const Frame& VP, const Frame& VQ, float sigma,
                      int cg, int lg, int offset, int xR, int yR, int xP, int yP, int xQ, int yQ, int w, int h) {
  const Depth d = Depth::k8;
  auto Rk = [&](int k) { return at(R[k], xR, yR, w, h); };
  auto Pk = [&](int k) { return at(P[k], xP, yP, w, h); };
  auto Qk = [&](int k) { return at(Q[k], xQ, yQ, w, h); };
  // Terms are added, not averaged, so the cost saturates at 255.
  Plane cost = add(D(Rk(0), Pk(0), d), D(Rk(0), Qk(0), d), d);
  if (cg > 8)
    cost = add(cost, chromaTerm(cg, [&](int k) { return add(D(Pk(k), Rk(k), d), D(Qk(k), Rk(k), d), d); }), d);
  if (lg > 64) cost = gain(cost, lg, d);
  cost = gauss(cost, sigma);
  // The pair difference is not smoothed. The offset is added to both images only after the
  // Gaussian.
  Plane pair = D(Pk(0), Qk(0), d);
  if (offset != 0) {
    cost = addC(cost, offset, d);
    pair = addC(pair, offset, d);
  }
  Frame value;
  for (int k = 0; k < 3; ++k) value.push_back(avg(at(VP[k], xP, yP, w, h), at(VQ[k], xQ, yQ, w, h), d));
  return {cost, pair, value};
}

// diffMapMax; rough goes into work1.
inline PairOut maxMap(const Plane& G1, int w, int h, float sigma, int cg, int lg, const Frame& P, int xP, int yP,
                      const Frame& Q, int xQ, int yQ, int x1, int y1, const Plane& G2, int x2, int y2, int x3, int y3,
                      const Plane& G3, int x4, int y4) {
  const Depth d = Depth::k8;
  auto Pk = [&](int k) { return at(P[k], xP, yP, w, h); };
  auto Qk = [&](int k) { return at(Q[k], xQ, yQ, w, h); };
  Plane cost = D(Pk(0), Qk(0), d);
  const Plane t =
      avg(D(at(G1, x1, y1, w, h), at(G2, x2, y2, w, h), d), D(at(G1, x3, y3, w, h), at(G3, x4, y4, w, h), d), d);
  cost = maxOf(cost, t);
  // Each pixel also takes t from the row below, while the last row keeps only its own. With D = 5,
  // t = 3 here and t = 7 below, the result is 7.
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x < w; ++x)
      if (t.at(x, y + 1) > cost.at(x, y)) cost.at(x, y) = t.at(x, y + 1);
  if (cg > 8) cost = add(cost, chromaTerm(cg, [&](int k) { return D(Pk(k), Qk(k), d); }), d);
  if (lg > 64) cost = gain(cost, lg, d);
  cost = med3(cost);
  const Plane rough = cost;
  cost = gauss(cost, sigma);
  Frame value;
  for (int k = 0; k < 3; ++k) value.push_back(avg(Pk(k), Qk(k), d));
  return {cost, rough, value};
}

inline PairOut selfMap(const Frame& P, int w, int h, float sigma, int cg, int lg, int xP1, int yP1, int xP2, int yP2) {
  const Depth d = Depth::k8;
  auto Ak = [&](int k) { return at(P[k], xP1, yP1, w, h); };
  auto Bk = [&](int k) { return at(P[k], xP2, yP2, w, h); };
  Plane cost = D(Ak(0), Bk(0), d);
  if (cg > 8) cost = add(cost, chromaTerm(cg, [&](int k) { return D(Ak(k), Bk(k), d); }), d);
  // Unlike the other maps, any gain other than 64 is applied, including values below 64.
  if (lg != 64) cost = gain(cost, lg, d);
  cost = med3(cost);
  const Plane rough = cost;
  cost = gauss(cost, sigma);
  Frame value;
  for (int k = 0; k < 3; ++k) value.push_back(avg(Ak(k), Bk(k), d));
  return {cost, rough, value};
}

struct FieldOut {
  Plane cost, payload;
  Frame value;
};

// diffMapFieldT_16s / _8u (cg < 0) and diffMapFieldT_8uP3 (cg >= 0: F, P, Q are three-plane, the rest Y only).
inline FieldOut fieldT(const Frame& F, const Plane& Gc, const Plane& Gs, int x0, int y0, int w, int h, float sigma,
                       int cg, int scale, const Frame& P, const Plane& Pg, int xp, int yp, const Frame& Q,
                       const Plane& Qg, int xq, int yq, const Plane& Mg, int xm, int ym, Depth d) {
  const bool planes3 = cg >= 0;
  const Plane gs = at(Gs, x0, y0, w, h), gc = at(Gc, x0, y0, w, h), pg = at(Pg, xp, yp, w, h),
              qg = at(Qg, xq, yq, w, h), mg = at(Mg, xm, ym, w, h);
  // cost starts as D(pg,gs). payload then becomes D(qg,gc) + cost, so on the three-plane path
  // D(pg,gs) is counted twice before the Gaussian.
  Plane cost = D(pg, gs, d);
  Plane payload = D(qg, gc, d);
  payload = add(payload, cost, d);
  if (!planes3) {
    // The outer two-sample ring of cost keeps D(pg,gs), and the one-plane gain scales cost only
    // here.
    boxInto(payload, cost, 2, 2);
    if (scale != 64) cost = gain(cost, scale, d);
  } else {
    cost = gauss(add(cost, payload, d), sigma);
  }
  // payload is rebuilt from scratch; its earlier value served only to form cost.
  payload = D(qg, gc, d);
  const Plane copy = payload;
  // The copy keeps each row's average using the unmodified row below; the last row keeps its own
  // values.
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x < w; ++x) payload.at(x, y) = sat(rne((payload.at(x, y) + copy.at(x, y + 1)) / 2.0), d);
  payload = avg(payload, D(mg, pg, d), d);
  if (planes3 && cg > 8)
    payload =
        add(payload, chromaTerm(cg, [&](int k) { return D(at(F[k], x0, y0, w, h), at(Q[k], xq, yq, w, h), d); }), d);
  // Three-plane forms scale only above 64 and then scale cost too. One-plane forms scale payload
  // alone whenever scale differs from 64.
  if (planes3 ? scale > 64 : scale != 64) {
    payload = gain(payload, scale, d);
    if (planes3) cost = gain(cost, scale, d);
  }
  Frame value;
  // value holds P's samples unchanged, not an average.
  for (int k = 0; k < (planes3 ? 3 : 1); ++k) value.push_back(at(P[k], xp, yp, w, h));
  return {cost, payload, value};
}

// diffMapFieldS_16s / _8u (cg < 0), diffMapFieldS_8uP3 (fixed = false) and diffMapFieldSG_8uP3 (fixed = true).
inline FieldOut fieldS(const Frame& F, const Plane& Gc, const Plane& Gs, int w, int h, float sigma, int cg, int scale,
                       int pen, int x0, int y0, int xu, int yu, int xv, int yv, bool fixed, Depth d) {
  const bool planes3 = cg >= 0;
  const Plane gu = at(Gc, xu, yu, w, h), gv = at(Gc, xv, yv, w, h), gs = at(Gs, x0, y0, w, h);
  auto Fu = [&](int k) { return at(F[k], xu, yu, w, h); };
  auto Fv = [&](int k) { return at(F[k], xv, yv, w, h); };
  Plane cost, payload;
  if (!planes3) {
    payload = avg(D(gu, gs, d), D(gv, gs, d), d);
    cost = D(gv, gs, d);
    // A 3x3 mean of payload goes into cost from two samples in, so the outer ring of cost keeps
    // D(gv,gs).
    boxInto(payload, cost, 1, 2);
  } else {
    cost = avg(D(gv, gs, d), D(gu, gs, d), d);
    if (!fixed) {
      cost = gauss(cost, sigma);
    } else if (h >= 3) {
      const float kv[3] = {0.27407f, 0.45186f, 0.27407f};
      const float kh[5] = {0.15247f, 0.22184f, 0.25138f, 0.22184f, 0.15247f};
      Plane work(w, h);
      for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) {
          float s = 0.f;
          for (int k = 0; k < 3; ++k) s += kv[k] * static_cast<float>(cost.at(x, y - 1 + k));
          work.at(x, y) = sat(rne(s), d);
        }
      for (int y = 1; y + 1 < h; ++y)
        for (int x = 2; x + 2 < w; ++x) {
          float s = 0.f;
          for (int k = 0; k < 5; ++k) s += kh[k] * static_cast<float>(work.at(x - 2 + k, y));
          cost.at(x, y) = sat(rne(s), d);
        }
    }
  }
  // The luma difference replaces payload and is added to cost; the chroma term that follows goes
  // into payload only.
  payload = D(Fv(0), Fu(0), d);
  cost = add(cost, payload, d);
  if (planes3 && cg > 8) payload = add(payload, chromaTerm(cg, [&](int k) { return D(Fu(k), Fv(k), d); }), d);
  if (scale != 64) {
    payload = gain(payload, scale, d);
    cost = gain(cost, scale, d);
  }
  if (pen != 0) {
    payload = addC(payload, pen, d);
    cost = addC(cost, pen, d);
  }
  Frame value;
  for (int k = 0; k < (planes3 ? 3 : 1); ++k) value.push_back(avg(Fu(k), Fv(k), d));
  return {cost, payload, value};
}

inline Plane activity(const Plane& Y, int x, int y, int w, int h, Depth d = Depth::k8) {
  const Plane s = at(Y, x, y, w, h);
  // The window must have one sample of room on every side; at() asserts this. With s = 10, left 4,
  // right 14, up 10 and down 20, the horizontal average is 5, the vertical average is 5, and the
  // result is 5.
  Plane out = avg(D(s, at(Y, x - 1, y, w, h), d), D(s, at(Y, x + 1, y, w, h), d), d);
  const Plane work1 = avg(D(s, at(Y, x, y - 1, w, h), d), D(s, at(Y, x, y + 1, w, h), d), d);
  return avg(out, work1, d);
}

}  // namespace qvtest::ref
