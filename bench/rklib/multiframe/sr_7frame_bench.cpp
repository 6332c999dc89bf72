// The seven-frame 2x kernel: its speed on one thread, and its quality on synthetic sequences made from the bundled
// photograph, against Lanczos-3, the phase filters alone and the single-frame enlargement.
//
// Quality sequences: seven crops of the photograph's luma, each moved by a known step of (vx, vy) photograph
// samples per frame and reduced by area averaging (the models are described at makeSequence). The truth of every
// method is an area sample of the same photograph centred exactly where the method puts its output samples, so no
// method is judged against a resampled truth: phase (dx, dy) of an enlargement lies half a source sample right of
// and below the source sample for dx, dy = 1. Lanczos-3 is taken in that geometry (6 taps at the half-sample
// positions, the sample itself on the grid, the primitives' Lanczos weight); prim::resize's Lanczos-3 centres its
// output pixels between the source's instead and is judged against the truth centred there. "oracle" is the
// reduction's own area at every output position: what a perfect registration of the frames could gather without
// undoing the blur of the reduction. PSNR of the luma over the kernel's work region (26 source samples in from
// every edge), reported as the counter PSNR_dB; ms/MP is per source megapixel on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "prim/resize/resize.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/sn2x.h"
#include "rklib/src/multiframe/sr_7frame.h"
#include "tests/support/png_image.h"

using namespace rklib;

