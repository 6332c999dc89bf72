#include "examples/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ProgressBar, DrawsFilledCellsAndPercent) {
  EXPECT_EQ(example::progressBar(0, 10000, 10), "[..........]   0%");
  EXPECT_EQ(example::progressBar(5000, 10000, 10), "[#####.....]  50%");
  EXPECT_EQ(example::progressBar(9975, 10000, 10), "[#########.]  99%");
  EXPECT_EQ(example::progressBar(20000, 10000, 4), "[####] 100%");
  EXPECT_EQ(example::progressBar(-5, 0, 4), "[....]   0%");
}

TEST(ProgressBar, CallbackCancelsOnceInterrupted) {
  std::FILE* sink = std::tmpfile();
  example::gCancelRequested = 0;
  EXPECT_EQ(example::progressCallback(285, 10000, sink), 1);
  example::gCancelRequested = 1;
  EXPECT_EQ(example::progressCallback(570, 10000, sink), 0);
  example::gCancelRequested = 0;
  std::fclose(sink);
}

}  // namespace
