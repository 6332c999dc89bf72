/*
 * Tests the oriented-bank denoisers tdwldn_16s_C1IR and tdwldn_16sRGB_P3IR against
 * double-precision references built here. referenceC1 and referenceP3 optionally split off a
 * gauss9 low-pass and filter the remainder with each orientation's even and odd kernels. Each even
 * response is weighted by a gain clamped between minGain and maxGain and summed over samples at
 * least 8 in from every edge, and the low-pass is added back. Further tests cover rejected
 * arguments, the one sample a 17 x 17 image changes, the frame, the median prefilter, zero noise,
 * the shared three-plane gain and real noise reduction. Others check that output does not depend
 * on what fresh memory holds, on the thread count or on which allocation fails.
 */
#include "rklib/src/oriented/tdwl_1s.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/median/median.h"
#include "rklib/src/oriented/oriented_kernels.h"
#include "rklib/src/filters/tvgauss11.h"
#include "tests/support/marked_planes.h"
#include "tests/support/oriented_reference.h"
#include "tests/support/pimg_view.h"
#include "tests/support/random_image.h"
#include "tests/support/threads.h"

using namespace rklib;

namespace {

using qvtest::PlaneD;

// Planes inside larger records with marker padding, and the picture that fills them.
using Plane = qvtest::MarkedPlane<short>;
using Planes = qvtest::MarkedPlanes<short>;
using qvtest::fillPicture;
using qvtest::inInterior;
using qvtest::toPlaneD;

// A deep copy of a plane, with its own block.
struct Copy {
  // Allocates its own 16-bit image the size of src and copies it row by row, so blurring the copy
  // in place leaves src alone.
  explicit Copy(const PIMG<short>& src) {
    allocImg_16s(img.get(), src.width, src.height);
    for (int y = 0; y < src.height; ++y) std::copy(src.row(y), src.row(y) + src.width, img->row(y));
  }
  ScopedImg<PIMG<short>> img;
};

// A one-plane view of plane p that shares the three-plane image's samples and step.
PIMG<short> planeOf(const PIMG3<short>& img, int p) { return PIMG<short>{img.data[p], img.step, img.width, img.height}; }

struct Settings {
  float lowSigma[2];
  int orientations;
  float maxGain, minGain;
};

// With minGain above maxGain the max is applied last, so every gain becomes maxGain; e.g. minGain
// 2 and maxGain 0.5 give 0.5 for any g.
double clampGain(double g, double minGain, double maxGain) { return std::min(std::max(g, minGain), maxGain); }

// What the one-plane denoiser must give, in double precision, from the image as it stands (no median).
std::vector<double> referenceC1(const PIMG<short>& img, const Settings& s, float noise, float scale) {
  const rklib::OrientedBank& b = *rklib::orientedBank(s.orientations);
  const int w = img.width, h = img.height;
  // Direct mode, with no low-pass split, depends on the first sigma alone being below 0.2, so
  // {0.1, 5.0} is direct here but not in referenceP3.
  const bool direct = s.lowSigma[0] < 0.2f;
  Copy low(img);
  // gauss9Alloc_16s blurs the copy in place, which leaves low holding the low-pass.
  if (!direct) gauss9Alloc_16s(low.img.get(), s.lowSigma[0], s.lowSigma[1]);
  PlaneD in = toPlaneD(img);
  if (!direct)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) in.at(x, y) = std::clamp(in.at(x, y) - low.img->row(y)[x], -32768.0, 32767.0);
  // m is 1 / (noise x scale), with the product floored at 1e-15 so that zero noise gives a huge
  // but finite factor.
  const double m = 1.0 / std::max(double{noise} * scale, 1e-15);
  std::vector<double> acc(static_cast<std::size_t>(w) * h, 0.0);
  for (int k = 0; k < s.orientations; ++k) {
    const PlaneD e = qvtest::convolveOriented(in, b.even(k), b.side), o = qvtest::convolveOriented(in, b.odd(k), b.side);
    // Responses are accumulated only from 8 samples in at every edge, so a 17 x 17 image gets them
    // at its centre (8, 8) alone.
    for (int y = 8; y < h - 8; ++y)
      for (int x = 8; x < w - 8; ++x)
        acc[y * w + x] +=
            clampGain((std::fabs(e.at(x, y)) + std::fabs(o.at(x, y)) - noise) * m, s.minGain, s.maxGain) * e.at(x, y);
  }
  std::vector<double> out(acc.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[y * w + x] = !inInterior(x, y, w, h) ? img.row(y)[x]
                       : direct               ? std::nearbyint(acc[y * w + x])
                                              : std::nearbyint(acc[y * w + x]) + low.img->row(y)[x];
  return out;
}

// The same for three planes with their shared gain.
std::vector<std::vector<double>> referenceP3(const PIMG3<short>& img, const Settings& s, const float noise[3],
                                             const float scale[3]) {
  const rklib::OrientedBank& b = *rklib::orientedBank(s.orientations);
  const int w = img.width, h = img.height;
  // Three planes are direct only when both sigmas are below 0.2, so {0.1, 5.0} and {0.19, 3.0} run
  // in detail mode here.
  const bool direct = s.lowSigma[0] < 0.2f && s.lowSigma[1] < 0.2f;
  std::vector<PlaneD> in, low;
  for (int p = 0; p < 3; ++p) {
    Copy lp(planeOf(img, p));
    if (!direct) gauss9Alloc_16s(lp.img.get(), s.lowSigma[0], s.lowSigma[1]);
    // In direct mode the low-pass is all zeros, so subtracting it and adding it back changes
    // nothing.
    low.push_back(direct ? PlaneD{w, h, std::vector<double>(static_cast<std::size_t>(w) * h, 0.0)}
                         : toPlaneD(*lp.img));
    in.push_back(toPlaneD(planeOf(img, p)));
    for (std::size_t i = 0; i < in[p].v.size(); ++i) in[p].v[i] -= low[p].v[i];
  }
  // Because acc starts from the low-pass, frame samples, which get no responses, end up equal to
  // it.
  std::vector<PlaneD> acc = low;
  for (int k = 0; k < s.orientations; ++k) {
    std::vector<PlaneD> e;
    std::vector<double> gain(static_cast<std::size_t>(w) * h, 0.0);
    for (int p = 0; p < 3; ++p) {
      e.push_back(qvtest::convolveOriented(in[p], b.even(k), b.side));
      const PlaneD o = qvtest::convolveOriented(in[p], b.odd(k), b.side);
      // The extra / 3 makes the summed gain the mean of the three planes' gains, so a single gain
      // per sample weights all three even responses.
      const double m = 1.0 / std::max(double{noise[p]} * scale[p], 1e-15) / 3;
      for (std::size_t i = 0; i < gain.size(); ++i) gain[i] += (std::fabs(e[p].v[i]) + std::fabs(o.v[i]) - noise[p]) * m;
    }
    for (int p = 0; p < 3; ++p)
      for (int y = 8; y < h - 8; ++y)
        for (int x = 8; x < w - 8; ++x)
          acc[p].at(x, y) += clampGain(gain[y * w + x], s.minGain, s.maxGain) * e[p].at(x, y);
  }
  std::vector<std::vector<double>> out(3);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[p].push_back(direct && !inInterior(x, y, w, h) ? img.row(p, y)[x] : std::nearbyint(acc[p].at(x, y)));
  return out;
}

// Covers direct mode, sigmas that are direct for one plane but not for three, both bank sizes,
// minGain above maxGain, and equal gains.
const Settings kSettings[] = {
    {{0.0f, 0.0f}, 4, 1.0f, 0.1f},   {{0.1f, 5.0f}, 8, 1.0f, 0.1f}, {{2.0f, 2.0f}, 4, 1.5f, 0.3f},
    {{4.0f, 1.0f}, 8, 2.0f, 0.0f},   {{1.0f, 1.0f}, 4, 0.5f, 2.0f},  // minGain above maxGain
    {{0.19f, 3.0f}, 8, 1.2f, 1.2f},
};

TEST(Tdwl1s, OnePlaneMatchesTheDoublePrecisionReference) {
  for (const Settings& s : kSettings)
    for (const auto& [noise, scale] : {std::pair{200.0f, 1.0f}, std::pair{60.0f, 3.0f}, std::pair{0.0f, 3.0f}}) {
      Plane img(37, 30);
      fillPicture(&img, 3);
      const std::vector<double> want = referenceC1(img.view, s, noise, scale);
      // A return of 1 means the image was processed; median type 0 means no prefilter, as in the
      // reference.
      ASSERT_EQ(tdwldn_16s_C1IR(&img.view, s.lowSigma, 0, noise, scale, s.maxGain, s.minGain, s.orientations), 1);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 37; ++x)
          ASSERT_NEAR(img.at(x, y), want[y * 37 + x], 1.0)
              << "sigma " << s.lowSigma[0] << " n " << s.orientations << " noise " << noise << " at " << x << "," << y;
    }
}

