// The still-image denoiser run on the Y, Cb, Cr planes of every tile: two-scale block matching of the luma on a
// one-level pyramid (an optional third pass guided by the first two), bilateral grids, the chroma wavelet
// denoiser and Gaussian deconvolution. Set up once per noise profile; the block matcher and its transform plans
// are then reused for every tile.
//
// Planes are whole images (the stages read and write every sample, not a region); Y, Cb and Cr share one size.
// Integer codes thrown by the stages pass through; the pipeline adds 115 and 116 for the chroma wavelet stage and
// 103 for a work image whose guard row was overwritten.
#pragma once

#include <functional>
#include <memory>

#include "qvenhlib/wavelet/dtdwt2d_dn_cr.h"
#include "qvenhlib/wavelet/dtdwt2d_dn_cbcr.h"
#include "qvenhlib/blockmatch/nl_im_dn_cn.h"
#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Arguments of CVk5Pipeline::process, by name, so that a caller cannot shift one into its neighbour's place.
struct Vk5Settings {
  float gainFloor = 0.f;      // lowest shrinkage gain of the block matching
  float strength = 0.f;       // above 0.009 the block matching runs; scales its strengths and the chroma gains
  float detailSize = 0.f;     // exclusion radius and spectral width; breadth of the chroma wavelet stage
  float ramp = 3.0f;          // soft-ramp factor of the block matching
  float localFactor = 1.5f;   // local-noise factor of the block matching
  float sharpening = 0.f;     // above 0.01: deconvolution with sigma sharpening + 0.2
  float lumaSmoothing = 0.f;  // above 0.001: bilateral grid on Y
  float chromaThreshold = 0.f;
  float cbReduction = 0.f;
  float crReduction = 0.f;
  float chromaSmoothing = 0.f;  // above 0.001: bilateral grids on Cb and Cr
};

// Arguments of CVk5Pipeline::processScaled.
struct Vk5ScaledSettings {
  float gainFloor = 0.f;
  float strength = 0.f;
  float detailSize = 0.f;
  float ramp = 3.0f;
  float localFactor = 1.5f;
  float chromaGuide = 0.f;     // weight of (Cb + Cr) / 2 as the second matching image of the half-size pass
  float sharpening = 0.f;      // above 0.01: deconvolution, iterations scaled by sharpenFactor
  float sharpenFactor = 1.f;
  float lumaSmoothing = 0.f;   // above 0.01 (or with lumaGridOverride): bilateral grid on Y
  float chromaSmoothing = 0.f; // above 0.01 (or with chromaGridOverride): one grid on Cb, then Cr
};

// What one stage of a run was given. A test observer receives one record per stage that runs, in run order.
struct Vk5StageCall {
  enum Stage { kHalfSizePass, kDetailPass, kPilotPass, kLumaGrid, kChromaWavelet, kCbGrid, kCrGrid, kSharpen };
  Stage stage = kHalfSizePass;
  // Block matching: strength, noise sigma, exclusion radius, spectral width, lowest shrinkage gain.
  float matchStrength = 0.f, sigma = 0.f, spectralWidth = 0.f, gainFloor = 0.f;
  int exclusionRadius = 0;
  // Grids: spatial and range sampling and the value range.
  int sigmaS = 0;
  float sigmaR = 0.f, rangeMin = 0.f, rangeMax = 0.f;
  // Chroma wavelet stage.
  float cbGain = 0.f, crGain = 0.f, breadth = 0.f, lumaThreshold = 0.f;
  // Deconvolution.
  float deconvSigma = 0.f;
  int iterations = 0;
};

class CVk5Pipeline {
 public:
  // Makes the two wavelet denoisers; no block matcher before setup.
  CVk5Pipeline();
  CVk5Pipeline(const CVk5Pipeline&) = delete;
  CVk5Pipeline& operator=(const CVk5Pipeline&) = delete;
  ~CVk5Pipeline();

  // Copies the six profile values and makes a block matcher sized for the profile's noise level (the new one is
  // built before the old one is dropped, so a throw leaves the previous set-up in place). Returns 0. Throws what
  // the block matcher's construction throws (106, 107).
  int setup(const float* profile, bool tableVariant, bool pilotPass);

  // One tile, in place. 0; 4 (nothing changed) when no set-up was made, a plane is missing, the three sizes
  // differ or the search window is larger than the plane.
  int process(GIMG<float>* y, GIMG<float>* cb, GIMG<float>* cr, const Vk5Settings& settings);
  // The variant that denoises luma and chroma jointly at half size instead of running the chroma wavelet stage.
  int processScaled(GIMG<float>* y, GIMG<float>* cb, GIMG<float>* cr, const Vk5ScaledSettings& settings);

  // The table entry for a normalised noise level.
  struct Geometry {
    int maxGroup, patchSize, patchStep, searchWindow;
  };
  static Geometry geometryFor(float s, bool tableVariant, bool pilotPass);
  // profile[1], or profile[1] * 0.5 / profile[0] when profile[0] is not above 0.5.
  static float normalisedNoise(const float* profile);

  float profile[6] = {};
  std::unique_ptr<CNLImDnCn> blockMatcher;
  std::unique_ptr<CDTDWT2dDnCRImpl> lumaWavelet;
  std::unique_ptr<CDTDWT2dDnCbCrImpl> chromaWavelet;
  int patchSize = 0;
  int patchStep = 4;
  int searchWindow = 0;
  int maxGroup = 0;
  bool pilotPass = true;
  bool tableVariant = false;
  // Spatial and range sampling replacing the computed grid parameters of processScaled when [0] > 0.
  float lumaGridOverride[2] = {-1.f, -1.f};
  float chromaGridOverride[2] = {-1.f, -1.f};

  // Test seam: sees every stage that runs, with what it was given.
  std::function<void(const Vk5StageCall&)> observer;

 private:
  struct Work;
  bool accepts(const GIMG<float>* y, const GIMG<float>* cb, const GIMG<float>* cr) const;
  void record(const Vk5StageCall& call) const;
  // Block-matcher parameters of the first pass, on the half-size level.
  void configureHalfSizePass(float gainFloor, float strength, float detailSize, float ramp, float localFactor);
  // The second and (with pilotPass) third luma passes, shared by both run operations.
  void lumaDetailPass(Work& work, GIMG<float>* y, float gainFloor, float strength, float detailSize, float ramp,
                      float localFactor);
  void grid(GIMG<float>* plane, Vk5StageCall call);
  void sharpen(GIMG<float>* y, GIMG<float>* work, float sigma, int iterations);
};

}  // namespace qvenh
