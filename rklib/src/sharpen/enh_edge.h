// Edge-gated sharpener of one float plane, and the three-plane (Y, Cb, Cr) enhancement stage built on it.
//
// proc splits the plane (optionally resized by xFactor x yFactor with cubic interpolation) into a 7-tap
// Gaussian base and the detail above it, and adds the detail back with a per-pixel gain:
//   out = base + detail x (offset + min(amount x ratio, clampMax))     (the minimum only when clampMax < 99)
// where ratio = min(distance to the 3x3 maximum, distance to the 3x3 minimum) / (blurred 3x3 range + eps):
// 0 at local extremes (flat areas, peaks, both sides of a sharp step), about 0.5 inside a ramp. The outermost
// 3 rows and columns come back as the (resized) input; a working size below 7 in either direction comes back
// whole as the (resized) input.
//
// Fields are public and set by the owner between construction and use. An object is used by one thread at a
// time; distinct objects are independent, so tiles may be sharpened in parallel with one object each. Nothing
// here starts threads. Allocation failures throw MemoryException; the member images keep what they reached.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class EnhEdge {
 public:
  // eps below 1e-5 (or NaN) is raised to 1e-5.
  EnhEdge(float sigmaRow, float sigmaCol, float eps, double xFactor, double yFactor);
  virtual ~EnhEdge();
  EnhEdge(const EnhEdge&) = delete;
  EnhEdge& operator=(const EnhEdge&) = delete;

  // Sharpens in into out, which takes the working size; in and out may be the same record. Returns 1.
  int proc(const PIMG<float>* in, PIMG<float>* out);
  // The last step of proc: out (given the working size) = base + detail x gain from ratio. Returns 1.
  int finish(PIMG<float>* out);

  // Runs the enabled steps in place on three planes of one size. Returns 1, or 0 with nothing done for planes of
  // different sizes or without blocks, or for an object that resizes (a factor other than 1).
  //   luma:   proc on Y when offset > 1 or amount > 1 or a sigma > 0.45;
  //   blur:   gauss7_32f on Cb and Cr when a chroma blur sigma > 0.4;
  //   shift:  Cb and Cr moved by (chromaShiftX, chromaShiftY), each clamped to -7..7 and stored back, the
  //           vacated rows and columns repeating the plane's edge;
  //   filter: chromaFilter when a chroma radius > 0.4.
  int procYCbCr(PIMG<float>* y, PIMG<float>* cb, PIMG<float>* cr);
  // Luma-guided chroma filter: near luma detail (|blurred Y - Y| >= chromaThreshold) each chroma sample is taken
  // from the window offset whose blurred luma is closest to the pixel's own luma, penalised by distance; ties
  // go to the first offset in row-major order. Window radii: the integer part of radius + 0.4, at most 6; a
  // frame of that width keeps the input chroma. newCb and newCr take Y's size; Y, Cb, Cr are only read.
  // Returns 1, or 0 with nothing done for planes of different sizes or without blocks.
  int chromaFilter(const PIMG<float>* y, const PIMG<float>* cb, const PIMG<float>* cr, PIMG<float>* newCb,
                   PIMG<float>* newCr) const;

  float sigmaRow;
  float sigmaCol;
  float eps;
  float amount = 0.f;
  float clampMax = 1000.f;
  float offset = 1.f;
  double xFactor;
  double yFactor;
  int workWidth = 0;
  int workHeight = 0;
  PIMG<float> base{};
  PIMG<float> detail{};
  PIMG<float> ratio{};
  // Settings of the three-plane stage; the stage's steps are off until the owner sets them.
  float chromaRadiusX = 0.f;
  float chromaRadiusY = 0.f;
  float chromaThreshold = 0.f;
  float chromaBlurX = 0.f;
  float chromaBlurY = 0.f;
  int chromaShiftX = 0;
  int chromaShiftY = 0;
};

}  // namespace rklib
