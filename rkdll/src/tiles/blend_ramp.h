// Weights that fade newer tile data in across an overlap.
#pragma once

#include <vector>

namespace rk {

// n weights rising from the older data's side: w[i] is the share of the newer data at overlap position i.
// n = 0 gives the single unused weight 1; 1, 2 and 3 give 1/2, thirds and quarters; from 4 on a Blackman-derived
// cumulative ramp from exactly 0 to 1 (its last two weights are 1).
std::vector<float> blendRamp(int n);

}  // namespace rk
