// The window of an image that the noise estimate reads: at most 2048 x 2048 pixels, centred, with even origin.
#pragma once

struct NoiseWindowAxis {
  int start;
  int length;  // 0 for an axis shorter than 4 samples (nothing to read)
};

// Below 2048 samples: the first n / 4 x 4 samples; otherwise 2048 samples from ((n - 2048) / 4) x 2.
NoiseWindowAxis noiseWindowAxis(int n);