TEST(Tdwl1s, ThreePlanesMatchTheDoublePrecisionReference) {
  const float noise[3] = {150.0f, 60.0f, 0.0f}, scale[3] = {1.0f, 3.0f, 2.0f};
  for (const Settings& s : kSettings) {
    Planes img(35, 29);
    fillPicture(&img, 5);
    const auto want = referenceP3(img.view, s, noise, scale);
    ASSERT_EQ(tdwldn_16sRGB_P3IR(&img.view, s.lowSigma, 0, noise, scale, s.maxGain, s.minGain, s.orientations), 1);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 35; ++x)
          ASSERT_NEAR(img.at(p, x, y), want[p][y * 35 + x], 1.0)
              << "sigma " << s.lowSigma[0] << "," << s.lowSigma[1] << " plane " << p << " at " << x << "," << y;
  }
}

TEST(Tdwl1s, RejectedCallsLeaveTheImageUntouched) {
  const float sigma[2] = {0.0f, 0.0f}, noise3[3] = {10, 10, 10}, scale3[3] = {1, 1, 1};
  struct Case {
    int w, h, orientations;
    float noise, scale;
    bool onePlaneOnly;
  };
  // Sides too short (16, against the 17 accepted below), bank sizes other than 4 or 8, and two
  // near-zero noises with scales under 0.5 that only the one-plane call rejects.
  const Case cases[] = {{16, 30, 4, 10, 1, false}, {30, 16, 8, 10, 1, false}, {16, 16, 4, 10, 1, false},
                        {30, 30, 6, 10, 1, false}, {30, 30, 0, 10, 1, false},  {30, 30, 16, 10, 1, false},
                        {30, 30, 4, 0, 0.4f, true}, {30, 30, 8, 1e-21f, 0.49f, true}};
  for (const Case& k : cases) {
    Plane one(k.w, k.h);
    fillPicture(&one, 1);
    const auto before = one.all();
    // A rejected call returns 0 and must not touch any sample or padding.
    EXPECT_EQ(tdwldn_16s_C1IR(&one.view, sigma, 2, k.noise, k.scale, 1.0f, 0.1f, k.orientations), 0);
    EXPECT_EQ(one.all(), before) << k.w << "x" << k.h << " n " << k.orientations;
    Planes three(k.w, k.h);
    fillPicture(&three, 1);
    const auto before3 = three.all();
    const float n3[3] = {k.noise, k.noise, k.noise}, s3[3] = {k.scale, k.scale, k.scale};
    EXPECT_EQ(tdwldn_16sRGB_P3IR(&three.view, sigma, 2, n3, s3, 1.0f, 0.1f, k.orientations),
              k.onePlaneOnly ? 1 : 0);
    // The three-plane call accepts the last two cases, so its output is not compared.
    if (!k.onePlaneOnly) EXPECT_EQ(three.all(), before3);
  }
  // Zero noise with a scale of 0.5 or more is processed.
  Plane img(20, 20);
  fillPicture(&img, 2);
  EXPECT_EQ(tdwldn_16s_C1IR(&img.view, sigma, 0, 0.0f, 3.0f, 1.0f, 0.1f, 4), 1);
  EXPECT_EQ(tdwldn_16s_C1IR(&img.view, sigma, 0, 0.0f, 0.5f, 1.0f, 0.1f, 8), 1);
  // Both calls reject a null image.
  EXPECT_EQ(tdwldn_16s_C1IR(nullptr, sigma, 0, 1.0f, 1.0f, 1.0f, 0.1f, 4), 0);
  EXPECT_EQ(tdwldn_16sRGB_P3IR(nullptr, sigma, 0, noise3, scale3, 1.0f, 0.1f, 4), 0);
}

