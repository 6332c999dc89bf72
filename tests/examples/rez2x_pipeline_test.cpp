// The video host reads, computes and writes on three threads; its output must be the stream of a host that does the
// three in turn, also when the stream is damaged, the output cannot be written, or Ctrl-C stops the run.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "examples/progress_bar.h"
#include "examples/stop_signals.h"
#include "examples/rez2x_run.h"
#include "tests/examples/stream_files.h"

namespace {

using example::Rez2XOptions;
using example::VideoEngine;
using example::YuvFrame;
using streamfiles::contentOf;
using streamfiles::fileOf;

constexpr int kWidth = 40, kHeight = 32, kFrames = 9;

// A textured picture moving by a fraction of a pixel a frame; interlaced, the odd rows are taken half a frame later.
std::string movingStream(bool is444, bool interlaced) {
  std::string header = "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) + " F25:1 " +
                       (interlaced ? "It" : "Ip") + (is444 ? " C444\n" : " C420jpeg\n");
  std::FILE* f = std::tmpfile();
  std::fputs(header.c_str(), f);
  YuvFrame frame;
  frame.resize(kWidth, kHeight, is444);
  for (int n = 0; n < kFrames; ++n) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double t = n + (interlaced && y % 2 == 1 ? 0.5 : 0.0);
        const double s = std::sin((x + 0.8 * t) * 0.45) * std::cos((y + 0.3 * t) * 0.37);
        frame.y[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(120 + 90 * s);
      }
    for (std::size_t i = 0; i < frame.u.size(); ++i) {
      frame.u[i] = static_cast<std::uint8_t>(100 + (i * 7 + static_cast<std::size_t>(n) * 3) % 60);
      frame.v[i] = static_cast<std::uint8_t>(170 - (i * 5 + static_cast<std::size_t>(n)) % 50);
    }
    example::writeY4mFrame(f, frame);
  }
  const std::string bytes = contentOf(f);
  std::fclose(f);
  return bytes;
}

// The engine calls of each kind, made with the host's default parameters.
struct EngineCalls {
  VideoEngine kind;
  const char* name;
  int perFrame;  // output frames per source frame
  int scale;
};
const EngineCalls kEngines[] = {{VideoEngine::kEnlarge2x, "2x", 1, 2},
                                {VideoEngine::kDeinterlace, "deinterlace", 2, 1},
                                {VideoEngine::kDeinterlace2x, "deinterlace-2x", 2, 2}};

// The serial host: a source frame is read when the frame four past the one computed is needed, the engine is served
// the last ten frames read, and each output frame is converted and written before the next is computed.
struct SerialHost {
  std::vector<std::vector<std::uint8_t>> read;  // ARGB
  int width = 0, height = 0;

  static int fetch(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
    auto* host = static_cast<SerialHost*>(user);
    const long long count = static_cast<long long>(host->read.size());
    if (time < 0 || time % example::kFramePeriod != 0) return QV_FETCH_NO_FRAME;
    const long long n = time / example::kFramePeriod;
    if (n >= count || n < count - 10 || width != host->width || height != host->height) return QV_FETCH_NO_FRAME;
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride,
                  host->read[static_cast<std::size_t>(n)].data() + static_cast<std::size_t>(y) * width * 4,
                  static_cast<std::size_t>(width) * 4);
    *format = 1;
    return 0;
  }
};

struct Result {
  std::string bytes;
  long long frames = 0;
  std::string error;
};

