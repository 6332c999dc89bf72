#include "examples/rez2x_run.h"

#include <algorithm>

#include "examples/progress_bar.h"

namespace example {

namespace {

// The engine needs the three frames before and after the one asked for.
constexpr int kContext = 3;

struct RunState {
  Y4mHeader header;
  FrameRing ring{2 * kContext + 2};
  std::FILE* progress = nullptr;
  long long frame = 0;         // the output frame being computed
  long long totalFrames = -1;  // for the bar
  int tiles = 0;               // progress calls of this frame
  int tilesPerFrame = 0;       // learned from the first frame
  int shownPercent = -1;
};

int fetchFrame(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
  auto* state = static_cast<RunState*>(user);
  // Times before the first frame or after the last have no frame: the engine then works from fewer sources.
  if (time < 0 || time % kFramePeriod != 0) return QV_FETCH_NO_FRAME;
  const YuvFrame* f = state->ring.frame(time / kFramePeriod);
  if (f == nullptr || f->width != width || f->height != height) return QV_FETCH_NO_FRAME;
  yuvToArgb(*f, static_cast<std::uint8_t*>(pixels), stride);
  *format = 1;
  return 0;
}

// Called by the library's worker threads, one at a time: counts the tiles, redraws the bar when its percentage
// changes, and stops the frame once Ctrl-C was pressed.
int showProgress(void* user) {
  auto* state = static_cast<RunState*>(user);
  ++state->tiles;
  if (state->progress != nullptr && state->tilesPerFrame > 0) {
    // With the frame count known the bar covers the stream, else the frame being computed.
    const int tiles = std::min(state->tiles, state->tilesPerFrame);
    const bool whole = state->totalFrames > 0;
    const long long done = (whole ? state->frame * state->tilesPerFrame : 0) + tiles;
    const long long all = (whole ? state->totalFrames : 1) * state->tilesPerFrame;
    const int percent = static_cast<int>(done * 100 / all);
    if (percent != state->shownPercent) {
      state->shownPercent = percent;
      const std::string count = whole ? "/" + std::to_string(state->totalFrames) : "";
      std::fprintf(state->progress, "\rframe %lld%s %s", state->frame + 1, count.c_str(),
                   progressBar(percent, 100).c_str());
      std::fflush(state->progress);
    }
  }
  return gCancelRequested != 0 ? 1 : 0;
}

}  // namespace

Rez2XRun runRez2X(std::FILE* in, std::FILE* out, const Rez2XOptions& o, std::FILE* progress, long long totalFrames) {
  Rez2XRun run;
  RunState state;
  state.progress = progress;
  if (!readY4mHeader(in, state.header, run.error)) return run;
  const int w = state.header.width, h = state.header.height;
  if (o.maxFrames >= 0) totalFrames = totalFrames < 0 ? o.maxFrames : std::min(totalFrames, o.maxFrames);
  state.totalFrames = totalFrames;

  EngineHandle* engine = qvRez2XInit(&fetchFrame, &showProgress, &state, kFramePeriod, 0, w, h, 1);
  if (engine == nullptr) {
    run.error = "the engine could not be made for " + std::to_string(w) + " x " + std::to_string(h);
    return run;
  }
  const int param = qvRez2XParam(engine, kFramePeriod, o.strength, o.gridStrength, o.balance, o.presharpen, o.sharpen,
                                 o.candidates, o.chromaMedian, o.chromaSource, o.noise);
  if (param != 0) {
    run.error = "the engine refused the parameters (" + std::to_string(param) + ")";
    ObjFree(engine);
    return run;
  }

  const std::string header = formatY4mHeader(state.header, 2 * w, 2 * h);
  std::fputs(header.c_str(), out);
  YuvFrame enlarged;
  enlarged.resize(2 * w, 2 * h, state.header.is444);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(2 * w) * 4;
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(stride) * 2 * h, 255);
  bool ended = false;
  for (long long n = 0; o.maxFrames < 0 || n < o.maxFrames; ++n) {
    // Frames up to n + 3 in the ring before frame n is asked for.
    while (!ended && state.ring.count() <= n + kContext) {
      const int read = readY4mFrame(in, state.header, state.ring.next(), run.error);
      if (read < 0) break;
      if (read == 0)
        ended = true;
      else
        state.ring.commit();
    }
    if (!run.error.empty() || n >= state.ring.count()) break;
    if (n > static_cast<long long>(INT32_MAX / kFramePeriod)) break;
    state.frame = n;
    state.tiles = 0;
    const int rc = qvRez2XProc(engine, &state, static_cast<int>(n * kFramePeriod), argb.data(),
                               static_cast<int>(stride), 2 * w, 2 * h);
    if (rc != 0) {
      run.status = rc;
      if (rc != 1 || gCancelRequested == 0)
        run.error = "the engine failed on frame " + std::to_string(n) + " (" + std::to_string(rc) + ")";
      break;
    }
    if (state.tilesPerFrame == 0) state.tilesPerFrame = state.tiles;
    argbToYuv(argb.data(), stride, enlarged);
    if (!writeY4mFrame(out, enlarged)) {
      run.error = "cannot write frame " + std::to_string(n);
      break;
    }
    ++run.framesWritten;
  }
  ObjFree(engine);
  std::fflush(out);
  return run;
}

}  // namespace example
