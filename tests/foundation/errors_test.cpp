/*
 * Checks how checkStatus turns a status into an exception. A success status never throws. An image
 * error code is thrown as a plain int equal to that code. A MemoryException argument is thrown as
 * that exception type.
 */
#include "foundation/errors.h"

#include <gtest/gtest.h>

#include "foundation/exceptions.h"
#include "foundation/export_guard.h"

namespace {

using rk::checkStatus;

TEST(CheckStatus, SuccessThrowsNothing) {
  EXPECT_NO_THROW(checkStatus(prim::kOk, rk::kErrImageAlloc));
  EXPECT_NO_THROW(checkStatus(prim::kOk, rk::MemoryException{}));
}

// The exports catch plain ints: an image code must not travel as its enum type, which no int handler catches.
TEST(CheckStatus, ImageCodesTravelAsPlainInts) {
  for (prim::Status failed : {prim::kBadArg, prim::kSizeErr, prim::kNullPtr, prim::kMemErr, prim::kStepErr}) {
    for (rk::ErrorCode code : {rk::kErrImageAlloc, rk::kErrVectorAlloc, rk::kErrGuard}) {
      try {
        checkStatus(failed, code);
        FAIL() << "no throw for " << failed;
      } catch (int thrown) {
        EXPECT_EQ(thrown, static_cast<int>(code));
      }
    }
  }
  // An int thrown inside guardedCall is caught there, so the call yields the given failure status
  // -7 rather than the callback's 1.
  EXPECT_EQ(rk::guardedCall("t", -7, [] {
              checkStatus(prim::kMemErr, rk::kErrImageAlloc);
              return 1;
            }),
            -7);
}

TEST(CheckStatus, RecordCodeThrowsMemoryException) {
  EXPECT_THROW(checkStatus(prim::kMemErr, rk::MemoryException{}), rk::MemoryException);
  EXPECT_THROW(checkStatus(prim::kNullPtr, rk::MemoryException{}), rk::MemoryException);
}

}  // namespace
