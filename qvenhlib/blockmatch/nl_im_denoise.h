// Multi-image block-matching denoiser. Blocks are matched on one reference image; up to four images are
// filtered with the group positions found there, each with its own strength, noise level and weight image.
// The group size adapts to the costs: the three best candidates always join, later ones while their cost stays
// within stopFactor times the mean of those three, in groups of 4, 8, 12 or 16. Gains are a soft ramp on the
// spectral magnitude of each image's own group, without floor.
#pragma once

#include <memory>

#include "prim/fft/fft.h"
#include "qvenhlib/blockmatch/nl_base.h"
#include "qvenhlib/blockmatch/nl_group.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CNLImDenoise : public CNLBase {
 public:
  // groupCapLog2 is kept within 2..4 (groups up to 4, 8 or 16). Throws 107 (scratch) or 106 (a plan not made).
  CNLImDenoise(int groupCapLog2, int exclusionRadius, int patch, int window);
  // Patch 8, step 3, window 32, exclusion radius 2, groups up to 16.
  CNLImDenoise();
  virtual ~CNLImDenoise();

  // Matches on `reference` and filters sources[i] into destinations[i], i < count (0..4). Every image must have
  // the reference's region size, which must be at least the search window (and the window at least patch +
  // step). Returns 0, 4 (count, null images, geometry) or 2 (sizes differ); on 4 and 2 nothing is written.
  // Destinations must be distinct from the reference and the sources. A pixel no group covers ends as 0.
  int process(IMG<float, 1>* reference, int count, IMG<float, 1>* const* sources,
              IMG<float, 1>* const* destinations);

  // filterCount, the working image and weight images 0..count-1 of this size; later weight images are freed.
  void prepare(int width, int height, int count);

  // What one worker of the block loop owns.
  class MatchContext final : public Context, public GroupWork {
   public:
    int groupSize = 0;  // n of the last block
  };

  std::unique_ptr<Context> createContext() override;
  int TFdoABlock(Context* context, int blockX, int blockY, int windowX, int windowY, float referenceEnergy,
                 IMG<float, 1>* costMap) override;
  void releaseContext(std::unique_ptr<Context> context) override;

  // Written directly by the owner; there are no setters.
  float strength[4] = {1.5f, 1.5f, 1.5f, 1.5f};
  float rampFactor = 3.0f;
  float noiseSigma[4] = {0.005f, 0.005f, 0.005f, 0.005f};
  float stopFactor = 2.0f;
  int exclusionRadiusX;
  int exclusionRadiusY;
  int filterCount = 1;
  IMG<float, 1>* sources[4] = {};
  IMG<float, 1>* destinations[4] = {};
  std::unique_ptr<GIMG<float>> weightImages[4];
  std::unique_ptr<GIMG<float>> window2D;
  int groupCapLog2;
  int patchRowFloats = 0;
  int patchRowBytes = 0;
  int groupFloats = 0;
  int slotFloats = 0;
  int maxGroup = 0;

 private:
  void makePlans();
  // Filters image t's group of n patches and adds it, windowed, into destination t and weight image t.
  void filterImage(MatchContext& ctx, int t, int n, const prim::FftPlan& forward, const prim::FftPlan& inverse);

  // Group sizes 4, 8, 12, 16.
  prim::FftPlan groupForward[4];
  prim::FftPlan groupInverse[4];
};

}  // namespace qvenh
