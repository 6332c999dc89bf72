// The window of an image that the noise estimate reads, at most 2048 x 2048 pixels and centred, and its loading
// into float planes.
#pragma once

#include <memory>

#include "foundation/img.h"

namespace rk {

struct NoiseWindowAxis {
  int start;
  int length;  // 0 for an axis shorter than 4 samples (nothing to read)
};

// Below 2048 samples: the first n / 4 x 4 samples; otherwise 2048 samples from ((n - 2048) / 4) x 2, which
// centres the window on an even start.
NoiseWindowAxis noiseWindowAxis(int n);

// Makes each slot hold a float plane of windowWidth x windowHeight (a null slot, or one holding a plane of another
// size, gets a new plane) and loads R, G, B of the window whose first pixel is (x0, y0) into them. Returns 3, or 0
// for a pixel type the loader does not take (it takes 1, 3, 5 and 6) or a window not inside the width x height
// image; nothing is allocated or loaded then. Throws the image allocation codes (102, 112, 113) and 103.
int loadNoiseWindow(int pixelType, const void* pixels, int stride, int width, int height, int x0, int y0,
                    int windowWidth, int windowHeight, std::unique_ptr<GIMG<float>> (&planes)[3]);

}  // namespace rk