TEST(Tdwl1s, SeventeenBySeventeenChangesOnlyItsCentre) {
  for (const int n : {4, 8}) {
    const float direct[2] = {0.0f, 0.0f}, detail[2] = {1.5f, 1.5f};
    for (const float* sigma : {direct, detail}) {
      Plane img(17, 17);
      fillPicture(&img, 9);
      auto want = img.all();
      const auto before = want;
      ASSERT_EQ(tdwldn_16s_C1IR(&img.view, sigma, 0, 20.0f, 1.0f, 3.0f, 2.0f, n), 1);
      // all() covers the whole record in rows of 21, with the view one row down and two samples
      // in, so this index is the centre (8, 8).
      const std::size_t centre = static_cast<std::size_t>(1 + 8) * 21 + 2 + 8;
      want[centre] = img.all()[centre];
      EXPECT_EQ(img.all(), want);
      // The centre must actually change, so the call is not a no-op.
      EXPECT_NE(img.all(), before);
    }
    Planes three(17, 17);
    fillPicture(&three, 9);
    auto want = three.all();
    const auto before = want;
    const float noise[3] = {20, 20, 20}, scale[3] = {1, 1, 1};
    ASSERT_EQ(tdwldn_16sRGB_P3IR(&three.view, direct, 0, noise, scale, 3.0f, 2.0f, n), 1);
    for (int p = 0; p < 3; ++p) {
      // In all(), each plane's record takes 19 rows of 21.
      const std::size_t centre = static_cast<std::size_t>(p) * 19 * 21 + (1 + 8) * 21 + 2 + 8;
      want[centre] = three.all()[centre];
    }
    EXPECT_EQ(three.all(), want);
    EXPECT_NE(three.all(), before);
  }
}

