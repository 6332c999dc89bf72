/*
 * Tests the four tdwldn4scale routines (float or short samples, three planes or one) against a
 * double-precision reference built in this file from the same splits and oriented kernel bank.
 * Image holds one marked container per kind and sends each run to the routine for its kind.
 * reference() recomputes the expected output. It starts from the low-pass of a first split. Then,
 * for each orientation, it cuts the even and odd responses into bands with further splits, weights
 * each band's even response by a clamped noise gain and adds it in. Other tests cover parameter
 * layout, band counts, rejected calls, thread counts, uninitialised work memory and allocation
 * failure, with the fixture pinning OpenMP to one thread and disarming the allocation hooks after
 * each test.
 */
#include "rklib/src/oriented/tdwl_4scale.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/oriented/oriented_kernels.h"
#include "rklib/src/filters/tvgauss11.h"
#include "tests/support/marked_planes.h"
#include "tests/support/oriented_reference.h"
#include "tests/support/threads.h"

using namespace rklib;

namespace {

using qvtest::inInterior;
using qvtest::MarkedPlane;
using qvtest::MarkedPlanes;
using qvtest::PlaneD;

// The four image layouts under test. kKinds lets each test loop over all of them, and the helpers
// below give a kind's plane count (3 for the RGB kinds, else 1) and whether it holds shorts.
enum class Kind { kFloatRgb, kShortRgb, kFloatPlane, kShortPlane };
const Kind kKinds[] = {Kind::kFloatRgb, Kind::kShortRgb, Kind::kFloatPlane, Kind::kShortPlane};
int planesOf(Kind k) { return k == Kind::kFloatRgb || k == Kind::kShortRgb ? 3 : 1; }
bool isShort(Kind k) { return k == Kind::kShortRgb || k == Kind::kShortPlane; }

// One routine call's arguments. noise and scale hold one entry per band and plane, at band *
// planes + plane. maxGain holds one entry per band, shared by every plane, and minGain is the
// single lower clamp of every gain.
struct Params {
  int orientations, nScales;
  std::vector<float> noise, scale, maxGain;  // band-major
  float minGain;
};

// An image of any of the four kinds, with the picture in it, run through its routine.
struct Image {
  // All four containers are built and filled from the same seed whatever the kind; only the one
  // matching kind is ever run or read.
  Image(Kind kind, int w, int h, std::uint64_t seed) : kind(kind), w(w), h(h), fp(w, h), fps(w, h), sp(w, h), sps(w, h) {
    qvtest::fillPicture(&fp, seed);
    qvtest::fillPicture(&fps, seed);
    qvtest::fillPicture(&sp, seed);
    qvtest::fillPicture(&sps, seed);
  }
  // Runs this kind's routine in place on its view and returns its status, which the tests expect
  // to be 1 on success and 0 on a rejected call. medianType reaches only the short routines. The
  // -1 is reached only by a Kind value outside the enum.
  int run(const Params& p, int medianType = 0) {
    const float *n = p.noise.data(), *s = p.scale.data(), *g = p.maxGain.data();
    switch (kind) {
      case Kind::kFloatRgb:
        return tdwldn4scale_32fRGB_P3IR(&fps.view, n, s, g, p.minGain, p.orientations, p.nScales);
      case Kind::kShortRgb:
        return tdwldn4scale_16sRGB_P3IR(&sps.view, medianType, n, s, g, p.minGain, p.orientations, p.nScales);
      case Kind::kFloatPlane:
        return tdwldn4scale_32f_C1IR(&fp.view, n, s, g, p.minGain, p.orientations, p.nScales);
      case Kind::kShortPlane:
        return tdwldn4scale_16s_C1IR(&sp.view, medianType, n, s, g, p.minGain, p.orientations, p.nScales);
    }
    return -1;
  }
  // Every sample of the record, padding included, as double.
  std::vector<double> all() const {
    std::vector<double> v;
    const auto add = [&](const auto& part) { v.insert(v.end(), part.begin(), part.end()); };
    switch (kind) {
      case Kind::kFloatRgb: add(fps.all()); break;
      case Kind::kShortRgb: add(sps.all()); break;
      case Kind::kFloatPlane: add(fp.all()); break;
      case Kind::kShortPlane: add(sp.all()); break;
    }
    return v;
  }
  // Plane p of the image as float samples.
  double at(int p, int x, int y) {
    // For the single-plane kinds p is ignored, so every p reads the one plane.
    switch (kind) {
      case Kind::kFloatRgb: return fps.at(p, x, y);
      case Kind::kShortRgb: return sps.at(p, x, y);
      case Kind::kFloatPlane: return fp.at(x, y);
      case Kind::kShortPlane: return sp.at(x, y);
    }
    return 0;
  }
  Kind kind;
  int w, h;
  MarkedPlane<float> fp;
  MarkedPlanes<float> fps;
  MarkedPlane<short> sp;
  MarkedPlanes<short> sps;
};

// Sigmas for the reference's splits, coarsest first: sigma[0] cuts the low-pass off the whole
// image and sigma[b + 1] cuts band b off the remaining detail. Any count other than 2 or 3 gets
// four, in line with the routine treating 1 and 7 bands as 4 in
// OtherBandCountsAreFourAndTwoReadsTwoEntries.
std::vector<float> sigmasOf(int nScales) {
  if (nScales == 2) return {4.0f, 1.5f};
  if (nScales == 3) return {5.0f, 2.2f, 1.0f};
  return {6.0f, 3.0f, 1.5f, 0.75f};
}

// The routine's own split on a set of float planes (the splits are checked against the Gaussians below).
void split(Kind kind, std::vector<ScopedImg<PIMG<float>>>& src, std::vector<ScopedImg<PIMG<float>>>& low, float sigma) {
  // On return src holds the high part and low the low part. One plane is split in place by
  // lpfHpfSplit_C1. Three planes are first copied into a PIMG3, split by guassLPFHPF for the float
  // kind or by lpfHpfSplit_P3 with a scratch plane for the short kind, and copied back.
  const int w = src[0]->width, h = src[0]->height;
  if (planesOf(kind) == 1) {
    lpfHpfSplit_C1(src[0].get(), low[0].get(), sigma);
    return;
  }
  ScopedImg<PIMG3<float>> s3, l3;
  allocImg3_32f(s3.get(), w, h);
  allocImg3_32f(l3.get(), w, h);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < h; ++y) std::copy(src[p]->row(y), src[p]->row(y) + w, s3->row(p, y));
  if (kind == Kind::kFloatRgb) {
    guassLPFHPF(s3.get(), l3.get(), sigma);
  } else {
    ScopedImg<PIMG<float>> work;
    allocImg_32f(work.get(), w, h);
    lpfHpfSplit_P3(s3.get(), l3.get(), sigma, work.get());
  }
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < h; ++y) {
      std::copy(s3->row(p, y), s3->row(p, y) + w, src[p]->row(y));
      std::copy(l3->row(p, y), l3->row(p, y) + w, low[p]->row(y));
    }
}