Result serialRun(const std::string& stream, const EngineCalls& e) {
  Result result;
  std::FILE* in = fileOf(stream);
  example::Y4mHeader header;
  EXPECT_TRUE(streamfiles::readHeader(in, header, result.error));
  SerialHost host;
  host.width = header.width;
  host.height = header.height;
  const Rez2XOptions d;
  const int w = header.width, h = header.height, period = example::kFramePeriod;
  EngineHandle* engine = nullptr;
  switch (e.kind) {
    case VideoEngine::kEnlarge2x:
      engine = qvRez2XInit(&SerialHost::fetch, nullptr, &host, period, 0, w, h, 1);
      qvRez2XParam(engine, period, d.strength, d.gridStrength, d.balance, d.presharpen, d.sharpen, d.candidates,
                   d.chromaMedian, d.chromaSource, d.noise);
      break;
    case VideoEngine::kDeinterlace:
      engine = qvDeintInit(&SerialHost::fetch, nullptr, &host, period, 0, w, h, 1);
      qvDeintParam(engine, 0, d.fieldCandidates, d.fieldStrength, d.fieldPrior, d.fieldBalance, period);
      break;
    case VideoEngine::kDeinterlace2x:
      engine = qvRezDI2XInit(&SerialHost::fetch, nullptr, &host, period, 0, w, h, 1);
      qvRezDI2XParam(engine, period, 0, d.fieldCandidates, d.fieldStrength, d.fieldPrior, d.fieldBalance, d.strength,
                     d.gridStrength, d.balance, d.presharpen, d.sharpen, d.candidates, d.chromaMedian, d.chromaSource,
                     d.noise);
      break;
  }
  const int ow = e.scale * w, oh = e.scale * h;
  example::Y4mHeader outHeader = header;
  if (e.perFrame == 2) EXPECT_TRUE(example::deinterlacedHeader(header, outHeader, result.error));
  // Every mode writes progressive frames.
  for (std::string& tag : outHeader.tags)
    if (tag[0] == 'I') tag = "Ip";
  result.bytes = example::formatY4mHeader(outHeader, ow, oh);
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(ow) * oh * 4, 255);
  YuvFrame frame, written;
  written.resize(ow, oh, header.is444);
  bool ended = false;
  for (long long m = 0;; ++m) {
    const long long n = m / e.perFrame;
    while (!ended && static_cast<long long>(host.read.size()) <= n + 4) {
      // A read error ends the stream at the last whole frame.
      const int got = streamfiles::readFrame(in, header, frame, result.error);
      if (got <= 0) {
        ended = true;
        continue;
      }
      host.read.emplace_back(static_cast<std::size_t>(w) * h * 4, 255);
      example::yuvToArgb(frame, host.read.back().data(), static_cast<std::ptrdiff_t>(w) * 4);
    }
    if (n >= static_cast<long long>(host.read.size())) break;
    const int time = static_cast<int>(m * period / e.perFrame);
    int rc = -1;
    switch (e.kind) {
      case VideoEngine::kEnlarge2x:
        rc = qvRez2XProc(engine, &host, time, argb.data(), ow * 4, ow, oh);
        break;
      case VideoEngine::kDeinterlace:
        rc = qvDeintProc(engine, &host, time, argb.data(), ow * 4, ow, oh);
        break;
      case VideoEngine::kDeinterlace2x:
        rc = qvRezDI2XProc(engine, &host, time, argb.data(), ow * 4, ow, oh);
        break;
    }
    EXPECT_EQ(rc, 0) << e.name << " frame " << m;
    if (rc != 0) break;
    example::argbToYuv(argb.data(), static_cast<std::ptrdiff_t>(ow) * 4, written);
    std::FILE* out = std::tmpfile();
    example::writeY4mFrame(out, written);
    result.bytes += contentOf(out);
    std::fclose(out);
    ++result.frames;
  }
  ObjFree(engine);
  std::fclose(in);
  if (!result.error.empty())
    result.error = "input frame " + std::to_string(host.read.size() + 1) + " is damaged (" + result.error +
                   "): the stream was taken as ending after its first " + std::to_string(host.read.size()) + " frames";
  return result;
}

// The host's run; the stream written is read back from `out` when that is a file.
Result pipelinedRun(std::FILE* in, std::FILE* out, const EngineCalls& e, example::Rez2XRun* run = nullptr) {
  Rez2XOptions options;
  options.engine = e.kind;
  const example::Rez2XRun r = streamfiles::runOnFiles(in, out, options, nullptr);
  if (run != nullptr) {
    *run = r;
    return {};
  }
  return {contentOf(out), r.framesWritten, r.error};
}

// The header line and the first `frames` frames of an output stream.
std::string firstFrames(const std::string& stream, const EngineCalls& e, bool is444, long long frames) {
  const std::size_t header = stream.find('\n') + 1;
  const std::size_t ow = static_cast<std::size_t>(e.scale) * kWidth, oh = static_cast<std::size_t>(e.scale) * kHeight;
  const std::size_t chroma = is444 ? ow * oh : (ow / 2) * (oh / 2);
  return stream.substr(0, header + static_cast<std::size_t>(frames) * (6 + ow * oh + 2 * chroma));
}

TEST(PipelinedVideoHost, WritesTheSerialHostsStreamInEveryMode) {
  for (const EngineCalls& e : kEngines)
    for (bool is444 : {false, true}) {
      const std::string stream = movingStream(is444, e.perFrame == 2);
      const Result serial = serialRun(stream, e);
      ASSERT_EQ(serial.frames, kFrames * e.perFrame) << e.name;
      std::FILE* in = fileOf(stream);
      std::FILE* out = std::tmpfile();
      const Result piped = pipelinedRun(in, out, e);
      EXPECT_EQ(piped.error, "") << e.name;
      EXPECT_EQ(piped.frames, serial.frames) << e.name << (is444 ? " 4:4:4" : " 4:2:0");
      EXPECT_TRUE(piped.bytes == serial.bytes) << e.name << (is444 ? " 4:4:4" : " 4:2:0") << ": the streams differ";
      std::fclose(in);
      std::fclose(out);
    }
}