TEST(Tdwl1s, MinGainAboveMaxGainGivesMaxGainEverywhere) {
  const float sigma[2] = {2.0f, 2.0f};
  Plane crossed(40, 36), equal(40, 36);
  fillPicture(&crossed, 4);
  fillPicture(&equal, 4);
  // Crossed gains of 0.6 and 5 must give the same image as min = max = 0.6, as clampGain does in
  // the reference.
  ASSERT_EQ(tdwldn_16s_C1IR(&crossed.view, sigma, 0, 80.0f, 2.0f, 0.6f, 5.0f, 8), 1);
  ASSERT_EQ(tdwldn_16s_C1IR(&equal.view, sigma, 0, 80.0f, 2.0f, 0.6f, 0.6f, 8), 1);
  EXPECT_EQ(crossed.all(), equal.all());
}

TEST(Tdwl1s, UnitGainsGiveTheBanksNearIdentity) {
  // Flat planes in direct mode come out at the sum of the even kernels' sums times their level.
  const float sigma[2] = {0.0f, 0.0f};
  // The factors are each bank's summed even-kernel sums; with both gains at 1 the flat level of
  // 10000 becomes about 10295 or 9571 inside, while the frame keeps 10000.
  for (const auto& [n, factor] : {std::pair{4, 1.0295}, std::pair{8, 0.9571}}) {
    Plane img(30, 24);
    qvtest::fillRecord(img.view, 1, [](int, int, int) { return 10000; });
    ASSERT_EQ(tdwldn_16s_C1IR(&img.view, sigma, 0, 5.0f, 1.0f, 1.0f, 1.0f, n), 1);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_NEAR(img.at(x, y), inInterior(x, y, 30, 24) ? 10000 * factor : 10000, 1.0);
  }
}

