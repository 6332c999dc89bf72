// Loading host frames into Y, Cb, Cr planes (BT.601 studio swing).
//
// The destination (plane 0, or the three-plane record) sets the size W x H of the output; the source, sw x sh
// pixels, is read at the offset (x, y): destination sample (i, j) comes from source pixel
// (clamp(x + i, 0, sw - 1), clamp(y + j, 0, sh - 1)). The window's part inside the source is converted and the
// rest is filled by replicating its nearest converted row and column. An offset that leaves the window entirely
// outside the source still copies the nearest source row and column (at least one of each is always loaded).
//
// 8-bit: the fixed-point conversion of prim/colour/ycbcr601.h. 16-bit: the samples go to float, through
// RGB2YCbCr_32f_P3 on the range 0..32767, and back to 16-bit rounding toward zero with saturation.
//
// Strides are in bytes and may be negative (bottom-up buffers); a stride shorter than a source row is refused.
// Work records are optional (null allowed): a converter that needs scratch uses the caller's when it is large
// enough and allocates its own otherwise. Allocation failures throw MemoryException before anything is written.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Four-sample host pixels, samples 1, 2, 3 red, green, blue (sample 0 is not read). Returns 1, or 0 without
// writing when src is null, the source is empty, a stride is too short, or a non-null destination plane lacks a
// block of at least W x H. A null Cb or Cr record is skipped. The 8-bit converter writes the three planes with
// one row step (the frames allocate their planes alike); planes of different steps are served through scratch.
int argbToPlanes_8u(const void* src, int srcStep, int srcWidth, int srcHeight, int x, int y,
                    PIMG<unsigned char>* planeY, PIMG<unsigned char>* planeCb, PIMG<unsigned char>* planeCr,
                    PIMG3<unsigned char>* work);
int argbToPlanes_16s(const void* src, int srcStep, int srcWidth, int srcHeight, int x, int y, PIMG<short>* planeY,
                     PIMG<short>* planeCb, PIMG<short>* planeCr, PIMG3<short>* work);
// The same into a three-plane record.
int argbToPlanes3_8u(const void* src, int srcStep, int srcWidth, int srcHeight, int x, int y, PIMG3<unsigned char>* dst,
                     PIMG3<unsigned char>* work);
// Three-byte R, G, B pixels at offset (0, 0). Returns prim::kOk (0), or a negative prim::Status without writing
// when src is null (kNullPtr), the source is empty (kSizeErr) or its stride is too short (kStepErr).
int rgbToPlanes3_8u(const void* src, int srcStep, int srcWidth, int srcHeight, PIMG3<unsigned char>* dst,
                    PIMG3<unsigned char>* work);

}  // namespace rklib