// Zero-filled float planes. The zeros matter: reference() writes oriented responses only 8 pixels
// in from each edge, so the frame of every response plane stays 0 when it is split and summed.
std::vector<ScopedImg<PIMG<float>>> floatPlanes(int count, int w, int h) {
  std::vector<ScopedImg<PIMG<float>>> v(count);
  for (auto& p : v) {
    allocImg_32f(p.get(), w, h);
    for (int y = 0; y < h; ++y) std::fill(p->row(y), p->row(y) + w, 0.0f);
  }
  return v;
}

// What the routine must give, every plane row after row: the orientations' responses in double precision, the
// splits by the routine's own split, gains and sums in double. A misreading takes the arrays plane-major or
// with the finest band first, to show that the tests would see it.
enum class Reading { kBandMajor, kPlaneMajor, kFinestFirst };
// acc starts as the low part of the first split. For each orientation the detail is convolved with
// the bank's even and odd kernels. Bands are then peeled off coarse to fine: band b is the low
// part of a split at sigma[b + 1], and the last band is whatever detail remains, so the bands add
// back to the whole response. Returns P planes of h rows of w samples.
std::vector<double> reference(Image& img, const Params& par, Reading reading = Reading::kBandMajor) {
  const int P = planesOf(img.kind), w = img.w, h = img.h;
  const std::vector<float> sigma = sigmasOf(par.nScales);
  const int bands = static_cast<int>(sigma.size());
  const rklib::OrientedBank& bank = *rklib::orientedBank(par.orientations);
  auto detail = floatPlanes(P, w, h), low = floatPlanes(P, w, h);
  for (int p = 0; p < P; ++p)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) detail[p]->row(y)[x] = static_cast<float>(img.at(p, x, y));
  split(img.kind, detail, low, sigma[0]);
  std::vector<std::vector<double>> acc(P);
  for (int p = 0; p < P; ++p)
    for (int y = 0; y < h; ++y) acc[p].insert(acc[p].end(), low[p]->row(y), low[p]->row(y) + w);
  // Picks the noise and scale entry for band b and plane p. With P = 3 and 4 bands, band 2 plane 1
  // is entry 7 band-major, 1 * 4 + 2 = 6 plane-major and 3 * (4 - 1 - 2) + 1 = 4 finest-first.
  // maxGain is read by band alone in every reading.
  const auto index = [&](int b, int p) {
    if (reading == Reading::kPlaneMajor) return p * bands + b;
    if (reading == Reading::kFinestFirst) return P * (bands - 1 - b) + p;
    return P * b + p;
  };
  for (int k = 0; k < par.orientations; ++k) {
    auto even = floatPlanes(P, w, h), odd = floatPlanes(P, w, h);
    auto evenLow = floatPlanes(P, w, h), oddLow = floatPlanes(P, w, h);
    for (int p = 0; p < P; ++p) {
      PlaneD d{w, h, {}};
      for (int y = 0; y < h; ++y) d.v.insert(d.v.end(), detail[p]->row(y), detail[p]->row(y) + w);
      const PlaneD e = qvtest::convolveOriented(d, bank.even(k), bank.side);
      const PlaneD o = qvtest::convolveOriented(d, bank.odd(k), bank.side);
      for (int y = 8; y < h - 8; ++y)
        for (int x = 8; x < w - 8; ++x) {
          even[p]->row(y)[x] = static_cast<float>(e.at(x, y));
          odd[p]->row(y)[x] = static_cast<float>(o.at(x, y));
        }
    }
    for (int b = 0; b < bands; ++b) {
      const bool last = b == bands - 1;
      // Each split leaves the higher frequencies in even and odd for the next band, so this split
      // must come before band b is read. The last band reads even and odd directly.
      if (!last) {
        split(img.kind, even, evenLow, sigma[b + 1]);
        split(img.kind, odd, oddLow, sigma[b + 1]);
      }
      auto& be = last ? even : evenLow;
      auto& bo = last ? odd : oddLow;
      for (int y = 8; y < h - 8; ++y)
        for (int x = 8; x < w - 8; ++x) {
          double g = 0;
          for (int p = 0; p < P; ++p) {
            const double n = par.noise[index(b, p)], s = par.scale[index(b, p)];
            // The gain is the mean over planes of (|even| + |odd| - noise) / (noise * scale); the
            // 1e-15 floor keeps a zero noise or scale from dividing by zero. One plane with noise
            // 40, scale 0.5 and |even| + |odd| = 70 gives (70 - 40) / 20 = 1.5 before the clamp to
            // [minGain, maxGain[b]].
            g += (std::fabs(be[p]->row(y)[x]) + std::fabs(bo[p]->row(y)[x]) - n) / std::max(n * s, 1e-15) / P;
          }
          g = std::min(std::max(g, double{par.minGain}), double{par.maxGain[b]});
          // Only the even response is added, scaled by the gain; the odd response only feeds the
          // gain.
          for (int p = 0; p < P; ++p) acc[p][y * w + x] += g * be[p]->row(y)[x];
        }
    }
  }
  std::vector<double> out;
  for (int p = 0; p < P; ++p)
    for (double v : acc[p]) out.push_back(isShort(img.kind) ? std::clamp(std::nearbyint(v), -32768.0, 32767.0) : v);
  return out;
}