TEST(Tdwl1s, ZeroNoiseGivesFiniteGains) {
  // A flat plane has no detail: every response is 0 and must get the minimum gain, not 0 x infinity.
  const float direct[2] = {0.0f, 0.0f}, detail[2] = {3.0f, 3.0f};
  Plane flat(26, 26);
  qvtest::fillRecord(flat.view, 1, [](int, int, int) { return 3000; });
  const auto before = flat.all();
  // In detail mode the flat plane leaves no detail, so it must come back unchanged.
  ASSERT_EQ(tdwldn_16s_C1IR(&flat.view, detail, 0, 0.0f, 3.0f, 2.0f, 0.1f, 4), 1);
  EXPECT_EQ(flat.all(), before);
  // Any response above zero noise reaches the maximum gain.
  ASSERT_EQ(tdwldn_16s_C1IR(&flat.view, direct, 0, 0.0f, 3.0f, 0.5f, 0.1f, 4), 1);
  // Clamped at maxGain 0.5: 3000 x 1.0295 x 0.5, about 1544.
  EXPECT_NEAR(flat.at(13, 13), 3000 * 1.0295 * 0.5, 1.0);
  Planes three(26, 26);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < 26; ++x) three.at(p, x, y) = static_cast<short>(1000 * (p + 1));
  const float zero[3] = {0, 0, 0}, scale[3] = {3, 3, 3};
  // On flat planes with zero noise, the three-plane call must also leave each plane's centre at
  // its level.
  ASSERT_EQ(tdwldn_16sRGB_P3IR(&three.view, detail, 0, zero, scale, 2.0f, 0.1f, 8), 1);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(three.at(p, 13, 13), 1000 * (p + 1));
}

TEST(Tdwl1s, ThreePlanesShareOneGain) {
  // Plane 0 has structure, planes 1 and 2 are flat and dim: their own gains are constant, so the pattern they take
  // on (each flat even response times a varying gain) comes from plane 0's share of the mean gain.
  const float sigma[2] = {0.0f, 0.0f}, noise[3] = {500, 50, 50}, scale[3] = {1, 1, 1};
  Planes img(40, 40);
  fillPicture(&img, 6);
  // Planes 1 and 2 are identical, so their outputs must match sample for sample.
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) img.at(p, x, y) = 100;
  // The reference gets the same settings: direct mode, 4 orientations, gains from 0 to 4.
  const auto want = referenceP3(img.view, {{0, 0}, 4, 4.0f, 0.0f}, noise, scale);
  ASSERT_EQ(tdwldn_16sRGB_P3IR(&img.view, sigma, 0, noise, scale, 4.0f, 0.0f, 4), 1);
  short lo = 32767, hi = -32768;
  for (int y = 8; y < 32; ++y)
    for (int x = 8; x < 32; ++x) {
      lo = std::min(lo, img.at(1, x, y));
      hi = std::max(hi, img.at(1, x, y));
      ASSERT_EQ(img.at(1, x, y), img.at(2, x, y));
      ASSERT_NEAR(img.at(1, x, y), want[1][y * 40 + x], 1.0);
    }
  // A spread above 20 across the interior shows that the varying shared gain reached the flat
  // planes.
  EXPECT_GT(hi - lo, 20);
}

TEST(Tdwl1s, FrameKeepsItsValuesOrTakesTheLowPass) {
  const float noise[3] = {40, 40, 40}, scale[3] = {1, 1, 1}, direct[2] = {0.1f, 0.0f}, detail[2] = {0.1f, 2.5f};
  // One plane: the frame is never written, in either mode.
  for (const float* sigma : {direct, detail}) {
    Plane img(33, 28);
    fillPicture(&img, 8);
    Copy before(img.view);
    ASSERT_EQ(tdwldn_16s_C1IR(&img.view, sigma, 0, 40.0f, 1.0f, 1.0f, 0.1f, 8), 1);
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 33; ++x)
        if (!inInterior(x, y, 33, 28)) ASSERT_EQ(img.at(x, y), before.img->row(y)[x]);
  }
  // Three planes: (0.1, 2.5) is detail mode, and the frame takes the low-pass.
  Planes img(33, 28);
  fillPicture(&img, 8);
  // A deque grows without moving the Copies already in it.
  std::deque<Copy> lows;
  for (int p = 0; p < 3; ++p) {
    lows.emplace_back(planeOf(img.view, p));
    // The expected frame is each plane's own gauss9 low-pass at the detail sigmas.
    gauss9Alloc_16s(lows.back().img.get(), detail[0], detail[1]);
  }
  ASSERT_EQ(tdwldn_16sRGB_P3IR(&img.view, detail, 0, noise, scale, 1.0f, 0.1f, 4), 1);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 33; ++x)
        if (!inInterior(x, y, 33, 28)) ASSERT_EQ(img.at(p, x, y), lows[p].img->row(y)[x]) << p;
}

