/*
 * Filters one float plane on a bilateral grid. configure checks the parameters, sizes the grid
 * with gridSizeFor and allocates the cell arrays, per-pixel images and column tables; run calls
 * buildGrid, blends with previousGrid when temporal is 1, then calls interpGrid. buildGrid splats
 * pixels into cells by position and clamped guide value, blurs weights and values with
 * blurGridArray and divides them; interpGrid reads each pixel back trilinearly. Each cell array
 * ends in a guard word checked when storage is released or destroyed.
 */
#include "qvenhlib/filters/bilateral_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "prim/core/alloc.h"
#include "prim/core/cpu.h"
#include "prim/core/saturate.h"
#include "prim/filter2d/filter2d.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Failure code of a grid array that cannot be allocated.
constexpr int kErrGridAlloc = 1;
// Weight every cell starts a run with, so that empty cells normalise to 0 instead of dividing by 0.
constexpr float kEmptyWeight = 1e-11f;

// Allocates cells floats plus one guard word holding kGuard's bits, copied with memcpy since the
// word sits in float storage; failure throws kErrGridAlloc (1).
CBilateralGrid::Array allocArray(std::size_t cells) {
  CBilateralGrid::Array a(static_cast<float*>(prim::plainAlloc((cells + 1) * sizeof(float))));
  if (!a) throw kErrGridAlloc;
  std::memcpy(a.get() + cells, &CBilateralGrid::kGuard, sizeof(float));
  return a;
}

bool guardIntact(const CBilateralGrid::Array& a, std::size_t cells) {
  // An array never allocated counts as intact, so all four arrays can be checked whatever the
  // temporal flag.
  if (!a) return true;
  std::uint32_t bits;
  std::memcpy(&bits, a.get() + cells, sizeof bits);
  return bits == CBilateralGrid::kGuard;
}

template <class Body>
void parallelFor(int begin, int end, Body body) {
  // An exception may not leave an OpenMP region, so each iteration runs under errors.run and a
  // captured error is rethrown after the threads join.
  ParallelErrors errors;
#pragma omp parallel
  {
    prim::FpModeScope fp;
#pragma omp for schedule(dynamic, 1)
    for (int i = begin; i < end; ++i) errors.run([&] { body(i); });
  }
  errors.rethrow();
}

// Within a buffer of rows x cols floats (row stride `stride`): the outermost rows and columns of the region
// [1, rows - 2] x [1, cols - 2] become copies of their inner neighbours, rows first, so that the corners take
// the nearest inner corner.
void replicateRegionEdges(float* slab, std::ptrdiff_t stride, int rows, int cols) {
  // Row 1 takes row 2's columns 1 to cols - 2 and row rows - 2 takes row rows - 3's; then each row
  // between copies column 2 into 1 and column cols - 3 into cols - 2. Rows 0 and rows - 1 and
  // columns 0 and cols - 1 are left for the blur to read.
  float* first = slab + stride;
  float* last = slab + (rows - 2) * stride;
  std::copy(first + stride + 1, first + stride + cols - 1, first + 1);
  std::copy(last - stride + 1, last - stride + cols - 1, last + 1);
  for (int x = 1; x <= rows - 2; ++x) {
    float* row = slab + x * stride;
    row[1] = row[2];
    row[cols - 2] = row[cols - 3];
  }
}

}  // namespace

void CBilateralGrid::ArrayFree::operator()(float* p) const noexcept {
  prim::plainFree(p);
}

CBilateralGrid::GridSize CBilateralGrid::gridSizeFor(int w, int h, float min, float max, int s, float r) {
  GridSize g;
  const float range = max - min;
  // Example: w 640, h 480, range [0, 1], s 16, r 0.1f: q is just below 10, so cells is 9 and
  // rounds up to 10, depth 14, width 40 + 4 = 44, height 30 + 4 = 34.
  const double q = static_cast<double>(range) / static_cast<double>(r);
  // A NaN or negative quotient, more than 256 range cells, or s < 1 returns the all-zero GridSize.
  if (!(q >= 0.0) || q > 256.0 || s < 1) return g;
  int cells = static_cast<int>(q);
  if (static_cast<double>(range) > cells * static_cast<double>(r)) ++cells;
  g.depth = cells + 2 * kPadZ + 2;
  if (g.depth > 256) g.depth = 0;
  g.width = static_cast<int>((static_cast<long long>(w) + s - 1) / s) + 2 * kPadXY + 2;
  g.height = static_cast<int>((static_cast<long long>(h) + s - 1) / s) + 2 * kPadXY + 2;
  return g;
}