TEST(PipelinedVideoHost, AReadErrorMidStreamEndsTheStreamAtTheLastWholeFrameAsForTheSerialHost) {
  const std::string stream = movingStream(false, true);
  const std::size_t frameBytes = 6 + kWidth * kHeight * 3 / 2, header = stream.find('\n') + 1;
  struct Damage {
    const char* name;
    std::string bytes;
    const char* error;
    int whole;  // the whole frames before the damage
  };
  std::string badHeader = stream;
  badHeader[header + 6 * frameBytes + 4] = 'X';  // "FRAMX" starts frame 6
  const Damage damages[] = {
      {"cut inside frame 6", stream.substr(0, header + 6 * frameBytes + 100), "truncated frame", 6},
      {"frame 6 without its FRAME line", badHeader, "bad frame header", 6},
      {"cut inside frame 1", stream.substr(0, header + frameBytes + 7), "truncated frame", 1},
  };
  for (const EngineCalls& e : kEngines)
    for (const Damage& d : damages) {
      const Result serial = serialRun(d.bytes, e);
      EXPECT_NE(serial.error.find(d.error), std::string::npos) << d.name;
      EXPECT_EQ(serial.frames, d.whole * e.perFrame) << e.name << ", " << d.name << ": every whole frame's output";
      std::FILE* in = fileOf(d.bytes);
      std::FILE* out = std::tmpfile();
      const Result piped = pipelinedRun(in, out, e);
      EXPECT_EQ(piped.error, serial.error) << e.name << ", " << d.name;
      EXPECT_EQ(piped.frames, serial.frames) << e.name << ", " << d.name;
      EXPECT_TRUE(piped.bytes == serial.bytes) << e.name << ", " << d.name << ": the streams differ";
      std::fclose(in);
      std::fclose(out);
    }
}

// An output that takes `limit` bytes and then refuses every write (ENOSPC), and sends a stop signal once it holds
// `cancelAt`.
struct Sink {
  std::string taken;
  std::size_t limit = SIZE_MAX;
  std::size_t cancelAt = SIZE_MAX;

  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    auto* sink = static_cast<Sink*>(cookie);
    const std::size_t n = std::min(sink->limit - std::min(sink->limit, sink->taken.size()), size);
    sink->taken.append(data, n);
    if (sink->taken.size() >= sink->cancelAt) example::gStopSignal = SIGINT;
    // Refused as by a full disk (a stream takes a short write for a failure too).
    if (n < size) errno = ENOSPC;
    return n == 0 ? -1 : static_cast<ssize_t>(n);
  }
  // The sink as an unbuffered stream, so that every write reaches it at once.
  std::FILE* open() {
    cookie_io_functions_t calls{};
    calls.write = &Sink::write;
    std::FILE* f = fopencookie(this, "w", calls);
    if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
  }
};

TEST(PipelinedVideoHost, AFailedWriteEndsTheRunWithTheFramesWrittenBeforeIt) {
  for (const EngineCalls& e : kEngines) {
    const std::string stream = movingStream(false, e.perFrame == 2);
    const Result serial = serialRun(stream, e);
    Sink sink;
    sink.limit = firstFrames(serial.bytes, e, false, 3).size() + 50;  // the header, three frames, part of a fourth
    std::FILE* out = sink.open();
    ASSERT_NE(out, nullptr);
    std::FILE* in = fileOf(stream);
    example::Rez2XRun run;
    pipelinedRun(in, out, e, &run);
    EXPECT_EQ(run.error, "cannot write frame 4 (No space left on device)") << e.name;
    EXPECT_EQ(run.status, 0) << e.name;
    EXPECT_EQ(run.framesWritten, 3) << e.name;
    EXPECT_TRUE(sink.taken == serial.bytes.substr(0, sink.limit)) << e.name << ": the bytes taken differ";
    std::fclose(in);
    std::fclose(out);
  }
}

TEST(PipelinedVideoHost, CtrlCMidStreamKeepsTheFramesWrittenAndEnds) {
  for (const EngineCalls& e : kEngines) {
    const std::string stream = movingStream(false, e.perFrame == 2);
    const Result serial = serialRun(stream, e);
    // Ctrl-C is pressed while the second frame is written; the engine is then at most a few frames ahead.
    Sink sink;
    sink.cancelAt = firstFrames(serial.bytes, e, false, 2).size();
    std::FILE* out = sink.open();
    ASSERT_NE(out, nullptr);
    std::FILE* in = fileOf(stream);
    example::Rez2XRun run;
    pipelinedRun(in, out, e, &run);
    example::gStopSignal = 0;
    EXPECT_EQ(run.status, 1) << e.name;
    EXPECT_EQ(run.error, "") << e.name;
    EXPECT_GE(run.framesWritten, 2) << e.name;
    EXPECT_LT(run.framesWritten, serial.frames) << e.name;
    EXPECT_TRUE(sink.taken == firstFrames(serial.bytes, e, false, run.framesWritten))
        << e.name << ": the frames written differ from the serial host's";
    std::fclose(in);
    std::fclose(out);
  }
}

}  // namespace