TEST(Tdwl1s, MedianPrefilterRunsOnTheWholeImageFirst) {
  const float sigma[2] = {0.0f, 0.0f};
  // Median types 1 to 4 map onto these masks in order: a 3 x 3 cross, then 3 x 3, 5 x 5 and 7 x 7
  // squares.
  const prim::MedianMask masks[] = {{prim::MedianShape::kCross, 3, 3},
                                    {prim::MedianShape::kRect, 3, 3},
                                    {prim::MedianShape::kRect, 5, 5},
                                    {prim::MedianShape::kRect, 7, 7}};
  for (int type = 1; type <= 4; ++type) {
    Plane img(30, 27);
    fillPicture(&img, 10);
    Copy source(img.view), filtered(img.view);
    // medianInterior leaves the border as it is and the reference runs on its result, so the
    // denoiser must prefilter the whole image before anything else.
    EXPECT_EQ(prim::medianInterior(source.img->data, source.img->step, filtered.img->data, filtered.img->step,
                         prim::Size{30, 27}, masks[type - 1], prim::MedianBorder::kLeave), prim::kOk);
    const std::vector<double> want = referenceC1(*filtered.img, {{0, 0}, 4, 1.0f, 0.1f}, 30.0f, 1.0f);
    ASSERT_EQ(tdwldn_16s_C1IR(&img.view, sigma, type, 30.0f, 1.0f, 1.0f, 0.1f, 4), 1);
    for (int y = 0; y < 27; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_NEAR(img.at(x, y), want[y * 30 + x], 1.0) << "type " << type;
  }
}

TEST(Tdwl1s, NoiseFallsOnAnOrientedPatternWhileThePatternStays) {
  const int w = 96, h = 96;
  for (const int n : {4, 8}) {
    Plane img(w, h);
    std::vector<double> clean;
    qvtest::Rng rng(77);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Stripes 7 pixels apart at 30 degrees, plus Gaussian-like noise of about 150.
        const double c = 8000 + 1500 * std::sin(2 * 3.14159265 * (x * 0.866 + y * 0.5) / 7.0);
        clean.push_back(c);
        double noise = 0;
        // Twelve uniforms minus 0.5 sum to unit variance, so the noise has a standard deviation
        // near 150.
        for (int i = 0; i < 12; ++i) noise += rng.uniform() - 0.5;
        img.at(x, y) = static_cast<short>(std::lround(c + 150 * noise));
      }
    // The RMS over the interior of what remains after taking away a gain-scaled copy of the clean
    // stripes about their 8000 mean.
    const auto rms = [&](const std::vector<double>& ref, double gain) {
      double s = 0;
      int count = 0;
      for (int y = 8; y < h - 8; ++y)
        for (int x = 8; x < w - 8; ++x, ++count) {
          const double d = img.at(x, y) - 8000 - gain * (ref[y * w + x] - 8000);
          s += d * d;
        }
      return std::sqrt(s / count);
    };
    const double before = rms(clean, 1.0);
    const float sigma[2] = {3.0f, 3.0f};
    // Detail mode, with noise 150 at scale 2 and gains from 0.05 to 1.
    ASSERT_EQ(tdwldn_16s_C1IR(&img.view, sigma, 0, 150.0f, 2.0f, 1.0f, 0.05f, n), 1);
    // The stripes' amplitude in the output: least squares of the output's detail on the clean detail.
    double num = 0, den = 0;
    for (int y = 8; y < h - 8; ++y)
      for (int x = 8; x < w - 8; ++x) {
        num += (img.at(x, y) - 8000.0) * (clean[y * w + x] - 8000);
        den += (clean[y * w + x] - 8000) * (clean[y * w + x] - 8000);
      }
    const double amplitude = num / den;
    // An amplitude near 1 means the stripes survive; a residual below 70% of the input noise means
    // the noise fell.
    EXPECT_GT(amplitude, 0.8) << n;
    EXPECT_LT(amplitude, 1.1) << n;
    EXPECT_LT(rms(clean, amplitude), 0.7 * before) << n << ": noise " << before << " -> " << rms(clean, amplitude);
  }
}

