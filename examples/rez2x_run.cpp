#include "examples/rez2x_run.h"

#include <algorithm>
#include <cstdlib>

#include "examples/progress_bar.h"

namespace example {

namespace {

// The 2x engine needs the three frames before and after the one asked for; the deinterlace-then-2x engine up to
// four (its progressive frames lie half a period apart around the output time, each from five source frames).
constexpr int kContext = 4;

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
  *format = QV_FETCH_FORMAT_ARGB;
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

int fieldOrderOf(const Y4mHeader& header) {
  for (const std::string& tag : header.tags)
    if (tag == "Ib") return 1;
  return 0;
}

Y4mHeader deinterlacedHeader(const Y4mHeader& header) {
  Y4mHeader out = header;
  for (std::string& tag : out.tags) {
    if (tag.empty()) continue;
    if (tag[0] == 'I') tag = "Ip";
    if (tag[0] != 'F') continue;
    const std::size_t colon = tag.find(':');
    if (colon == std::string::npos) continue;
    const long long num = std::atoll(tag.c_str() + 1), den = std::atoll(tag.c_str() + colon + 1);
    tag = "F" + std::to_string(den % 2 == 0 ? num : 2 * num) + ":" + std::to_string(den % 2 == 0 ? den / 2 : den);
  }
  return out;
}

namespace {

// The engine of a run, behind one set of calls.
class Engine {
 public:
  Engine(const Rez2XOptions& o, RunState& state, int w, int h) : o_(o) {
    const int depth = 1;
    switch (o.engine) {
      case VideoEngine::kEnlarge2x:
        handle_ = qvRez2XInit(&fetchFrame, &showProgress, &state, kFramePeriod, 0, w, h, depth);
        break;
      case VideoEngine::kDeinterlace:
        handle_ = qvDeintInit(&fetchFrame, &showProgress, &state, kFramePeriod, 0, w, h, depth);
        break;
      case VideoEngine::kDeinterlace2x:
        handle_ = qvRezDI2XInit(&fetchFrame, &showProgress, &state, kFramePeriod, 0, w, h, depth);
        break;
    }
  }
  ~Engine() { ObjFree(handle_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool made() const { return handle_ != nullptr; }
  int param(int fieldOrder) {
    switch (o_.engine) {
      case VideoEngine::kEnlarge2x:
        return qvRez2XParam(handle_, kFramePeriod, o_.strength, o_.gridStrength, o_.balance, o_.presharpen, o_.sharpen,
                            o_.candidates, o_.chromaMedian, o_.chromaSource, o_.noise);
      case VideoEngine::kDeinterlace:
        return qvDeintParam(handle_, fieldOrder, o_.fieldCandidates, o_.fieldStrength, o_.fieldPrior, o_.fieldBalance,
                            kFramePeriod);
      case VideoEngine::kDeinterlace2x:
        return qvRezDI2XParam(handle_, kFramePeriod, fieldOrder, o_.fieldCandidates, o_.fieldStrength, o_.fieldPrior,
                              o_.fieldBalance, o_.strength, o_.gridStrength, o_.balance, o_.presharpen, o_.sharpen,
                              o_.candidates, o_.chromaMedian, o_.chromaSource, o_.noise);
    }
    return -1;
  }
  int proc(RunState& state, int time, std::uint8_t* argb, int stride, int w, int h) {
    switch (o_.engine) {
      case VideoEngine::kEnlarge2x:
        return qvRez2XProc(handle_, &state, time, argb, stride, w, h);
      case VideoEngine::kDeinterlace:
        return qvDeintProc(handle_, &state, time, argb, stride, w, h);
      case VideoEngine::kDeinterlace2x:
        return qvRezDI2XProc(handle_, &state, time, argb, stride, w, h);
    }
    return -1;
  }

 private:
  const Rez2XOptions& o_;
  EngineHandle* handle_ = nullptr;
};

}  // namespace

Rez2XRun runRez2X(std::FILE* in, std::FILE* out, const Rez2XOptions& o, std::FILE* progress, long long totalFrames) {
  Rez2XRun run;
  RunState state;
  state.progress = progress;
  if (!readY4mHeader(in, state.header, run.error)) return run;
  const int w = state.header.width, h = state.header.height;
  // Output frames per source frame, their distance in time, and their size.
  const bool fields = o.engine != VideoEngine::kEnlarge2x;
  const int perFrame = fields ? 2 : 1, step = kFramePeriod / perFrame;
  const int scale = o.engine == VideoEngine::kDeinterlace ? 1 : 2;
  const int ow = scale * w, oh = scale * h;
  if (totalFrames >= 0) totalFrames *= perFrame;
  if (o.maxFrames >= 0) totalFrames = totalFrames < 0 ? o.maxFrames : std::min(totalFrames, o.maxFrames);
  state.totalFrames = totalFrames;

  Engine engine(o, state, w, h);
  if (!engine.made()) {
    run.error = "the engine could not be made for " + std::to_string(w) + " x " + std::to_string(h);
    return run;
  }
  const int fieldOrder = o.fieldOrder >= 0 ? o.fieldOrder : fieldOrderOf(state.header);
  const int param = engine.param(fieldOrder);
  if (param != 0) {
    run.error = "the engine refused the parameters (" + std::to_string(param) + ")";
    return run;
  }

  const std::string header = formatY4mHeader(fields ? deinterlacedHeader(state.header) : state.header, ow, oh);
  std::fputs(header.c_str(), out);
  YuvFrame written;
  written.resize(ow, oh, state.header.is444);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(ow) * 4;
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(stride) * oh, 255);
  bool ended = false;
  for (long long m = 0; o.maxFrames < 0 || m < o.maxFrames; ++m) {
    // Output m shows source frame n (its earlier field first); frames up to n + kContext in the ring before.
    const long long n = m / perFrame;
    while (!ended && state.ring.count() <= n + kContext) {
      const int read = readY4mFrame(in, state.header, state.ring.next(), run.error);
      if (read < 0) break;
      if (read == 0)
        ended = true;
      else
        state.ring.commit();
    }
    if (!run.error.empty() || n >= state.ring.count()) break;
    if (m > static_cast<long long>(INT32_MAX / step)) break;
    state.frame = m;
    state.tiles = 0;
    const int rc = engine.proc(state, static_cast<int>(m * step), argb.data(), static_cast<int>(stride), ow, oh);
    if (rc != 0) {
      run.status = rc;
      if (rc != 1 || gCancelRequested == 0)
        run.error = "the engine failed on frame " + std::to_string(m) + " (" + std::to_string(rc) + ")";
      break;
    }
    if (state.tilesPerFrame == 0) state.tilesPerFrame = state.tiles;
    argbToYuv(argb.data(), stride, written);
    if (!writeY4mFrame(out, written)) {
      run.error = "cannot write frame " + std::to_string(m);
      break;
    }
    ++run.framesWritten;
  }
  std::fflush(out);
  return run;
}

}  // namespace example
