// Frame of the Fourier-domain block-matching denoisers: square patches on a grid of reference blocks, a search
// window around every pair of blocks, and for every block a map of matching costs over its window (the sum of
// squared differences against every candidate patch, summed over one to three matching images, from FFT
// correlations and integral images of squares). The derived class groups, filters and aggregates in TFdoABlock.
//
// The block loop runs on at most four OpenMP workers; each asks the derived class for a context of its own
// before its first block and hands it back after its last. Plans are made in the constructors only.
#pragma once

#include <memory>

#include "prim/fft/fft.h"
#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CNLBase {
 public:
  // Per-worker state of a derived class.
  class Context {
   public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    virtual ~Context() = default;
  };

  // Patch 8, step 3, window 32.
  CNLBase();
  // Step round(patch / 3). Throws 107 (scratch buffer) or 106 (a plan not created).
  CNLBase(int patch, int window);
  CNLBase(const CNLBase&) = delete;
  CNLBase& operator=(const CNLBase&) = delete;

  // Called once by every worker before its first block.
  virtual std::unique_ptr<Context> createContext() = 0;
  // One reference block: its top-left pixel, the search window's top-left pixel, the summed energy of the
  // reference patch, and the window-size cost map (candidate origins in its top-left
  // (window - patch + 1) squared corner, the summed energy elsewhere), which the callee may overwrite.
  virtual int TFdoABlock(Context* context, int blockX, int blockY, int windowX, int windowY, float referenceEnergy,
                         IMG<float, 1>* costMap) = 0;
  // Called once by every worker after its last block (also after a failure); the context is freed even when
  // this throws.
  virtual void releaseContext(std::unique_ptr<Context> context) = 0;

  // Patch 8, steps 3, window 32, working images freed; plans untouched (see makeCorrelationPlans). Returns 32.
  int resetDefaults();
  // Remakes the correlation plans for the current window size. Throws 107 or 106.
  void makeCorrelationPlans();
  // Makes `count` (1..3) working images of width x height available; other counts do nothing.
  void prepareImages(int width, int height, int count);
  // Integral images of the squared samples of images[0 .. imageCount - 1] into the working images. Returns 0.
  int computeSSI(IMG<float, 1>* const* images);
  // The block loop over `count` matching images of one size. Returns 0, or 4 (nothing done) when count is not
  // 1..3 or the images do not fit the geometry (see fits).
  int proc(IMG<float, 1>* const* images, int count);

  // Whether the block loop can run on images of this size: steps at least 1, window at least patch + step in
  // both directions, images at least as large as the window.
  bool fits(int width, int height) const;

  int patchWidth;
  int patchHeight;
  int blockStepX;
  int blockStepY;
  int windowWidth;
  int windowHeight;
  int imageWidth = 0;
  int imageHeight = 0;
  int imageCount = 0;
  std::unique_ptr<GIMG<float>> ssiImages[3];
  int fftWidth;
  int fftHeight;
  int fftRowFloats;
  prim::FftPlan corrForward;
  prim::FftPlan corrInverse;

 protected:
  // Owners delete a denoiser through its own type.
  ~CNLBase();

 private:
  class Worker;
  void squareIntegral(const IMG<float, 1>& image, int k);
};

// The region-of-interest pixel (x, y) of a one-channel float image.
inline float* pixelAt(IMG<float, 1>& image, int x, int y) { return image.roiRow(y) + x; }

}  // namespace qvenh
