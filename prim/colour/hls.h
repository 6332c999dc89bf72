// Conversion between R, G, B and H, L, S (the hexcone double-cone model, every value in [0, 1], H the hue in
// turns) in place on three float planes, one sample per plane and pixel.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// Inputs outside [0, 1] are clamped to it first (NaN to 0), so that no division by zero occurs. Each plane has
// its own row step.
Status rgbToHlsP3(float* const planes[3], const std::ptrdiff_t steps[3], Size size);
Status hlsToRgbP3(float* const planes[3], const std::ptrdiff_t steps[3], Size size);

}  // namespace prim
