// Synthetic pans for the quality benchmarks of the 2x kernels: 2 half + 1 crops of the bundled photograph, each moved
// by a known step of (vx, vy) photograph pixels per frame and reduced by area averaging, with the centre's truth at
// the sample positions of an enlargement. Photograph pixel i covers [i, i + 1). Two models of the reduction:
// - kBox4: the photograph is the scene; a frame sample is the mean over a 4 x 4 block, [4x, 4x + 4), so phase
//   (dx, dy) of its enlargement is centred on 4x + 2 dx + 2; the truth is the 2 x 2 mean centred there,
//   [2X + 1, 2X + 3) for X = 2x + dx, and the truth of a resize that centres its pixels (prim::resize) the 2 x 2
//   mean [2X, 2X + 2). A step of one pixel is a quarter source sample.
// - kTriangle2: a frame sample is the area over the 2 x 2-pixel square centred on photograph pixel (2x, 2y)
//   (weights 1/4, 1/2, 1/4); the photograph's full-size crop is the truth (phase (dx, dy) lies on pixel
//   (2x + dx, 2y + dy)). A step of one pixel is half a source sample. Sharper truth, blurrier frames.
// No method is judged against a resampled truth. "oracle" is the reduction's own area at every output position:
// what a perfect registration of the frames could gather without undoing the blur of the reduction. The planes are
// Y, Cb, Cr of BT.601 studio swing, as the engines convert their frames; PSNR is taken on Y.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "prim/resize/resize.h"
#include "rklib/src/multiframe/phase_filters.h"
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

enum class PanModel { kBox4, kTriangle2 };

// 2 half + 1 reduced frames of w x h (three planes each, rows of w samples); the centre's truth (2w x 2h) at the
// enlargement's sample positions, at a centring resize's (kBox4 only, else empty) and the oracle.
struct Pan {
  int w = 0, h = 0, half = 0;
  std::vector<std::array<std::vector<std::uint8_t>, 3>> frames;
  std::array<std::vector<std::uint8_t>, 3> truth, truthCentred, oracle;
};

inline double panBoxMean(const PanPhoto& ph, int p, int x0, int y0, int n) {
  double sum = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) sum += ph.at(p, x0 + x, y0 + y);
  return sum / (n * n);
}
inline double panTriangle(const PanPhoto& ph, int p, int x, int y) {
  const double tap[3] = {0.25, 0.5, 0.25};
  double v = 0;
  for (int b = -1; b <= 1; ++b)
    for (int a = -1; a <= 1; ++a) v += tap[a + 1] * tap[b + 1] * ph.at(p, x + a, y + b);
  return v;
}

inline Pan makePan(PanModel model, int half, int vx, int vy) {
  const PanPhoto& ph = panPhoto();
  Pan s;
  s.half = half;
  const bool box = model == PanModel::kBox4;
  const int scale = box ? 4 : 2;
  const int reachX = half * std::abs(vx) + 2, reachY = half * std::abs(vy) + 2;  // the crops' travel and the areas'
  s.w = (ph.width - 2 * reachX) / scale - 1;
  s.h = (ph.height - 2 * reachY) / scale - 1;
  for (int f = 0; f <= 2 * half; ++f) {
    const int ox = reachX + (f - half) * vx, oy = reachY + (f - half) * vy;
    std::array<std::vector<std::uint8_t>, 3> frame;
    for (int p = 0; p < 3; ++p) {
      frame[p].resize(static_cast<std::size_t>(s.w) * s.h);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          frame[p][static_cast<std::size_t>(y) * s.w + x] =
              panByte(box ? panBoxMean(ph, p, ox + 4 * x, oy + 4 * y, 4) : panTriangle(ph, p, ox + 2 * x, oy + 2 * y));
    }
    s.frames.push_back(std::move(frame));
  }
  const std::size_t n = static_cast<std::size_t>(4) * s.w * s.h;
  for (int p = 0; p < 3; ++p) {
    s.truth[p].resize(n);
    s.oracle[p].resize(n);
    if (box) s.truthCentred[p].resize(n);
    for (int Y = 0; Y < 2 * s.h; ++Y)
      for (int X = 0; X < 2 * s.w; ++X) {
        const std::size_t i = static_cast<std::size_t>(Y) * 2 * s.w + X;
        if (box) {
          s.truth[p][i] = panByte(panBoxMean(ph, p, reachX + 2 * X + 1, reachY + 2 * Y + 1, 2));
          s.truthCentred[p][i] = panByte(panBoxMean(ph, p, reachX + 2 * X, reachY + 2 * Y, 2));
          s.oracle[p][i] = panByte(panBoxMean(ph, p, reachX + 2 * X, reachY + 2 * Y, 4));
        } else {
          s.truth[p][i] = panByte(ph.at(p, reachX + X, reachY + Y));
          s.oracle[p][i] = panByte(panTriangle(ph, p, reachX + X, reachY + Y));
        }
      }
  }
  return s;
}

