// Border helpers on plain records.
//
// replicateBorder fills, in place, the top rows from row `top`, the bottom rows from row height - bottom - 1,
// then in every row the left columns from column `left` and the right columns from column width - right - 1,
// so each corner block takes the nearest inner corner pixel. Counts of 0 leave that side alone. Returns 1, or
// 0 without writing when a count is negative or the counts leave no inner row or column to copy from.
//
// copyBorderBlocks copies the top and bottom `rows` rows (whole width) and the left and right `columns`
// columns (whole height) of src into the same places of dst, whose inner pixels stay as they were. Sizes are
// src's; dst must be at least as large. Returns the status of the last copy (a zero count makes that copy
// refuse), or prim::kSizeErr without writing when the counts or dst do not fit.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

int replicateBorder_32f_P3(PIMG3<float>* img, int top, int bottom, int left, int right);
int replicateBorder_8u_P3(PIMG3<unsigned char>* img, int top, int bottom, int left, int right);
int replicateBorder_16s(PIMG<short>* img, int top, int bottom, int left, int right);
int replicateBorder_16u(PIMG<unsigned short>* img, int top, int bottom, int left, int right);
int replicateBorder_8u(PIMG<unsigned char>* img, int top, int bottom, int left, int right);
// Note the order of the counts.
int replicateBorder_32f(PIMG<float>* img, int left, int right, int top, int bottom);

prim::Status copyBorderBlocks_32f(const PIMG<float>* src, PIMG<float>* dst, int columns, int rows);
prim::Status copyBorderBlocks_16s(const PIMG<short>* src, PIMG<short>* dst, int columns, int rows);
prim::Status copyBorderBlocks_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int columns, int rows);
// The members by element type, for code written once over 8-bit and 16-bit samples.
inline prim::Status copyBorderBlocks(const PIMG<float>* src, PIMG<float>* dst, int columns, int rows) {
  return copyBorderBlocks_32f(src, dst, columns, rows);
}
inline prim::Status copyBorderBlocks(const PIMG<short>* src, PIMG<short>* dst, int columns, int rows) {
  return copyBorderBlocks_16s(src, dst, columns, rows);
}
inline prim::Status copyBorderBlocks(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int columns, int rows) {
  return copyBorderBlocks_8u(src, dst, columns, rows);
}

}  // namespace rklib
