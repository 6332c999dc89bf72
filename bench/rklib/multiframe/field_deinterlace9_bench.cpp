// The nine-field deinterlacer: its speed on one thread, and the quality of its missing lines on fields of a pan of the
// bundled photograph against a plain line average and ffmpeg's bwdif.
//
// Quality sequence: ten progressive 720 x 480 frames of the photograph moving by (vx, vy) pixels per field time
// (sub-pixel crops); field t takes the even rows of frame t for even t and the odd rows for odd t, so the centre
// field (t = 4) holds even rows and its missing lines are the odd rows of frame 4, the truth. bwdif sees the fields
// woven into five top-field-first frames and returns one frame per field (send_field); its frame 4 is the centre
// field's. Where the single-field deinterlacer of the library is built, it runs on the same nine fields at the
// deinterlacing engine's defaults (strength 4, prior 0.03, count 2, balance 0.65) with chroma weight 1 and cost
// sigmas 1.2. PSNR of Y over the nine-field kernel's work region of the missing lines (28 samples and 18 lines in
// from the edges).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "bench/support/report.h"
#include "bench/support/video_peers.h"
#include "rklib/src/multiframe/field_deinterlace9.h"
#if __has_include("rklib/src/multiframe/field_deinterlace.h")
#include "rklib/src/multiframe/field_deinterlace.h"
#define QV_BENCH_FIELD_DEINTERLACER 1
#endif

using namespace rklib;

namespace {

using u8 = unsigned char;

constexpr int kCentre = 4;

// Field t of a progressive video: rows t % 2, t % 2 + 2, ...
qvbench::Video fieldsOf(const qvbench::Video& frames) {
  qvbench::Video f;
  f.w = frames.w;
  f.h = frames.h / 2;
  for (std::size_t t = 0; t < frames.frames.size(); ++t) {
    qvbench::VideoFrame field;
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < f.h; ++r) {
        const auto row = frames.frames[t].plane[p].begin() + static_cast<std::ptrdiff_t>(2 * r + t % 2) * f.w;
        field.plane[p].insert(field.plane[p].end(), row, row + f.w);
      }
    f.frames.push_back(std::move(field));
  }
  return f;
}

int run(std::vector<PIMG3<u8>>& f, PIMG3<u8>* field, PIMG3<u8>* lines, float e, float fs, int count) {
  return sr_DI9YFieldYCbCr(&f[4], &f[3], &f[2], &f[1], &f[0], &f[5], &f[6], &f[7], &f[8], field, lines, 0, e, fs, 1.f,
                           0.05f, count);
}

// Nine 720 x 288 fields; time per megapixel of the centre field.
void speed(benchmark::State& state) {
  omp_set_num_threads(1);
  const qvbench::Video fields = fieldsOf(qvbench::subpixelPan(9, 720, 576, 100, 80, 1.5, 1.0));
  if (fields.frames.empty()) {
    state.SkipWithError("the photograph could not be read");
    return;
  }
  std::vector<ScopedImg<PIMG3<u8>>> owners;
  std::vector<PIMG3<u8>> f = qvbench::videoRecords(fields, owners);
  ScopedImg<PIMG3<u8>> field, lines;
  allocImg3_8u(field.get(), fields.w, fields.h);
  allocImg3_8u(lines.get(), fields.w, fields.h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(f, field.get(), lines.get(), 3.f, 4.f, 4));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, fields.w, fields.h);
}

