// The seven-frame 2x kernel: its speed on one thread, and its quality on synthetic sequences made from the bundled
// photograph, against Lanczos-3, the phase filters alone and the single-frame enlargement.
//
// Quality sequences: seven crops of the photograph (qvbench::makePan), each moved by a known step of (vx, vy)
// photograph samples per frame and reduced by area averaging; the kernels enlarge their studio-swing Y. The truth of
// every method is an area sample of the same photograph centred exactly where the method puts its output samples, so no
// method is judged against a resampled truth: phase (dx, dy) of an enlargement lies half a source sample right of and
// below the source sample for dx, dy = 1. Lanczos-3 is taken in that geometry (6 taps at the half-sample positions, the
// sample itself on the grid, the primitives' Lanczos weight); prim::resize's Lanczos-3 centres its output pixels
// between the source's instead and is judged against the truth centred there. "oracle" is the reduction's own area at
// every output position: what a perfect registration of the frames could gather without undoing the blur of the
// reduction. PSNR of the luma over the kernel's work region (26 source samples in from every edge), reported as the
// counter PSNR_dB; ms/MP is per source megapixel on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/moving_frames.h"
#include "bench/support/report.h"
#include "bench/support/synthetic_pan.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/sn2x.h"
#include "rklib/src/multiframe/sr_7frame.h"

using namespace rklib;
using qvbench::PanModel;