namespace {

constexpr int kFrames = 7;
constexpr int kWorkMargin = 26;

// ---- Speed: a textured scene moving by (1, 1) per frame.

template <class T>
void fillMoving(std::vector<ScopedImg<PIMG<T>>>& frames, int w, int h) {
  const double scale = sizeof(T) == 1 ? 255.0 : 32767.0;
  for (int f = 0; f < kFrames; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = x + (f - 3), sy = y + (f - 3);
        std::uint32_t hash = static_cast<std::uint32_t>(sx * 73856093) ^ static_cast<std::uint32_t>(sy * 19349663);
        hash = hash * 2654435761u;
        const double shape = 0.5 + 0.3 * std::sin(sx * 0.07) * std::cos(sy * 0.05) + ((sx / 24 + sy / 24) % 2) * 0.1;
        frames[f]->row(y)[x] = static_cast<T>(std::clamp(scale * (shape + (hash >> 28) / 255.0), 0.0, scale));
      }
}

struct EngineParams {
  float strength[4] = {0, 4, 4, 4};  // {p1, p0, p0, p0} at the engine's defaults p0 4, p1 0
  float lumaGain = 1.1f;
  float prior[4] = {1.f / 255, 1.f / 255, 1.f / 255, 1.f / 255};
  int slots[2] = {3, 3};
  float balance[4] = {0.65f, 0.65f, 0.65f, 0.65f};
};

// One call on a w x h frame set (the engine's tiles are about 222 x 198 with their padding); frames are restored
// outside the timing, since the kernel sharpens them in place. 16-bit strengths are 128 times the 8-bit ones, as
// the engine passes them.
template <class T>
void sevenFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<ScopedImg<PIMG<T>>> frames(kFrames), originals(kFrames);
  for (int f = 0; f < kFrames; ++f) {
    allocImg(frames[f].get(), makeSize(w, h));
    allocImg(originals[f].get(), makeSize(w, h));
  }
  fillMoving(originals, w, h);
  std::vector<PIMG<T>> records(kFrames);
  ScopedImg<PIMG<T>> dst[4];
  for (auto& d : dst) allocImg(d.get(), makeSize(w, h));
  EngineParams p;
  if constexpr (sizeof(T) == 2)
    for (float& s : p.strength) s *= 128;
  for (auto _ : state) {
    state.PauseTiming();
    for (int f = 0; f < kFrames; ++f) {
      for (int y = 0; y < h; ++y) std::copy(originals[f]->row(y), originals[f]->row(y) + w, frames[f]->row(y));
      records[f] = *frames[f];
    }
    state.ResumeTiming();
    if constexpr (sizeof(T) == 1)
      benchmark::DoNotOptimize(sr_2X_7Frame_8u(records.data(), 3, dst[0].get(), dst[1].get(), dst[2].get(),
                                               dst[3].get(), p.strength, p.lumaGain, p.prior, p.slots, p.balance, 0));
    else
      benchmark::DoNotOptimize(sr_2X_7Frame_16s(records.data(), 3, dst[0].get(), dst[1].get(), dst[2].get(),
                                                dst[3].get(), p.strength, p.lumaGain, p.prior, p.slots, p.balance, 0));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

// ---- Quality.

struct Photo {
  int width = 0, height = 0;
  std::vector<double> luma;  // BT.601 luma of the photograph, 0..255
  double at(int x, int y) const { return luma[static_cast<std::size_t>(y) * width + x]; }
};

const Photo& photo() {
  static const Photo p = [] {
    Photo q;
    const qvtest::RgbImage rgb = qvtest::readPng(std::string(QV_TEST_DATA_DIR) + "/evening-glow.png");
    q.width = rgb.width;
    q.height = rgb.height;
    q.luma.resize(static_cast<std::size_t>(q.width) * q.height);
    for (std::size_t i = 0; i < q.luma.size(); ++i)
      q.luma[i] = 0.299 * rgb.pixels[3 * i] + 0.587 * rgb.pixels[3 * i + 1] + 0.114 * rgb.pixels[3 * i + 2];
    return q;
  }();
  return p;
}

std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// Seven reduced frames of w x h, the centre's truth at the enlargement's sample positions (2w x 2h) and, where
// the model has one, at the positions of a resize that centres its pixels (prim::resize).
struct Sequence {
  int w = 0, h = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::uint8_t> truth;
  std::vector<std::uint8_t> truthCentred;  // empty when the model has none
  std::vector<std::uint8_t> oracle;        // a reduced frame's area at every output position
};

// Models of the reduction, with photograph sample i covering [i, i + 1):
// - kBox4: the photograph is the scene; a frame sample is the mean over a 4 x 4 block, [4x, 4x + 4), so its
//   enlargement's phase (dx, dy) is centred on 4x + 2 dx + 2; the truth is the 2 x 2 mean centred there,
//   [2X + 1, 2X + 3) for X = 2x + dx, and the truth of a centred resize the 2 x 2 mean [2X, 2X + 2).
// - kTriangle2: a frame sample is the area over the 2 x 2-pixel square centred on photograph sample (2x, 2y)
//   (weights 1/4, 1/2, 1/4); the photograph's full-size crop is the truth. Sharper truth, blurrier frames.
enum class Model { kBox4, kTriangle2 };

double boxMean(const Photo& ph, int x0, int y0, int n) {
  double sum = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) sum += ph.at(x0 + x, y0 + y);
  return sum / (n * n);
}

Sequence makeSequence(Model model, int vx, int vy) {
  const Photo& ph = photo();
  Sequence s;
  const int scale = model == Model::kBox4 ? 4 : 2;
  const int reachX = 3 * std::abs(vx) + 2, reachY = 3 * std::abs(vy) + 2;  // the crops' travel and the filters'
  s.w = (ph.width - 2 * reachX) / scale - 1;
  s.h = (ph.height - 2 * reachY) / scale - 1;
  const double tap[3] = {0.25, 0.5, 0.25};
  for (int f = 0; f < kFrames; ++f) {
    const int ox = reachX + (f - 3) * vx, oy = reachY + (f - 3) * vy;
    std::vector<std::uint8_t> low(static_cast<std::size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        double v = 0;
        if (model == Model::kBox4) {
          v = boxMean(ph, ox + 4 * x, oy + 4 * y, 4);
        } else {
          for (int b = -1; b <= 1; ++b)
            for (int a = -1; a <= 1; ++a) v += tap[a + 1] * tap[b + 1] * ph.at(ox + 2 * x + a, oy + 2 * y + b);
        }
        low[static_cast<std::size_t>(y) * s.w + x] = toByte(v);
      }
    s.frames.push_back(std::move(low));
  }
  const std::size_t n = static_cast<std::size_t>(4) * s.w * s.h;
  s.truth.resize(n);
  s.oracle.resize(n);
  if (model == Model::kBox4) s.truthCentred.resize(n);
  for (int Y = 0; Y < 2 * s.h; ++Y)
    for (int X = 0; X < 2 * s.w; ++X) {
      const std::size_t i = static_cast<std::size_t>(Y) * 2 * s.w + X;
      if (model == Model::kBox4) {
        s.truth[i] = toByte(boxMean(ph, reachX + 2 * X + 1, reachY + 2 * Y + 1, 2));
        s.truthCentred[i] = toByte(boxMean(ph, reachX + 2 * X, reachY + 2 * Y, 2));
        s.oracle[i] = toByte(boxMean(ph, reachX + 2 * X, reachY + 2 * Y, 4));
      } else {
        s.truth[i] = toByte(ph.at(reachX + X, reachY + Y));
        double v = 0;
        for (int b = -1; b <= 1; ++b)
          for (int a = -1; a <= 1; ++a) v += tap[a + 1] * tap[b + 1] * ph.at(reachX + X + a, reachY + Y + b);
        s.oracle[i] = toByte(v);
      }
    }
  return s;
}

// Four phase images of a sequence's frame size.
struct Phases {
  ScopedImg<PIMG<unsigned char>> p[4];
  Phases(int w, int h) {
    for (auto& q : p) {
      allocImg(q.get(), makeSize(w, h));
      for (int y = 0; y < h; ++y) std::fill(q->row(y), q->row(y) + w, 0);
    }
  }
};

// PSNR over the work region (of the source, in every phase) of an enlargement held as a 2w x 2h image.
double psnr(const Sequence& s, const std::vector<std::uint8_t>& big, const std::vector<std::uint8_t>& truth) {
  double sse = 0;
  long n = 0;
  for (int Y = 2 * kWorkMargin; Y < 2 * (s.h - kWorkMargin); ++Y)
    for (int X = 2 * kWorkMargin; X < 2 * (s.w - kWorkMargin); ++X) {
      const std::size_t i = static_cast<std::size_t>(Y) * 2 * s.w + X;
      const double d = double(big[i]) - truth[i];
      sse += d * d;
      ++n;
    }
  return sse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 * n / sse);
}

