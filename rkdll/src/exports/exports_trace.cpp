// Exported set-up of the diagnostic trace.
#include "qvrestore.h"
#include "foundation/export_guard.h"
#include "foundation/trace.h"

// The C interface sits outside the code bases and reaches into them.
using namespace rk;

extern "C" {

QV_API int qvSetupLib(int mask, const char* folder) {
  return guardedCall("qvSetupLib", 0, [&] { return mask < 0 ? 0 : setTrace(mask, folder); });
}

QV_API int setDebugTrace(int mask, const char* folder) {
  return guardedCall("setDebugTrace", 0, [&] { return setTrace(mask, folder); });
}

}  // extern "C"