// The image's samples, every plane row after row, without the padding.
std::vector<double> samples(Image& img) {
  std::vector<double> v;
  for (int p = 0; p < planesOf(img.kind); ++p)
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) v.push_back(img.at(p, x, y));
  return v;
}

// Largest absolute difference over a's length; b must be at least as long as a.
double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

const char* nameOf(Kind k) {
  switch (k) {
    case Kind::kFloatRgb: return "32fRGB";
    case Kind::kShortRgb: return "16sRGB";
    case Kind::kFloatPlane: return "32f_C1";
    case Kind::kShortPlane: return "16s_C1";
  }
  return "";
}

// Band-major arrays of `bands` bands for `planes` planes from value(b, p).
template <class F>
std::vector<float> perBand(int bands, int planes, F value) {
  std::vector<float> v;
  for (int b = 0; b < bands; ++b)
    for (int p = 0; p < planes; ++p) v.push_back(value(b, p));
  return v;
}

// The routines enter a few hundred short parallel regions per call; on the small test images one thread does
// the work sooner, so the tests run with one unless they say otherwise.
class Tdwl4scale : public ::testing::Test {
 protected:
  // Keeps the current thread count so TearDown can restore it for later tests.
  void SetUp() override {
    threads_ = omp_get_max_threads();
    omp_set_num_threads(1);
  }
  void TearDown() override {
    omp_set_num_threads(threads_);
    // Disarms both allocation hooks even if a test stopped between arming and disarming them; 0
    // and -1 are the values the tests use to turn them off.
    prim::hooks::failAllocations(0);
    prim::hooks::fillNewBlocks(-1);
  }