// An enlargement of one plane as four phase planes of w x h, rows of w samples, in PhaseSet order.
using PhasePlanes = std::array<std::vector<std::uint8_t>, 4>;

// An interleaved 2w x 2h plane split into its four phases.
inline PhasePlanes panPhases(const Pan& s, const std::vector<std::uint8_t>& big) {
  PhasePlanes out;
  for (int k = 0; k < 4; ++k) {
    out[k].resize(static_cast<std::size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        out[k][static_cast<std::size_t>(y) * s.w + x] =
            big[static_cast<std::size_t>(2 * y + (k >> 1)) * 2 * s.w + 2 * x + (k & 1)];
  }
  return out;
}

// Lanczos-3 of the centre's luma in the enlargement's geometry: on a shifted axis the 6 taps x - 2 .. x + 3 at
// distances 2.5 .. 2.5 from the half-sample position, with the primitives' Lanczos weight, normalised; the sample
// itself on an unshifted axis. Edges replicate.
inline PhasePlanes lanczos3Cosited(const Pan& s) {
  const std::vector<std::uint8_t>& src = s.frames[s.half][0];
  double w6[6], sum = 0;
  for (int j = 0; j < 6; ++j) sum += w6[j] = prim::lanczos3Weight(0.5 - (j - 2));
  for (double& v : w6) v /= sum;
  const auto at = [&](int x, int y) {
    return double(src[static_cast<std::size_t>(std::clamp(y, 0, s.h - 1)) * s.w + std::clamp(x, 0, s.w - 1)]);
  };
  PhasePlanes out;
  for (int k = 0; k < 4; ++k) {
    const int dx = k & 1, dy = k >> 1;
    out[k].resize(static_cast<std::size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        double v = 0;
        for (int b = 0; b < (dy ? 6 : 1); ++b)
          for (int a = 0; a < (dx ? 6 : 1); ++a)
            v += (dx ? w6[a] : 1.0) * (dy ? w6[b] : 1.0) * at(x + (dx ? a - 2 : 0), y + (dy ? b - 2 : 0));
        out[k][static_cast<std::size_t>(y) * s.w + x] = panByte(v);
      }
  }
  return out;
}

// Lanczos-3 of prim::resize (pixel centres lined up) of the centre's luma; to be judged against truthCentred.
inline PhasePlanes lanczos3Resize(const Pan& s) {
  std::vector<std::uint8_t> big(static_cast<std::size_t>(4) * s.w * s.h);
  const prim::Status status = prim::resize(s.frames[s.half][0].data(), s.w, prim::Size{s.w, s.h}, big.data(), 2 * s.w,
                                           prim::Size{2 * s.w, 2 * s.h}, 2.0, 2.0, prim::ResizeKernel::kLanczos3);
  if (status != prim::kOk) big.assign(big.size(), 0);
  return panPhases(s, big);
}

// PSNR in dB of the interleaved phases against an interleaved 2w x 2h truth, over the source samples mx .. w - 1 - mx
// by my .. h - 1 - my (a kernel's work region).
inline double panPsnr(const Pan& s, const PhasePlanes& phases, const std::vector<std::uint8_t>& truth, int mx, int my) {
  double sse = 0;
  long n = 0;
  for (int k = 0; k < 4; ++k)
    for (int y = my; y < s.h - my; ++y)
      for (int x = mx; x < s.w - mx; ++x) {
        const int X = 2 * x + (k & 1), Y = 2 * y + (k >> 1);
        const double d =
            double(phases[k][static_cast<std::size_t>(y) * s.w + x]) - truth[static_cast<std::size_t>(Y) * 2 * s.w + X];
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

// ---- The quality benchmarks of a three-plane 2x kernel on the pans.

using PanPhaseImages = rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>[4];

// The sequences every kernel is measured on: box4 at quarter-sample steps and whole-sample ones, triangle2 at
// half-sample steps, and still scenes.
struct PanRun {
  PanModel model;
  const char* name;
  int vx, vy;
};
inline constexpr PanRun kPanRuns[] = {
    {PanModel::kBox4, "box4", 1, 1},      {PanModel::kBox4, "box4", 2, 2},      {PanModel::kBox4, "box4", 3, 1},
    {PanModel::kBox4, "box4", 2, 0},      {PanModel::kBox4, "box4", 4, 4},      {PanModel::kBox4, "box4", 0, 0},
    {PanModel::kTriangle2, "tri2", 1, 1}, {PanModel::kTriangle2, "tri2", 3, 1}, {PanModel::kTriangle2, "tri2", 0, 0},
};

// Registers Sr2xQuality/<kernel>_<method>/8u_P3/<sequence>_<vx>_<vy> for the oracle, the phase filters, the two
// Lanczos-3 forms (prim::resize only where the model has its truth) and every variant of the kernel, each run once
// on the 2 half + 1 frames of every pan of kPanRuns, reporting PSNR_dB of the luma over the work region (margins
// mx, my). enlarge(variant, frames, phases) runs the kernel; the frames are loaded afresh for every run.
template <class Variant, class Enlarge>
void registerPanQuality(const char* kernel, int half, int mx, int my, const std::vector<Variant>& variants,
                        Enlarge enlarge) {
  enum Method { kOracle, kPhaseFilters, kLanczos3, kLanczos3Resize, kKernel };
  struct Entry {
    std::string name;
    Method method;
    Variant variant;
  };
  std::vector<Entry> entries = {{"oracle", kOracle, {}},
                                {"phaseFilters", kPhaseFilters, {}},
                                {"lanczos3", kLanczos3, {}},
                                {"lanczos3_resize", kLanczos3Resize, {}}};
  for (const Variant& v : variants) entries.push_back({v.name, kKernel, v});
  for (const PanRun& run : kPanRuns)
    for (const Entry& e : entries) {
      if (e.method == kLanczos3Resize && run.model != PanModel::kBox4) continue;
      const std::string name = std::string("Sr2xQuality/") + kernel + "_" + e.name + "/8u_P3/" + run.name + "_" +
                               std::to_string(run.vx) + "_" + std::to_string(run.vy);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [=](benchmark::State& state) {
                                     const Pan pan = makePan(run.model, half, run.vx, run.vy);
                                     std::vector<rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>> owners;
                                     PanPhaseImages phases;
                                     for (auto& p : phases) rklib::allocImg3_8u(p.get(), pan.w, pan.h);
                                     PhasePlanes luma;
                                     const std::vector<std::uint8_t>* truth = &pan.truth[0];
                                     for (auto _ : state) {
                                       state.PauseTiming();
                                       std::vector<rklib::PIMG3<std::uint8_t>> frames = panRecords(pan, owners);
                                       state.ResumeTiming();
                                       switch (e.method) {
                                         case kOracle:
                                           luma = panPhases(pan, pan.oracle[0]);
                                           break;
                                         case kPhaseFilters:
                                           for (int k = 0; k < 4; ++k)
                                             rklib::phaseFilter_8uC3(&frames[half], phases[k].get(), k & 1, k >> 1);
                                           luma = lumaOf(phases);
                                           break;
                                         case kLanczos3:
                                           luma = lanczos3Cosited(pan);
                                           break;
                                         case kLanczos3Resize:
                                           luma = lanczos3Resize(pan);
                                           truth = &pan.truthCentred[0];
                                           break;
                                         case kKernel:
                                           enlarge(e.variant, frames, phases);
                                           luma = lumaOf(phases);
                                           break;
                                       }
                                       benchmark::ClobberMemory();
                                     }
                                     state.counters["PSNR_dB"] = panPsnr(pan, luma, *truth, mx, my);
                                     reportMegapixels(state, pan.w, pan.h);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace qvbench
