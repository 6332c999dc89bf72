// The trace in a program linked with the static libraries, as the test programs, the fuzz targets and C++ hosts
// are: such a program never runs the shared library's load-time start-up, so the trace must be off from the start
// for traced calls to leave the machine's temporary folder alone. This file must not refer to the start-up (that
// would link it in and run it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/trace.h"
#include "qvrestore.h"
#include "tests/support/temp_dir.h"

namespace {

// The state as the program started, read before any test can change it.
struct StateAtStart {
  int mask;
  int counter;
  std::string path;
};
const StateAtStart kAtStart{rk::getTraceMask(), rk::hooks::traceCounter(), rk::hooks::tracePath()};

// Calls that write trace records (and, for the 2x Proc, a debug image) when tracing is on.
void tracedCalls() {
  std::vector<unsigned char> pixels(16 * 16 * 3, 128);
  EXPECT_EQ(qvUnblock(0, pixels.data(), 3, 48, 16, 16, 90, 0, 8, 0), 1);
  EngineHandle* h = qvRez2XInit(nullptr, nullptr, nullptr, 40, 0, 8, 8, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(qvRez2XParam(h, 40, 4.f, 0.f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), 0);
  std::vector<unsigned char> out(16 * 16 * 4);
  EXPECT_EQ(qvRez2XProc(h, nullptr, 0, out.data(), 16 * 4, 16, 16), QV_ENGINE_NO_FETCH);
  qvRez2XClearCache(h);
  EXPECT_EQ(ObjFree(h), 1);
}

TEST(TraceInStaticPrograms, StartsOffWithoutTheStartUp) {
  // The start-up would have rebuilt the path from the default folder: it did not run here.
  EXPECT_EQ(kAtStart.path, "/tmp/qvdlltrace.txt");
  EXPECT_EQ(kAtStart.mask, 0);
  EXPECT_EQ(kAtStart.counter, 0);
}

// The counter advances with every record written and every debug image opened, so an unchanged counter means no
// file was touched (a shared temporary folder cannot tell, as other programs may write there meanwhile).
TEST(TraceInStaticPrograms, TracedCallsWriteNothingUntilTurnedOn) {
  ASSERT_EQ(rk::getTraceMask(), 0);
  const int before = rk::hooks::traceCounter();
  tracedCalls();
  EXPECT_EQ(rk::hooks::traceCounter(), before);

  // Turned on in a scratch folder, the same calls write there.
  qvtest::TempDir dir;
  ASSERT_EQ(qvSetupLib(3, dir.path().c_str()), 1);
  tracedCalls();
  qvSetupLib(0, nullptr);
  const std::string log = qvtest::readFile(dir.file("qvtrace_log.txt"));
  EXPECT_NE(log.find("F: qvUnblock"), std::string::npos);
  EXPECT_NE(log.find("F: qvRez2XProc"), std::string::npos);
  EXPECT_GT(rk::hooks::traceCounter(), before + 2);
}

}  // namespace
