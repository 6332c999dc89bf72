/*
 * Runs Y4M streams through runRez2X in its three engine modes and checks the stream written, the
 * Rez2XRun returned, and whether the output was ever opened. flatStream builds rewound temporary
 * inputs of one flat colour. runInto and readBack run such an input into a temporary file and
 * parse what was written, while runCountingOpens passes an opener that counts its calls and
 * returns null. Failing, stalled and piped inputs show that a damaged or failing stream still
 * yields the output of every whole frame, with the error naming where it broke. gStopSignal stands
 * for Ctrl-C and is put back to 0 after each use, since every later run reads the same global.
 */
#include "examples/rez2x_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "examples/progress_bar.h"
#include "examples/source_reader.h"
#include "examples/stop_signals.h"
#include "tests/examples/stream_files.h"

namespace {

using example::Rez2XOptions;
using example::VideoEngine;
using example::YuvFrame;
using streamfiles::contentOf;

// One engine mode and the output frames it writes per source frame; the two deinterlacing modes
// write two.
struct Mode {
  VideoEngine engine;
  const char* name;
  int perFrame;  // output frames per source frame
};
// The stall test indexes reach[] alongside this array, so its order must stay 2x, deinterlace,
// deinterlace-2x.
const Mode kModes[] = {{VideoEngine::kEnlarge2x, "2x", 1},
                       {VideoEngine::kDeinterlace, "deinterlace", 2},
                       {VideoEngine::kDeinterlace2x, "deinterlace-2x", 2}};


// A stream of `frames` flat frames (luma `luma`, chroma `cb` and `cr`) in a temporary file, rewound; `tags` follow
// the size in its header.
std::FILE* flatStream(int width, int height, int frames, bool is444, int luma, const char* tags = "F25:1 Ip A1:1",
                      const char* chroma = nullptr, int cb = 100, int cr = 160) {
  std::FILE* f = std::tmpfile();
  // A chroma tag given by the caller wins; otherwise the tag follows is444.
  std::fprintf(f, "YUV4MPEG2 W%d H%d %s C%s\n", width, height, tags,
               chroma != nullptr ? chroma : is444 ? "444" : "420jpeg");
  YuvFrame frame;
  frame.resize(width, height, is444);
  std::fill(frame.y.begin(), frame.y.end(), luma);
  std::fill(frame.u.begin(), frame.u.end(), cb);
  std::fill(frame.v.begin(), frame.v.end(), cr);
  for (int n = 0; n < frames; ++n) example::writeY4mFrame(f, frame);
  // Rewound so the run reads from the header; the caller closes the file.
  std::rewind(f);
  return f;
}

// What readBack parses from a written stream: its header, each whole frame, and the error that
// stopped reading, if any.
struct Output {
  example::Y4mHeader header;
  std::vector<YuvFrame> frames;
  std::string error;
};

// Reads until readFrame returns anything but 1, so a cut last frame is dropped and its reason kept
// in error; a refused header leaves frames empty.
Output readBack(std::FILE* out) {
  Output result;
  std::rewind(out);
  if (!streamfiles::readHeader(out, result.header, result.error)) return result;
  YuvFrame frame;
  while (streamfiles::readFrame(out, result.header, frame, result.error) == 1) result.frames.push_back(frame);
  return result;
}

// The run of the stream `in` through `engine` into a temporary file, and the stream it wrote, read back.
std::pair<example::Rez2XRun, Output> runInto(std::FILE* in, VideoEngine engine) {
  // The output file is closed here once read back, so the caller closes only `in`.
  std::FILE* out = std::tmpfile();
  Rez2XOptions options;
  options.engine = engine;
  // No progress stream is passed, so nothing is drawn.
  const example::Rez2XRun run = streamfiles::runOnFiles(in, out, options, nullptr);
  Output written = readBack(out);
  std::fclose(out);
  return {run, written};
}

// The run of `in` with an output opener that counts its calls in `opened` and opens nothing.
example::Rez2XRun runCountingOpens(example::ByteInput& in, const Rez2XOptions& options, int& opened) {
  // Because the opener returns no stream, a test can only learn from `opened` whether the run
  // reached the point of asking for output.
  return example::runRez2X(
      in,
      [&](std::string&) {
        ++opened;
        return static_cast<std::FILE*>(nullptr);
      },
      options, nullptr);
}

TEST(FrameRing, ServesTheFramesStillHeldByIndex) {
  example::FrameRing ring(3);
  // An empty ring serves no frame.
  EXPECT_EQ(ring.frame(0), nullptr);
  for (int n = 0; n < 5; ++n) {
    // next() gives the slot for the next frame and commit() adds it; width tags each frame with
    // its index.
    ring.next().width = 10 + n;
    ring.commit();
  }
  // count() is every commit so far, 5, not the 3 slots held.
  EXPECT_EQ(ring.count(), 5);
  // With 3 slots and 5 commits, 5 - 3 = 2 is the oldest index still held, so index 1 has been
  // overwritten.
  EXPECT_EQ(ring.frame(1), nullptr);
  EXPECT_EQ(ring.frame(-1), nullptr);
  EXPECT_EQ(ring.frame(5), nullptr);
  for (int n = 2; n < 5; ++n) {
    ASSERT_NE(ring.frame(n), nullptr);
    EXPECT_EQ(ring.frame(n)->width, 10 + n);
  }
}

// 21 x 15 checks odd sizes: the output is exactly twice each side, 42 x 30, and a flat input stays
// flat within 1 in every plane, in 4:2:0 and 4:4:4.
TEST(Rez2XRun, EnlargesEveryFrameOfAFlatStreamToTheSameFlatColour) {
  for (bool is444 : {false, true}) {
    std::FILE* in = flatStream(21, 15, 5, is444, 120);
    std::FILE* out = std::tmpfile();
    // Default options enlarge by two, as the sizes checked below show.
    const example::Rez2XRun run = streamfiles::runOnFiles(in, out, Rez2XOptions{}, nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.framesWritten, 5);
    const Output o = readBack(out);
    EXPECT_EQ(o.header.width, 42);
    EXPECT_EQ(o.header.height, 30);
    EXPECT_EQ(o.header.is444, is444);
    ASSERT_EQ(o.frames.size(), 5u);
    for (const YuvFrame& f : o.frames) {
      for (int v : f.y) EXPECT_NEAR(v, 120, 1);
      for (int v : f.u) EXPECT_NEAR(v, 100, 1);
      for (int v : f.v) EXPECT_NEAR(v, 160, 1);
    }
    std::fclose(in);
    std::fclose(out);
  }
}

TEST(Rez2XRun, StopsAfterTheFramesAskedFor) {
  std::FILE* in = flatStream(16, 12, 6, false, 60);
  std::FILE* out = std::tmpfile();
  Rez2XOptions options;
  // maxFrames caps the output frames written: 2 of the 6 source frames here.
  options.maxFrames = 2;
  std::FILE* bar = std::tmpfile();
  const example::Rez2XRun run = streamfiles::runOnFiles(in, out, options, bar);
  EXPECT_EQ(run.framesWritten, 2);
  EXPECT_EQ(readBack(out).frames.size(), 2u);
  EXPECT_GT(std::ftell(bar), 0) << "the progress bar was drawn";
  for (std::FILE* f : {in, out, bar}) std::fclose(f);
}

TEST(Rez2XRun, ReportsWhatTheEngineOrTheStreamRefuses) {
  {
    // The engine fails on the first frame: the output is never opened, so that an existing file stays as it was.
    std::FILE* in = flatStream(16, 12, 3, false, 60);
    // Reading through the descriptor lets runRez2X be called directly, with the counting opener.
    example::DescriptorInput input(fileno(in));
    Rez2XOptions options;
    // 5 lies outside the chroma source range 0 to 2, so the engine refuses the first frame and its
    // code becomes the run's status.
    options.chromaSource = 5;
    int opened = 0;
    const example::Rez2XRun run = runCountingOpens(input, options, opened);
    EXPECT_EQ(run.status, QV_ENGINE_BAD_CHROMA_MODE);
    EXPECT_EQ(run.error, "frame 1: the chroma source mode is outside 0 to 2 (" +
                             std::to_string(QV_ENGINE_BAD_CHROMA_MODE) + ")");
    EXPECT_EQ(run.framesWritten, 0);
    EXPECT_EQ(opened, 0);
    std::fclose(in);
  }
  {
    std::FILE* in = std::tmpfile();
    // A PGM header, so the run stops at the signature.
    std::fputs("P5 16 12 255\n", in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    const example::Rez2XRun run = streamfiles::runOnFiles(in, out, Rez2XOptions{}, nullptr);
    EXPECT_EQ(run.error, "not a YUV4MPEG2 stream");
    // A position of 0 shows that not even the output header was written.
    EXPECT_EQ(std::ftell(out), 0) << "nothing is written";
    std::fclose(in);
    std::fclose(out);
  }
}

TEST(Rez2XRun, NothingIsOpenedForARefusedHeaderOrAStreamWithoutAWholeFrame) {
  // From a file, a length that cannot hold one frame of the declared size is refused at once; through a pipe, the
  // stream must end or fail before its first whole frame. A deinterlacing mode refuses a rate it cannot double.
  const std::string frame444 = "FRAME\n" + std::string(3 * 16 * 12, 'x');
  // Each case gives the input bytes, whether they arrive through a pipe rather than a file, the
  // mode, and a part the error must contain.
  const struct {
    std::string stream;
    bool pipe;
    VideoEngine engine;
    // The C420paldv stream holds one whole 16 x 12 frame (288 = 16 * 12 * 3 / 2 bytes), so only
    // its chroma tag is refused. One 8192 x 8192 4:2:0 frame is 8192 * 8192 * 3 / 2 = 100663296
    // sample bytes plus 6 for its FRAME line, 100663302, far more than the 121 that follow.
    // F2147483647:1 doubled is 4294967294, which no longer fits an int.
    const char* error;
  } cases[] = {
      {"P5 16 12 255\n" + std::string(200, 'x'), false, VideoEngine::kEnlarge2x, "not a YUV4MPEG2 stream"},
      {"YUV4MPEG2 W16 H12 C420paldv\nFRAME\n" + std::string(288, 'x'), false, VideoEngine::kEnlarge2x, "C420paldv"},
      {"YUV4MPEG2 W8192 H8192 C420jpeg\n" + std::string(121, 'x'), false, VideoEngine::kEnlarge2x,
       "frames of 8192 x 8192 (100663302 bytes each) but the file holds 121 bytes after it"},
      {"YUV4MPEG2 W16 H12 C444\n", false, VideoEngine::kEnlarge2x, "holds 0 bytes"},
      {"YUV4MPEG2 W16 H12 C444\n", true, VideoEngine::kEnlarge2x, "the stream holds no frames after its header"},
      {"YUV4MPEG2 W16 H12 C444\n" + frame444.substr(0, 100), true, VideoEngine::kEnlarge2x,
       "input frame 1 is damaged (truncated frame)"},
      {"YUV4MPEG2 W16 H12 F2147483647:1 It C444\n" + frame444, true, VideoEngine::kDeinterlace,
       "header tag F2147483647:1: twice the frame rate, 4294967294:1, does not fit"},
  };
  for (const auto& c : cases) {
    // The file is made for pipe cases too, so a single close serves both; its descriptor is read
    // only when pipe is false.
    std::FILE* file = streamfiles::fileOf(c.stream);
    int fds[2] = {-1, -1};
    if (c.pipe) {
      // The whole stream is written before reading starts, and closing the write end lets the
      // reader see the end of the stream instead of waiting for more.
      ASSERT_EQ(::pipe(fds), 0);
      ASSERT_EQ(::write(fds[1], c.stream.data(), c.stream.size()), static_cast<ssize_t>(c.stream.size()));
      ::close(fds[1]);
    }
    example::DescriptorInput input(c.pipe ? fds[0] : fileno(file));
    int opened = 0;
    Rez2XOptions options;
    options.engine = c.engine;
    const example::Rez2XRun run = runCountingOpens(input, options, opened);
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    // No case may get far enough to open its output.
    EXPECT_EQ(opened, 0) << c.error;
    if (c.pipe) ::close(fds[0]);
    std::fclose(file);
  }
}

TEST(Rez2XRun, AReadErrorFailsTheRunAfterTheOutputOfTheFramesBeforeIt) {
  // Three whole frames, then the input fails (EIO) inside the fourth or where it would begin: never the end of the
  // stream.
  std::FILE* in = flatStream(16, 12, 4, false, 90);
  const std::string bytes = contentOf(in);
  std::fclose(in);
  // A 16 x 12 4:2:0 frame is 6 + 288 = 294 bytes, so fourth is where the fourth frame's FRAME line
  // starts; failing there and 50 bytes into it must give the same error.
  const std::size_t frameBytes = 6 + 16 * 12 * 3 / 2, fourth = bytes.size() - frameBytes;
  for (const Mode& mode : kModes)
    for (const std::size_t at : {fourth, fourth + 50}) {
      SCOPED_TRACE(::testing::Message() << mode.name << ", failing at byte " << at);
      // The input serves these bytes and then fails with EIO instead of ending.
      streamfiles::FailingInput input(bytes.substr(0, at));
      std::FILE* out = std::tmpfile();
      Rez2XOptions options;
      options.engine = mode.engine;
      // The opener hands out the same temporary file, so the test can read back what the run
      // wrote.
      const example::Rez2XRun run = example::runRez2X(input, [out](std::string&) { return out; }, options, nullptr);
      EXPECT_EQ(run.error,
                "cannot read input frame 4 (Input/output error): the stream was taken as ending after its first 3 "
                "frames");
      // The frames before the read error are kept, so the status stays 0 and the error only
      // reports where the stream stopped.
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.framesWritten, 3 * mode.perFrame);
      EXPECT_EQ(readBack(out).frames.size(), static_cast<std::size_t>(3 * mode.perFrame));
      std::fclose(out);
    }
}

TEST(Rez2XRun, FramesEndsOnceTheLastIsWrittenWithoutWaitingForSourceFramesItDoesNotUse) {
  // The input stalls after the source frames the first five output frames use: output frame m of source frame n
  // uses frames up to n + 3 in the 2x mode, n + 2 deinterlacing, n + 4 deinterlacing then enlarging. The run must end
  // once the fifth is written; were it to wait for another frame, the guard below would stop it after a while.
  constexpr int kOutputFrames = 5;
  const int reach[] = {3, 2, 4};
  for (std::size_t k = 0; k < std::size(kModes); ++k) {
    const Mode& mode = kModes[k];
    SCOPED_TRACE(mode.name);
    // Source frames needed: the last output frame, m = 4, comes from source frame 4 / perFrame;
    // add the reach and 1 to make a count. For 2x that is 4 + 3 + 1 = 8, deinterlacing 2 + 2 + 1 =
    // 5, deinterlacing then enlarging 2 + 4 + 1 = 7.
    const int used = (kOutputFrames - 1) / mode.perFrame + reach[k] + 1;
    std::FILE* file = flatStream(16, 12, used, false, 90, "F25:1 It A1:1");
    // The pipe serves these bytes and then stays open, so a read past them blocks.
    streamfiles::StalledPipe pipe(contentOf(file));
    std::fclose(file);
    // Passing gStopSignal lets the guard's SIGINT end a read blocked on the stalled pipe.
    example::DescriptorInput input(pipe.fds[0], &example::gStopSignal);
    std::FILE* out = std::tmpfile();
    Rez2XOptions options;
    options.engine = mode.engine;
    options.maxFrames = kOutputFrames;
    example::Rez2XRun run;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The run gets its own thread so this one can wait with a 30-second limit; on timeout the stop
    // signal ends the run, so join returns.
    std::thread running([&] {
      run = example::runRez2X(input, [out](std::string&) { return out; }, options, nullptr);
      done.set_value();
    });
    const bool ended = finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended) example::gStopSignal = SIGINT;
    running.join();
    // Put back before the next mode, since the next run reads the same global.
    example::gStopSignal = 0;
    EXPECT_TRUE(ended) << "the run waited for a source frame that its output does not use";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.framesWritten, kOutputFrames);
    std::fclose(out);
  }
}

