// Colour conversions of plain records.
//
// BT.601 studio swing on float planes with a value range [lo, hi]: offsets oY = 0.0627451 (hi - lo) and
// oC = 0.5019608 (hi - lo); Y = 0.257 R + 0.504 G + 0.098 B + oY, Cb = -0.148 R - 0.291 G + 0.439 B + oC,
// Cr = 0.439 R - 0.368 G - 0.071 B + oC; the inverse with 1.164, 1.596, 0.813, 0.392, 2.017. Nothing is
// clamped on float planes. The 16-bit four-sample forms work on samples 1..3 of each 8-byte pixel (sample 0
// is never read or written) on the scale 0..32768 and clamp the results to 0..32768.
//
// YUV with zero-centred U and V (0.299, 0.587, 0.114 family) on a rectangle at the same (x, y) of an
// interleaved R, G, B record and three planes. A rectangle with a negative field, or reaching beyond either
// record, gives 0 and writes nothing. The 16-bit wrappers give the destination the source's size (kept when
// equal) and write 0 outside the rectangle; results round to nearest with ties to even and saturate.
//
// Each pixel is computed in single precision in one pass, in the order of the whole-plane formulation (no
// fused multiply-add), so the functions allocate no scratch and may run in several threads at once.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Leaves the pixels alone: the "no conversion" entry of a converter table. Returns 1.
int convertNone(void* pixels, int rowStep, int width, int height);

// In place on the three planes; return 1, or 0 without writing for planes without a block or a short step.
int RGB2YCbCr_32f_P3(PIMG3<float>* planes, float lo, float hi);
int YCbCr2RGB_32f_P3(PIMG3<float>* planes, float lo, float hi);

// In place on 16-bit four-sample pixels (rowStep in bytes); 1, or 0 without writing for a null pointer, a
// non-positive size or a row step shorter than 8 x width.
int RGB2YCbCr_16u_AC4(void* pixels, int rowStep, int width, int height);
int YCbCr2RGB_16u_AC4(void* pixels, int rowStep, int width, int height);

int RGB2YUV_32f_C3P3R(const PIMG<float>* src, PIMG3<float>* dst, ImgRect rect);
int YUV2RGB_32f_P3C3R(const PIMG3<float>* src, PIMG<float>* dst, ImgRect rect);

// dst is sized to src; U and V keep the samples' scale.
int RGB2YUV_16u16s_C3P3R(const PIMG<unsigned short>* src, PIMG3<short>* dst, ImgRect rect);
int RGB2YUV_16u16s_C3P3R(const PIMG<unsigned short>* src, PIMG3<short>* dst, const ImgRect* rect);
// In place on interleaved signed Y, U, V triples (rowStep in bytes), results saturated to -32768..32767.
int YUV2RGB_16s_C3IR(short* pixels, int rowStep, int width, int height);
// dst (three-channel) is sized to src; results above 32767 become 32767 (and below 0 become 0 for 16u).
int YUV2RGB_16s_P3C3R(const PIMG3<short>* src, PIMG<short>* dst, ImgRect rect);
int YUV2RGB_16s_P3C3R(const PIMG3<short>* src, PIMG<short>* dst, const ImgRect* rect);
int YUV2RGB_16s16u_P3C3R(const PIMG3<short>* src, PIMG<unsigned short>* dst, ImgRect rect);

}  // namespace rklib
