// Load-time start-up of the shared library: trace off with the default folder, processor dispatch of the
// primitives layer, and flush-to-zero / denormals-are-zero for the loading thread. Nothing runs at unload.
#include "prim/core/cpu.h"
#include "foundation/trace.h"

#include "rkdll/src/exports/startup.h"

namespace rk {

namespace {

bool gStarted = false;

__attribute__((constructor)) void startLibrary() {
  setTrace(0, nullptr);
  traceInt("ippStaticInit", static_cast<int>(prim::detectCpu()));
  traceInt("ippStaticInit", prim::initDispatch());
  prim::setFlushToZero(true);
  prim::setDenormalsAreZero(true);
  gStarted = true;
}

}  // namespace

bool startedUp() { return gStarted; }

}  // namespace rk
