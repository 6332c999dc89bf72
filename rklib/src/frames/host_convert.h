// Converters between host pixel buffers and planar records, for host code that holds its own frames.
//
// Host layouts: ARGB 8-bit (4 bytes, byte 0 alpha never processed, bytes 1..3 R, G, B), ARGB 16-bit (4 samples,
// sample 0 never processed), RGBX 8-bit (bytes 0..2 colour, byte 3 never processed), RGB 8-bit and RGB 16-bit
// (3 samples). Rows run top to bottom. Each function states the unit of its row steps (bytes, 16-bit samples or
// pixels).
//
// Every function checks what a host hands it: null pointers, sizes <= 0, negative positions, steps shorter than
// the rows they must hold, and byte counts that overflow give 0 and write nothing. Temporaries come from the
// aligned allocator; a failed allocation throws MemoryException before anything is written.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Colour types of four-channel frames.
inline constexpr int kColorARGB8 = 0;   // 8-bit BT.601 studio-swing YCbCr <-> RGB in bytes 1..3
inline constexpr int kColorARGB16 = 1;  // 16-bit YCbCr <-> RGB in samples 1..3 (full scale 32768)
inline constexpr int kColorNone = 2;    // nothing changes

// In place on a four-channel frame (rowStepBytes in bytes). Byte (sample) 0 of every pixel is neither read nor
// written. Returns 1, or 0 for an unknown type or a bad frame.
int colorTypeToRGB(int type, void* data, int rowStepBytes, int width, int height);
int colorTypeFromRGB(int type, void* data, int rowStepBytes, int width, int height);
// In place on 8-bit pixels of `channels` samples (3 or 4), Y, Cb, Cr in samples first..first + 2 (first 0 or 1):
// BT.601 studio-swing YCbCr to RGB; the other sample is neither read nor written. Returns 1, or 0 for a bad frame
// or layout.
int ycbcrToRGB_8u_I(void* data, int rowStepBytes, int width, int height, int channels, int first);
// Exchanges bytes 0 and 2 of every 4-byte pixel (RGBX <-> BGRX).
int swapRB_8uC4(void* data, int rowStepBytes, int width, int height);

// Region copies of three-sample pixels into four-sample pixels: source pixel (srcX + j, srcY + i) goes to
// destination pixel (dstX + j, dstY + i) for i < height, j < width; nothing outside the region is touched. Steps
// in 16-bit samples (16-bit members) or bytes (8-bit members).
int rgbToARGB_16s16u(unsigned short* dst, int dstStep, int dstX, int dstY, int width, int height, const short* src,
                     int srcStep, int srcX, int srcY);  // negative samples are written as 0
int rgbToARGB_16s(short* dst, int dstStep, int dstX, int dstY, int width, int height, const short* src, int srcStep,
                  int srcX, int srcY);
int rgbToRGBX_8u(unsigned char* dst, int dstStep, int dstX, int dstY, int width, int height, const unsigned char* src,
                 int srcStep, int srcX, int srcY);  // bytes 0..2
int rgbToARGB_8u(unsigned char* dst, int dstStep, int dstX, int dstY, int width, int height, const unsigned char* src,
                 int srcStep, int srcX, int srcY);  // bytes 1..3

// Window crops of four-sample pixels into a three-sample dstWidth x dstHeight image: destination pixel (j, i)
// receives source pixel (clamp(x + j, 0, srcWidth - 1), clamp(y + i, 0, srcHeight - 1)), so the parts of the
// window outside the source, on either or both sides of an axis, repeat the source's edge pixels.
int argbToRGB_16u16s(short* dst, int dstStep, int dstWidth, int dstHeight, const unsigned short* src, int srcStep,
                     int srcWidth, int srcHeight, int x, int y);  // samples above 32767 become 32767
int argbToRGB_16s(short* dst, int dstStep, int dstWidth, int dstHeight, const short* src, int srcStep, int srcWidth,
                  int srcHeight, int x, int y);
int rgbxToRGB_8u(unsigned char* dst, int dstStep, int dstWidth, int dstHeight, const unsigned char* src, int srcStep,
                 int srcWidth, int srcHeight, int x, int y);
int argbToRGB_8u(unsigned char* dst, int dstStep, int dstWidth, int dstHeight, const unsigned char* src, int srcStep,
                 int srcWidth, int srcHeight, int x, int y);

// Field copies between a packed RGB frame (width x height) and a packed field of height / 2 rows: field row i is
// frame row parity + 2i. parity is 0 or 1.
int fieldToFrame_8uC3(int parity, unsigned char* frame, int width, int height, const unsigned char* field);
int fieldToFrame_16sC3(int parity, short* frame, int width, int height, const short* field);
int frameToField_8uC3(int parity, const unsigned char* frame, int width, int height, unsigned char* field);
int frameToField_16sC3(int parity, const short* frame, int width, int height, short* field);

// A w x h planar record into rows of three-sample pixels, dstPitch pixels apart: rows i < min(h, dstRows).
// convert != 0: YCbCr (8-bit) or YUV (16-bit) to RGB first; otherwise the planes are stored as they are. work
// (8-bit) receives the converted or copied planes and is resized when too small.
int planesToRGB_8u(const PIMG3<unsigned char>* src, unsigned char* dst, int dstPitch, int dstRows, int convert,
                   PIMG3<unsigned char>* work);
