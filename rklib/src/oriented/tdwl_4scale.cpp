/*
 * Multi-scale oriented denoising. Each public entry checks its record, parameter arrays and
 * orientation count, then allocates every float work image in Work. It loads the input into
 * work.detail, by copy or by 16-bit conversion, splits off a coarse low-pass into work.low, and
 * lets addBands add the gain-weighted bands of every orientation onto work.low. work.low is then
 * written back over the whole image. addBands serves one- and three-plane records through kPlanes
 * and the plane overloads, and the caller chooses how planes run (InParallel or InThisThread) and
 * which Gaussian split cuts the bands.
 */
#include "rklib/src/oriented/tdwl_4scale.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "prim/core/cpu.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/oriented/oriented_kernels.h"
#include "rklib/src/oriented/tdwl_steps.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {


// Images narrower or lower than this are rejected by accepted before anything is allocated.
constexpr int kMinSide = 25;
// Bounds the sigma table and the per-band multiplier array in addBands; bandsFor never yields more
// bands than this.
constexpr int kMaxBands = 4;

// sigma[0] makes the coarse low-pass, sigma[b + 1] splits band b off the responses.
struct Bands {
  int count;
  float sigma[kMaxBands];
};

// Any nScales other than 2 or 3 gives four bands. For nScales 3 the coarse low-pass uses 5.0. Band
// 0 is the low part of the responses split at 2.2, band 1 the low part of what is left split at
// 1.0, and band 2 the remainder. Entries after count are never read.
Bands bandsFor(int nScales) {
  if (nScales == 2) return Bands{2, {4.0f, 1.5f}};
  if (nScales == 3) return Bands{3, {5.0f, 2.2f, 1.0f}};
  return Bands{4, {6.0f, 3.0f, 1.5f, 0.75f}};
}

prim::Size sizeOf(int width, int height) { return prim::Size{width, height}; }

// One and three planes through the same code.
template <class Img>
constexpr int kPlanes = std::is_same_v<Img, PIMG3<float>> ? 3 : 1;

// Lets the plane loops treat a one-plane record as its plane 0, so Work and addBands serve both
// record types.
PIMG<float> plane(const PIMG<float>& img, int) { return img; }
PIMG<float> plane(const PIMG3<float>& img, int p) { return planeOf(img, p); }

// Work allocates through these overloads, one float plane or three by record type.
void allocFloat(PIMG<float>* img, int w, int h) { allocImg_32f(img, w, h); }
void allocFloat(PIMG3<float>* img, int w, int h) { allocImg3_32f(img, w, h); }

// Copies each plane at the source's size; a failing copy status becomes a MemoryException.
template <class Img>
void copyPlanes(const Img& src, const Img& dst) {
  for (int p = 0; p < kPlanes<Img>; ++p) {
    const PIMG<float> s = plane(src, p), d = plane(dst, p);
    checkStatus(prim::copy(s.data, s.step, d.data, d.step, sizeOf(s.width, s.height)), MemoryException{});
  }
}

// Only plane 0 of src is checked for data. low may be larger than src, since the copies and the
// subtraction run at src's size.
bool fits(const PIMG3<float>* src, const PIMG3<float>* low) {
  return src != nullptr && low != nullptr && src->data[0] != nullptr && low->width >= src->width &&
         low->height >= src->height;
}

// src -= low over the whole plane.
void subtractPlane(const PIMG<float>& src, const PIMG<float>& low) {
  // The loop runs at src's size, so a larger low is read only in its top-left part.
  for (int y = 0; y < src.height; ++y) {
    float* __restrict s = src.row(y);
    const float* __restrict l = low.row(y);
#pragma omp simd
    for (int x = 0; x < src.width; ++x) s[x] -= l[x];
  }
}

// Runs f(p) for the three planes as one parallel loop. A team larger than the three iterations would only add
// threads that every region's barrier has to wait for.
template <class F>
void planesInParallel(F f) {
  // Exceptions thrown by the plane work are held in errors and thrown again after the region, so
  // none escapes the parallel region.
  ParallelErrors errors;
  const int team = std::min(3, omp_get_max_threads());
#pragma omp parallel num_threads(team)
  {
    prim::FpModeScope fp;
#pragma omp for schedule(dynamic, 1)
    // Chunks of one plane hand each plane to the next free thread.
    for (int p = 0; p < 3; ++p) errors.run([&] { f(p); });
  }
  errors.rethrow();
}