namespace {

constexpr int kFrames = 7;
constexpr int kWorkMargin = 26;

// ---- Speed: the textured scene of the video benchmarks, moving by (1, 0.5) per frame.

template <class T>
void fillMoving(std::vector<ScopedImg<PIMG<T>>>& frames, int w, int h) {
  const double scale = sizeof(T) == 1 ? 255.0 : 32767.0;
  for (int f = 0; f < kFrames; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) frames[f]->row(y)[x] = static_cast<T>(scale * qvbench::movingSample(x, y, f - 3, 0));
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
void sevenFrame(benchmark::State& state, bool keptWorkspace) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Sr7FrameWorkspace<T> workspace;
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
    if constexpr (sizeof(T) == 1) {
      if (keptWorkspace)
        benchmark::DoNotOptimize(sr_2X_7Frame_8u(records.data(), 3, dst[0].get(), dst[1].get(), dst[2].get(),
                                                 dst[3].get(), p.strength, p.lumaGain, p.prior, p.slots, p.balance, 0,
                                                 workspace));
      else
        benchmark::DoNotOptimize(sr_2X_7Frame_8u(records.data(), 3, dst[0].get(), dst[1].get(), dst[2].get(),
                                                 dst[3].get(), p.strength, p.lumaGain, p.prior, p.slots, p.balance, 0));
    } else {
      if (keptWorkspace)
        benchmark::DoNotOptimize(sr_2X_7Frame_16s(records.data(), 3, dst[0].get(), dst[1].get(), dst[2].get(),
                                                  dst[3].get(), p.strength, p.lumaGain, p.prior, p.slots, p.balance,
                                                  0, workspace));
      else
        benchmark::DoNotOptimize(sr_2X_7Frame_16s(records.data(), 3, dst[0].get(), dst[1].get(), dst[2].get(),
                                                  dst[3].get(), p.strength, p.lumaGain, p.prior, p.slots, p.balance,
                                                  0));
    }
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

// Each call with work images of its own, or with a workspace kept from call to call as a tile worker keeps it.
template <class T>
void sevenFrameFresh(benchmark::State& state) {
  sevenFrame<T>(state, false);
}
template <class T>
void sevenFrameKept(benchmark::State& state) {
  sevenFrame<T>(state, true);
}

// ---- Quality.

// Four single-plane phase images of a sequence's frame size.
struct Phases {
  ScopedImg<PIMG<unsigned char>> p[4];
  Phases(int w, int h) {
    for (auto& q : p) {
      allocImg(q.get(), makeSize(w, h));
      for (int y = 0; y < h; ++y) std::fill(q->row(y), q->row(y) + w, 0);
    }
  }
  qvbench::PhasePlanes planes() const {
    qvbench::PhasePlanes out;
    for (int k = 0; k < 4; ++k)
      for (int y = 0; y < p[k]->height; ++y) out[k].insert(out[k].end(), p[k]->row(y), p[k]->row(y) + p[k]->width);
    return out;
  }
};

void loadLuma(const qvbench::Pan& s, int f, PIMG<unsigned char>* dst) {
  for (int y = 0; y < s.h; ++y)
    std::copy_n(s.frames[f][0].begin() + static_cast<std::ptrdiff_t>(y) * s.w, s.w, dst->row(y));
}

enum class Method { kPhaseFilters, kLanczos3, kResizeLanczos3, kOracle, kSn2x, kSevenFrame };

struct Variant {
  const char* name;
  Method method;
  EngineParams sr;     // seven-frame parameters
  float sn2xStrength;  // single-frame parameters
  float sn2xPrior;
};

void quality(benchmark::State& state, PanModel model, int vx, int vy, Variant v) {
  const qvbench::Pan s = qvbench::makePan(model, kFrames / 2, vx, vy);
  if (v.method == Method::kResizeLanczos3 && s.truthCentred[0].empty()) {
    state.SkipWithError("no truth for a centred resize in this model");
    return;
  }
  Phases out(s.w, s.h);
  qvbench::PhasePlanes luma;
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
      loadLuma(s, f, frames[f].get());
      records[f] = *frames[f];
    }
    PIMG<unsigned char> yPlane{yuv->data[0], yuv->step, s.w, s.h};
    loadLuma(s, 3, &yPlane);
    state.ResumeTiming();
    switch (v.method) {
      case Method::kPhaseFilters:
        for (int k = 0; k < 4; ++k) phaseFilter_8uC1(frames[3].get(), out.p[k].get(), k & 1, k >> 1);
        break;
      case Method::kLanczos3:
        luma = qvbench::lanczos3Cosited(s);
        break;
      case Method::kResizeLanczos3:
        luma = qvbench::lanczos3Resize(s);
        break;
      case Method::kOracle:
        luma = qvbench::panPhases(s, s.oracle[0]);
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
  const bool inPlace =
      v.method == Method::kPhaseFilters || v.method == Method::kSn2x || v.method == Method::kSevenFrame;
  if (inPlace) luma = out.planes();
  const std::vector<std::uint8_t>& truth = v.method == Method::kResizeLanczos3 ? s.truthCentred[0] : s.truth[0];
  state.counters["PSNR_dB"] = qvbench::panPsnr(s, luma, truth, kWorkMargin, kWorkMargin);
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
    PanModel model;
    const char* name;
    int vx, vy;
  };
  // Steps in photograph samples per frame: a quarter source sample in the box model, a half in the triangle one.
  const Run runs[] = {{PanModel::kBox4, "box4", 2, 2},      {PanModel::kBox4, "box4", 1, 1},
                      {PanModel::kBox4, "box4", 3, 1},      {PanModel::kBox4, "box4", 2, 0},
                      {PanModel::kBox4, "box4", 4, 4},      {PanModel::kBox4, "box4", 0, 0},
                      {PanModel::kTriangle2, "tri2", 1, 1}, {PanModel::kTriangle2, "tri2", 3, 1}};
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

BENCHMARK(sevenFrameFresh<unsigned char>)
    ->Name("Sr2x/sr_2X_7Frame/8u_C1/tile222x198")
    ->Args({222, 198})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sevenFrameKept<unsigned char>)
    ->Name("Sr2x/sr_2X_7Frame/8u_C1/tile222x198/keptWorkspace")
    ->Args({222, 198})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sevenFrameFresh<unsigned char>)
    ->Name("Sr2x/sr_2X_7Frame/8u_C1/720x576")
    ->Args({720, 576})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sevenFrameFresh<short>)
    ->Name("Sr2x/sr_2X_7Frame/16s_C1/tile222x198")
    ->Args({222, 198})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sevenFrameKept<short>)
    ->Name("Sr2x/sr_2X_7Frame/16s_C1/tile222x198/keptWorkspace")
    ->Args({222, 198})
    ->Unit(benchmark::kMillisecond);
