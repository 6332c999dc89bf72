// Border copies between images, border replication in raw buffers, and extension of an image around its region.
#pragma once

#include <cstdint>

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Copies from src into the same places of dst, each stripe only when its width is positive and in this order:
// the top `top` rows and the bottom `bottom` rows over src's width, then the left `left` and right `right`
// columns over src's height. Both images are addressed from their region origins with their own steps; the
// rest of dst is not touched. Nothing is copied when a width exceeds src's size or src's full size, from the
// region origins, does not fit inside either image.
void copyBorder_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst, int top, int bottom, int left, int right);
// The same on 16-bit images with `rows` rows at the top and bottom and `columns` columns at the sides.
void copyBorder_16s_C1R(const IMG<std::int16_t, 1>* src, IMG<std::int16_t, 1>* dst, int columns, int rows);

// Copies src (W x H, full size) into dst (W' x H'), both from their region origins: a larger destination repeats
// the source's last column and row (its new corner the last sample), a smaller one receives the top-left crop.
// Returns 1.
int copyReplicate_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst);

// In a raw buffer of width x height samples: rows 0..top-1 copy row `top`, the last `bottom` rows copy the row
// above them, then in every row the first `left` and last `right` samples repeat the nearest inner sample.
// The widths must leave an inner row and column (otherwise nothing is written).
void fillBorder_32f_C1IR(float* data, int step, int width, int height, int top, int bottom, int left, int right);
// The same on one-byte and three-byte pixels (width counts pixels).
void fillBorder_8u_C1IR(std::uint8_t* data, int step, int width, int height, int top, int bottom, int left,
                        int right);
void fillBorder_8u_C3IR(std::uint8_t* data, int step, int width, int height, int top, int bottom, int left,
                        int right);

// Writes around the image's region, which must have that much room inside the image (otherwise nothing is
// written): the `top` rows above and `bottom` rows below repeat the region's first and last row, then the `left`
// columns before and `right` columns after it (over all those rows) its first and last column.
void extendBorder_8u_IR(IMG<std::uint8_t, 1>* image, int left, int top, int right, int bottom);
void extendBorder_8u_IR(IMG<std::uint8_t, 3>* image, int left, int top, int right, int bottom);

}  // namespace qvenh