// The last of whole + 1 frames is cut short; every whole frame's output is still written, the
// status stays 0, and the error names frame whole + 1. With 3 whole frames the stream ends before
// deinterlace-2x's reach of 4 frames ahead is filled.
TEST(Rez2XRun, ADamagedStreamGivesEveryFrameItsWholeFramesMakeThenTellsWhere) {
  for (const Mode& mode : kModes)
    for (const int whole : {10, 3}) {
      SCOPED_TRACE(::testing::Message() << mode.name << ", " << whole << " whole frames");
      std::FILE* in = flatStream(16, 12, whole + 1, false, 90);
      const std::string bytes = contentOf(in);
      // Cutting 100 bytes is less than one 294-byte frame, so only the last frame is damaged.
      ASSERT_EQ(::ftruncate(fileno(in), static_cast<off_t>(bytes.size() - 100)), 0);  // the last frame cut short
      std::rewind(in);
      std::FILE* out = std::tmpfile();
      Rez2XOptions options;
      options.engine = mode.engine;
      const example::Rez2XRun run = streamfiles::runOnFiles(in, out, options, nullptr);
      EXPECT_EQ(run.framesWritten, whole * mode.perFrame);
      EXPECT_EQ(readBack(out).frames.size(), static_cast<std::size_t>(whole * mode.perFrame));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.error, "input frame " + std::to_string(whole + 1) +
                               " is damaged (truncated frame): the stream was taken as ending after its first " +
                               std::to_string(whole) + " frames");
      std::fclose(in);
      std::fclose(out);
    }
}