std::size_t CBilateralGrid::cellCount() const {
  return static_cast<std::size_t>(gridWidth) * static_cast<std::size_t>(gridHeight) *
         static_cast<std::size_t>(gridDepth);
}

CBilateralGrid::~CBilateralGrid() {
  const std::size_t n = cellCount();
  for (const Array* a : {&weightGrid, &valueGrid, &blurGrid, &previousGrid})
    if (!guardIntact(*a, n)) recordDeferredError(kErrBandGuard);
}

void CBilateralGrid::releaseStorage() {
  const std::size_t n = cellCount();
  bool gridGuardBroken = false, imageGuardBroken = false;
  for (Array* a : {&weightGrid, &valueGrid, &blurGrid, &previousGrid}) {
    if (!guardIntact(*a, n)) gridGuardBroken = true;
    a->reset();
  }
  if (scratchB && !scratchB->guardIntact()) imageGuardBroken = true;
  scratchB.reset();
  if (zIndex && !zIndex->guardIntact()) imageGuardBroken = true;
  zIndex.reset();
  columnFraction_.clear();
  columnOffset_.clear();
  if (gridGuardBroken) throw static_cast<int>(kErrBandGuard);
  // Everything is freed before either error is thrown, and a broken grid guard (104) takes
  // precedence over an image guard (103).
  if (imageGuardBroken) throw static_cast<int>(kErrGuard);
}

void CBilateralGrid::allocate() {
  const std::size_t n = cellCount();
  weightGrid = allocArray(n);
  valueGrid = allocArray(n);
  blurGrid = allocArray(n);
  if (temporal == 1) previousGrid = allocArray(n);
  zIndex = std::make_unique<GIMG<std::uint8_t>>(width, height);
  scratchB = std::make_unique<GIMG<float>>(width, height);
  columnFraction_.resize(static_cast<std::size_t>(width));
  columnOffset_.resize(static_cast<std::size_t>(width));
}

int CBilateralGrid::configure(int w, int h, float min, float max, int s, float r, int temp) {
  if (s < 2) return 5;
  if (w <= 0 || h <= 0 || !std::isfinite(min) || !std::isfinite(max) || !(max >= min) || !(r > 0.f) ||
      !std::isfinite(r))
    return 4;
  const GridSize g = gridSizeFor(w, h, min, max, s, r);
  if (g.depth == 0) return 4;
  const bool imageSizeChanged = w != width || h != height;
  width = w;
  height = h;
  rangeMin = min;
  rangeMax = max;
  sigmaS = s;
  sigmaR = r;
  // Parameters are stored even when storage is kept; the quick path only resets firstRun, so the
  // next run starts without temporal history.
  if (!imageSizeChanged && g.width == gridWidth && g.height == gridHeight && g.depth == gridDepth && temp == temporal &&
      weightGrid) {
    firstRun = 1;
    return 0;
  }
  try {
    // releaseStorage runs before the grid dimensions change because its guard checks find each
    // guard at the old cellCount.
    releaseStorage();
    gridWidth = g.width;
    gridHeight = g.height;
    gridDepth = g.depth;
    temporal = temp;
    allocate();
  } catch (...) {
    // Unconfigured: run refuses every image until a configure succeeds.
    try {
      // A guard error from this second release is dropped so that the original exception is the
      // one rethrown.
      releaseStorage();
    } catch (int) {
    }
    gridWidth = gridHeight = gridDepth = 0;
    width = height = 0;
    throw;
  }
  firstRun = 1;
  return 0;
}

int CBilateralGrid::run(GIMG<float>* image, GIMG<float>* guide, float blend) {
  if (image == nullptr || guide == nullptr || !weightGrid) return 2;
  if (image->width != guide->width || image->height != guide->height || image->width != width ||
      image->height != height)
    return 2;
  const std::size_t n = cellCount();
  std::fill(weightGrid.get(), weightGrid.get() + n, kEmptyWeight);
  std::fill(valueGrid.get(), valueGrid.get() + n, 0.f);
  buildGrid(*image, *guide);
  if (temporal == 1) {
    float* value = valueGrid.get();
    float* previous = previousGrid.get();
    if (firstRun != 1) {
      // blend is clamped to [0, 1] and NaN becomes 0; with a = 0.25 each cell becomes 0.75 of this
      // run's normalised value plus 0.25 of the stored one.
      const float a = blend > 1.f ? 1.f : (blend >= 0.f ? blend : 0.f);
      const float b = 1.f - a;
#pragma omp simd
      for (std::size_t i = 0; i < n; ++i) {
        previous[i] *= a;
        value[i] *= b;
        value[i] += previous[i];
      }
    }
    // The stored history is the blended grid (on the first run the current one), so blending
    // compounds over runs.
    std::copy(value, value + n, previous);
  }
  interpGrid(*image, *guide);
  firstRun = 0;
  return 0;
}