 private:
  int threads_ = 1;
};

TEST_F(Tdwl4scale, UnitGainsGiveTheLowPassPlusTheEvenSums) {
  // Noise 0 with minGain = maxGain = 1: every gain is 1, the bands add up to the whole even responses.
  for (const Kind kind : kKinds)
    for (const auto& [n, scales] : {std::pair{4, 4}, std::pair{8, 2}, std::pair{4, 3}}) {
      const int P = planesOf(kind);
      // Twelve noise and scale entries and four maxGain entries cover the largest layout, four
      // bands of three planes. With noise 0 each raw gain is either enormous or 0, and both clamp
      // to 1.
      const Params par{n, scales, std::vector<float>(12, 0.0f), std::vector<float>(12, 1.0f),
                       std::vector<float>(4, 1.0f), 1.0f};
      Image img(kind, 40, 34, 3);
      const std::vector<double> want = reference(img, par);
      ASSERT_EQ(img.run(par), 1);
      const std::vector<double> got = samples(img);
      // Short outputs may differ from the reference by one through rounding of the float work, and
      // float outputs by 0.02.
      EXPECT_LE(maxDiff(got, want), isShort(kind) ? 1.0 : 0.02) << nameOf(kind) << " n " << n << " scales " << scales;
      // Which is close to the input: the bank's even kernels sum to nearly an identity.
      Image input(kind, 40, 34, 3);
      const std::vector<double> before = samples(input);
      double worst = 0;
      for (int p = 0; p < P; ++p)
        for (int y = 8; y < 26; ++y)
          for (int x = 8; x < 32; ++x) {
            // samples() has no padding, so plane p, row y starts at (p * 34 + y) * 40. The window
            // keeps 8 pixels off every edge, the band where the reference leaves responses at
            // zero.
            const std::size_t i = (static_cast<std::size_t>(p) * 34 + y) * 40 + x;
            worst = std::max(worst, std::fabs(got[i] - before[i]));
          }
      EXPECT_LT(worst, 700.0) << nameOf(kind);  // against edges of 2500 and lines of 1500
    }
}