TEST(Rez2XRun, TheProgressBarEndsAtOneHundredPercentInEveryMode) {
  for (const Mode& mode : kModes) {
    std::FILE* in = flatStream(16, 12, 4, false, 90);
    std::FILE* out = std::tmpfile();
    std::FILE* bar = std::tmpfile();
    Rez2XOptions options;
    options.engine = mode.engine;
    const example::Rez2XRun run = streamfiles::runOnFiles(in, out, options, bar);
    EXPECT_EQ(run.framesWritten, 4 * mode.perFrame) << mode.name;
    const std::string drawn = contentOf(bar);
    // Each redraw of the bar starts after a carriage return, so only the text after the last one
    // is its final state.
    const std::size_t last = drawn.rfind('\r');
    ASSERT_NE(last, std::string::npos) << mode.name;
    // The final state must count all output frames, 4 for 2x and 4 * 2 = 8 for the deinterlacing
    // modes.
    EXPECT_NE(drawn.find(std::to_string(4 * mode.perFrame) + "/" + std::to_string(4 * mode.perFrame), last),
              std::string::npos)
        << mode.name << ": " << drawn.substr(last + 1);
    // The last 5 characters are the percent field, 100 once every frame is out.
    EXPECT_EQ(drawn.substr(drawn.size() - 5), " 100%") << mode.name << ": " << drawn.substr(last + 1);
    for (std::FILE* f : {in, out, bar}) std::fclose(f);
  }
}