// Runs the planes one after another in the calling thread. Used for one plane and for the 16-bit
// three-plane member, whose splits share one work plane.
template <int P>
struct InThisThread {
  template <class F>
  void operator()(F f) const {
    for (int p = 0; p < P; ++p) f(p);
  }
};

// Always runs three planes, so it only suits three-plane records.
struct InParallel {
  template <class F>
  void operator()(F f) const {
    planesInParallel(f);
  }
};

// Zeroes the 8-pixel frame, which the oriented filtering does not write but the band splits read.
void zeroFrame(PIMG<float>* img) {
  const int w = img->width, h = img->height, f = kFrame;
  // Top and bottom strips span the full width and the side strips only the rows between them, so
  // each frame pixel is set once; for a 30 x 30 image the sides cover rows 8 to 21.
  setRect(img, ImgRect{0, 0, w, f}, 0.0f);
  setRect(img, ImgRect{0, h - f, w, f}, 0.0f);
  setRect(img, ImgRect{0, f, f, h - 2 * f}, 0.0f);
  setRect(img, ImgRect{w - f, f, f, h - 2 * f}, 0.0f);
}

// Points at the caller's band-major arrays; minGain is the single lower bound shared by all bands.
struct BandParams {
  const float* noise;
  const float* scale;
  const float* maxGain;
  float minGain;
};

// The float work images of one call, all of the image's size.
template <class Img>
struct Work {
  // Every work image is allocated here before any result is written, so a failed allocation throws
  // while the caller's image is unchanged. gain is a single plane even for three-plane records,
  // because the planes share one gain.
  Work(int w, int h) {
    for (auto* img : {&low, &detail, &even, &odd, &evenLow, &oddLow}) allocFloat(img->get(), w, h);
    allocImg_32f(gain.get(), w, h);
  }
  ScopedImg<Img> low, detail, even, odd, evenLow, oddLow;
  ScopedImg<PIMG<float>> gain;
};

// The orientations and bands over the detail, added onto the low-pass. forPlanes(f) runs f(p) for every plane;
// split(src, low, sigma) is the band split.
template <class Img, class ForPlanes, class Split>
void addBands(Work<Img>& work, const OrientedBank& bank, const Bands& bands, const BandParams& bp,
              ForPlanes forPlanes, Split split) {
  constexpr int P = kPlanes<Img>;
  // Gains and responses cover only the interior; outside it low keeps the coarse low-pass.
  const ImgRect in = interiorOf(work.gain->width, work.gain->height);
  // Three planes share the mean of their gains.
  const float numerator = P == 3 ? 0.33333334f : 1.0f;
  // mult[b][p] is the factor that turns (magnitude - noise) into a gain term. With numerator 1/3,
  // the three planes' terms summed per pixel give their mean. For one plane with noise 10 and
  // scale 2, magnitude 50 gives gain 40 / 20 = 2.
  float mult[kMaxBands][P];
  for (int b = 0; b < bands.count; ++b)
    for (int p = 0; p < P; ++p) mult[b][p] = noiseMultiplier(numerator, bp.noise[P * b + p], bp.scale[P * b + p]);

  for (int k = 0; k < bank.orientations; ++k) {
    forPlanes([&](int p) {
      PIMG<float> e = plane(*work.even, p), o = plane(*work.odd, p);
      // The previous orientation's splits wrote src -= low over whole planes, leaving non-zero
      // frames in even and odd. Zeroing them again keeps the band splits reading zeros around the
      // interior.
      zeroFrame(&e);
      zeroFrame(&o);
      // Only the interior is written; the kernels read the detail up to 4 pixels beyond it, inside
      // the frame.
      orientedResponses(bank, k, plane(*work.detail, p), &e, &o, in);
    });
    for (int b = 0; b < bands.count; ++b) {
      // Band b is split off what is left of the responses; the last band is what remains.
      const bool last = b == bands.count - 1;
      if (!last) {
        // Afterwards evenLow and oddLow hold band b, while even and odd keep only the higher
        // frequencies for the following bands.
        split(work.even.get(), work.evenLow.get(), bands.sigma[b + 1]);
        split(work.odd.get(), work.oddLow.get(), bands.sigma[b + 1]);
      }
      const Img& bandEven = last ? *work.even : *work.evenLow;
      const Img& bandOdd = last ? *work.odd : *work.oddLow;
      // The gain is summed over the planes, so it is reset for every band.
      setRect(work.gain.get(), in, 0.0f);
      for (int p = 0; p < P; ++p) {
        const PIMG<float> e = plane(bandEven, p), o = plane(bandOdd, p);
        const float n = bp.noise[P * b + p], m = mult[b][p];
        for (int y = in.y; y < in.y + in.height; ++y) {
          const float* __restrict er = e.row(y);
          const float* __restrict orow = o.row(y);
          float* __restrict g = work.gain->row(y);
#pragma omp simd
          for (int x = in.x; x < in.x + in.width; ++x) g[x] += (std::fabs(er[x]) + std::fabs(orow[x]) - n) * m;
        }
      }
      // With maxGain 1.5, a gain of 2 becomes 1.5; a magnitude of 5 at noise 10 and factor 1/20
      // gives -0.25, which is raised to minGain.
      const float minGain = bp.minGain, maxGain = bp.maxGain[b];
      for (int y = in.y; y < in.y + in.height; ++y) {
        float* __restrict g = work.gain->row(y);
#pragma omp simd
        for (int x = in.x; x < in.x + in.width; ++x) g[x] = clampGain(g[x], minGain, maxGain);
      }
      // low is the accumulator: each plane adds its gain-weighted even band onto the coarse
      // low-pass. Every plane writes only its own plane of low and reads the shared gain, so the
      // planes can run in parallel.
      forPlanes([&](int p) {
        const PIMG<float> e = plane(bandEven, p), l = plane(*work.low, p);
        for (int y = in.y; y < in.y + in.height; ++y) {
          const float* __restrict er = e.row(y);
          const float* __restrict g = work.gain->row(y);
          float* __restrict acc = l.row(y);
#pragma omp simd
          for (int x = in.x; x < in.x + in.width; ++x) acc[x] += g[x] * er[x];
        }
      });
    }
  }
}

