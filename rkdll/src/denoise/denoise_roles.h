// The eleven role arguments of the denoise export, by name. The export and the tile companions fill this record
// once; every later stage reads it by field, so an argument cannot slip into its neighbour's place.
#pragma once

namespace rk {

struct DenoiseRoles {
  float lumaStrength = 0.f;     // above 1e-4 the denoising stage runs; above 0.009 the block matching
  float lumaSmoothing = 0.f;    // above 0.001: bilateral grid on the luma
  float detailSize = 0.f;       // block-matching radius and width, chroma wavelet breadth
  float sharpening = 0.f;       // above 0.01: deconvolution of the luma
  int chromaMedianRadius = 0;   // above 0: chroma median radius
  float chromaThreshold = 0.f;  // luma threshold of the chroma wavelet stage
  float chromaSmoothing = 0.f;  // above 0.001: bilateral grids on the chroma
  float cbReduction = 0.f;      // 0..1
  float crReduction = 0.f;      // 0..1
  float addedGrain = 0.f;       // above 0.01: Gaussian grain on the luma
  float gainFloor = 0.f;        // lowest shrinkage gain of the block matching
};

// The record of the export's role arguments (in the export's order), with every non-finite value replaced by 0
// and the two reductions clamped to [0, 1].
DenoiseRoles denoiseRoles(float lumaStrength, float lumaSmoothing, float detailSize, float sharpening,
                          int chromaMedianRadius, float chromaThreshold, float chromaSmoothing, float cbReduction,
                          float crReduction, float addedGrain, float gainFloor);

}  // namespace rk