// Every mode writes an Ip header; only 2x given It or Ib input gets a notice naming
// --deinterlace-2x.
TEST(Rez2XRun, InterlacedInputTo2xComesOutProgressiveWithAHint) {
  for (const Mode& mode : kModes)
    for (const char* tags : {"F25:1 It A1:1", "F25:1 Ib A1:1", "F25:1 Ip A1:1"}) {
      std::FILE* in = flatStream(16, 12, 2, false, 90, tags);
      const auto [run, o] = runInto(in, mode.engine);
      EXPECT_EQ(run.error, "");
      EXPECT_NE(std::find(o.header.tags.begin(), o.header.tags.end(), "Ip"), o.header.tags.end()) << tags;
      const bool hinted = mode.engine == VideoEngine::kEnlarge2x && std::string(tags).find("Ip") == std::string::npos;
      EXPECT_EQ(run.notice.find("--deinterlace-2x") != std::string::npos, hinted) << mode.name << ", " << tags;
      std::fclose(in);
    }
}

// 420mpeg2 chroma comes back under the same tag with cosited siting, and flat chroma stays flat
// within 1.
TEST(Rez2XRun, CositedChromaComesBackCositedAndFlat) {
  std::FILE* in = flatStream(21, 15, 3, false, 120, "F25:1 Ip", "420mpeg2");
  std::FILE* out = std::tmpfile();
  const example::Rez2XRun run = streamfiles::runOnFiles(in, out, Rez2XOptions{}, nullptr);
  EXPECT_EQ(run.error, "");
  const Output o = readBack(out);
  EXPECT_EQ(o.header.chroma, "420mpeg2");
  EXPECT_EQ(o.header.siting, example::ChromaSiting::kCosited);
  ASSERT_EQ(o.frames.size(), 3u);
  for (const YuvFrame& f : o.frames) {
    for (int v : f.u) EXPECT_NEAR(v, 100, 1);
    for (int v : f.v) EXPECT_NEAR(v, 160, 1);
  }
  std::fclose(in);
  std::fclose(out);
}