void CBilateralGrid::buildGrid(const GIMG<float>& image, const GIMG<float>& guide) {
  const float lo = rangeMin, hi = rangeMax;
  // Example with range [0, 1] and sigmaR 0.1f: k = 10 and z = trunc(10 v + 2), so v in [0, 0.1)
  // goes to cell 2 and v = 1 to 12, which the splat clamps to zHigh = 11 for depth 14.
  const float k = (rangeMax - rangeMin) / sigmaR;
  const float base = static_cast<float>(padZ) + 1.f;
  // z cell of every guide pixel: trunc((clamp(g) - min) * k + padZ + 1).
  for (int y = 0; y < height; ++y) {
    const float* g = guide.row(y);
    std::uint8_t* z = zIndex->row(y);
    for (int x = 0; x < width; ++x) {
      float v = g[x] > hi ? hi : g[x];
      v = v < lo ? lo : v;
      z[x] = prim::truncate<std::uint8_t>((v - lo) * k + base);
    }
  }
  // Splat. The cells that receive pixels are [padZ + 1, gridDepth - padZ - 2] along z: a value at the top of
  // the range, or a range above 1 (which the scaling by the range does not fit), lands in the top one instead
  // of the border cell that the blur overwrites. A zero range has only the one cell padZ + 1.
  const int zLow = padZ + 1;
  const int zHigh = std::max(zLow, gridDepth - padZ - 2);
  float* value = valueGrid.get();
  float* weight = weightGrid.get();
  for (int y = 0; y < height; ++y) {
    // Each sigmaS x sigmaS block of pixels shares one x-y cell, offset by padXY + 1: with sigmaS
    // 16, rows 0 to 15 go to cy 2.
    const int cy = padXY + 1 + y / sigmaS;
    const float* v = image.row(y);
    const std::uint8_t* z = zIndex->row(y);
    for (int x0 = 0, cx = padXY + 1; x0 < width && cx < gridWidth - padXY - 1; x0 += sigmaS, ++cx) {
      const std::size_t cell = (static_cast<std::size_t>(cy) * gridWidth + cx) * gridDepth;
      const int x1 = std::min(width, x0 + sigmaS);
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = cell + std::clamp<int>(z[x], zLow, zHigh);
        value[i] += v[x];
        weight[i] += 1.f;
      }
    }
  }
  // The 3x3 filter writes only the inner x-z region of each slab, so blurGrid's outer ring keeps
  // these zeros.
  std::fill(blurGrid.get(), blurGrid.get() + cellCount(), 0.f);
  // Weights and values get the same blur, so kernel scale factors cancel in the division; an empty
  // neighbourhood divides a zero value by its tiny weight and gives 0.
  blurGridArray(weightGrid.get());
  blurGridArray(valueGrid.get());
  const std::size_t n = cellCount();
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) value[i] /= weight[i];
}

