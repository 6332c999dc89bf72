// Deinterlacing of 8-bit host frames without the frame engines: five consecutive interlaced frames s0 .. s4 in host
// layout, the nine fields around one field of s2 (the centre field), a field deinterlacer, and the centre field with
// the interpolated lines written back as a progressive frame.
//
// Common arguments: centreEven (1: the centre field is the even-row field of s2, row offset c = 0; else c = 1) and
// evenFirst (1: the even-row field of every frame is the earlier one). The fields are taken as the tile workers of
// the deinterlaced frame take them (fieldPicksDI in tile_di.h). mode 0 converts the result back to RGB; any other
// mode writes the Y, Cb, Cr planes unconverted into the red, green and blue samples.
//
// Every routine checks what a host passes (null pointers, sizes, steps shorter than a row, tile origins outside
// the frame) and returns 0 writing nothing; 1 when the result is written. Images are allocated per call; a failed
// allocation throws MemoryException before anything is written.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// One tile of ARGB 8-bit frames (steps[k] bytes a row) into a separate ARGB destination; alpha bytes are never
// written. The tile at (x0, y0), clipped to the frame, is deinterlaced from luma fields with 38 pixels and 38 field
// lines of context; the missing lines take the centre field's chroma averaged between the lines above and below.
// The centre field's rows are written from row y0 + c, the interpolated lines below each; no centre line passes row
// H - 3 and no interpolated line row H - 2. Requires 0 <= x0 < W, 0 <= y0 < H and an even y0. strength b, prior c,
// count d and balance x go to the luma deinterlacer with mode as its diagnostic flag. `unused` is not read.
int diBlock_8u_AC4(const unsigned char* const* frames, const int* steps, const void* unused, unsigned char* dst,
                   int dstStep, int W, int H, int x0, int y0, int tileWidth, int tileHeight, int centreEven,
                   int evenFirst, float b, float c, int d, float x, int mode);

// Whole packed RGB frames (rows of 3W bytes, H >= 2); the result replaces s2 in place. diBlock_8u_C3 runs the
// YCbCr field deinterlacer (strength b, prior c, chroma weight e, count d, balance x, sigmas[2], mode as the
// diagnostic flag); diBlock2_8u_C3 the nine-field one (existing-lines scale e, missing-lines scale f, g = 1, h = 0.05,
// count, diagnostic flag mode == 1). With c = 0 and an odd H the last row keeps its content.
int diBlock_8u_C3(unsigned char* const* frames, int W, int H, int centreEven, int evenFirst, float b, float c, float e,
                  int d, float x, const float* sigmas, int mode);
int diBlock2_8u_C3(unsigned char* const* frames, int W, int H, int centreEven, int evenFirst, int mode, float f,
                   float e, int count);

// The field of row offset r (0, 1, 2) of the window at (x, y) (y in frame rows) of a W x H ARGB 8-bit frame into a
// pre-sized field image, as getField_8u takes it from a plane: Y = ((1053 R + 2064 G + 401 B) >> 12) + 16 for the
// luma member, the BT.601 studio-swing Y, Cb, Cr planes for the other (`work` is not needed and may be null).
int getFieldY_8u_AC4(const unsigned char* frame, int step, int W, int H, int x, int y, int r,
                     PIMG<unsigned char>* field);
int getField_8u_AC4(const unsigned char* frame, int step, int W, int H, int x, int y, int r,
                    PIMG3<unsigned char>* field, PIMG3<unsigned char>* work);

// Writes the region (offX, offY, tw x lines) of the field image into bytes 1..3 of rows y0 + rowShift + 2i of an
// ARGB destination and that of the lines image into the rows below, converted to RGB when `convert`. lines = th / 2,
// or (H - y0 - rowShift - 3) / 2 + 1 when the tile would pass row H - 2. `work` may be null.
int putField_8u_AC4(const PIMG3<unsigned char>* field, const PIMG3<unsigned char>* lines, int offX, int offY,
                    unsigned char* dst, int dstStep, int W, int H, int x0, int y0, int tw, int th, int rowShift,
                    int convert, PIMG3<unsigned char>* work);

// The field of row offset r of a packed RGB frame as Y, Cb, Cr planes of W x field->height: line i from row r + 2i;
// lines past the frame repeat the last one inside it.
int getField_8u_C3(const unsigned char* frame, int W, int H, int r, PIMG3<unsigned char>* field,
                   PIMG3<unsigned char>* work);
// Field line i into row rowShift + 2i and lines line i into row rowShift + 2i + 1 of a packed RGB frame, for the
// rows inside it, converted to RGB when `convert`.
int putField_8u_C3(const PIMG3<unsigned char>* field, const PIMG3<unsigned char>* lines, unsigned char* frame, int W,
                   int H, int rowShift, int convert, PIMG3<unsigned char>* work);

}  // namespace rklib
