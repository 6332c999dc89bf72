#include "examples/rez2x_run.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "examples/frame_writer.h"
#include "examples/progress_bar.h"
#include "examples/source_reader.h"
#include "examples/stop_signals.h"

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
  VideoEngine engine = VideoEngine::kEnlarge2x;
  SourceReader* reader = nullptr;
  std::FILE* progress = nullptr;
  long long frame = 0;         // the output frame being computed
  long long source = 0;        // the source frame it shows
  long long totalFrames = -1;  // for the bar
  long long tiles = 0;         // progress calls of this frame
  int shownPercent = -1;
  long long lastAwaited = -1;  // the last source frame whose presence an output frame depended on
};

// Frame n, waited for: also when the stream ends or fails before it, the output depends on having asked.
const ArgbFrame* awaitFrame(RunState& state, long long n) {
  state.lastAwaited = std::max(state.lastAwaited, n);
  return state.reader->await(n);
}

// Frame n as the window around the frame being computed holds it, waiting for it to be read; null when the window
// does not hold it (the window ends early at the end of the stream, and then reaches further back).
const ArgbFrame* windowFrame(RunState& state, long long n) {
  const long long end = state.source + kContext + 1;
  if (n >= end) return nullptr;
  if (n < end - kWindow) {
    const long long last = awaitFrame(state, end - 1) != nullptr ? end : state.reader->count();
    if (n < last - kWindow) return nullptr;
  }
  return awaitFrame(state, n);
}

// The engines call it on the thread that runs Proc, one call at a time.
int fetchFrame(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
  auto* state = static_cast<RunState*>(user);
  // Times before the first frame or after the last have no frame: the engine then works from fewer sources.
  if (time < 0 || time % kFramePeriod != 0) return QV_FETCH_NO_FRAME;
  const ArgbFrame* f = windowFrame(*state, time / kFramePeriod);
  if (f == nullptr || f->width != width || f->height != height) return QV_FETCH_NO_FRAME;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride,
                f->pixels.data() + y * row, row);
  *format = QV_FETCH_FORMAT_ARGB;
  return 0;
}

// The progress calls of output frame m, as the library's header counts them for source frames of w x h: X per 2x
// output frame, D per deinterlaced frame, and for the deinterlace-then-2x engine the seven deinterlaced frames of the
// first output frame, then one more a frame.
long long progressCalls(VideoEngine engine, int w, int h, long long m) {
  const auto tiles = [](int n, int least) { return static_cast<long long>(std::max(n / 128, least)); };
  const long long x = tiles(w, 4) * tiles(h, 4), d = tiles(w, 2) * tiles(h, 2);
  switch (engine) {
    case VideoEngine::kEnlarge2x:
      return x;
    case VideoEngine::kDeinterlace:
      return d;
    case VideoEngine::kDeinterlace2x:
      return (m == 0 ? 7 : 1) * d + x;
  }
  return x;
}

// Draws the bar with `tiles` of the current frame's calls done (a frame that ends with fewer, where a source frame is
// absent near the end, counts as done all the same). With the frame count known the bar covers the stream, else the
// frame being computed; each frame counts alike.
void drawBar(RunState& state, long long tiles) {
  if (state.progress == nullptr) return;
  const long long calls = progressCalls(state.engine, state.header.width, state.header.height, state.frame);
  const bool whole = state.totalFrames > 0;
  const long long done = (whole ? state.frame * calls : 0) + std::min(tiles, calls);
  const long long all = (whole ? state.totalFrames : 1) * calls;
  const int percent = static_cast<int>(std::min(done * 100 / all, 100LL));
  if (percent == state.shownPercent) return;
  state.shownPercent = percent;
  const std::string count = whole ? "/" + std::to_string(state.totalFrames) : "";
  std::fprintf(state.progress, "\rframe %lld%s %s", state.frame + 1, count.c_str(), progressBar(percent, 100).c_str());
  std::fflush(state.progress);
}

// Called by the library's worker threads, one at a time: counts the tiles, redraws the bar when its percentage
// changes, and stops the frame once a stop signal came.
int showProgress(void* user) {
  auto* state = static_cast<RunState*>(user);
  drawBar(*state, ++state->tiles);
  return gStopSignal != 0 ? 1 : 0;
}

// The header with its frames marked progressive ("Ip") where it says otherwise: the frames the modes write are.
Y4mHeader progressiveHeader(const Y4mHeader& header) {
  Y4mHeader out = header;
  for (std::string& tag : out.tags)
    if (!tag.empty() && tag[0] == 'I') tag = "Ip";
  return out;
}

// The I tag of an interlaced (or mixed) stream, else "".
std::string interlaceTag(const Y4mHeader& header) {
  for (const std::string& tag : header.tags)
    if (tag == "It" || tag == "Ib" || tag == "Im") return tag;
  return "";
}

}  // namespace

int fieldOrderOf(const Y4mHeader& header) {
  for (const std::string& tag : header.tags)
    if (tag == "Ib") return 1;
  return 0;
}

