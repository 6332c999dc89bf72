// Writing Y, Cb, Cr planes (or float planes) into samples 1, 2, 3 of a host's four-sample pixels. Sample 0 of
// every pixel is never written.
//
// Every writer stores the w x h region of the planes that starts at (x0, y0) into the destination region that
// starts at pixel (dx, dy) of a W x H buffer of `stride` bytes a row (negative for bottom-up buffers). It returns
// 0 without writing when (dx, dy) lies outside the buffer, when dst is null, W or H is not positive or the stride
// is shorter than a row, or when (x0, y0) lies outside the planes; otherwise the region is clipped to the buffer
// (W - dx columns when dx + w > W, H - dy rows when dy + h > H) and to the planes, written, and 1 returned.
// Work records are optional (null allowed): scratch comes from the caller's record when it is large enough.
// Allocation failures throw MemoryException before anything is written.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// 8-bit planes into 8-bit pixels. convert != 0: BT.601 studio-swing YCbCr to RGB in fixed point (the
// conversion of prim/colour/ycbcr601.h), saturated to 0..255; convert = 0: the planes go unchanged to samples
// 1, 2, 3. The three planes are read with one row step (the frames allocate their planes alike); planes of
// different steps are refused.
int planesToARGB_8u(const PIMG<unsigned char>* planeY, const PIMG<unsigned char>* planeCb,
                    const PIMG<unsigned char>* planeCr, int x0, int y0, unsigned char* dst, int stride, int W, int H,
                    int dx, int dy, int w, int h, unsigned char convert, PIMG3<unsigned char>* work);

// 16-bit planes (0..32767) into 16-bit pixels. convert != 0: to float, YCbCr2RGB_32f_P3 on the range 0..32767,
// back to 16-bit rounding toward zero with saturation to -32768..32767 (negative results stay negative; the
// frame output clamps them afterwards); convert = 0: the planes unchanged.
int planesToARGB_16s(const PIMG<short>* planeY, const PIMG<short>* planeCb, const PIMG<short>* planeCr, int x0, int y0,
                     void* dst, int stride, int W, int H, int dx, int dy, int w, int h, unsigned char convert,
                     PIMG3<short>* work);

// Float planes on the scale 0..32768 into 16-bit unsigned pixels: every value of the region above 32768 is
// first set to 32768 in the caller's planes (in place), then rounded to nearest (ties to even) and saturated to
// 0..65535.
int planesToARGB_32f16u(PIMG3<float>* planes, int x0, int y0, void* dst, int stride, int W, int H, int dx, int dy,
                        int w, int h, PIMG<unsigned short>* work);

// Float planes on the scale 0..255 into 8-bit pixels, rounded to nearest (ties to even) and saturated.
int planesToARGB_32f8u(const PIMG3<float>* planes, int x0, int y0, unsigned char* dst, int stride, int W, int H, int dx,
                       int dy, int w, int h, PIMG<unsigned char>* work);

}  // namespace rklib
