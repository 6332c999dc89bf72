#include "qvenhlib/blockmatch/nl_base.h"

#include <omp.h>

#include <algorithm>
#include <cstring>

#include "prim/copy/copy.h"
#include "prim/core/cpu.h"
#include "prim/core/saturate.h"
#include "prim/vector/planes.h"
#include "prim/vector/vector.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

constexpr int kMaxWorkers = 4;

// Sum of squares of the p x p patch at (x0, y0) from an inclusive integral image of squares; the terms with
// index -1 are left out.
float patchEnergy(const GIMG<float>& integral, int x0, int y0, int p) {
  const int x1 = x0 + p - 1, y1 = y0 + p - 1;
  float s = integral.row(y1)[x1];
  if (y0 > 0) s = s - integral.row(y0 - 1)[x1];
  if (x0 > 0) s = s - integral.row(y1)[x0 - 1];
  if (x0 > 0 && y0 > 0) s = s + integral.row(y0 - 1)[x0 - 1];
  return s;
}

// patchEnergy for every candidate origin of the window at (windowX, windowY), row by row; the same terms in
// the same order, so that the inner loop vectorises where no index is -1.
void candidateEnergies(const GIMG<float>& integral, int windowX, int windowY, int p, GIMG<float>& energy) {
  const int regionW = energy.width - p + 1, regionH = energy.height - p + 1;
  for (int j = 0; j < regionH; ++j) {
    const int y0 = windowY + j;
    float* out = energy.row(j);
    const float* bottom = integral.row(y0 + p - 1) + windowX;  // bottom[i - 1 + p] is I[y1][x1]
    const float* top = y0 > 0 ? integral.row(y0 - 1) + windowX : nullptr;
    int i = 0;
    if (windowX == 0) {
      out[0] = top != nullptr ? bottom[p - 1] - top[p - 1] : bottom[p - 1];
      i = 1;
    }
    if (top != nullptr) {
#pragma omp simd
      for (int q = i; q < regionW; ++q) out[q] = ((bottom[q + p - 1] - top[q + p - 1]) - bottom[q - 1]) + top[q - 1];
    } else {
#pragma omp simd
      for (int q = i; q < regionW; ++q) out[q] = bottom[q + p - 1] - bottom[q - 1];
    }
  }
}

prim::FftBuffer transformBuffer(int rows, int rowFloats, int code) {
  auto buffer = prim::FftBuffer::allocate(static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowFloats));
  if (!buffer) throw code;
  return buffer;
}

}  // namespace

CNLBase::CNLBase() : CNLBase(8, 32) {}

CNLBase::CNLBase(int patch, int window)
    : patchWidth(patch),
      patchHeight(patch),
      blockStepX(prim::truncate<int>(patch / 3.0 + 0.5)),
      blockStepY(blockStepX),
      windowWidth(window),
      windowHeight(window),
      fftWidth(window),
      fftHeight(window),
      fftRowFloats(prim::realRowFloats(window)) {
  makeCorrelationPlans();
}

CNLBase::~CNLBase() = default;

int CNLBase::resetDefaults() {
  patchWidth = patchHeight = 8;
  blockStepX = blockStepY = 3;
  windowWidth = windowHeight = 32;
  imageWidth = imageHeight = imageCount = 0;
  // Dropping the images frees them: nothing else owns them, and the next block loop makes them anew.
  for (auto& image : ssiImages) image.reset();
  return 32;
}

void CNLBase::makeCorrelationPlans() {
  fftWidth = windowWidth;
  fftHeight = windowHeight;
  fftRowFloats = prim::realRowFloats(fftWidth);
  if (fftWidth <= 0 || fftHeight <= 0) throw static_cast<int>(kErrFftPlan);
  const auto scratch = transformBuffer(fftHeight, fftRowFloats, kErrFftBuffer);
  const int dims[2] = {fftHeight, fftWidth};
  auto forward = prim::FftPlan::make(prim::FftKind::kRealToComplex, 2, dims, scratch.data());
  auto inverse = prim::FftPlan::make(prim::FftKind::kComplexToReal, 2, dims, scratch.data());
  if (!forward || !inverse) throw static_cast<int>(kErrFftPlan);
  corrForward = std::move(forward);
  corrInverse = std::move(inverse);
}

void CNLBase::prepareImages(int width, int height, int count) {
  if (count < 1 || count > 3) return;
  if (count != imageCount) {
    for (auto& image : ssiImages) image.reset();
    for (int k = 0; k < count; ++k) ssiImages[k] = std::make_unique<GIMG<float>>(width, height);
  } else {
    for (int k = 0; k < count; ++k) {
      auto& image = ssiImages[k];
      if (image && image->width == width && image->height == height) continue;
      image.reset();
      image = std::make_unique<GIMG<float>>(width, height);
    }
  }
  imageWidth = width;
  imageHeight = height;
  imageCount = count;
}

