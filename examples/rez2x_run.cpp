#include "examples/rez2x_run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "examples/frame_writer.h"
#include "examples/progress_bar.h"
#include "examples/source_reader.h"

namespace example {

namespace {

// The 2x engine needs the three frames before and after the one asked for; the deinterlace-then-2x engine up to
// four (its progressive frames lie half a period apart around the output time, each from five source frames).
constexpr int kContext = 4;
// The engine is served the frames a ring of the last kWindow frames read would hold had the stream been read up to
// kContext frames past the frame being computed: what it is given does not depend on how far ahead the reader is.
constexpr int kWindow = 2 * kContext + 2;
// Frames read ahead of the window, so that the engine seldom waits for the reader.
constexpr int kReadAhead = 2;
// Output frames in flight: one being computed, one being written, one waiting.
constexpr int kOutputBuffers = 3;

struct RunState {
  Y4mHeader header;
  SourceReader* reader = nullptr;
  std::FILE* progress = nullptr;
  long long frame = 0;         // the output frame being computed
  long long source = 0;        // the source frame it shows
  long long totalFrames = -1;  // for the bar
  int tiles = 0;               // progress calls of this frame
  int tilesPerFrame = 0;       // learned from the first frame
  int shownPercent = -1;
};

// Frame n as the window around `source` holds it, waiting for it to be read; null when the window does not hold it
// (the window ends early at the end of the stream, and then reaches further back).
const ArgbFrame* windowFrame(SourceReader& reader, long long source, long long n) {
  const long long end = source + kContext + 1;
  if (n >= end) return nullptr;
  if (n < end - kWindow) {
    const long long last = reader.await(end - 1) != nullptr ? end : reader.count();
    if (n < last - kWindow) return nullptr;
  }
  return reader.await(n);
}

int fetchFrame(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
  auto* state = static_cast<RunState*>(user);
  // Times before the first frame or after the last have no frame: the engine then works from fewer sources.
  if (time < 0 || time % kFramePeriod != 0) return QV_FETCH_NO_FRAME;
  const ArgbFrame* f = windowFrame(*state->reader, state->source, time / kFramePeriod);
  if (f == nullptr || f->width != width || f->height != height) return QV_FETCH_NO_FRAME;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride,
                f->pixels.data() + y * row, row);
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
  // The source is read and the output written on threads of their own while the engine computes.
  SourceReader reader(in, state.header, kWindow + kContext + kReadAhead);
  state.reader = &reader;
  FrameWriter writer(out, ow, oh, state.header.is444, kOutputBuffers);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(ow) * 4;
  for (long long m = 0; o.maxFrames < 0 || m < o.maxFrames; ++m) {
    // Output m shows source frame n (its earlier field first).
    const long long n = m / perFrame;
    reader.keepFrom(n + kContext + 1 - kWindow);
    if (reader.await(n) == nullptr) {
      run.error = reader.error();
      break;
    }
    if (m > static_cast<long long>(INT32_MAX / step)) break;
    std::uint8_t* argb = writer.buffer();
    if (argb == nullptr) break;
    state.frame = m;
    state.source = n;
    state.tiles = 0;
    const int rc = engine.proc(state, static_cast<int>(m * step), argb, static_cast<int>(stride), ow, oh);
    const bool cancelled = rc == 1 && gCancelRequested != 0;
    // A frame is written only when the source could be read up to kContext frames past its own.
    if (!cancelled && reader.await(n + kContext) == nullptr && !reader.error().empty()) {
      run.error = reader.error();
      break;
    }
    if (rc != 0) {
      run.status = rc;
      if (!cancelled)
        run.error = "the engine failed on frame " + std::to_string(m) + " (" + std::to_string(rc) + ")";
      break;
    }
    if (state.tilesPerFrame == 0) state.tilesPerFrame = state.tiles;
    writer.submit(m);
  }
  writer.finish();
  run.framesWritten = writer.written();
  // A failed write ends the output where it failed, whatever the engine did after it.
  if (!writer.error().empty()) {
    run.error = writer.error();
    run.status = 0;
  }
  std::fflush(out);
  return run;
}

}  // namespace example
