#include "examples/frame_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "examples/stop_signals.h"
#include "tests/examples/system_call_hooks.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr long long kFrameBytes = 6 + kWidth * kHeight * 3 / 2;

long long sizeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// Writes three frames into `path` where the file-size limit stops the third inside it, and tells the writer's error
// on standard error.
void writeThreeFramesPastTheLimit(const std::string& path, const std::string& header) {
  const rlimit limit{static_cast<rlim_t>(header.size() + 2 * kFrameBytes + kFrameBytes / 2), RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::_Exit(3);
  example::Y4mHeader format;
  std::string error;
  example::parseY4mHeader(header.substr(0, header.size() - 1), format, error);
  example::FrameWriter writer(kWidth, kHeight, format, 3);
  writer.start(out, header);
  for (int m = 0; m < 3; ++m) {
    std::uint8_t* argb = writer.buffer();
    if (argb == nullptr) break;
    std::memset(argb, 40 * m, static_cast<std::size_t>(kWidth) * kHeight * 4);
    writer.submit(m);
  }
  writer.finish();
  std::fprintf(stderr, "%s\n", writer.error().c_str());
}

TEST(FrameWriter, AFailedWriteIsCutBackToWholeFramesAndToldCountingFromOne) {
  qvtest::TempDir dir;
  const std::string header = "YUV4MPEG2 W64 H48 F25:1 Ip C420jpeg\n";
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        writeThreeFramesPastTheLimit(dir.file("out.y4m"), header);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^cannot write frame 3 \\(File too large\\)\n$");
  EXPECT_EQ(sizeOf(dir.file("out.y4m")), static_cast<long long>(header.size()) + 2 * kFrameBytes);
}

// A hard stop (a second stop signal) that comes while a failed write is cut back waits for the cut: the output ends
// on whole frames. The hook sends the two signals from inside the cut; the process-directed signals reach the main
// thread (the writer's blocks them), whose hard stop must wait, not end the process before the cut is made.
TEST(FrameWriter, AHardStopDuringTheCutAfterAFailedWriteWaitsForIt) {
  qvtest::TempDir dir;
  const std::string header = "YUV4MPEG2 W64 H48 F25:1 Ip C420jpeg\n";
  EXPECT_EXIT(
      {
        example::installStopSignals();
        hooks::beforeTruncate = [](int, off_t) {
          ::kill(::getpid(), SIGTERM);
          while (example::gStopSignal == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          ::kill(::getpid(), SIGHUP);
          // Time for the hard stop to act, which must be to wait for this cut.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        writeThreeFramesPastTheLimit(dir.file("out.y4m"), header);
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(example::stopStatus(SIGTERM)), "stopped");
  EXPECT_EQ(sizeOf(dir.file("out.y4m")), static_cast<long long>(header.size()) + 2 * kFrameBytes);
}

}  // namespace
