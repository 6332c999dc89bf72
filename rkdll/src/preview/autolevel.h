// Automatic level stretches of 8-bit previews. A stretch multiplies samples by k / 8 (k an integer, rounded
// to nearest with ties to even, saturated at 255); the level factors are computed in double precision.
#pragma once

namespace rk {

// Brightens an interleaved three-channel image in place when its brightest channel mean m is below target:
// gain = target / (m + 0.0001); nothing happens unless gain > 1 (a NaN gain changes nothing), else
// k = floor(8 gain) limited to 250.
void levelImage(unsigned char* pixels, int step, int width, int height, double target);

// Stretches one plane about 128: spread = the larger of the mean excess above and below 128,
// gain = target / (spread + 1); when gain > 1.12, k = floor(8 gain) limited to 120, offset = 128 - 1024 / k,
// and every sample s becomes (max(s - offset, 0) x k / 8). Returns 0 (nothing done) for a target of 0 or
// less, else 1.
int autoLevelPlane(unsigned char* plane, int step, int width, int height, int target);

// The same with one factor for both chroma planes, measured on the parts above 128 of each.
int autoLevelChroma(unsigned char* cb, unsigned char* cr, int step, int width, int height, int target);

}  // namespace rk