TEST_F(Tdwl4scale, FlatImagesStayFlat) {
  for (const Kind kind : kKinds) {
    // A constant 5000 has no detail, so every oriented response is zero and the output must be the
    // input; for shorts it must match exactly. The gain here is (0 - 30) / 30 = -1, raised to
    // minGain 0.1, but it multiplies zero.
    Image img(kind, 30, 30, 1);
    for (int p = 0; p < planesOf(kind); ++p)
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
          if (kind == Kind::kFloatRgb) img.fps.at(p, x, y) = 5000.0f;
          if (kind == Kind::kShortRgb) img.sps.at(p, x, y) = 5000;
          if (kind == Kind::kFloatPlane) img.fp.at(x, y) = 5000.0f;
          if (kind == Kind::kShortPlane) img.sp.at(x, y) = 5000;
        }
    const Params par{8, 4, std::vector<float>(12, 30.0f), std::vector<float>(12, 1.0f), std::vector<float>(4, 2.0f),
                     0.1f};
    ASSERT_EQ(img.run(par), 1);
    for (double v : samples(img)) ASSERT_NEAR(v, 5000.0, isShort(kind) ? 0.0 : 0.01) << nameOf(kind);
  }
}

TEST_F(Tdwl4scale, ParametersAreReadBandMajor) {
  // Every band and plane has its own noise, scale and top gain; reading the arrays plane-major would give
  // visibly different output.
  for (const Kind kind : kKinds)
    for (const int scales : {4, 3, 2}) {
      const int P = planesOf(kind);
      // Odd band counts use 8 orientations and even ones 4. Every entry differs: for example, band
      // 1 plane 2 has noise 40 + 150 + 120 = 310 and scale 0.5 + 0.7 + 0.6 = 1.8.
      const Params par{scales % 2 ? 8 : 4, scales,
                       perBand(scales, P, [](int b, int p) { return 40.0f + 150.0f * b + 60.0f * p; }),
                       perBand(scales, P, [](int b, int p) { return 0.5f + 0.7f * b + 0.3f * p; }),
                       perBand(scales, 1, [](int b, int) { return 0.6f + 0.5f * b; }), 0.05f};
      Image img(kind, 40, 36, 4);
      const std::vector<double> want = reference(img, par);
      // Shows the test can tell layouts apart: the reference under a misreading must move some
      // sample by more than 5. Plane-major is tried only on three planes, because with one plane p
      // * bands + b equals P * b + p.
      EXPECT_GT(maxDiff(want, reference(img, par, Reading::kFinestFirst)), 5.0) << nameOf(kind);
      if (P == 3) EXPECT_GT(maxDiff(want, reference(img, par, Reading::kPlaneMajor)), 5.0) << nameOf(kind);
      ASSERT_EQ(img.run(par), 1);
      EXPECT_LE(maxDiff(samples(img), want), isShort(kind) ? 1.0 : 0.05) << nameOf(kind) << " scales " << scales;
    }
}

