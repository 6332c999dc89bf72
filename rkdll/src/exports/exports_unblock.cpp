// Exported JPEG artefact removal.
#include <cstdint>
#include <cstdio>

#include "qvrestore.h"
#include "foundation/export_guard.h"
#include "foundation/trace.h"
#include "rklib/src/jpeg/unblock.h"

// The C interface sits outside the code bases and reaches into them.
using namespace rk;
using namespace rklib;

extern "C" {

QV_API int qvUnblock(int is16bit, void* pixels, int pixelStep, int rowStep, int width, int height, int quality,
                     int unblockMode, int shiftStep, int reserved) {
  // Any exception from the filter or the trace ends here as the failure result 0.
  return guardedCall("qvUnblock", 0, [&] {
    // Only the low byte of quality reaches the filter and the trace; for example, 0x150 is passed
    // as 0x50 (80).
    const int lowQuality = quality & 0xFF;
    const int rc =
        qn_unblock(is16bit, pixels, pixelStep, rowStep, width, height, lowQuality, unblockMode, shiftStep, reserved);
    // The arguments and result code are traced only when some trace bit is set; snprintf cuts the
    // text to fit the 192-byte buffer.
    if (getTraceMask() != 0) {
      char text[192];
      std::snprintf(text, sizeof text, "%d %lx %d %d %d %d  %d %d %d %d  rc=%d", is16bit,
                    static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pixels)), pixelStep, rowStep, width,
                    height, lowQuality, unblockMode, shiftStep, reserved, rc);
      traceText("F: qvUnblock", text);
    }
    return rc;
  });
}

}  // extern "C"