void quality(benchmark::State& state, double vx, double vy) {
  const qvbench::Video frames = qvbench::subpixelPan(10, 720, 480, 300, 150, vx, vy);
  if (frames.frames.empty()) {
    state.SkipWithError("the photograph could not be read");
    return;
  }
  const qvbench::Video fields = fieldsOf(frames);
  const int w = fields.w, h = fields.h;
  qvbench::PlaneBytes truth;
  for (int r = 0; r < h; ++r) {
    const auto row = frames.frames[kCentre].plane[0].begin() + static_cast<std::ptrdiff_t>(2 * r + 1) * w;
    truth.insert(truth.end(), row, row + w);
  }
  const auto psnr = [&](const qvbench::PlaneBytes& lines) {
    return qvbench::regionPsnr(lines, truth, w, 28, 18, w - 56, h - 36);
  };
  for (auto _ : state) {
    // Plain line average of the centre field.
    const qvbench::PlaneBytes& c = fields.frames[kCentre].plane[0];
    qvbench::PlaneBytes average(c.size());
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) {
        const int below = r + 1 < h ? r + 1 : r;
        const int s = c[static_cast<std::size_t>(r) * w + x] + c[static_cast<std::size_t>(below) * w + x];
        average[static_cast<std::size_t>(r) * w + x] = static_cast<u8>(std::nearbyint(s / 2.0));
      }
    state.counters["line_average_dB"] = psnr(average);

    std::vector<ScopedImg<PIMG3<u8>>> owners;
    std::vector<PIMG3<u8>> f = qvbench::videoRecords(fields, owners);
    struct Setting {
      const char* name;
      float e, f;
      int count;
    };
    for (const Setting s :
         {Setting{"di9_f4_dB", 3.f, 4.f, 4}, Setting{"di9_f8_dB", 3.f, 8.f, 8}, Setting{"di9_f2_dB", 3.f, 2.f, 4}}) {
      ScopedImg<PIMG3<u8>> field, lines;
      allocImg3_8u(field.get(), w, h);
      allocImg3_8u(lines.get(), w, h);
      state.counters[s.name] =
          run(f, field.get(), lines.get(), s.e, s.f, s.count) == 1 ? psnr(qvbench::planeOf(*lines, 0)) : 0.0;
    }

#ifdef QV_BENCH_FIELD_DEINTERLACER
    {
      ScopedImg<PIMG3<u8>> field, lines;
      allocImg3_8u(field.get(), w, h);
      allocImg3_8u(lines.get(), w, h);
      const float sigmas[2] = {1.2f, 1.2f};
      state.counters["di_single_dB"] =
          sr_DIFieldYCbCr(&f[4], &f[3], &f[2], &f[1], &f[0], &f[5], &f[6], &f[7], &f[8], field.get(), lines.get(), 4.f,
                          0.03f, 1.f, 2, 0.65f, sigmas, 0) == 1
              ? psnr(qvbench::planeOf(*lines, 0))
              : 0.0;
    }
#endif

    // bwdif on the fields woven into top-field-first frames: frame k = field 2k (even rows), field 2k + 1 (odd rows).
    qvbench::Video woven;
    woven.w = w;
    woven.h = 2 * h;
    for (std::size_t k = 0; 2 * k + 1 < fields.frames.size(); ++k) {
      qvbench::VideoFrame fr;
      for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 2 * h; ++y) {
          const auto& src = fields.frames[2 * k + y % 2].plane[p];
          const auto row = src.begin() + static_cast<std::ptrdiff_t>(y / 2) * w;
          fr.plane[p].insert(fr.plane[p].end(), row, row + w);
        }
      woven.frames.push_back(std::move(fr));
    }
    const qvbench::Video out = qvbench::runFfmpeg(woven, "bwdif=mode=send_field:parity=tff:deint=all");
    double bwdif = 0;
    if (static_cast<int>(out.frames.size()) > kCentre) {
      qvbench::PlaneBytes lines;
      for (int r = 0; r < h; ++r) {
        const auto row = out.frames[kCentre].plane[0].begin() + static_cast<std::ptrdiff_t>(2 * r + 1) * w;
        lines.insert(lines.end(), row, row + w);
      }
      bwdif = psnr(lines);
    }
    state.counters["bwdif_dB"] = bwdif;
  }
}

BENCHMARK(speed)->Name("FieldDeinterlace9/nine/8u_P3/720x288")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(quality, slow, 1.0, 0.5)
    ->Name("FieldDeinterlace9/quality_pan_1_0.5/8u_P3/720x240")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(quality, fast, 3.0, 2.0)
    ->Name("FieldDeinterlace9/quality_pan_3_2/8u_P3/720x240")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