void CNLBase::squareIntegral(const IMG<float, 1>& image, int k) {
  GIMG<float>& sum = *ssiImages[k];
  const int width = image.roiWidth, height = image.roiHeight;
  checkStatus(prim::copy(image.roi, image.step, sum.data, sum.step, prim::Size{sum.width, sum.height}), kErrImageAlloc);
  for (int y = 0; y < sum.height; ++y) {
    float* row = sum.row(y);
    for (int x = 0; x < sum.width; ++x) row[x] = row[x] * row[x];
  }
  float* first = sum.row(0);
  for (int x = 1; x < width; ++x) first[x] = first[x] + first[x - 1];
  for (int y = 1; y < height; ++y) sum.row(y)[0] = sum.row(y)[0] + sum.row(y - 1)[0];
  for (int y = 1; y < height; ++y) {
    float* row = sum.row(y);
    const float* up = sum.row(y - 1);
    for (int x = 1; x < width; ++x) row[x] = row[x] + row[x - 1] + up[x] - up[x - 1];
  }
}

int CNLBase::computeSSI(IMG<float, 1>* const* images) {
  for (int k = 0; k < imageCount; ++k) squareIntegral(*images[k], k);
  return 0;
}

bool CNLBase::fits(int width, int height) const {
  const int p = patchWidth;
  return p >= 1 && patchHeight == p && blockStepX >= 1 && blockStepY >= 1 && windowWidth >= p + blockStepX &&
         windowHeight >= p + blockStepY && width >= windowWidth && height >= windowHeight &&
         fftWidth == windowWidth && fftHeight == windowHeight;
}

// What one worker of the block loop owns: per matching image the candidate energies of the window and the
// spectra of the window and of the reference patch, and the cost map.
class CNLBase::Worker {
 public:
  Worker(const CNLBase& base, IMG<float, 1>* const* images, int count)
      : base_(base), images_(images), count_(count), costMap_(base.windowWidth, base.windowHeight) {
    for (int k = 0; k < count; ++k) {
      energy_[k] = std::make_unique<GIMG<float>>(base.windowWidth, base.windowHeight);
      checkStatus(prim::set(0.0f, energy_[k]->data, energy_[k]->step, prim::Size{base.windowWidth, base.windowHeight}),
                  kErrImageAlloc);
      windowSpectrum_[k] = transformBuffer(base.fftHeight, base.fftRowFloats, kErrMatchBuffer);
      patchSpectrum_[k] = transformBuffer(base.fftHeight, base.fftRowFloats, kErrMatchBuffer);
    }
  }

  // Candidate energies and the spectrum of the window at (windowX, windowY), per matching image. The energies
  // outside the candidate region stay 0 from construction.
  void prepareWindow(int windowX, int windowY) {
    const int ww = base_.windowWidth, wh = base_.windowHeight;
    for (int k = 0; k < count_; ++k) {
      candidateEnergies(*base_.ssiImages[k], windowX, windowY, base_.patchWidth, *energy_[k]);
      const int rowBytes = base_.fftRowFloats * static_cast<int>(sizeof(float));
      checkStatus(prim::copy(pixelAt(*images_[k], windowX, windowY), images_[k]->step, windowSpectrum_[k].data(),
                             rowBytes, prim::Size{ww, wh}),
                  kErrVectorAlloc);
      base_.corrForward.execute(windowSpectrum_[k].data());
    }
  }

