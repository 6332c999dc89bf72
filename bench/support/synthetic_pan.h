// A synthetic pan for the quality benchmarks of the 2x kernels: frames cut from the bundled photograph, each moved by
// a known step of (vx, vy) photograph pixels per frame and reduced to half size, with the centre frame's full-size
// crop as the truth. A step of one photograph pixel is half a source pixel, so odd steps show the scene at the
// half-sample positions an enlargement has to fill.
//
// Two samplings of the half-size frames, each with the 2x geometry whose truth is that crop:
// - cosited: source sample (x, y) is the 3 x 3 area average (weights 1/4, 1/2, 1/4 on each axis) centred on
//   photograph pixel (2x, 2y); phase (dx, dy) of an enlargement then lies exactly on photograph pixel
//   (2x + dx, 2y + dy): the geometry of the phase images of the multi-frame kernels;
// - pixel-centred: source sample (x, y) is the mean of photograph pixels 2x .. 2x + 1 by 2y .. 2y + 1; output pixel
//   (X, Y) of a 2x resize that lines up pixel centres (prim::resize) lies on photograph pixel (X, Y).
// The planes are Y, Cb, Cr of BT.601 studio swing, as the engines convert their frames; PSNR is taken on Y.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "prim/resize/resize.h"
#include "rklib/src/records/pimg.h"
#include "tests/support/png_image.h"

namespace qvbench {

struct PanPhoto {
  int width = 0, height = 0;
  std::array<std::vector<double>, 3> plane;  // Y, Cb, Cr, 0..255
  double at(int p, int x, int y) const { return plane[p][static_cast<std::size_t>(y) * width + x]; }
};

// The bundled photograph, converted once.
inline const PanPhoto& panPhoto() {
  static const PanPhoto photo = [] {
    PanPhoto q;
    const qvtest::RgbImage rgb = qvtest::readPng(std::string(QV_TEST_DATA_DIR) + "/evening-glow.png");
    q.width = rgb.width;
    q.height = rgb.height;
    for (auto& p : q.plane) p.resize(static_cast<std::size_t>(q.width) * q.height);
    for (std::size_t i = 0; i < q.plane[0].size(); ++i) {
      const double r = rgb.pixels[3 * i], g = rgb.pixels[3 * i + 1], b = rgb.pixels[3 * i + 2];
      q.plane[0][i] = 0.257 * r + 0.504 * g + 0.098 * b + 16;
      q.plane[1][i] = -0.148 * r - 0.291 * g + 0.439 * b + 128;
      q.plane[2][i] = 0.439 * r - 0.368 * g - 0.071 * b + 128;
    }
    return q;
  }();
  return photo;
}

inline std::uint8_t panByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

enum class PanSampling { kCosited, kPixelCentred };

// 2 half + 1 half-size frames of w x h (three planes each, rows of w samples) and the centre's truth of 2w x 2h.
struct Pan {
  int w = 0, h = 0, half = 0;
  std::vector<std::array<std::vector<std::uint8_t>, 3>> frames;
  std::array<std::vector<std::uint8_t>, 3> truth;
};

inline Pan makePan(int half, int vx, int vy, PanSampling sampling) {
  const PanPhoto& ph = panPhoto();
  Pan s;
  s.half = half;
  const int reachX = half * std::abs(vx) + 1, reachY = half * std::abs(vy) + 1;  // the crops' travel and the filter's
  s.w = (ph.width - 2 * reachX) / 2 - 1;
  s.h = (ph.height - 2 * reachY) / 2 - 1;
  const double tap[3] = {0.25, 0.5, 0.25};
  for (int f = 0; f <= 2 * half; ++f) {
    const int ox = reachX + (f - half) * vx, oy = reachY + (f - half) * vy;
    std::array<std::vector<std::uint8_t>, 3> frame;
    for (int p = 0; p < 3; ++p) {
      frame[p].resize(static_cast<std::size_t>(s.w) * s.h);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          double sum = 0;
          if (sampling == PanSampling::kCosited) {
            for (int b = -1; b <= 1; ++b)
              for (int a = -1; a <= 1; ++a) sum += tap[a + 1] * tap[b + 1] * ph.at(p, ox + 2 * x + a, oy + 2 * y + b);
          } else {
            for (int b = 0; b <= 1; ++b)
              for (int a = 0; a <= 1; ++a) sum += 0.25 * ph.at(p, ox + 2 * x + a, oy + 2 * y + b);
          }
          frame[p][static_cast<std::size_t>(y) * s.w + x] = panByte(sum);
        }
    }
    s.frames.push_back(std::move(frame));
  }
  for (int p = 0; p < 3; ++p) {
    s.truth[p].resize(static_cast<std::size_t>(4) * s.w * s.h);
    for (int y = 0; y < 2 * s.h; ++y)
      for (int x = 0; x < 2 * s.w; ++x)
        s.truth[p][static_cast<std::size_t>(y) * 2 * s.w + x] = panByte(ph.at(p, reachX + x, reachY + y));
  }
  return s;
}