TEST_F(Tdwl4scale, OtherBandCountsAreFourAndTwoReadsTwoEntries) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Runs with 1 and 7 bands must match 4 bands bit for bit, padding included. For 2 bands, NaN
  // placed in every noise and scale entry past the first 2 * P, and in maxGain[2] and maxGain[3],
  // must give the same output as 1.0 there. That shows only the first two bands' entries are read,
  // while 2 bands must still differ from 4.
  for (const Kind kind : kKinds) {
    const int P = planesOf(kind);
    const auto params = [&](int scales, float beyond) {
      Params par{4, scales, perBand(4, P, [](int b, int p) { return 60.0f + 40.0f * b + 10.0f * p; }),
                 perBand(4, P, [](int b, int) { return 1.0f + b; }), {1.2f, 1.0f, 0.9f, 1.1f}, 0.1f};
      // Overwrites the entries of bands 2 and 3; with beyond equal to 1.0, maxGain keeps its own
      // values.
      for (std::size_t i = 2 * P; i < par.noise.size(); ++i) par.noise[i] = par.scale[i] = beyond;
      if (beyond != 1.0f) par.maxGain[2] = par.maxGain[3] = beyond;
      return par;
    };
    std::vector<std::vector<double>> out;
    for (const int scales : {4, 1, 7}) {
      Image img(kind, 36, 32, 5);
      ASSERT_EQ(img.run(params(scales, 1.0f)), 1);
      out.push_back(img.all());
    }
    EXPECT_EQ(out[0], out[1]) << nameOf(kind);
    EXPECT_EQ(out[0], out[2]) << nameOf(kind);
    Image two(kind, 36, 32, 5), twoNaN(kind, 36, 32, 5);
    ASSERT_EQ(two.run(params(2, 1.0f)), 1);
    ASSERT_EQ(twoNaN.run(params(2, nan)), 1);
    EXPECT_EQ(two.all(), twoNaN.all()) << nameOf(kind);
    EXPECT_NE(two.all(), out[0]) << nameOf(kind);
  }
}

TEST_F(Tdwl4scale, RejectedCallsLeaveTheImageUntouched) {
  const Params good{4, 4, std::vector<float>(12, 30.0f), std::vector<float>(12, 1.0f), std::vector<float>(4, 1.0f),
                    0.1f};
  struct Case {
    int w, h, orientations;
  };
  // Sides of 24 and orientation counts 6, 0 and 16 must return 0 with every sample, padding
  // included, unchanged. A 25 by 25 image with 4 orientations is accepted and must change.
  const Case cases[] = {{24, 100, 4}, {100, 24, 8}, {24, 24, 4}, {30, 30, 6}, {30, 30, 0}, {30, 30, 16}};
  for (const Kind kind : kKinds) {
    for (const Case& c : cases) {
      Image img(kind, c.w, c.h, 6);
      const auto before = img.all();
      Params par = good;
      par.orientations = c.orientations;
      EXPECT_EQ(img.run(par, 2), 0) << nameOf(kind) << " " << c.w << "x" << c.h;
      EXPECT_EQ(img.all(), before);
    }
    Image smallest(kind, 25, 25, 6);
    const auto before = smallest.all();
    EXPECT_EQ(smallest.run(good), 1) << nameOf(kind);
    EXPECT_NE(smallest.all(), before);
  }
  // A null image is rejected with 0 as well.
  EXPECT_EQ(tdwldn4scale_16s_C1IR(nullptr, 0, good.noise.data(), good.scale.data(), good.maxGain.data(), 0.1f, 4, 4),
            0);
}

// Runs all four kinds with 8 orientations and 3 bands on 37 by 33 images from one seed, short
// kinds with medianType 2, and joins their samples with padding. Statuses are not checked; only
// comparisons of two such vectors are asserted.
std::vector<double> allFour(std::uint64_t seed) {
  const Params par{8, 3, perBand(3, 3, [](int b, int p) { return 50.0f + 30.0f * b + 20.0f * p; }),
                   std::vector<float>(9, 1.5f), {1.5f, 1.0f, 0.8f}, 0.1f};
  std::vector<double> v;
  for (const Kind kind : kKinds) {
    Image img(kind, 37, 33, seed);
    img.run(par, isShort(kind) ? 2 : 0);
    const auto part = img.all();
    v.insert(v.end(), part.begin(), part.end());
  }
  return v;
}

TEST_F(Tdwl4scale, OneAndEightThreadsGiveTheSameOutput) {
  // The same calls under 1 and 8 threads must give identical bits, not merely close values.
  const auto one = qvtest::withThreads(1, [] { return allFour(7); });
  const auto eight = qvtest::withThreads(8, [] { return allFour(7); });
  EXPECT_EQ(one, eight);
}

