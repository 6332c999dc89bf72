// Plain entry functions over host-held frames, one per multi-frame kernel: load the host buffers into planar
// records, run the kernel and write the result back into a host buffer. For host code that keeps its own frames;
// nothing is kept between calls and the kernels run their own parallel regions.
//
// Layouts: ARGB 8-bit (alpha byte 0 never written), RGB 8-bit and RGB 16-bit with packed rows (3W bytes or 3W
// samples). Frame arrays hold pointers to frames of one size W x H; frame `half` is the one processed (the
// centre), frames half - k and half + k its neighbours. float[4] arrays hold one value per phase in the order (0,0),
// (1,0), (0,1), (1,1); int[2] arrays are pairs; their meanings are the kernels'.
//
// Tile entries (srFilterFrames_8u, sr2xFramesEnh_8u, sr2xFramesMC_8u) process the tile (x, y, tileWidth,
// tileHeight), clipped to the frame, from a padded window around it, so that adjacent tiles give a seamless result;
// a 2x tile that reaches the frame's right (bottom) edge also writes the destination's last column (row), by
// repeating the one before it. Whole-frame entries process W x H at once; what the kernels leave unwritten at the
// edges of their outputs is filled by edge replication before it is stored.
//
// The last argument, `confidence`, is the kernel's confidence flag and also stores the result unconverted (Y, Cb, Cr
// with the kernel's diagnostic map where it puts one) instead of R, G, B; for sn2xFrame_* and srFrames_16s it is
// keepYCbCr alone.
//
// Every entry checks what a host passes: null pointers (a null neighbour frame stands for a missing frame and is
// replaced by the centre; a null centre is refused), sizes <= 0, strides shorter than a row, tile origins outside
// the frame, a negative or too large `half`, sizes whose byte counts overflow. A refused call returns 0 and writes
// nothing; 1 means the result is written. Allocation failures throw MemoryException before anything is written.
#pragma once

namespace rklib {

// One 8-bit channel of interleaved pixels (sample (j, i) at src + i srcStride + j pixelStep; the destination uses
// the same pixelStep) enlarged by line doubling: yFactor must be 2 (rows doubled) and xFactor 1 or 2 (columns
// doubled too). The row and column after the last are taken as repeats of the last.
int enlargeChannel_8u(const unsigned char* src, int pixelStep, int srcStride, int width, int height, unsigned char* dst,
                      int dstStride, int xFactor, int yFactor);

// In place 2x of the top-left (W / 2) x (H / 2) pixels of an RGB buffer of W x H into its top-left 2(W / 2) x
// 2(H / 2), the rest of the buffer untouched. With sharpen > 1.01 (a double compare) the result is sharpened
// (offset sharpen, sigma, amount) and always stored as RGB; otherwise stored as Y, Cb, Cr (8-bit) or Y, U, V
// (16-bit) when keepYCbCr.
int sn2xFrame_8u(unsigned char* image, int W, int H, const float strength[4], const float prior[4], float sharpen,
                 float sigma, float amount, int clampTwice, int keepYCbCr);
int sn2xFrame_16s(short* image, int W, int H, const float strength[4], const float prior[4], float sharpen, float sigma,
                  float amount, int clampTwice, int keepYCbCr);

// RGB 16-bit frames 0 .. 2 half (half 0 .. 3): the centre frame goes through Y, U, V and is stored back (as Y, U, V
// when keepYCbCr). The seven middle arguments are not read.
int srFrames_16s(short* const* frames, int half, int W, int H, int a0, int a1, int a2, int a3, int a4, int a5, int a6,
                 int keepYCbCr);

// Motion-compensated temporal filter of one tile of n (3, 5, 7 or 9) ARGB frames into the W x H ARGB destination
// at (x, y). type 0 filters; types 1 and 2 return 1 and do nothing; other types are refused.
int srFilterFrames_8u(int type, const unsigned char* const* frames, const int* strides, int W, int H, int n, int x,
                      int y, int tileWidth, int tileHeight, unsigned char* dst, int dstStride, float strength,
                      float lumaGain, float prior, float chromaWeight, const int slotCounts[2], float balance,
                      int confidence);

// The same with Gaussian cost maps over whole RGB frames 0 .. 2 half (half 0 .. 4); the result replaces the centre.
int srFilterFramesW_8u(unsigned char* const* frames, int half, int W, int H, float strength, float lumaGain,
                       float prior, float chromaWeight, const int slotCounts[2], float balance,
                       const float costSigmas[2], int confidence);

// 2x of one tile of seven ARGB frames (n = 7, centre 3) into the 2W x 2H ARGB destination at (2x, 2y): the luma by
// seven-frame super-resolution with lumaGain sharpen' (sharpen up to 1.0001, else 1 + (sharpen - 1) / 2), sharpened
// when sharpen' > 1.05; the chroma from the centre (the half phases the rounded means of their neighbours). A null
// neighbour frame zeroes the balance of this call (spatial candidates only); the caller's array is not written.
int sr2xFramesEnh_8u(const unsigned char* const* frames, const int* strides, int W, int H, int n, int x, int y,
                     int tileWidth, int tileHeight, unsigned char* dst, int dstStride, const float strength[4],
                     float sharpen, const float prior[4], const int slotCounts[2], const float balance[4],
                     int confidence);

// 2x of one tile of seven ARGB frames (n = 7) by N-frame super-resolution on Y, Cb, Cr.
int sr2xFramesMC_8u(const unsigned char* const* frames, const int* strides, int W, int H, int n, int x, int y,
                    int tileWidth, int tileHeight, unsigned char* dst, int dstStride, const float strength[4],
                    float lumaGain, const float prior[4], const float chromaWeight[4], const int slotCounts[2],
                    const float balance[4], int confidence);

// 2x of whole RGB frames (half = 3) into an RGB destination of 2W x 2H with rows of 6W bytes: N-frame
// super-resolution with weighted pair maps, or the seven-luma-frame kernel with `candidates` slots.
int sr2xFramesMCW_8u(const unsigned char* const* frames, int half, int W, int H, unsigned char* dst,
                     const float strength[4], float lumaGain, const float prior[4], const float chromaWeight[4],
                     const int slotCounts[2], const float balance[4], const float spatialSigma[4],
                     const float temporalSigma[4], int confidence);
int sr2x7Frames_8u(const unsigned char* const* frames, int half, int W, int H, unsigned char* dst,
                   const float strength[4], const float prior[4], int candidates, int confidence);

// The thresholds of the sharpening stages. sr2xFramesEnh_8u hands its kernel the luma gain enhLumaGain(sharpen)
// (sharpen up to 1.0001f, else 1 + (sharpen - 1) x 0.5 in float) and sharpens when enhSharpens(gain) (gain > 1.05
// in double); sn2xFrame_* sharpen when sn2xSharpens(sharpen) (sharpen > 1.01 in double).
float enhLumaGain(float sharpen);
bool enhSharpens(float gain);
bool sn2xSharpens(float sharpen);

}  // namespace rklib