std::vector<std::uint8_t> interleave(const Sequence& s, const Phases& ph) {
  std::vector<std::uint8_t> big(static_cast<std::size_t>(4) * s.w * s.h);
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        big[static_cast<std::size_t>(2 * y + (k >> 1)) * 2 * s.w + 2 * x + (k & 1)] = ph.p[k]->row(y)[x];
  return big;
}

void loadFrame(const Sequence& s, int f, PIMG<unsigned char>* dst) {
  for (int y = 0; y < s.h; ++y)
    std::copy(s.frames[f].begin() + static_cast<std::ptrdiff_t>(y) * s.w,
              s.frames[f].begin() + static_cast<std::ptrdiff_t>(y + 1) * s.w, dst->row(y));
}

// Lanczos-3 at the half-sample positions: the 6 taps x - 2 .. x + 3, normalised, on each shifted axis.
void lanczos(const Sequence& s, Phases* out) {
  double w6[6], sum = 0;
  for (int j = 0; j < 6; ++j) sum += w6[j] = prim::lanczos3Weight(0.5 - (j - 2));
  for (double& v : w6) v /= sum;
  const std::vector<std::uint8_t>& c = s.frames[3];
  const auto at = [&](int x, int y) {
    return double(c[static_cast<std::size_t>(std::clamp(y, 0, s.h - 1)) * s.w + std::clamp(x, 0, s.w - 1)]);
  };
  for (int k = 0; k < 4; ++k) {
    const int dx = k & 1, dy = k >> 1;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        double v = 0;
        for (int b = 0; b < (dy ? 6 : 1); ++b)
          for (int a = 0; a < (dx ? 6 : 1); ++a)
            v += (dx ? w6[a] : 1.0) * (dy ? w6[b] : 1.0) * at(x + (dx ? a - 2 : 0), y + (dy ? b - 2 : 0));
        out->p[k]->row(y)[x] = toByte(v);
      }
  }
}

