#include "examples/rez2x_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "examples/progress_bar.h"

namespace {

using example::Rez2XOptions;
using example::YuvFrame;

// A stream of `frames` flat frames (luma `luma`, chroma 100 and 160) in a temporary file, rewound.
std::FILE* flatStream(int width, int height, int frames, bool is444, int luma) {
  std::FILE* f = std::tmpfile();
  std::fprintf(f, "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C%s\n", width, height, is444 ? "444" : "420jpeg");
  YuvFrame frame;
  frame.resize(width, height, is444);
  std::fill(frame.y.begin(), frame.y.end(), luma);
  std::fill(frame.u.begin(), frame.u.end(), 100);
  std::fill(frame.v.begin(), frame.v.end(), 160);
  for (int n = 0; n < frames; ++n) example::writeY4mFrame(f, frame);
  std::rewind(f);
  return f;
}

struct Output {
  example::Y4mHeader header;
  std::vector<YuvFrame> frames;
  std::string error;
};

Output readBack(std::FILE* out) {
  Output result;
  std::rewind(out);
  if (!example::readY4mHeader(out, result.header, result.error)) return result;
  YuvFrame frame;
  while (example::readY4mFrame(out, result.header, frame, result.error) == 1) result.frames.push_back(frame);
  return result;
}

TEST(FrameRing, ServesTheFramesStillHeldByIndex) {
  example::FrameRing ring(3);
  EXPECT_EQ(ring.frame(0), nullptr);
  for (int n = 0; n < 5; ++n) {
    ring.next().width = 10 + n;
    ring.commit();
  }
  EXPECT_EQ(ring.count(), 5);
  EXPECT_EQ(ring.frame(1), nullptr);
  EXPECT_EQ(ring.frame(-1), nullptr);
  EXPECT_EQ(ring.frame(5), nullptr);
  for (int n = 2; n < 5; ++n) {
    ASSERT_NE(ring.frame(n), nullptr);
    EXPECT_EQ(ring.frame(n)->width, 10 + n);
  }
}

TEST(Rez2XRun, EnlargesEveryFrameOfAFlatStreamToTheSameFlatColour) {
  for (bool is444 : {false, true}) {
    std::FILE* in = flatStream(21, 15, 5, is444, 120);
    std::FILE* out = std::tmpfile();
    const example::Rez2XRun run = example::runRez2X(in, out, Rez2XOptions{}, nullptr, -1);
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
  options.maxFrames = 2;
  std::FILE* bar = std::tmpfile();
  const example::Rez2XRun run = example::runRez2X(in, out, options, bar, 6);
  EXPECT_EQ(run.framesWritten, 2);
  EXPECT_EQ(readBack(out).frames.size(), 2u);
  EXPECT_GT(std::ftell(bar), 0) << "the progress bar was drawn";
  for (std::FILE* f : {in, out, bar}) std::fclose(f);
}

TEST(Rez2XRun, ReportsWhatTheEngineOrTheStreamRefuses) {
  {
    std::FILE* in = flatStream(16, 12, 3, false, 60);
    std::FILE* out = std::tmpfile();
    Rez2XOptions options;
    options.chromaSource = 5;
    const example::Rez2XRun run = example::runRez2X(in, out, options, nullptr, -1);
    EXPECT_EQ(run.status, QV_ENGINE_BAD_CHROMA_MODE);
    EXPECT_EQ(run.error, "the engine failed on frame 0 (" + std::to_string(QV_ENGINE_BAD_CHROMA_MODE) + ")");
    EXPECT_EQ(run.framesWritten, 0);
    EXPECT_EQ(readBack(out).frames.size(), 0u);
    std::fclose(in);
    std::fclose(out);
  }
  {
    std::FILE* in = std::tmpfile();
    std::fputs("P5 16 12 255\n", in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    const example::Rez2XRun run = example::runRez2X(in, out, Rez2XOptions{}, nullptr, -1);
    EXPECT_EQ(run.error, "not a YUV4MPEG2 stream");
    EXPECT_EQ(std::ftell(out), 0) << "nothing is written";
    std::fclose(in);
    std::fclose(out);
  }
}

TEST(Rez2XRun, CtrlCEndsTheRunAtTheNextTileWithoutAnError) {
  std::FILE* in = flatStream(16, 12, 3, false, 60);
  std::FILE* out = std::tmpfile();
  example::gCancelRequested = 1;
  const example::Rez2XRun run = example::runRez2X(in, out, Rez2XOptions{}, nullptr, -1);
  example::gCancelRequested = 0;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.framesWritten, 0);
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
