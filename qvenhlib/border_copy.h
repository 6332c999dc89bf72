// Border copies between float images and border replication in raw float buffers.
#pragma once

#include "rkdll/src/img.h"

// Copies from src into the same places of dst, each stripe only when its width is positive and in this order:
// the top `top` rows and the bottom `bottom` rows over src's width, then the left `left` and right `right`
// columns over src's height. Both images are addressed from their region origins with their own steps; the
// rest of dst is not touched.
void copyBorder_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst, int top, int bottom, int left, int right);

// Copies src (W x H, full size) into dst (W' x H'), both from their region origins: a larger destination repeats
// the source's last column and row (its new corner the last sample), a smaller one receives the top-left crop.
// Returns 1.
int copyReplicate_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst);

// In a raw buffer of width x height samples: rows 0..top-1 copy row `top`, the last `bottom` rows copy the row
// above them, then in every row the first `left` and last `right` samples repeat the nearest inner sample.
void fillBorder_32f_C1IR(float* data, int step, int width, int height, int top, int bottom, int left, int right);