// An enlargement of one plane as four phase planes of w x h, rows of w samples, in PhaseSet order.
using PhasePlanes = std::array<std::vector<std::uint8_t>, 4>;

// Lanczos-3 in the cosited geometry: on a shifted axis the 6 taps x - 2 .. x + 3 at distances 2.5 .. 2.5 from the
// half-sample position, with the primitives' Lanczos weight, normalised; the sample itself on an unshifted axis.
// Edges replicate.
inline PhasePlanes lanczos3Cosited(const std::vector<std::uint8_t>& src, int w, int h) {
  double w6[6], sum = 0;
  for (int j = 0; j < 6; ++j) sum += w6[j] = prim::lanczos3Weight(0.5 - (j - 2));
  for (double& v : w6) v /= sum;
  const auto at = [&](int x, int y) {
    return double(src[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]);
  };
  PhasePlanes out;
  for (int k = 0; k < 4; ++k) {
    const int dx = k & 1, dy = k >> 1;
    out[k].resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double v = 0;
        for (int b = 0; b < (dy ? 6 : 1); ++b)
          for (int a = 0; a < (dx ? 6 : 1); ++a)
            v += (dx ? w6[a] : 1.0) * (dy ? w6[b] : 1.0) * at(x + (dx ? a - 2 : 0), y + (dy ? b - 2 : 0));
        out[k][static_cast<std::size_t>(y) * w + x] = panByte(v);
      }
  }
  return out;
}

// Lanczos-3 of prim::resize (pixel centres lined up), its 2w x 2h result split into the four phases.
inline PhasePlanes lanczos3Resize(const std::vector<std::uint8_t>& src, int w, int h) {
  std::vector<std::uint8_t> big(static_cast<std::size_t>(4) * w * h);
  const prim::Status status = prim::resize(src.data(), w, prim::Size{w, h}, big.data(), 2 * w, prim::Size{2 * w, 2 * h},
                                           2.0, 2.0, prim::ResizeKernel::kLanczos3);
  PhasePlanes out;
  for (int k = 0; k < 4; ++k) {
    out[k].assign(static_cast<std::size_t>(w) * h, 0);
    if (status != prim::kOk) continue;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[k][static_cast<std::size_t>(y) * w + x] =
            big[static_cast<std::size_t>(2 * y + (k >> 1)) * 2 * w + 2 * x + (k & 1)];
  }
  return out;
}

// PSNR in dB of plane p of the interleaved phases against the truth, over the source samples mx .. w - 1 - mx by
// my .. h - 1 - my (a kernel's work region).
inline double panPsnr(const Pan& s, int p, const PhasePlanes& phases, int mx, int my) {
  double sse = 0;
  long n = 0;
  for (int k = 0; k < 4; ++k)
    for (int y = my; y < s.h - my; ++y)
      for (int x = mx; x < s.w - mx; ++x) {
        const int X = 2 * x + (k & 1), Y = 2 * y + (k >> 1);
        const double d = double(phases[k][static_cast<std::size_t>(y) * s.w + x]) -
                         s.truth[p][static_cast<std::size_t>(Y) * 2 * s.w + X];
        sse += d * d;
        ++n;
      }
  return sse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 * n / sse);
}

// The frames of a pan as three-plane records (owned by `owners`), and the Y planes of four phase records.
inline std::vector<rklib::PIMG3<std::uint8_t>> panRecords(
    const Pan& s, std::vector<rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>>& owners) {
  owners = std::vector<rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>>(s.frames.size());
  std::vector<rklib::PIMG3<std::uint8_t>> records;
  for (std::size_t f = 0; f < s.frames.size(); ++f) {
    rklib::allocImg3_8u(owners[f].get(), s.w, s.h);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < s.h; ++y)
        std::copy(s.frames[f][p].begin() + static_cast<std::ptrdiff_t>(y) * s.w,
                  s.frames[f][p].begin() + static_cast<std::ptrdiff_t>(y + 1) * s.w, owners[f]->row(p, y));
    records.push_back(*owners[f]);
  }
  return records;
}
inline PhasePlanes lumaOf(rklib::ScopedImg<rklib::PIMG3<std::uint8_t>> (&phases)[4]) {
  PhasePlanes out;
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < phases[k]->height; ++y)
      out[k].insert(out[k].end(), phases[k]->row(0, y), phases[k]->row(0, y) + phases[k]->width);
  return out;
}

}  // namespace qvbench
