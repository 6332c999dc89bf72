// Baseline JPEG coding of 8-bit RGB pixels in memory, on libjpeg. The codec never ends the process and never
// writes outside the buffers it is given: every codec failure, including a coding buffer too small for the
// coded image, comes back as a 0 result. Nothing here throws.
#pragma once

namespace rklib {


// Chroma sampling codes: 0 = 4:4:4, 1 = 4:2:2 (first component 2x1), anything else = 4:2:0 (first component
// 2x2); the other two components are 1x1. The sampling applies in RGB coding too (to G and B).
// `ycbcr` non-zero codes in YCbCr (RGB converted by the codec), zero codes the RGB samples as they are.
// `quality` scales the standard quantisation tables by the usual rule; 0 and below act as 1, 100 and above
// give tables of ones.

// Compresses width x height RGB pixels (rows `step` bytes apart, top row first) into buffer and decompresses
// the result back over them. 1 on success, 0 when any codec step fails; the pixels then hold whatever the
// decoder wrote before it failed (nothing after a failed encoding).
int jpegRoundTrip(unsigned char* canvas, int step, int width, int height, unsigned char* buffer, int bufferSize,
                  int ycbcr, int subsampling, int quality);


// The two halves of the round trip. encode returns the coded length in bytes, or 0 on failure (including a
// buffer of bufferSize bytes that cannot hold the image). decode reads `length` bytes, codes colour as `ycbcr`
// says whatever the header suggests, and writes only an image of exactly width x height pixels; 1 or 0.
int encode(const unsigned char* pixels, int step, int width, int height, unsigned char* buffer, int bufferSize,
           int ycbcr, int subsampling, int quality);
int decode(const unsigned char* buffer, int length, int ycbcr, unsigned char* pixels, int step, int width, int height);

}  // namespace rklib
