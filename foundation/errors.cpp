/*
 * Keeps one process-wide deferred error code. The first code recorded stays until it is taken.
 */
#include "foundation/errors.h"

#include <atomic>

#include "foundation/trace.h"

namespace rk {

namespace {
std::atomic<int> gDeferred{0};
}

void recordDeferredError(int code) noexcept {
  int none = 0;
  gDeferred.compare_exchange_strong(none, code);
  traceInt("deferred error", code);
}

int takeDeferredError() noexcept { return gDeferred.exchange(0); }

}  // namespace rk