// Blurs the inner x-z region of every y slab with the 3x3 Gaussian into blurGrid, then combines slabs along y
// with (1, 2, 1) back into the grid. The missing 1/4 of the y kernel cancels in the normalisation.
void CBilateralGrid::blurGridArray(float* grid) {
  const std::ptrdiff_t slab = static_cast<std::ptrdiff_t>(gridWidth) * gridDepth;
  const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(gridDepth) * sizeof(float);
  const prim::Size region{gridDepth - 2, gridWidth - 2};
  float* blur = blurGrid.get();
  parallelFor(0, gridHeight, [&](int y) {
    float* g = grid + y * slab;
    // The x and z inner pads are filled from their neighbours before the blur, so the blur reads
    // replicated edges.
    replicateRegionEdges(g, gridDepth, gridWidth, gridDepth);
    checkStatus(prim::filterGauss3x3(g + gridDepth + 1, rowStep, blur + y * slab + gridDepth + 1, rowStep, region),
                kErrGridAlloc);
  });
  // Along y the pads are replicated after the blur, inside blurGrid: slab 1 takes slab 2 and slab
  // gridHeight - 2 takes slab gridHeight - 3.
  std::copy(blur + 2 * slab, blur + 3 * slab, blur + slab);
  std::copy(blur + (gridHeight - 3) * slab, blur + (gridHeight - 2) * slab, blur + (gridHeight - 2) * slab);
  parallelFor(1, gridHeight - 1, [&](int y) {
    for (int x = 1; x <= gridWidth - 2; ++x) {
      const std::ptrdiff_t at = y * slab + static_cast<std::ptrdiff_t>(x) * gridDepth;
      const float* mid = blur + at;
      const float* below = mid - slab;
      const float* above = mid + slab;
      float* out = grid + at;
#pragma omp simd
      for (int z = 1; z <= gridDepth - 2; ++z) out[z] = 2.f * mid[z] + below[z] + above[z];
    }
  });
}

void CBilateralGrid::interpGrid(GIMG<float>& image, const GIMG<float>& guide) {
  const float lo = rangeMin, hi = rangeMax;
  const float k = (rangeMax - rangeMin) / sigmaR;
  // The + 0.5 puts values on cell centres: v = 0.05 with k = 10 gives zf = 2.0, exactly the cell
  // that values 0 to 0.1 were splatted into.
  const float base = static_cast<float>(padZ) + 0.5f;
  // The top position whose two z cells both lie in the grid.
  const float zTop = static_cast<float>(gridDepth - 2);
  for (int y = 0; y < height; ++y) {
    const float* g = guide.row(y);
    std::uint8_t* z = zIndex->row(y);
    float* fz = scratchB->row(y);
    for (int x = 0; x < width; ++x) {
      float v = g[x] > hi ? hi : g[x];
      v = v < lo ? lo : v;
      float zf = (v - lo) * k + base;
      zf = zf > zTop ? zTop : zf;
      // zIndex is reused: buildGrid's splat indices are overwritten here by the interpolation's
      // lower cell.
      z[x] = prim::truncate<std::uint8_t>(zf);
      fz[x] = zf - static_cast<float>(z[x]);
    }
  }
  const float s = static_cast<float>(sigmaS);
  for (int x = 0; x < width; ++x) {
    // Column tables are computed once per run and shared by all rows: with sigmaS 16, x = 0 gives
    // xf 1.5 (half cell 1, half cell 2) and x = 8 gives exactly 2.
    const float xf = static_cast<float>(x) / s + static_cast<float>(padXY) + 0.5f;
    const int x0 = prim::truncate<int>(xf);
    columnFraction_[x] = xf - static_cast<float>(x0);
    columnOffset_[x] = x0 * gridDepth;
  }
  const float* grid = valueGrid.get();
  const std::ptrdiff_t slab = static_cast<std::ptrdiff_t>(gridWidth) * gridDepth;
  const std::ptrdiff_t nextX = gridDepth;
  // Rows read only zIndex, scratchB and the grid, not guide, so image can be written in place even
  // when it is also the guide.
  parallelFor(0, height, [&](int y) {
    const float yf = static_cast<float>(padXY) + 0.5f + static_cast<float>(y) / s;
    const int y0 = prim::truncate<int>(yf);
    const float fy = yf - static_cast<float>(y0);
    const float* lower = grid + y0 * slab;
    const float* upper = lower + slab;
    const std::uint8_t* z = zIndex->row(y);
    const float* fzRow = scratchB->row(y);
    float* out = image.row(y);
    for (int x = 0; x < width; ++x) {
      const std::ptrdiff_t o = columnOffset_[x] + z[x];
      const float fz = fzRow[x], fx = columnFraction_[x];
      const auto lerp = [](float a, float b, float t) { return (1.f - t) * a + t * b; };
      const float l0 = lerp(lower[o], lower[o + 1], fz);
      const float l1 = lerp(lower[o + nextX], lower[o + nextX + 1], fz);
      const float u0 = lerp(upper[o], upper[o + 1], fz);
      const float u1 = lerp(upper[o + nextX], upper[o + nextX + 1], fz);
      out[x] = lerp(lerp(l0, l1, fx), lerp(u0, u1, fx), fy);
    }
  });
}

}  // namespace qvenh