// Rejects null parameter arrays and images below kMinSide on either side; the callers check the
// orientation count.
bool accepted(const void* data, int width, int height, const float* noise, const float* scale,
              const float* maxGain) {
  return data != nullptr && noise != nullptr && scale != nullptr && maxGain != nullptr && width >= kMinSide &&
         height >= kMinSide;
}

}  // namespace

// low takes src's values first, so whatever guassFilter leaves unwritten holds src. The
// subtraction then leaves the high-pass in src.
int guassLPFHPF(PIMG3<float>* src, PIMG3<float>* low, float sigma) {
  if (!fits(src, low)) return 0;
  copyPlanes(*src, *low);
  guassFilter(src, low, sigma);
  planesInParallel([&](int p) { subtractPlane(plane(*src, p), plane(*low, p)); });
  return 1;
}

// All three planes share the one work plane, so this split takes its planes in turn in the calling
// thread.
int lpfHpfSplit_P3(PIMG3<float>* src, PIMG3<float>* low, float sigma, PIMG<float>* work) {
  if (!fits(src, low) || work == nullptr) return 0;
  copyPlanes(*src, *low);
  gaussVarLen_P3(src, low, sigma, work);
  for (int p = 0; p < 3; ++p) subtractPlane(plane(*src, p), plane(*low, p));
  return 1;
}

int lpfHpfSplit_C1(PIMG<float>* src, PIMG<float>* low, float sigma) {
  if (src == nullptr || low == nullptr || src->data == nullptr) return 0;
  // copyImg_32f gives low src's values; the Gaussian then runs in place on low.
  checkStatus(copyImg_32f(src, low), MemoryException{});
  gaussVarLen_32f(low, sigma, sigma);
  subtractPlane(*src, *low);
  return 1;
}

int tdwldn4scale_32fRGB_P3IR(PIMG3<float>* img, const float noise[], const float scale[], const float maxGain[],
                             float minGain, int orientations, int nScales) {
  if (img == nullptr || !accepted(img->data[0], img->width, img->height, noise, scale, maxGain)) return 0;
  // The other two planes need data as well; accepted only saw plane 0.
  if (img->data[1] == nullptr || img->data[2] == nullptr) return 0;
  // Null for orientation counts other than 4 and 8.
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const Bands bands = bandsFor(nScales);

  // The detail is a work image of its own: the caller's image is written only once everything has worked.
  Work<PIMG3<float>> work(img->width, img->height);
  copyPlanes(*img, *work.detail);
  // Leaves the detail in work.detail and the coarse low-pass, the start of the result, in
  // work.low.
  guassLPFHPF(work.detail.get(), work.low.get(), bands.sigma[0]);
  // The band splits are called from this thread; each guassLPFHPF call runs its own planes in
  // parallel.
  addBands(work, *bank, bands, BandParams{noise, scale, maxGain, minGain}, InParallel{},
           [](PIMG3<float>* src, PIMG3<float>* low, float sigma) { guassLPFHPF(src, low, sigma); });
  // The whole image is written; outside the interior it takes the low-pass.
  copyPlanes(*work.low, *img);
  return 1;
}