int planesToRGB_16s(const PIMG3<short>* src, short* dst, int dstPitch, int dstRows, int convert);

// The width x height region of src at (srcX, srcY) into bytes 1..3 of a dstWidth x dstHeight ARGB 8-bit buffer at
// (x, y), clipped to the buffer. 0 when (x, y) lies outside the buffer or the region outside src.
int planesToARGBRect_8u(const PIMG3<unsigned char>* src, int srcX, int srcY, unsigned char* dst, int dstStrideBytes,
                        int dstWidth, int dstHeight, int x, int y, int width, int height, int convert,
                        PIMG3<unsigned char>* work);

// Four phase records (p00, p10, p01, p11, all w x h) into a buffer of twice the size: phase (dx, dy) pixel (j, i)
// goes to output pixel (2j + dx, 2i + dy); output rows < dstRows are written, each with 2w pixels (dstStep must
// hold them). The step is in bytes (8-bit) or 16-bit samples (16-bit). `spare` is not read.
int phasesToRGB_8u(const PIMG3<unsigned char>* p00, const PIMG3<unsigned char>* p10, const PIMG3<unsigned char>* p01,
                   const PIMG3<unsigned char>* p11, unsigned char* dst, int dstStepBytes, int spare, int dstRows,
                   int convert, PIMG3<unsigned char>* work);
int phasesToRGB_16s(const PIMG3<short>* p00, const PIMG3<short>* p10, const PIMG3<short>* p01, const PIMG3<short>* p11,
                    short* dst, int dstStepSamples, int spare, int dstRows, int convert);

// The width x height tile of the phases at (srcX, srcY) into bytes 1..3 of a dstWidth x dstHeight ARGB 8-bit
// buffer, phase (dx, dy) pixel (j, i) at (2(x + j) + dx, 2(y + i) + dy). Columns kept: phases (0, *) all `width`
// when dstWidth >= 2(x + width), else dstWidth / 2 - x; phases (1, *) all when dstWidth > 2(x + width), else
// (dstWidth - 1) / 2 - x; rows likewise. A tile that ends exactly at the buffer's right (bottom) edge therefore
// leaves the buffer's last column (row) alone: callers that need it fill it themselves. 0 when x < 0, y < 0,
// 2x >= dstWidth or 2y >= dstHeight, or when the tile passes the phases.
int phasesToARGB_8u(const PIMG3<unsigned char>* p00, const PIMG3<unsigned char>* p10, const PIMG3<unsigned char>* p01,
                    const PIMG3<unsigned char>* p11, int srcX, int srcY, unsigned char* dst, int dstStrideBytes,
                    int dstWidth, int dstHeight, int x, int y, int width, int height, int convert,
                    PIMG3<unsigned char>* work);

// RGB 16-bit rows (srcStepSamples apart, rowLength pixels each) into the Y, U, V planes of dst, whose size w x h
// is the window loaded: rows i < min(rows, h), negative samples read as 0, rows below filled from the last one
// loaded.
int rgbToPlanes3_16s(const short* src, int srcStepSamples, int rowLength, int rows, PIMG3<short>* dst);

// Luma of the dst-sized window at (x, y) of an ARGB 8-bit source: Y = ((1053 R + 2064 G + 401 B) >> 12) + 16,
// saturated at 255; the window's parts outside the source repeat the source's edge pixels.
int argbTileToLuma_8u(const unsigned char* src, int srcStrideBytes, int srcWidth, int srcHeight, int x, int y,
                      PIMG<unsigned char>* dst);

// The dst-sized window at (x, y) of an ARGB source as three unscaled float planes (R, G, B; 0..255 or 0..65535),
// edges repeated as for the crops. work is given the window's size.
int argbToFloatPlanes_8u(const unsigned char* src, int srcStrideBytes, int srcWidth, int srcHeight, int x, int y,
                         PIMG3<float>* dst, PIMG<unsigned char>* work);
int argbToFloatPlanes_16u(const unsigned short* src, int srcStrideBytes, int srcWidth, int srcHeight, int x, int y,
                          PIMG3<float>* dst, PIMG<unsigned short>* work);

// Covers an area with tiles whose inner parts (the tile less the border on each side) meet without overlap.
struct TileIter {
  int originX, originY;  // top-left corner of the current tile, border included
  int borderX, borderY;
  int curWidth, curHeight;  // inner size of the current tile
  int tileNumber;           // 1 for the first tile
  int tileEnd;              // columns x rows + 1
  int columns, rows;
  int column, row;
  int startX, startY;
  int innerWidth, innerHeight;
  int lastWidth, lastHeight;  // inner size in the last column and row
};

// Positions iter on the first tile. Returns 1, or 0 (iter untouched) when the inner size or the area is not
// positive, a border is negative or the tile count overflows.
int initTileIter(TileIter* iter, int tileWidth, int tileHeight, int borderX, int borderY, int startX, int startY,
                 int areaWidth, int areaHeight);
// Moves to the next tile in row-major order; returns 1, or 0 after the last tile, the record then keeping the last
// tile's position.
int nextTile(TileIter* iter);

}  // namespace rklib