enum class Method { kPhaseFilters, kLanczos3, kResizeLanczos3, kOracle, kSn2x, kSevenFrame };

struct Variant {
  const char* name;
  Method method;
  EngineParams sr;     // seven-frame parameters
  float sn2xStrength;  // single-frame parameters
  float sn2xPrior;
};

void quality(benchmark::State& state, Model model, int vx, int vy, Variant v) {
  const Sequence s = makeSequence(model, vx, vy);
  if (v.method == Method::kResizeLanczos3 && s.truthCentred.empty()) {
    state.SkipWithError("no truth for a centred resize in this model");
    return;
  }
  Phases out(s.w, s.h);
  std::vector<std::uint8_t> big(static_cast<std::size_t>(4) * s.w * s.h);
  std::vector<ScopedImg<PIMG<unsigned char>>> frames(kFrames);
  std::vector<PIMG<unsigned char>> records(kFrames);
  for (auto& f : frames) allocImg(f.get(), makeSize(s.w, s.h));
  ScopedImg<PIMG3<unsigned char>> yuv, yuvOut[4];
  allocImg3(yuv.get(), makeSize(s.w, s.h));
  for (auto& o : yuvOut) allocImg3(o.get(), makeSize(s.w, s.h));
  for (int y = 0; y < s.h; ++y)
    for (int j = 1; j < 3; ++j) std::fill(yuv->row(j, y), yuv->row(j, y) + s.w, 128);
  for (auto _ : state) {
    state.PauseTiming();
    for (int f = 0; f < kFrames; ++f) {
      loadFrame(s, f, frames[f].get());
      records[f] = *frames[f];
    }
    PIMG<unsigned char> yPlane{yuv->data[0], yuv->step, s.w, s.h};
    loadFrame(s, 3, &yPlane);
    state.ResumeTiming();
    switch (v.method) {
      case Method::kPhaseFilters:
        for (int k = 0; k < 4; ++k) phaseFilter_8uC1(frames[3].get(), out.p[k].get(), k & 1, k >> 1);
        break;
      case Method::kLanczos3:
        lanczos(s, &out);
        break;
      case Method::kResizeLanczos3:
        if (prim::resize(s.frames[3].data(), s.w, prim::Size{s.w, s.h}, big.data(), 2 * s.w,
                         prim::Size{2 * s.w, 2 * s.h}, 2.0, 2.0, prim::ResizeKernel::kLanczos3) != prim::kOk)
          state.SkipWithError("resize failed");
        break;
      case Method::kOracle:
        break;
      case Method::kSn2x: {
        const float st[4] = {v.sn2xStrength, v.sn2xStrength, v.sn2xStrength, v.sn2xStrength};
        const float pr[4] = {v.sn2xPrior, v.sn2xPrior, v.sn2xPrior, v.sn2xPrior};
        sn2x_8uYUV(yuv.get(), yuvOut[0].get(), yuvOut[1].get(), yuvOut[2].get(), yuvOut[3].get(), st, pr, 1);
        for (int k = 0; k < 4; ++k)
          for (int y = 0; y < s.h; ++y) std::copy(yuvOut[k]->row(0, y), yuvOut[k]->row(0, y) + s.w, out.p[k]->row(y));
        break;
      }
      case Method::kSevenFrame:
        sr_2X_7Frame_8u(records.data(), 3, out.p[0].get(), out.p[1].get(), out.p[2].get(), out.p[3].get(),
                        v.sr.strength, v.sr.lumaGain, v.sr.prior, v.sr.slots, v.sr.balance, 0);
        break;
    }
    benchmark::ClobberMemory();
  }
  double db = 0;
  if (v.method == Method::kResizeLanczos3)
    db = psnr(s, big, s.truthCentred);
  else if (v.method == Method::kOracle)
    db = psnr(s, s.oracle, s.truth);
  else
    db = psnr(s, interleave(s, out), s.truth);
  state.counters["PSNR_dB"] = db;
  qvbench::reportMegapixels(state, s.w, s.h);
}