int tdwldn4scale_16sRGB_P3IR(PIMG3<short>* img, int medianType, const float noise[], const float scale[],
                             const float maxGain[], float minGain, int orientations, int nScales) {
  if (img == nullptr || !accepted(img->data[0], img->width, img->height, noise, scale, maxGain)) return 0;
  if (img->data[1] == nullptr || img->data[2] == nullptr) return 0;
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const Bands bands = bandsFor(nScales);
  const int w = img->width, h = img->height;

  // All work images are allocated before the median filter changes the caller's image, so a failed
  // allocation leaves it untouched.
  Work<PIMG3<float>> work(w, h);
  // One plane of Gaussian scratch shared by every split, which is why the planes run through
  // InThisThread below.
  ScopedImg<PIMG<float>> gaussWork;
  allocImg_32f(gaussWork.get(), w, h);
  if (medianSelected(medianType)) medianByType_16sP3(img, medianType);
  for (int p = 0; p < 3; ++p)
    checkStatus(prim::convert(img->data[p], img->step, work.detail->data[p], work.detail->step, sizeOf(w, h)),
                MemoryException{});
  PIMG<float>* gw = gaussWork.get();
  lpfHpfSplit_P3(work.detail.get(), work.low.get(), bands.sigma[0], gw);
  addBands(work, *bank, bands, BandParams{noise, scale, maxGain, minGain}, InThisThread<3>{},
           [gw](PIMG3<float>* src, PIMG3<float>* low, float sigma) { lpfHpfSplit_P3(src, low, sigma, gw); });
  for (int p = 0; p < 3; ++p)
    checkStatus(prim::convert(work.low->data[p], work.low->step, img->data[p], img->step, sizeOf(w, h)),
                MemoryException{});
  return 1;
}

int tdwldn4scale_32f_C1IR(PIMG<float>* img, const float noise[], const float scale[], const float maxGain[],
                          float minGain, int orientations, int nScales) {
  if (img == nullptr || !accepted(img->data, img->width, img->height, noise, scale, maxGain)) return 0;
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const Bands bands = bandsFor(nScales);

  Work<PIMG<float>> work(img->width, img->height);
  copyPlanes(*img, *work.detail);
  lpfHpfSplit_C1(work.detail.get(), work.low.get(), bands.sigma[0]);
  // lpfHpfSplit_C1 already has the Split signature and is passed as it is.
  addBands(work, *bank, bands, BandParams{noise, scale, maxGain, minGain}, InThisThread<1>{}, lpfHpfSplit_C1);
  copyPlanes(*work.low, *img);
  return 1;
}

int tdwldn4scale_16s_C1IR(PIMG<short>* img, int medianType, const float noise[], const float scale[],
                          const float maxGain[], float minGain, int orientations, int nScales) {
  if (img == nullptr || !accepted(img->data, img->width, img->height, noise, scale, maxGain)) return 0;
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const Bands bands = bandsFor(nScales);
  const int w = img->width, h = img->height;

  Work<PIMG<float>> work(w, h);
  // The median changes the caller's image in place before the conversion.
  if (medianSelected(medianType)) medianByTypeAlloc_16s(img, medianType);
  checkStatus(prim::convert(img->data, img->step, work.detail->data, work.detail->step, sizeOf(w, h)),
              MemoryException{});
  lpfHpfSplit_C1(work.detail.get(), work.low.get(), bands.sigma[0]);
  addBands(work, *bank, bands, BandParams{noise, scale, maxGain, minGain}, InThisThread<1>{}, lpfHpfSplit_C1);
  checkStatus(prim::convert(work.low->data, work.low->step, img->data, img->step, sizeOf(w, h)), MemoryException{});
  return 1;
}

}  // namespace rklib