bool deinterlacedHeader(const Y4mHeader& header, Y4mHeader& out, std::string& error) {
  Y4mHeader doubled = progressiveHeader(header);
  if (!doubleFrameRate(doubled, error)) return false;
  out = std::move(doubled);
  return true;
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

// The text "W x H" of a frame size.
std::string sizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// What is said of the input when the reader stopped on a failure after `whole` frames.
std::string inputFailure(ReadFailure failure, const std::string& reason, long long whole) {
  const std::string frame = "input frame " + std::to_string(whole + 1);
  std::string text = failure == ReadFailure::kUnreadable ? "cannot read " + frame + " (" + reason + ")"
                     : failure == ReadFailure::kNoMemory ? "not enough memory for " + frame
                                                         : frame + " is damaged (" + reason + ")";
  if (whole > 0) text += ": the stream was taken as ending after its first " + std::to_string(whole) + " frames";
  return text;
}

// A result of the engine's Param or Proc for source frames of w x h, in words with its code in brackets.
std::string engineResult(int result, int w, int h) {
  std::string words;
  switch (result) {
    case QV_ENGINE_FAILED:
      words = "not enough memory for the engine at " + sizeText(w, h);
      break;
    case QV_ENGINE_FETCH_REFUSED:
    case QV_ENGINE_FETCH_FAILED:
      words = "the host could not give the engine a source frame";
      break;
    case QV_ENGINE_NO_FETCH:
      words = "the engine has no way to fetch frames";
      break;
    case QV_ENGINE_BAD_BUFFER:
      words = "the engine refused the output buffer";
      break;
    case QV_ENGINE_BAD_HANDLE:
      words = "the engine is not a live engine of its kind";
      break;
    case QV_ENGINE_BAD_FORMAT:
      words = "a source frame came in a pixel format the engine does not take";
      break;
    case QV_ENGINE_BAD_CHROMA_MODE:
      words = "the chroma source mode is outside 0 to 2";
      break;
    default:
      words = "the engine failed";
      break;
  }
  return words + " (" + std::to_string(result) + ")";
}

// The stream a run writes: output frames per source frame, their distance in engine time, their size and header.
struct OutputPlan {
  int perFrame = 1;
  int step = kFramePeriod;
  int width = 0;
  int height = 0;
  Y4mHeader header;
};

// Reads the stream's header, checks what a regular file holds after it, and plans the output. False with run.error
// set, or with run.status 1 where a stop signal came while the header was awaited (no fault of the stream).
bool startStream(ByteInput& in, const Rez2XOptions& o, RunState& state, OutputPlan& plan, Rez2XRun& run) {
  if (!readY4mHeader(in, state.header, run.error)) {
    if (in.stopped()) {
      run.error.clear();
      run.status = 1;
    }
    return false;
  }
  const Y4mHeader& header = state.header;
  // The file's frame count, where known, sizes the bar.
  long long totalFrames = -1;
  if (!checkY4mLength(in, header, totalFrames, run.error)) return false;
  const bool fields = o.engine != VideoEngine::kEnlarge2x;
  plan.perFrame = fields ? 2 : 1;
  plan.step = kFramePeriod / plan.perFrame;
  const int scale = o.engine == VideoEngine::kDeinterlace ? 1 : 2;
  plan.width = scale * header.width;
  plan.height = scale * header.height;
  plan.header = progressiveHeader(header);
  if (fields && !deinterlacedHeader(header, plan.header, run.error)) return false;
  if (totalFrames >= 0) totalFrames *= plan.perFrame;
  if (o.maxFrames >= 0) totalFrames = totalFrames < 0 ? o.maxFrames : std::min(totalFrames, o.maxFrames);
  state.totalFrames = totalFrames;
  const std::string interlaced = interlaceTag(header);
  if (!fields && !interlaced.empty())
    run.notice = "the input is interlaced (" + interlaced +
                 "): the 2x mode enlarges whole frames, mixing their two fields, and marks the output progressive "
                 "(Ip); --deinterlace-2x deinterlaces the fields first";
  return true;
}

// Waits for the stream's first whole frame; false with why there is none (run.status 1 for a stop signal).
bool awaitFirstFrame(SourceReader& reader, Rez2XRun& run) {
  if (reader.await(0) != nullptr) return true;
  if (gStopSignal != 0)
    run.status = 1;
  else if (reader.failure() != ReadFailure::kNone)
    run.error = inputFailure(reader.failure(), reader.error(), 0);
  else
    run.error = "the stream holds no frames after its header";
  return false;
}

// Computes the output frames in turn and queues them for the writer; the output is opened, and the writer started,
// once the first frame is ready, so that a run failing before it leaves an existing output file as it was. Returns
// whether the stream ended (or failed) before the source frame of the next output frame.
bool writeFrames(Engine& engine, FrameWriter& writer, const OutputOpener& openOutput, const OutputPlan& plan,
                 const Rez2XOptions& o, RunState& state, Rez2XRun& run) {
  // Output m shows source frame m / perFrame (its earlier field first) at time m x step, which must fit an int.
  const long long timeLimit = INT32_MAX / plan.step + 1LL;
  const int stride = plan.width * 4;
  for (long long m = 0; o.maxFrames < 0 || m < o.maxFrames; ++m) {
    const long long n = m / plan.perFrame;
    state.reader->keepFrom(n + kContext + 1 - kWindow);
    if (awaitFrame(state, n) == nullptr) return gStopSignal == 0;
    if (m >= timeLimit) {
      run.error = "the stream is longer than the engine's time range (" + std::to_string(timeLimit) + " frames)";
      return false;
    }
    std::uint8_t* argb = writer.buffer();
    if (argb == nullptr) return false;
    state.frame = m;
    state.source = n;
    state.tiles = 0;
    const int rc = engine.proc(state, static_cast<int>(m * plan.step), argb, stride, plan.width, plan.height);
    // A frame computed while a stop signal came may lack the frames its fetches no longer waited for.
    if (gStopSignal != 0) return false;
    if (rc != 0) {
      run.status = rc;
      run.error = "frame " + std::to_string(m + 1) + ": " +
                  engineResult(rc, state.header.width, state.header.height);
      return false;
    }
    drawBar(state, progressCalls(o.engine, state.header.width, state.header.height, m));
    if (m == 0) {
      std::FILE* out = openOutput(run.error);
      if (out == nullptr) return false;
      writer.start(out, formatY4mHeader(plan.header, plan.width, plan.height));
    }
    writer.submit(m);
  }
  return false;
}

// Waits for the writer and tells how the run ended: a failed write first (the output ends where it failed, whatever
// the engine did after it), then a stop signal, then a failure already told, then a failure of the input that the
// frames written depended on.
void endRun(FrameWriter& writer, SourceReader& reader, const RunState& state, bool ended, Rez2XRun& run) {
  writer.finish();
  run.framesWritten = writer.written();
  if (!writer.error().empty()) {
    run.error = writer.error();
    run.status = 0;
    return;
  }
  if (gStopSignal != 0) {
    run.status = 1;
    return;
  }
  if (!run.error.empty()) return;
  // The stream ended at the last whole frame before the failure. Where the run stopped at --frames, only a failure at
  // or before the last frame awaited counts: nothing waits for frames beyond those, which the output never used (and
  // which a stalled input may never give).
  const long long depended = ended ? LLONG_MAX : state.lastAwaited;
  const long long whole = reader.count();
  if (reader.failure() != ReadFailure::kNone && whole <= depended)
    run.error = inputFailure(reader.failure(), reader.error(), whole);
}

// What runRez2X does, into `run`; allocation failures leave by std::bad_alloc.
void runStream(ByteInput& in, const OutputOpener& openOutput, const Rez2XOptions& o, std::FILE* progress,
               Rez2XRun& run) {
  RunState state;
  state.engine = o.engine;
  state.progress = progress;
  OutputPlan plan;
  if (!startStream(in, o, state, plan, run)) return;
  const int w = state.header.width, h = state.header.height;

  // Memory follows the data: the reader makes its ring slots as frames arrive, and the engine and the output buffers
  // are made once the first whole frame is in, so that a header alone, however large the size it declares, costs
  // nothing.
  SourceReader reader(in, state.header, kWindow + kContext + kReadAhead, &gStopSignal);
  state.reader = &reader;
  if (!awaitFirstFrame(reader, run)) return;
  std::unique_ptr<FrameWriter> writer;
  try {
    writer = std::make_unique<FrameWriter>(plan.width, plan.height, state.header, kOutputBuffers);
  } catch (const std::bad_alloc&) {
    run.error = "not enough memory for frames of " + sizeText(w, h) + " (output " + sizeText(plan.width, plan.height) +
                ")";
    return;
  }
  Engine engine(o, state, w, h);
  if (!engine.made()) {
    run.error = "the engine could not be made for " + sizeText(w, h) + " (not enough memory?)";
    return;
  }
  const int param = engine.param(o.fieldOrder >= 0 ? o.fieldOrder : fieldOrderOf(state.header));
  if (param != 0) {
    run.error = "the engine refused the parameters: " + engineResult(param, w, h);
    return;
  }
  const bool ended = writeFrames(engine, *writer, openOutput, plan, o, state, run);
  endRun(*writer, reader, state, ended, run);
}

}  // namespace

Rez2XRun runRez2X(ByteInput& in, const OutputOpener& openOutput, const Rez2XOptions& o, std::FILE* progress) {
  Rez2XRun run;
  try {
    runStream(in, openOutput, o, progress, run);
  } catch (const std::bad_alloc&) {
    run.error = "not enough memory";
  } catch (const std::exception& e) {  // a thread that could not be started
    run.error = e.what();
  }
  return run;
}

}  // namespace example
