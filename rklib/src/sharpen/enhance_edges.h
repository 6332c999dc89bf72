// Drivers of the sharpener on integer pixels, in place. Each converts the caller's samples into float planes,
// runs EnhEdge's three-plane stage (or, for enhanceEdgesChannel, EnhEdge::proc on one plane) and converts back:
//
// driver               samples                         planes     to float        back
// enhanceEdgesRGB_C3   R,G,B 8-bit (flag 0) or 16u     Y,U,V      1/256, 1/32768  x256 / x32768, clamped to
//                      (flag != 0); rowStep in samples                            0..255 / 0..32767, truncated
// enhanceEdges_16s_C3  samples 0,1,2 of 6-byte pixels  as is      1/65536         x65536, clamped to -32767..32767,
//                                                                                 truncated
// enhanceEdges_C4      samples 1,2,3 of 4-sample       as is,     1/255 (type 0), x the reciprocal; 16u capped at
//                      pixels (sample 0 untouched)     padded     1/32768 (1)     32768; rounded, saturated
// enhanceEdgesPadded   3 int32 per pixel               as is,     1/65536         x65536, truncated, saturated
//                                                      padded
// enhanceEdges_8u_C3   samples 0,1,2, pixelStep apart  as is      float(1/255.1)  x255.1f, clamped to 0..255,
//                                                                                 truncated
// enhanceEdgesChannel  sample 0 of kind 1, 3 or 4      one plane, 1/255 (type 0), x255 / x32768 (capped at 32768),
//                      samples per pixel               padded     1/32768 (1)     rounded, saturated
//
// Padded planes hold the image at (8, 8) with an 8-sample margin of edge replicas, so the sharpener's untouched
// 3-sample frame falls outside the image. The 8-bit round trip through 1/255.1 returns 18 values one lower even
// when nothing is changed (3, 6, 12, 24, ... 244), which callers of that driver accept.
//
// The settings (offset, eps, sigmaRow, sigmaCol, amount, chromaBlurX, chromaBlurY, chromaShiftX, chromaShiftY,
// chromaRadiusX, chromaRadiusY, chromaThreshold) go into the EnhEdge fields of those names as given, except a
// non-positive or NaN eps, which becomes 1e-5. Row steps are in bytes unless said otherwise and may be negative.
//
// Result 1; 0 with the pixels untouched for a type or kind outside the table, a null buffer, a non-positive size or
// a step shorter than a row. Allocation failures throw MemoryException before any pixel is written. Serial; calls
// on distinct buffers may run in parallel.
#pragma once

namespace rklib {


int enhanceEdgesRGB_C3(int flag, void* pixels, int rowStep, int width, int height, double offset, double eps,
                       double sigmaRow, double sigmaCol, double amount, double chromaBlurX, double chromaBlurY,
                       int chromaShiftX, int chromaShiftY, double chromaRadiusX, double chromaRadiusY,
                       double chromaThreshold, int unused);

// `unused` is accepted for the callers that pass it, and not read.
int enhanceEdges_16s_C3(short* pixels, int rowStep, int width, int height, double offset, double eps, double sigmaRow,
                        double sigmaCol, double amount, double chromaBlurX, double chromaBlurY, int chromaShiftX,
                        int chromaShiftY, double chromaRadiusX, double chromaRadiusY, double chromaThreshold,
                        int unused = 0);

// The name the 2x video engines use for enhanceEdges_16s_C3.
inline int enhanceEdges_16s_P3(short* pixels, int rowStep, int width, int height, double offset, double eps,
                               double sigmaRow, double sigmaCol, double amount, double chromaBlurX, double chromaBlurY,
                               int chromaShiftX, int chromaShiftY, double chromaRadiusX, double chromaRadiusY,
                               double chromaThreshold, int unused = 0) {
  return enhanceEdges_16s_C3(pixels, rowStep, width, height, offset, eps, sigmaRow, sigmaCol, amount, chromaBlurX,
                             chromaBlurY, chromaShiftX, chromaShiftY, chromaRadiusX, chromaRadiusY, chromaThreshold,
                             unused);
}

// type 0: 8-bit samples, type 1: 16-bit unsigned.
int enhanceEdges_C4(int type, void* pixels, int rowStep, int width, int height, double offset, double eps,
                    double sigmaRow, double sigmaCol, double amount, double chromaBlurX, double chromaBlurY,
                    int chromaShiftX, int chromaShiftY, double chromaRadiusX, double chromaRadiusY,
                    double chromaThreshold);

int enhanceEdgesPadded(int* pixels, int rowStep, int width, int height, double offset, double eps, double sigmaRow,
                       double sigmaCol, double amount, double chromaBlurX, double chromaBlurY, int chromaShiftX,
                       int chromaShiftY, double chromaRadiusX, double chromaRadiusY, double chromaThreshold);

// pixelStep (at least 3) and rowStep in bytes; `unused` is accepted for the callers that pass it, and not read.
int enhanceEdges_8u_C3(unsigned char* pixels, int pixelStep, int rowStep, int width, int height, double offset,
                       double eps, double sigmaRow, double sigmaCol, double amount, double chromaBlurX,
                       double chromaBlurY, int chromaShiftX, int chromaShiftY, double chromaRadiusX,
                       double chromaRadiusY, double chromaThreshold, int unused = 0);

// type 0: 8-bit, type 1: 16-bit unsigned; kind: samples per pixel (1, 3 or 4). eps below 1e-5 becomes 1e-5.
int enhanceEdgesChannel(int type, void* pixels, int kind, int rowStep, int width, int height, double offset, double eps,
                        double sigmaRow, double sigmaCol, double amount);

}  // namespace rklib
