/*
 * Tests the 2x engine through its context. Init must build an empty tree of seven source frames
 * plus an output frame of twice the size, with default parameters. With low strengths and no
 * sharpening, each source luma sample must reappear at its even position in the output.
 */
#include "rkdll/src/engines/rez2x_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/argb_buffer.h"
#include "tests/support/video_host.h"

namespace {

using qvtest::ArgbBuffer;
using qvtest::VideoHost;

// engineContext checks the handle against both Rez2X kinds; the flag it writes is not used here.
template <class T>
rk::Rez2XContext<T>* contextOf(EngineHandle* h) {
  bool is16s = false;
  return static_cast<rk::Rez2XContext<T>*>(rk::engineContext(h, rk::kEngineRez2X8u, rk::kEngineRez2X16s, &is16s));
}

TEST(Rez2XEngine, InitBuildsTheTreeEmptyWithTheDefaults) {
  // No host is needed for init. Period 40, tolerance 3 and a 20 × 14 size at depth 2 are what the
  // expectations below read back.
  EngineHandle* h = rk::rez2xInit(&VideoHost<short>::fetch, nullptr, nullptr, 40, 3, 20, 14, 2);
  ASSERT_NE(h, nullptr);
  auto* c = contextOf<short>(h);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->params.p0, 4.0f);
  EXPECT_EQ(c->params.p2, 0.65f);
  EXPECT_EQ(c->params.p6, 1);
  // The dependency tree holds seven frames at the init's period, and every source frame starts
  // with no time.
  EXPECT_EQ(c->depend.count, 7);
  EXPECT_EQ(c->depend.period, 40);
  EXPECT_EQ(c->sources.count, 7);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(c->sources.frames[k], c->sourceFrames[k].get());
    EXPECT_EQ(c->sourceFrames[k]->time, rklib::NoTime);
    EXPECT_EQ(c->sourceFrames[k]->tolerance, 3);
    EXPECT_EQ(c->sourceFrames[k]->chromaMedian, 0);
    EXPECT_EQ(c->sourceFrames[k]->planes[2].width, 20);
    EXPECT_EQ(c->sourceFrames[k]->planes[2].height, 14);
  }
  // The output planes are twice the source size: 40 wide from 20, and 28 high from 14.
  EXPECT_EQ(c->output->planes[0].width, 40);
  EXPECT_EQ(c->output->planes[1].height, 28);
  EXPECT_EQ(c->output->chromaEnable, 1);
  EXPECT_EQ(c->output->depend, &c->depend);
  EXPECT_EQ(rk::objFree(h), 1);
}

// With every strength below 0.51 and no sharpening, the phase on the source grid is the source luma itself: every
// source pixel, the last row and column included, reappears at (2x, 2y).
TEST(Rez2XEngine, PassthroughPutsEverySourceLumaSampleAtItsEvenPosition) {
  VideoHost<unsigned char> host;
  const int w = 45, h = 37;
  EngineHandle* handle = rk::rez2xInit(&VideoHost<unsigned char>::fetch, nullptr, &host, 40, 0, w, h, 1);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(rk::rez2xParam(handle, 40, 0.5f, 0.f, 0.65f, 1.1f, 1.05f, 3, 0, 0, 0), 0);
  ArgbBuffer<unsigned char> out(2 * w, 2 * h);
  int depth = 0;
  // Time 80 is two periods in, so the source frame holding time 80 is the one whose luma the even
  // positions must equal. The reported depth is 1 for 8-bit samples.
  ASSERT_EQ(rk::rez2xProc(handle, &host, 80, out.data(), out.stride, 2 * w, 2 * h, &depth), 0);
  EXPECT_EQ(depth, 1);
  auto* c = contextOf<unsigned char>(handle);
  const rklib::CFrameYUVfromARGB<unsigned char>* middle = nullptr;
  for (auto& f : c->sourceFrames)
    if (f->time == 80) middle = f.get();
  ASSERT_NE(middle, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(c->output->planes[0].row(2 * y)[2 * x], middle->planes[0].row(y)[x]) << x << "," << y;
  EXPECT_EQ(rk::objFree(handle), 1);
}

}  // namespace