  // Fills the cost map of the reference block at (blockX, blockY) and returns the summed energy of its patch.
  // Per matching image k and candidate (i, j) the map gains (e_k + E_k[j][i]) + c corr_k(i, j), c = -2 / (ww wh)
  // undoing the transform's scale, in that order; outside the candidate region it gains e_k alone.
  float costMap(int blockX, int blockY) {
    const int p = base_.patchWidth, ww = base_.windowWidth, wh = base_.windowHeight;
    const int rowFloats = base_.fftRowFloats;
    const int regionW = ww - p + 1, regionH = wh - p + 1;
    const float scale = -2.0f / (static_cast<float>(ww) * static_cast<float>(wh));
    float sumE = 0.0f;
    for (int k = 0; k < count_; ++k) {
      IMG<float, 1>& image = *images_[k];
      const float e = patchEnergy(*base_.ssiImages[k], blockX, blockY, p);
      float* b = patchSpectrum_[k].data();
      std::memset(b, 0, sizeof(float) * static_cast<std::size_t>(base_.fftHeight) * rowFloats);
      for (int j = 0; j < p; ++j) {
        const float* src = pixelAt(image, blockX, blockY + p - 1 - j);
        for (int i = 0; i < p; ++i) b[j * rowFloats + i] = src[p - 1 - i];
      }
      base_.corrForward.execute(b);
      checkStatus(prim::mulComplex(windowSpectrum_[k].data(), b, base_.fftHeight * rowFloats / 2), kErrVectorAlloc);
      base_.corrInverse.execute(b);
      const GIMG<float>& energy = *energy_[k];
      for (int j = 0; j < wh; ++j) {
        float* m = costMap_.row(j);
        const float* en = energy.row(j);
        const int candidates = j < regionH ? regionW : 0;
        const float* corr = candidates > 0 ? b + static_cast<std::ptrdiff_t>(j + p - 1) * rowFloats + (p - 1) : b;
        if (k == 0) {
          // The map starts from zero; 0 + x is kept so that a -0 turns into +0 as the sum would.
#pragma omp simd
          for (int i = 0; i < candidates; ++i) m[i] = 0.0f + ((e + en[i]) + corr[i] * scale);
          for (int i = candidates; i < ww; ++i) m[i] = 0.0f + (e + en[i]);
        } else {
#pragma omp simd
          for (int i = 0; i < candidates; ++i) m[i] = m[i] + ((e + en[i]) + corr[i] * scale);
          for (int i = candidates; i < ww; ++i) m[i] = m[i] + (e + en[i]);
        }
      }
      sumE += e;
    }
    return sumE;
  }

  IMG<float, 1>* map() { return &costMap_; }
  // Frees the per-image buffers and checks the cost map's guard (103).
  void finish() {
    for (int k = 0; k < count_; ++k) {
      energy_[k].reset();
      windowSpectrum_[k] = prim::FftBuffer();
      patchSpectrum_[k] = prim::FftBuffer();
    }
    costMap_.release();
  }

 private:
  const CNLBase& base_;
  IMG<float, 1>* const* images_;
  int count_;
  GIMG<float> costMap_;
  std::unique_ptr<GIMG<float>> energy_[3];
  prim::FftBuffer windowSpectrum_[3];
  prim::FftBuffer patchSpectrum_[3];
};

int CNLBase::proc(IMG<float, 1>* const* images, int count) {
  if (count < 1 || count > 3 || images == nullptr) return 4;
  for (int k = 0; k < count; ++k)
    if (images[k] == nullptr || images[k]->roi == nullptr) return 4;
  const int width = images[0]->roiWidth, height = images[0]->roiHeight;
  for (int k = 1; k < count; ++k)
    if (images[k]->roiWidth != width || images[k]->roiHeight != height) return 4;
  if (!fits(width, height)) return 4;

  prepareImages(width, height, count);
  ParallelErrors errors;
#pragma omp parallel
  {
    const prim::FpModeScope fp;
#pragma omp for schedule(dynamic, 1)
    for (int k = 0; k < count; ++k) errors.run([&] { squareIntegral(*images[k], k); });
  }
  errors.rethrow();

  const int p = patchWidth, sx = blockStepX, sy = blockStepY;
  const int halfX = (windowWidth - p - sx) / 2, halfY = (windowHeight - p - sy) / 2;
  const int workers = std::min(omp_get_max_threads(), kMaxWorkers);
  const int rows = height - sy + 1;
  const int bandsPerWorker = (rows + workers * 2 * sy - 1) / (workers * 2 * sy);
#pragma omp parallel
  {
    const prim::FpModeScope fp;
#pragma omp for schedule(static, 1)
    for (int t = 0; t < workers; ++t) {
      errors.run([&] {
        Worker worker(*this, images, count);
        std::unique_ptr<Context> context = createContext();
        try {
          for (int band = t * bandsPerWorker; band < (t + 1) * bandsPerWorker && !errors.failed(); ++band) {
            const int y0 = 2 * sy * band;
            if (y0 >= rows) break;
            const int windowY = std::min(std::max(y0 - halfY, 0), height - windowHeight);
            for (int x = 0; x < width - 2 * sx + 1 && !errors.failed(); x += sx) {
              const int windowX = std::min(std::max(x - halfX, 0), width - windowWidth);
              worker.prepareWindow(windowX, windowY);
              for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < 2; ++c) {
                  const int blockY = std::min(y0 + r * sy, height - p);
                  const int blockX = std::min(x + c * sx, width - p);
                  const float sumE = worker.costMap(blockX, blockY);
                  TFdoABlock(context.get(), blockX, blockY, windowX, windowY, sumE, worker.map());
                }
              }
            }
          }
        } catch (...) {
          // The context goes back to its maker whatever happened; the first failure is the one reported.
          try {
            releaseContext(std::move(context));
          } catch (...) {
          }
          throw;
        }
        releaseContext(std::move(context));
        worker.finish();
      });
    }
  }
  errors.rethrow();
  return 0;
}

}  // namespace qvenh
