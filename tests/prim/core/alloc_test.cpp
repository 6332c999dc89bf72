/*
 * Tests the aligned and plain allocators and two test hooks: one fails chosen allocation calls and
 * one fills new blocks with a byte. The fixture's TearDown resets both hooks, so no test's setting
 * reaches the next.
 */
#include "prim/core/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class AllocTest : public ::testing::Test {
 protected:
  void TearDown() override {
    prim::hooks::failAllocations(0);
    prim::hooks::fillNewBlocks(-1);
  }
};

TEST_F(AllocTest, StepRoundsUpToMultipleOf32AndBlockIsAligned) {
  for (int bytes : {1, 31, 32, 33, 100, 4096}) {
    int step = -1;
    void* p = prim::alignedAllocRows(bytes, 3, &step);
    ASSERT_NE(p, nullptr);
    // The row step is the byte count rounded up to 32. For example, 33 gives 64 and 32 stays 32.
    EXPECT_EQ(step, (bytes + 31) / 32 * 32);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
    prim::alignedFree(p);
  }
}

TEST_F(AllocTest, NonPositiveSizesGiveNullWithStepZero) {
  for (auto [bytes, rows] : {std::pair{0, 4}, {-3, 4}, {16, 0}, {16, -1}}) {
    int step = 77;
    EXPECT_EQ(prim::alignedAllocRows(bytes, rows, &step), nullptr);
    EXPECT_EQ(step, 0);
  }
}

TEST_F(AllocTest, ShortageGivesNullButKeepsRoundedStep) {
  // Only the first call fails, yet the step for 40 bytes is still set to 64.
  prim::hooks::failAllocations(1);
  int step = 0;
  EXPECT_EQ(prim::alignedAllocRows(40, 2, &step), nullptr);
  EXPECT_EQ(step, 64);
}

TEST_F(AllocTest, FailsOnlyTheChosenCalls) {
  // With these arguments the second and third calls fail. Aligned and plain calls share one
  // counter, which reaches 4.
  prim::hooks::failAllocations(2, 2);
  void* a = prim::alignedAlloc(8);
  void* b = prim::plainAlloc(8);
  void* c = prim::alignedAlloc(8);
  void* d = prim::plainAlloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(prim::hooks::allocationCalls(), 4);
  prim::alignedFree(a);
  prim::plainFree(d);
}

TEST_F(AllocTest, NewBlocksTakeTheFillByte) {
  prim::hooks::fillNewBlocks(0xa5);
  auto* p = static_cast<std::uint8_t*>(prim::alignedAlloc(70));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 70; ++i) ASSERT_EQ(p[i], 0xa5);
  prim::alignedFree(p);
}

}  // namespace
