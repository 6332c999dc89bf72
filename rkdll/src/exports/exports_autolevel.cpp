// Exported auto-level previews of 8-bit RGB images, changed in place.
#include <climits>
#include <cstdint>

#include "prim/colour/ycbcr601.h"
#include "prim/copy/copy.h"
#include "qvrestore.h"
#include "rkdll/src/preview/autolevel.h"
#include "foundation/export_guard.h"
#include "rklib/src/records/pimg.h"

// The C interface sits outside the code bases and reaches into them.
using namespace rk;
using namespace rklib;

namespace {

// Three-sample pixels: a pointer, a positive size and a row step (either sign) at least one row long.
bool validImage(const unsigned char* pixels, int step, int width, int height) {
  // The sizes are computed in long long so that 3 x width cannot overflow. For a width of 800,
  // rows are 2400 bytes: a step of -2400 (bottom-up rows) passes and a step of 2399 fails.
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  const long long rowBytes = 3LL * width;
  const long long stepBytes = step < 0 ? -static_cast<long long>(step) : step;
  return rowBytes <= INT_MAX && stepBytes >= rowBytes;
}

// The same plane is written into channels 0, 1 and 2, so every pixel becomes grey.
void planeToGrey(const std::uint8_t* plane, int planeStep, unsigned char* pixels, int step, prim::Size size) {
  for (int c = 0; c < 3; ++c)
    checkStatus(prim::insertChannel(plane, planeStep, pixels, step, 3, c, size), kErrImageAlloc);
}

// View 0 levels the RGB image itself, and only when target exceeds 1. Views 1 to 4 first split the
// image into three 601 YCbCr planes.
int previewView(unsigned char* pixels, int step, int width, int height, int view, int target) {
  if (view == 0) {
    if (target > 1) levelImage(pixels, step, width, height, static_cast<float>(target));
    return 1;
  }
  const prim::Size size{width, height};
  // The scoped image frees the planes on every exit, including a throw from checkStatus.
  ScopedImg<PIMG3<unsigned char>> ycc;
  allocImg3_8u(ycc.get(), width, height);  // MemoryException when short: the export reports 0
  std::uint8_t* const planes[3] = {ycc->data[0], ycc->data[1], ycc->data[2]};
  const int planeStep = ycc->step;
  checkStatus(prim::rgbToYCbCr601(pixels, step, planes, planeStep, size), kErrImageAlloc);
  switch (view) {
    case 1:
      planeToGrey(planes[0], planeStep, pixels, step, size);
      if (target >= 2) levelImage(pixels, step, width, height, static_cast<float>(target));
      break;
    // Luma is flattened to 128 before the conversion back, so the result shows the leveled chroma
    // alone.
    case 2: {
      checkStatus(prim::set<std::uint8_t>(128, planes[0], planeStep, size), kErrImageAlloc);
      if (target >= 2) autoLevelChroma(planes[1], planes[2], planeStep, width, height, target);
      const std::uint8_t* const src[3] = {planes[0], planes[1], planes[2]};
      checkStatus(prim::yCbCr601ToRgb(src, planeStep, pixels, step, size), kErrImageAlloc);
      break;
    }
    default: {
      // The export lets only views 3 and 4 reach here, which pick the second and third planes.
      std::uint8_t* chroma = planes[view - 2];
      if (target >= 2) autoLevelPlane(chroma, planeStep, width, height, target);
      planeToGrey(chroma, planeStep, pixels, step, size);
      break;
    }
  }
  return 1;
}

}  // namespace

extern "C" {

// Target is passed to levelImage unchecked. An exception is reported as 0, like an invalid image.
QV_API int qvPreviewAutoLevel(unsigned char* pixels, int step, int width, int height, float target) {
  return guardedCall("qvPreviewAutoLevel", 0, [&] {
    if (!validImage(pixels, step, width, height)) return 0;
    levelImage(pixels, step, width, height, target);
    return 1;
  });
}

QV_API int qvRGB2YCbCrAutoLevel(unsigned char* pixels, int step, int width, int height, int view, int target) {
  return guardedCall("qvRGB2YCbCrAutoLevel", 0, [&] {
    // view is checked against 0..4 first, so previewView's default case never indexes past the
    // planes.
    if (view < 0 || view > 4 || !validImage(pixels, step, width, height)) return 0;
    return previewView(pixels, step, width, height, view, target);
  });
}

}  // extern "C"
