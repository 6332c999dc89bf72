/*
 * Converts three float planes in place between R, G, B and a scaled Y, Cb, Cr by handing one
 * matrix of ycbcrTwist to prim::colorTwistP3; the two public functions pick the direction and the
 * chroma form.
 */
#include "qvenhlib/colour/colour_planes.h"

#include "prim/colour/twist.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The fourth column is each output's offset; the inverse offset rows subtract the forward offsets
// first, e.g. R's -1.0100299 is -1.88 x 0.53725 and G's 0.7864285 is 0.44455 x 0.61176 + 0.9576 x
// 0.53725.
const float ycbcrTwist[4][3][4] = {
    {{0.21327f, 0.41869f, 0.081312f, 0.0f},
     {-0.13062f, -0.25644f, 0.38706f, 0.0f},
     {0.37288f, -0.31224f, -0.060639f, 0.0f}},
    {{0.21327f, 0.41869f, 0.081312f, 0.0f},
     {-0.13062f, -0.25644f, 0.38706f, 0.61176f},
     {0.37288f, -0.31224f, -0.060639f, 0.53725f}},
    {{1.402f, 0.0f, 1.88f, 0.0f}, {1.402f, -0.44455f, -0.9576f, 0.0f}, {1.402f, 2.289f, 0.0f, 0.0f}},
    {{1.402f, 0.0f, 1.88f, -1.0100299f},
     {1.402f, -0.44455f, -0.9576f, 0.7864285f},
     {1.402f, 2.289f, 0.0f, -1.4003187f}},
};

namespace {

void twist(GIMG<float>* const planes[3], Twist which) {
  float* const p[3] = {planes[0]->roi, planes[1]->roi, planes[2]->roi};
  // Each plane's own step: an image whose aligned block was refused has a longer one.
  const std::ptrdiff_t steps[3] = {planes[0]->step, planes[1]->step, planes[2]->step};
  // The size is the first plane's full width and height, not its region; a refused call throws
  // kErrImageAlloc rather than returning a status.
  checkStatus(prim::colorTwistP3(p, steps, {planes[0]->width, planes[0]->height}, ycbcrTwist[static_cast<int>(which)]),
              kErrImageAlloc);
}

}  // namespace

int rgbToYCbCrPlanes(GIMG<float>* const planes[3], unsigned char centred) {
  twist(planes, centred != 0 ? Twist::kForwardCentred : Twist::kForwardOffset);
  return 1;
}

int yCbCrPlanesToRgb(GIMG<float>* const planes[3], unsigned char centred) {
  twist(planes, centred != 0 ? Twist::kInverseCentred : Twist::kInverseOffset);
  return 1;
}

}  // namespace qvenh
