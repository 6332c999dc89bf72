/*
 * Tests BandBuffer. acquire asks the host callback for size + 1 bytes and puts the guard byte 0x6d
 * at buffer[size]. If the host returns null it uses the library's own memory, and it throws int
 * 100 when a callback is missing or no block can be had. release checks the guard and gives the
 * block back to whoever supplied it. A changed guard throws 104 from release but becomes a
 * deferred error when the buffer is destroyed.
 */
#include "rkdll/src/tiles/band_buffer.h"

#include <gtest/gtest.h>

#include "prim/core/alloc.h"
#include "foundation/errors.h"
#include "tests/support/host_image.h"

using namespace rk;

namespace {

class BandBufferTest : public ::testing::Test {
 protected:
  // Turns off the allocation-failure hook and takes any deferred error, so neither carries over
  // into the next test.
  void TearDown() override {
    prim::hooks::failAllocations(0);
    rk::takeDeferredError();
  }
  qvtest::BandCallbacks host;
};

TEST_F(BandBufferTest, HostBlockIsOneByteLongerAndHoldsTheGuard) {
  BandBuffer band(&qvtest::BandCallbacks::alloc, &qvtest::BandCallbacks::release, &host);
  band.acquire(100);
  EXPECT_EQ(host.requested, 101);
  EXPECT_TRUE(band.fromHost);
  // 0x6d is the guard byte written just past the requested 100 bytes.
  EXPECT_EQ(band.buffer[100], 0x6d);
  band.release();
  EXPECT_EQ(host.freeCalls, 1);
  EXPECT_TRUE(host.returnedOwnBlock);
}

TEST_F(BandBufferTest, MissingCallbackRaises100BeforeCallingEither) {
  BandBuffer noFree(&qvtest::BandCallbacks::alloc, nullptr, &host);
  EXPECT_THROW(
      try { noFree.acquire(10); } catch (int code) {
        EXPECT_EQ(code, 100);
        throw;
      },
      int);
  BandBuffer noAlloc(nullptr, &qvtest::BandCallbacks::release, &host);
  EXPECT_THROW(noAlloc.acquire(10), int);
  EXPECT_EQ(host.allocCalls, 0);
  // release after a refused acquire must not call the host's free.
  noFree.release();  // nothing was obtained: releasing is a no-op
  EXPECT_EQ(host.freeCalls, 0);
}

TEST_F(BandBufferTest, NullFromTheHostMakesTheLibraryAllocateAndFree) {
  host.refuse = true;
  {
    BandBuffer band(&qvtest::BandCallbacks::alloc, &qvtest::BandCallbacks::release, &host);
    band.acquire(50);
    // The library's own block is freed by the library, so the host's free count stays 0, and no
    // deferred error is left.
    EXPECT_FALSE(band.fromHost);
    EXPECT_NE(band.buffer, nullptr);
  }
  EXPECT_EQ(host.allocCalls, 1);
  EXPECT_EQ(host.freeCalls, 0);
  EXPECT_EQ(rk::takeDeferredError(), 0);
}

TEST_F(BandBufferTest, NoBlockAnywhereRaises100) {
  host.refuse = true;
  BandBuffer band(&qvtest::BandCallbacks::alloc, &qvtest::BandCallbacks::release, &host);
  prim::hooks::failAllocations(1, 5);
  EXPECT_THROW(band.acquire(50), int);
  EXPECT_EQ(band.buffer, nullptr);
}

TEST_F(BandBufferTest, ChangedGuardRaises104AfterGivingTheBlockBack) {
  BandBuffer band(&qvtest::BandCallbacks::alloc, &qvtest::BandCallbacks::release, &host);
  band.acquire(20);
  // Overwriting the guard means the next release must report 104, and it does so only after the
  // block has gone back to the host.
  band.buffer[20] = 0;
  EXPECT_THROW(band.release(), int);
  EXPECT_EQ(host.freeCalls, 1);
  {
    BandBuffer other(&qvtest::BandCallbacks::alloc, &qvtest::BandCallbacks::release, &host);
    other.acquire(20);
    // When the guard is broken at destruction, the destructor frees the block without throwing and
    // leaves 104 to be taken as a deferred error.
    other.buffer[20] = 1;
  }
  EXPECT_EQ(host.freeCalls, 2);
  EXPECT_EQ(rk::takeDeferredError(), 104);
}

}  // namespace
