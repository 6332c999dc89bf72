/*
 * Tests the trace facility through its setup calls and hooks. Text records are written byte for
 * byte to a log in a chosen folder. PPM and PGM image dumps take their numbers from the same
 * counter. The tests also cover 16-bit scaling and refusal of empty, overlong or linked paths. The
 * fixture returns tracing to its loaded state after each test.
 */
#include "foundation/trace.h"
#include "rkdll/src/exports/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "prim/core/alloc.h"
#include "qvrestore.h"
#include "tests/support/temp_dir.h"

using namespace rk;

namespace {

using qvtest::readFile;

// Declared first: with one process per test (ctest) or for the whole program, it sees the state as loaded.
TEST(TraceLoaded, StartsOffWithDefaultFolder) {
  // Tracing is off after load: mask 0 and folder /tmp/. The log path joins folder and name with
  // another slash, and traceInt returns 0.
  ASSERT_TRUE(rk::startedUp());
  EXPECT_EQ(getTraceMask(), 0);
  EXPECT_EQ(rk::hooks::traceFolder(), "/tmp/");
  EXPECT_EQ(rk::hooks::tracePath(), "/tmp//qvtrace_log.txt");
  EXPECT_EQ(traceInt("x", 1), 0);
}

class TraceTest : public ::testing::Test {
 protected:
  // Restores mask 0 and the default folder and stops forced allocation failures, so later tests
  // start from the loaded state.
  void TearDown() override {
    setTrace(0, "/tmp/");
    prim::hooks::failAllocations(0);
  }
  qvtest::TempDir dir;
};

TEST_F(TraceTest, SetupWritesNumberedRecordsByteForByte) {
  const int base = rk::hooks::traceCounter();
  // Setup itself writes two records, the log path and the mask, so counter values base and base+1
  // are used before any trace call.
  ASSERT_EQ(setDebugTrace(1, dir.path().c_str()), 1);
  EXPECT_EQ(traceInt("value", -42), 1);
  EXPECT_EQ(traceText("label", "some text"), 1);
  EXPECT_EQ(traceHex("pointer", 0x7ffd1234abcdUL), 1);
  const std::string path = dir.path() + "/qvtrace_log.txt";
  EXPECT_EQ(rk::hooks::tracePath(), path);
  const std::string n0 = std::to_string(base), n1 = std::to_string(base + 1), n2 = std::to_string(base + 2),
                    n3 = std::to_string(base + 3), n4 = std::to_string(base + 4);
  const std::string expected = "<<<<" + n0 + ": setTrace - traceFile: \n -- " + path + " \n>>>>\n" + "<<<<" + n1 +
                               ": setTrace - traceMask:  1 \n>>>>\n" + "<<<<" + n2 + ": value -42 \n>>>>\n" +
                               "<<<<" + n3 + ": label\n -- some text \n>>>>\n" + "<<<<" + n4 +
                               ": pointer 7ffd1234abcd \n>>>>\n";
  EXPECT_EQ(readFile(path), expected);
  // Five records in all, each taking the next counter value.
  EXPECT_EQ(rk::hooks::traceCounter(), base + 5);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The log is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TraceTest, NegativeMaskIsRefusedByQvSetupLib) {
  EXPECT_EQ(qvSetupLib(-1, dir.path().c_str()), 0);
  EXPECT_EQ(rk::hooks::traceFolder(), "/tmp/");
  EXPECT_EQ(getTraceMask(), 0);
}

TEST_F(TraceTest, DumpsOnlyModeWritesNumberedImages) {
  // Mask 2 enables dumps but not text records: setup returns 0 and traceInt returns 0.
  ASSERT_EQ(setDebugTrace(2, dir.path().c_str()), 0);
  EXPECT_EQ(rk::hooks::tracePath(), dir.path() + "/qvtrace_log.txt");
  EXPECT_EQ(traceInt("not written", 1), 0);
  const int n = rk::hooks::traceCounter();

  // A 2x2 RGB image inside rows of 8 bytes, pixels 4 samples apart, red and blue swapped on output.
  const std::uint8_t rgb[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  // Width 2 and height 2, with rows 8 bytes apart and pixels 4 samples apart. The dump is named
  // after the counter and advances it by one.
  ASSERT_EQ(dumpPPM(rgb, 2, 2, 8, 4, 1, 1), 1);
  char name[64];
  std::snprintf(name, sizeof name, "/img_%04d.ppm", n);
  const std::string ppm = readFile(dir.path() + name);
  const std::string header = "P6\n# Created by QV for debugging\n2 2\n255\n";
  EXPECT_EQ(ppm, header + std::string("\3\2\1\6\5\4\x9\x8\x7\xc\xb\xa", 12));
  EXPECT_EQ(rk::hooks::traceCounter(), n + 1);
}

TEST_F(TraceTest, SixteenBitDumpsShiftRightBySeven) {
  ASSERT_EQ(setDebugTrace(2, dir.path().c_str()), 0);
  const int n = rk::hooks::traceCounter();
  const std::int16_t ppmSamples[3] = {32767, 128, 127};
  // Sample type 2 shifts each 16-bit value right by 7: 32767 gives 255, 128 gives 1 and 127 gives
  // 0.
  ASSERT_EQ(dumpPPM(ppmSamples, 1, 1, 6, 3, 0, 2), 1);
  const std::int16_t pgmSamples[3] = {-128, 0, 256};
  ASSERT_EQ(dumpPGM(pgmSamples, 3, 1, 6, 1, 0), 1);
  char ppmName[64], pgmName[64];
  std::snprintf(ppmName, sizeof ppmName, "/img_%04d.ppm", n);
  std::snprintf(pgmName, sizeof pgmName, "/img_%04d.pgm", n + 1);
  EXPECT_EQ(readFile(dir.path() + ppmName), "P6\n# Created by QV for debugging\n1 1\n255\n" + std::string("\xff\1\0", 3));
  // -128 >> 7 is -1, which is written as byte 0xff. 0 stays 0, and 256 gives 2.
  EXPECT_EQ(readFile(dir.path() + pgmName), "P5\n# Created by QV for debugging\n3 1\n255\n" + std::string("\xff\0\2", 3));
}

TEST_F(TraceTest, UnknownPpmTypeWritesHeaderOnly) {
  ASSERT_EQ(setDebugTrace(2, dir.path().c_str()), 0);
  const int n = rk::hooks::traceCounter();
  const std::uint8_t px[3] = {1, 2, 3};
  // Type 7 is unknown, so only the header is written, yet the call still reports 1.
  ASSERT_EQ(dumpPPM(px, 1, 1, 3, 3, 0, 7), 1);
  char name[64];
  std::snprintf(name, sizeof name, "/img_%04d.ppm", n);
  EXPECT_EQ(readFile(dir.path() + name), "P6\n# Created by QV for debugging\n1 1\n255\n");
}

TEST_F(TraceTest, DumpBufferShortageRaises404AfterClosing) {
  ASSERT_EQ(setDebugTrace(2, dir.path().c_str()), 0);
  const std::uint8_t px[3] = {1, 2, 3};
  prim::hooks::failAllocations(1);
  // Only checks that an int is thrown when the dump buffer cannot be allocated.
  EXPECT_THROW(dumpPPM(px, 1, 1, 3, 3, 0, 1), int);
}

TEST_F(TraceTest, EmptyAndOverlongFoldersAreRefusedAndStateKept) {
  ASSERT_EQ(setDebugTrace(1, dir.path().c_str()), 1);
  const std::string log = readFile(dir.file("qvtrace_log.txt"));
  // An empty folder would name "/qvtrace_log.txt" in the root folder.
  for (const std::string& folder : {std::string(), std::string(600, 'a')})
    for (const auto setup : {&setDebugTrace, &qvSetupLib}) {
      SCOPED_TRACE(folder.size());
      // Both setup functions refuse an empty or a 600-character folder and keep mask 1 and the
      // earlier folder and path.
      EXPECT_EQ(setup(3, folder.c_str()), 0);
      EXPECT_EQ(getTraceMask(), 1);
      EXPECT_EQ(rk::hooks::traceFolder(), dir.path());
      EXPECT_EQ(rk::hooks::tracePath(), dir.path() + "/qvtrace_log.txt");
    }
  EXPECT_EQ(readFile(dir.file("qvtrace_log.txt")), log) << "a refused call writes no record";
  const std::string longest(491, 'b');
  // A 491-character folder is accepted and stored even with mask 0, for which setup returns 0.
  EXPECT_EQ(setDebugTrace(0, longest.c_str()), 0);
  EXPECT_EQ(rk::hooks::traceFolder(), longest);
}

TEST_F(TraceTest, PlantedSymbolicLinkIsNotFollowed) {
  const std::string victim = dir.file("victim.txt");
  std::FILE* f = std::fopen(victim.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("keep", f);
  std::fclose(f);
  ASSERT_EQ(::symlink(victim.c_str(), dir.file("qvtrace_log.txt").c_str()), 0);
  // With the log name already a symbolic link, setup returns 0 and traceInt returns 0.
  EXPECT_EQ(setDebugTrace(3, dir.path().c_str()), 0);
  EXPECT_EQ(traceInt("x", 1), 0);
  // The next dump's name, planted as a link too.
  char name[64];
  std::snprintf(name, sizeof name, "img_%04d.pgm", rk::hooks::traceCounter());
  ASSERT_EQ(::symlink(victim.c_str(), dir.file(name).c_str()), 0);
  const std::uint8_t px = 9;
  // A dump whose file name is a link also returns 0, and the linked file keeps its content.
  EXPECT_EQ(dumpPGM(&px, 1, 1, 1, 1, 1), 0);
  EXPECT_EQ(readFile(victim), "keep");
}

}  // namespace