TEST_F(Tdwl4scale, UninitialisedWorkMemoryNeverReachesTheOutput) {
  std::vector<std::vector<double>> outputs;
  // New blocks are filled with 0x00 on one run and 0x7F on the other, so a sample that differs
  // between runs came from work memory read before it was written.
  for (const int fill : {0x00, 0x7F}) {
    prim::hooks::fillNewBlocks(fill);
    outputs.push_back(allFour(8));
  }
  prim::hooks::fillNewBlocks(-1);
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(Tdwl4scale, AllocationFailureThrowsWithTheImageUntouched) {
  const Params par{4, 2, std::vector<float>(6, 30.0f), std::vector<float>(6, 1.0f), {1.0f, 1.0f}, 0.1f};
  for (const Kind kind : kKinds)
    for (int nth = 1; nth <= 14; ++nth) {
      Image img(kind, 26, 26, 9);
      const auto before = img.all();
      prim::hooks::failAllocations(nth);
      bool thrown = false;
      try {
        img.run(par);
      } catch (const MemoryException&) {
        thrown = true;
      }
      prim::hooks::failAllocations(0);
      if (thrown) EXPECT_EQ(img.all(), before) << nameOf(kind) << " allocation " << nth;
      if (nth == 1) EXPECT_TRUE(thrown);
    }
}

// Checks the two three-plane splits against each other and against guassFilter, then the one-plane
// split. Each leaves the high part in its source image and the low part in the second image.
TEST_F(Tdwl4scale, SplitsLeaveLowAndHighThatAddUpToTheSource) {
  const int w = 41, h = 35;
  MarkedPlanes<float> a(w, h), low(w, h);
  qvtest::fillPicture(&a, 10);
  MarkedPlanes<float> b(w, h), lowB(w, h);
  qvtest::fillPicture(&b, 10);
  ASSERT_EQ(guassLPFHPF(&a.view, &low.view, 2.2f), 1);
  ScopedImg<PIMG<float>> work;
  allocImg_32f(work.get(), w, h);
  ASSERT_EQ(lpfHpfSplit_P3(&b.view, &lowB.view, 2.2f, work.get()), 1);
  // The same kernels, so the same bits, serial or parallel.
  EXPECT_EQ(a.all(), b.all());
  EXPECT_EQ(low.all(), lowB.all());
  // The low-pass is the Gaussian wherever it reaches and the source elsewhere.
  MarkedPlanes<float> gauss(w, h), copy(w, h);
  qvtest::fillPicture(&gauss, 10);
  qvtest::fillPicture(&copy, 10);
  ASSERT_EQ(guassFilter(&copy.view, &gauss.view, 2.2f), 1);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(low.at(p, x, y), gauss.at(p, x, y)) << x << "," << y;
        // The high part must be exactly source minus Gaussian, bit for bit.
        ASSERT_EQ(a.at(p, x, y), copy.at(p, x, y) - gauss.at(p, x, y));
      }
  MarkedPlane<float> c(w, h);
  qvtest::fillPicture(&c, 11);
  // The added 0.25 makes the source non-integral, so the check on l shows the one-plane split's
  // low-pass is whole-numbered while the high part keeps the fraction.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.at(x, y) += 0.25f;
  const std::vector<float> before = c.all();
  ScopedImg<PIMG<float>> lowC;
  // lowC comes back sized to the source, as the width check below requires.
  ASSERT_EQ(lpfHpfSplit_C1(&c.view, lowC.get(), 1.5f), 1);
  ASSERT_EQ(lowC->width, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float l = lowC->row(y)[x];
      ASSERT_EQ(l, std::nearbyint(l));
      // before includes padding. Rows are w + 4 wide, with one padding row above and two padding
      // columns on the left, so sample (x, y) sits at (y + 1) * (w + 4) + x + 2.
      ASSERT_EQ(c.at(x, y), before[(y + 1) * (w + 4) + x + 2] - l);
    }
}

}  // namespace