TEST(Rez2XRun, FullRangeBlackAndWhiteStayAtTheEndsOfTheRangeInEveryMode) {
  // Limited range is the control: the same samples read as studio swing come out as they went in too, so only a
  // conversion that mixes the two ranges moves them.
  for (const Mode& mode : kModes)
    for (const char* range : {"XCOLORRANGE=FULL", "XCOLORRANGE=LIMITED"})
      for (const int luma : {0, 255}) {
        SCOPED_TRACE(::testing::Message() << mode.name << ", " << range << ", luma " << luma);
        const std::string tags = std::string("F25:1 Ip A1:1 ") + range;
        // Neutral chroma: grey, whose luma a range mix-up moves most at the ends.
        std::FILE* in = flatStream(16, 12, 3, false, luma, tags.c_str(), nullptr, 128, 128);
        const auto [run, o] = runInto(in, mode.engine);
        EXPECT_EQ(run.error, "");
        EXPECT_NE(std::find(o.header.tags.begin(), o.header.tags.end(), range), o.header.tags.end());
        EXPECT_EQ(o.header.fullRange, std::string(range).find("FULL") != std::string::npos);
        ASSERT_EQ(o.frames.size(), static_cast<std::size_t>(3 * mode.perFrame));
        // Full range must keep 0 and 255; limited range expects clamp(luma, 16, 235), so 0 comes
        // back as 16 and 255 as 235.
        const int expected = o.header.fullRange ? luma : std::clamp(luma, 16, 235);
        for (const YuvFrame& f : o.frames)
          for (int v : f.y) ASSERT_NEAR(v, expected, 1);
        std::fclose(in);
      }
}

// With gStopSignal already set, the run stops before any frame is written, returning status 1 and
// no error.
TEST(Rez2XRun, CtrlCEndsTheRunAtTheNextTileWithoutAnError) {
  std::FILE* in = flatStream(16, 12, 3, false, 60);
  std::FILE* out = std::tmpfile();
  example::gStopSignal = SIGINT;
  const example::Rez2XRun run = streamfiles::runOnFiles(in, out, Rez2XOptions{}, nullptr);
  // Put back at once so later tests are not stopped.
  example::gStopSignal = 0;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.framesWritten, 0);
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