EngineParams withStrengths(float p1, float p0) {
  EngineParams p;
  p.strength[0] = p1;
  p.strength[1] = p.strength[2] = p.strength[3] = p0;
  return p;
}
EngineParams withBalance(float b) {
  EngineParams p;
  std::fill(p.balance, p.balance + 4, b);
  return p;
}

void registerQuality() {
  const Variant variants[] = {
      {"oracle", Method::kOracle, {}, 0, 0},
      {"phaseFilters", Method::kPhaseFilters, {}, 0, 0},
      {"lanczos3", Method::kLanczos3, {}, 0, 0},
      {"resizeLanczos3", Method::kResizeLanczos3, {}, 0, 0},
      {"sn2x_s10_prior1", Method::kSn2x, {}, 10, 1},
      {"sn2x_s20_prior0.25", Method::kSn2x, {}, 20, 0.25f},
      {"sevenFrame_defaults", Method::kSevenFrame, EngineParams{}, 0, 0},
      {"sevenFrame_p1_4", Method::kSevenFrame, withStrengths(4, 4), 0, 0},
      {"sevenFrame_p0_10_p1_10", Method::kSevenFrame, withStrengths(10, 10), 0, 0},
      {"sevenFrame_temporalOnly", Method::kSevenFrame, withBalance(1.f), 0, 0},
      {"sevenFrame_spatialOnly", Method::kSevenFrame, withBalance(0.f), 0, 0},
  };
  struct Run {
    Model model;
    const char* name;
    int vx, vy;
  };
  // Steps in photograph samples per frame: a quarter source sample in the box model, a half in the triangle one.
  const Run runs[] = {{Model::kBox4, "box4", 2, 2},      {Model::kBox4, "box4", 1, 1},     {Model::kBox4, "box4", 3, 1},
                      {Model::kBox4, "box4", 2, 0},      {Model::kBox4, "box4", 4, 4},     {Model::kBox4, "box4", 0, 0},
                      {Model::kTriangle2, "tri2", 1, 1}, {Model::kTriangle2, "tri2", 3, 1}};
  for (const Run& r : runs)
    for (const Variant& v : variants) {
      const std::string name = std::string("Sr2xQuality/") + v.name + "/8u_C1/" + r.name + "_step" +
                               std::to_string(r.vx) + "_" + std::to_string(r.vy);
      benchmark::RegisterBenchmark(name.c_str(), [v, r](benchmark::State& st) { quality(st, r.model, r.vx, r.vy, v); })
          ->Iterations(2)
          ->Unit(benchmark::kMillisecond);
    }
}

const int registered = (registerQuality(), 0);

}  // namespace

BENCHMARK(sevenFrame<unsigned char>)
    ->Name("Sr2x/sr_2X_7Frame/8u_C1/tile222x198")
    ->Args({222, 198})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sevenFrame<unsigned char>)
    ->Name("Sr2x/sr_2X_7Frame/8u_C1/720x576")
    ->Args({720, 576})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sevenFrame<short>)
    ->Name("Sr2x/sr_2X_7Frame/16s_C1/tile222x198")
    ->Args({222, 198})
    ->Unit(benchmark::kMillisecond);