TEST(Tdwl1s, UninitialisedWorkMemoryNeverReachesTheOutput) {
  const float sigma[2] = {1.5f, 1.0f}, noise[3] = {30, 60, 90}, scale[3] = {1, 2, 3};
  std::vector<std::vector<short>> outputs;
  // Fresh blocks hold 0x00 in one pass and 0xA5 in the other, across median prefilters 3 and 1 and
  // both banks.
  for (const int fill : {0x00, 0xA5}) {
    prim::hooks::fillNewBlocks(fill);
    Plane one(29, 25);
    fillPicture(&one, 12);
    tdwldn_16s_C1IR(&one.view, sigma, 3, 40.0f, 1.0f, 1.5f, 0.2f, 8);
    Planes three(29, 25);
    fillPicture(&three, 12);
    tdwldn_16sRGB_P3IR(&three.view, sigma, 1, noise, scale, 1.5f, 0.2f, 4);
    std::vector<short> both = one.all();
    const std::vector<short> t = three.all();
    both.insert(both.end(), t.begin(), t.end());
    outputs.push_back(both);
  }
  prim::hooks::fillNewBlocks(-1);
  // Any difference would mean a work buffer was read before it was written.
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Tdwl1s, OneAndEightThreadsGiveTheSameImage) {
  // The denoisers run in the calling thread, but the filters they call may not.
  const float sigma[2] = {2.5f, 1.5f}, noise[3] = {30, 60, 90}, scale[3] = {1, 2, 3};
  const auto run = [&] {
    Planes three(41, 37);
    fillPicture(&three, 14);
    tdwldn_16sRGB_P3IR(&three.view, sigma, 2, noise, scale, 1.5f, 0.2f, 8);
    Plane one(41, 37);
    fillPicture(&one, 14);
    tdwldn_16s_C1IR(&one.view, sigma, 3, 40.0f, 1.0f, 1.5f, 0.2f, 4);
    std::vector<short> both = three.all();
    const std::vector<short> o = one.all();
    both.insert(both.end(), o.begin(), o.end());
    return both;
  };
  // The same work runs with 1 and with 8 threads, and the images must match exactly.
  EXPECT_EQ(qvtest::withThreads(1, run), qvtest::withThreads(8, run));
}

TEST(Tdwl1s, AllocationFailureThrowsWithTheImageUntouched) {
  const float sigma[2] = {2.0f, 2.0f}, noise[3] = {30, 30, 30}, scale[3] = {1, 1, 1};
  // Fails each of the first six allocations in turn; every call must throw MemoryException and
  // leave the image, padding included, as it was.
  for (int nth = 1; nth <= 6; ++nth) {
    Plane one(24, 24);
    fillPicture(&one, 13);
    const auto before = one.all();
    prim::hooks::failAllocations(nth);
    EXPECT_THROW(tdwldn_16s_C1IR(&one.view, sigma, 0, 30.0f, 1.0f, 1.0f, 0.1f, 4), MemoryException) << nth;
    prim::hooks::failAllocations(0);
    EXPECT_EQ(one.all(), before);
    Planes three(24, 24);
    fillPicture(&three, 13);
    const auto before3 = three.all();
    prim::hooks::failAllocations(nth);
    EXPECT_THROW(tdwldn_16sRGB_P3IR(&three.view, sigma, 0, noise, scale, 1.0f, 0.1f, 4), MemoryException) << nth;
    prim::hooks::failAllocations(0);
    EXPECT_EQ(three.all(), before3);
  }
}

}  // namespace
