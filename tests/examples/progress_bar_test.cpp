/*
 * Tests the text progress bar and the callback that drives it: the bar shows filled cells and a
 * right-aligned percent, clamped to 0 and 100, and the callback returns 1 to go on until
 * gStopSignal is set.
 */
#include "examples/progress_bar.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "examples/stop_signals.h"

namespace {

TEST(ProgressBar, DrawsFilledCellsAndPercent) {
  EXPECT_EQ(example::progressBar(0, 10000, 10), "[..........]   0%");
  EXPECT_EQ(example::progressBar(5000, 10000, 10), "[#####.....]  50%");
  // 9975 of 10000 is 9.975 cells and 99.75 percent; both are cut down, to 9 and 99.
  EXPECT_EQ(example::progressBar(9975, 10000, 10), "[#########.]  99%");
  EXPECT_EQ(example::progressBar(20000, 10000, 4), "[####] 100%");
  EXPECT_EQ(example::progressBar(-5, 0, 4), "[....]   0%");
}

TEST(ProgressBar, CallbackCancelsOnceInterrupted) {
  std::FILE* sink = std::tmpfile();
  example::gStopSignal = 0;
  EXPECT_EQ(example::progressCallback(285, 10000, sink), 1);
  example::gStopSignal = SIGINT;
  EXPECT_EQ(example::progressCallback(570, 10000, sink), 0);
  example::gStopSignal = 0;
  std::fclose(sink);
}

}  // namespace
