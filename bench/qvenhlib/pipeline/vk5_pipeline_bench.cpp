// The denoiser pipeline on one 512 x 512 tile at the export's default arguments, whole and stage by stage, at 8
// threads. Together with Denoise/stageOff (tile I/O, colour conversion, chroma median) in rkdll_bench this is the
// per-stage profile of qvDenoiseVk5: a 12-megapixel photograph is 63 tiles (9 x 7).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/luma_tile.h"
#include "qvenhlib/pipeline/vk5_pipeline.h"

using namespace qvenh;

namespace {

// Profile of a photograph with about 10 levels of noise per RGB sample.
constexpr float kProfile[6] = {0.4f, 0.0225f, 0, 0.4f, 0.0079f, 0};

enum Part { kWhole, kBlockMatching, kChromaWavelet, kGrids, kDeconvolution };

Vk5Settings settingsFor(Part part) {
  // The export's defaults as the example host documents them: luma strength 1.1, detail size 0.3, chroma
  // threshold 2, chroma reductions 0.2, gain floor 0, luma grid 0.5 (in the whole run only); chroma grids and
  // sharpening off unless measured.
  Vk5Settings s{.gainFloor = 0.f, .strength = 1.1f, .detailSize = 0.3f, .chromaThreshold = 2.f,
                .cbReduction = 0.2f, .crReduction = 0.2f};
  switch (part) {
    case kWhole: s.lumaSmoothing = 0.5f; break;
    case kBlockMatching: break;
    case kChromaWavelet: s.strength = 0.005f; break;  // below the block-matching gate
    case kGrids: s.strength = 0.005f; s.lumaSmoothing = 0.3f; s.chromaSmoothing = 0.3f; break;
    case kDeconvolution: s.strength = 0.005f; s.sharpening = 0.5f; break;
  }
  return s;
}

void pipelineTile(benchmark::State& state) {
  const auto part = static_cast<Part>(state.range(0));
  qvbench::ThreadCount threads(8);
  CVk5Pipeline pipeline;
  pipeline.setup(kProfile, false, false);
  const auto source = qvbench::makeTile();
  GIMG<float> y(qvbench::kTile, qvbench::kTile), cb(qvbench::kTile, qvbench::kTile), cr(qvbench::kTile, qvbench::kTile);
  const Vk5Settings settings = settingsFor(part);
  for (auto _ : state) {
    state.PauseTiming();
    qvbench::copyTile(*source, y);
    for (auto* c : {&cb, &cr})
      for (int r = 0; r < qvbench::kTile; ++r)
        for (int x = 0; x < qvbench::kTile; ++x) c->row(r)[x] = 0.1f * (source->row(r)[x] - 0.4f);
    state.ResumeTiming();
    pipeline.process(&y, &cb, &cr, settings);
  }
  qvbench::reportTiles(state);
}

BENCHMARK(pipelineTile)->Name("Vk5Pipeline/process_defaults/32f_P3/512")->Arg(kWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pipelineTile)->Name("Vk5Pipeline/chromaWavelet/32f_P3/512")->Arg(kChromaWavelet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pipelineTile)->Name("Vk5Pipeline/chromaWavelet_grids/32f_P3/512")->Arg(kGrids)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pipelineTile)->Name("Vk5Pipeline/chromaWavelet_deconv/32f_P3/512")->Arg(kDeconvolution)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Building the pipeline for a profile: the block matcher and its transform plans (made once per profile and kept
// in the host's cache).
void pipelineSetup(benchmark::State& state) {
  for (auto _ : state) {
    CVk5Pipeline pipeline;
    pipeline.setup(kProfile, false, false);
    benchmark::DoNotOptimize(pipeline.blockMatcher.get());
  }
}
BENCHMARK(pipelineSetup)->Name("Vk5Pipeline/setup/mode1/8x8")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
