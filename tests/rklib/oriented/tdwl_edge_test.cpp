/*
 * Tests three edge-directed routines on short images against double-precision references built
 * here: tdwledge on one plane and on three planes, and tdwledgeAccent on one plane. workInput
 * gives the signal the oriented filters see: the image itself in direct mode, or its detail above
 * a gauss9 low-pass. responses() gives each orientation's even response and |even| + |odd|
 * magnitude, and store() rounds the result, adds the low-pass back in detail mode and keeps the
 * frame as the input had it. Further tests pin the accumulation order, gain limits, power mapping,
 * weight scaling, rejected calls, thread counts, uninitialised memory and allocation failure.
 */
#include "rklib/src/oriented/tdwl_edge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
using qvtest::PlaneD;
using Plane = qvtest::MarkedPlane<short>;
using Planes = qvtest::MarkedPlanes<short>;

// The work input in double: the image (direct) or its detail above the gauss9 low-pass, which `low` receives.
PlaneD workInput(const PIMG<short>& img, bool direct, const float sigma[2], std::vector<double>* low) {
  // lp starts as a copy of the plane; in detail mode gauss9Alloc_16s filters it in place into the
  // low-pass.
  const int w = img.width, h = img.height;
  Plane lp(w, h);
  for (int y = 0; y < h; ++y) std::copy(img.row(y), img.row(y) + w, lp.view.row(y));
  if (!direct) gauss9Alloc_16s(&lp.view, sigma[0], sigma[1]);
  PlaneD in = qvtest::toPlaneD(img);
  low->assign(in.v.size(), 0.0);
  // In direct mode low is all zeros and the work input is the image unchanged.
  if (direct) return in;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      (*low)[y * w + x] = lp.at(x, y);
      // The detail is clamped to the short range: 30000 minus a low-pass of -5000 would be 35000
      // and becomes 32767.
      in.at(x, y) = std::clamp(in.at(x, y) - lp.at(x, y), -32768.0, 32767.0);
    }
  return in;
}

// One even response and one magnitude plane per orientation, in orientation order.
struct Responses {
  std::vector<PlaneD> even, magnitude;
};

Responses responses(const PlaneD& in, int orientations) {
  const rklib::OrientedBank& b = *rklib::orientedBank(orientations);
  Responses r;
  for (int k = 0; k < orientations; ++k) {
    r.even.push_back(qvtest::convolveOriented(in, b.even(k), b.side));
    const PlaneD o = qvtest::convolveOriented(in, b.odd(k), b.side);
    PlaneD m = o;
    // The magnitude adds |even| and |odd| rather than taking a root sum of squares.
    for (std::size_t i = 0; i < m.v.size(); ++i) m.v[i] = std::fabs(r.even[k].v[i]) + std::fabs(o.v[i]);
    r.magnitude.push_back(m);
  }
  return r;
}

// Limits g to [lo, hi]. When lo exceeds hi the result is hi, which the three-plane test uses with
// amount below minGain.
double clampGain(double g, double lo, double hi) { return std::min(std::max(g, lo), hi); }

// Interior values rounded as the routines store them, the frame as the image holds it.
std::vector<double> store(const PIMG<short>& img, const std::vector<double>& value, const std::vector<double>& low,
                          bool direct) {
  // Frame samples outside inInterior come from img, which the tests pass before running the
  // routine, so matching them also asserts the frame was left alone. Interior values are rounded
  // and clamped, and in detail mode the low-pass is added and clamped again.
  const int w = img.width, h = img.height;
  std::vector<double> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const double v = std::clamp(std::nearbyint(value[i]), -32768.0, 32767.0);
      out.push_back(!inInterior(x, y, w, h) ? img.row(y)[x] : direct ? v : std::clamp(v + low[i], -32768.0, 32767.0));
    }
  return out;
}

// weights needs one entry per orientation; sigma chooses direct or detail mode.
struct EdgeSettings {
  float sigma[2];
  int orientations;
  float noise, amount, mix, minGain;
  std::vector<float> weights;
};

// The edge-directed reconstruction with its accumulations in their documented order: R += K E; P += J J;
// J = J K; S += J E; Q += J.
std::vector<double> referenceEdge(const PIMG<short>& img, const EdgeSettings& s) {
  // Only sigma[0] decides direct mode here, so (0.1, 3) is direct, unlike in the three-plane
  // reference.
  const bool direct = s.sigma[0] < 0.2f;
  std::vector<double> low;
  const PlaneD in = workInput(img, direct, s.sigma, &low);
  const Responses r = responses(in, s.orientations);
  // c turns magnitude into a coring gain K = (m - noise) / (3 * noise), clamped to [minGain, 1].
  // With noise 100, m = 250 gives 150 / 300 = 0.5, and any m at or below noise gives minGain.
  const double c = 1.0 / (3.0 * s.noise + 1e-10);
  std::vector<double> value(in.v.size(), 0.0);
  for (std::size_t i = 0; i < value.size(); ++i) {
    // P starts at 1e-20 so a pixel with no weighted magnitude gives S * Q / P = 0 rather than 0 /
    // 0.
    double R = 0, S = 0, Q = 0, P = 1e-20;
    for (int k = 0; k < s.orientations; ++k) {
      const double e = r.even[k].v[i], m = r.magnitude[k].v[i];
      const double K = clampGain((m - s.noise) * c, s.minGain, 1.0);
      double J = m * s.weights[k];
      R += K * e;
      // P takes J before the gain, and S and Q take it after. Scaling every weight by a scales S
      // and Q by a and P by a squared, so S * Q / P is unchanged, which
      // ScalingAllWeightsChangesNothing relies on.
      P += J * J;
      J *= K;
      S += J * e;
      Q += J;
    }
    // mix blends the edge part S * Q / P with the coring part R. At mix 0.99 or above the coring
    // part is dropped outright rather than weighted by 1 - mix. Both parts scale with amount.
    value[i] = S * (Q / P) * (double{s.amount} * s.mix) + (s.mix < 0.99f ? R * ((1.0 - s.mix) * s.amount) : 0.0);
  }
  return store(img, value, low, direct);
}

std::vector<double> referenceAccent(const PIMG<short>& img, const float sigma[2], int power, float noise,
                                    float amount, const std::vector<float>& weights) {
  const bool direct = sigma[0] < 0.2f;
  std::vector<double> low;
  const PlaneD in = workInput(img, direct, sigma, &low);
  const int n = static_cast<int>(weights.size());
  const Responses r = responses(in, n);
  // Power becomes an exponent: 1 gives 0.25, 2 gives 0.5, 4 gives 2, 5 gives 4, and every other
  // value, 3 and 6 included, gives 1.
  const double exponent = power == 1 ? 0.25 : power == 2 ? 0.5 : power == 4 ? 2.0 : power == 5 ? 4.0 : 1.0;
  std::vector<double> value(in.v.size(), 0.0);
  for (std::size_t i = 0; i < value.size(); ++i) {
    double S = 0, P = 1e-12, Q = 1e-12;
    for (int k = 0; k < n; ++k) {
      const double e = r.even[k].v[i], m = r.magnitude[k].v[i];
      // A negative weight is raised to 0, so W is 0 for it. A magnitude at or below noise is
      // raised to 1e-9, which keeps the base of pow non-negative.
      const double W = std::pow(std::max(m - noise, 1e-9) * std::max(weights[k], 0.0f), exponent);
      S += W * e;
      P += W * m;
      Q += m;
    }
    // value is (sum of W * e) / (sum of W * m), times the sum of m and amount. Scaling every
    // weight by a multiplies both W sums by a to the exponent, which cancels apart from the 1e-12
    // starting values.
    value[i] = S * (Q / P) * amount;
  }
  return store(img, value, low, direct);
}

// noise and scale hold one entry per plane; the other fields are as in EdgeSettings.
struct EdgeP3Settings {
  float sigma[2];
  int orientations;
  float noise[3], scale[3];
  float amount, mix, minGain;
  std::vector<float> weights;
};

std::vector<std::vector<double>> referenceEdgeP3(const Planes& img, const EdgeP3Settings& s) {
  // Direct mode needs both sigmas below 0.2, so (0.1, 3) is detail mode here.
  const bool direct = s.sigma[0] < 0.2f && s.sigma[1] < 0.2f;
  std::vector<std::vector<double>> low(3);
  std::vector<Responses> r;
  for (int p = 0; p < 3; ++p) r.push_back(responses(workInput(img.plane(p), direct, s.sigma, &low[p]), s.orientations));
  const std::size_t count = low[0].size();
  std::vector<std::vector<double>> value(3, std::vector<double>(count, 0.0));
  for (std::size_t i = 0; i < count; ++i) {
    double R[3] = {0, 0, 0}, S[3] = {0, 0, 0}, Q = 0, P = 1e-20;
    for (int k = 0; k < s.orientations; ++k) {
      double G = 0, msum = 0;
      for (int p = 0; p < 3; ++p) {
        const double m = r[p].magnitude[k].v[i];
        // G averages each plane's (m - noise) / (noise * scale) and is clamped to [minGain,
        // amount], so here the top gain is amount rather than 1. With noise 60, scale 2 and m =
        // 180 on every plane, G = (180 - 60) / 120 = 1, kept when amount is at least 1.
        G += (m - s.noise[p]) / std::max(double{s.noise[p]} * s.scale[p], 1e-15) / 3;
        msum += m;
      }
      G = clampGain(G, s.minGain, s.amount);
      // J is the summed magnitude of all three planes times the weight, shared by every plane. As
      // in the one-plane order, the gain enters Q and S but not P.
      const double J = msum * s.weights[k];
      P += J * J;
      Q += J * G;
      for (int p = 0; p < 3; ++p) {
        R[p] += G * r[p].even[k].v[i];
        S[p] += J * G * r[p].even[k].v[i];
      }
    }
    for (int p = 0; p < 3; ++p)
      value[p][i] = S[p] * (Q / P) * (double{s.amount} * s.mix) +
                    (s.mix < 0.99f ? R[p] * ((1.0 - s.mix) * s.amount) : 0.0);
  }
  std::vector<std::vector<double>> out;
  for (int p = 0; p < 3; ++p) out.push_back(store(img.plane(p), value[p], low[p], direct));
  return out;
}

// Compares every in-plane sample, frame included, within tol, stopping at the first miss.
void expectNear(const Plane& img, const std::vector<double>& want, double tol, const char* what) {
  const int w = img.view.width, h = img.view.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_NEAR(img.view.row(y)[x], want[static_cast<std::size_t>(y) * w + x], tol) << what << " at " << x << "," << y;
}

// Weight sets for 4 and 8 orientations; the 8-entry set includes a zero weight.
const std::vector<float> kWeights4 = {1.0f, 0.5f, 2.0f, 0.25f};
const std::vector<float> kWeights8 = {1.0f, 0.5f, 2.0f, 0.25f, 1.5f, 0.0f, 3.0f, 0.75f};

TEST(TdwlEdge, OnePlaneEdgeMatchesTheDoublePrecisionReference) {
  // The case with noise 0 makes c about 1e10, so K is 1 wherever m is positive. Mix 0.995 drops
  // the coring part.
  const EdgeSettings cases[] = {
      {{0.0f, 0.0f}, 4, 100.0f, 1.0f, 0.5f, 0.1f, kWeights4},
      {{0.1f, 3.0f}, 8, 60.0f, 1.3f, 0.0f, 0.2f, kWeights8},   // (0.1, 3) is direct mode here
      {{2.0f, 2.0f}, 4, 80.0f, 0.8f, 0.995f, 0.0f, kWeights4},  // edge part only
      {{1.5f, 3.0f}, 8, 0.0f, 2.0f, 0.7f, 0.5f, kWeights8},
      {{0.0f, 0.0f}, 4, 50.0f, 0.5f, 0.0f, 0.8f, kWeights4},  // coring only, gains held in [0.8, 1]
  };
  for (const EdgeSettings& s : cases) {
    Plane img(37, 30);
    qvtest::fillPicture(&img, 3);
    const std::vector<double> want = referenceEdge(img.view, s);
    const auto padding = img.all();
    ASSERT_EQ(tdwledge_16s_C1IR(&img.view, s.sigma, 0, s.noise, s.amount, s.mix, s.weights.data(), s.minGain,
                                s.orientations),
              1);
    expectNear(img, want, 1.0, "edge");
    // Nothing outside the plane moved.
    const auto after = img.all();
    // all() includes padding; its first 41 entries are the padding row above the 37-wide plane (37
    // + 4), which must not move.
    for (int x = 0; x < 41; ++x) ASSERT_EQ(after[x], padding[x]);
  }
}

TEST(TdwlEdge, AccumulationOrderOfATwoOrientationCase) {
  // Only orientations 0 and 2 carry weight, with gains below 1: the sums of the edge part take the gain into the
  // weights (S and Q) but not into the energy (P). The two misorderings below would move the output visibly.
  const EdgeSettings s{{0.0f, 0.0f}, 4, 900.0f, 1.0f, 0.995f, 0.05f, {1.0f, 0.0f, 3.0f, 0.0f}};
  Plane img(30, 26);
  qvtest::fillPicture(&img, 21);
  std::vector<double> low;
  const PlaneD in = workInput(img.view, true, s.sigma, &low);
  const Responses r = responses(in, 4);
  std::vector<double> right(in.v.size()), gainInEnergy(in.v.size()), gainOutOfWeights(in.v.size());
  for (std::size_t i = 0; i < in.v.size(); ++i) {
    const double c = 1.0 / (3.0 * s.noise + 1e-10);
    const double e0 = r.even[0].v[i], e2 = r.even[2].v[i];
    const double b0 = r.magnitude[0].v[i] * 1.0, b2 = r.magnitude[2].v[i] * 3.0;
    const double k0 = clampGain((r.magnitude[0].v[i] - s.noise) * c, s.minGain, 1.0);
    const double k2 = clampGain((r.magnitude[2].v[i] - s.noise) * c, s.minGain, 1.0);
    // b is the ungained weight m * w and a = b * k the gained one. The correct form divides (sum
    // of a * e)(sum of a) by the sum of b squared; gainInEnergy divides by the sum of a squared
    // instead, and gainOutOfWeights uses the sum of b in place of the sum of a.
    const double a0 = b0 * k0, a2 = b2 * k2;
    // amount x mix = 0.995; at that mix the coring part is left out.
    right[i] = 0.995 * (a0 * e0 + a2 * e2) * (a0 + a2) / (1e-20 + b0 * b0 + b2 * b2);
    gainInEnergy[i] = 0.995 * (a0 * e0 + a2 * e2) * (a0 + a2) / (1e-20 + a0 * a0 + a2 * a2);
    gainOutOfWeights[i] = 0.995 * (a0 * e0 + a2 * e2) * (b0 + b2) / (1e-20 + b0 * b0 + b2 * b2);
  }
  const std::vector<double> want = store(img.view, right, low, true);
  const std::vector<double> general = referenceEdge(img.view, s);
  double spreadEnergy = 0, spreadWeights = 0;
  // The window keeps 8 pixels off each edge of the 30 by 26 image. Both wrong forms must stray
  // from the right one by more than 20 there, far outside the 1-unit tolerance.
  for (int y = 8; y < 18; ++y)
    for (int x = 8; x < 22; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 30 + x;
      ASSERT_NEAR(want[i], general[i], 1.0);
      spreadEnergy = std::max(spreadEnergy, std::fabs(gainInEnergy[i] - right[i]));
      spreadWeights = std::max(spreadWeights, std::fabs(gainOutOfWeights[i] - right[i]));
    }
  EXPECT_GT(spreadEnergy, 20.0);
  EXPECT_GT(spreadWeights, 20.0);
  ASSERT_EQ(tdwledge_16s_C1IR(&img.view, s.sigma, 0, s.noise, s.amount, s.mix, s.weights.data(), s.minGain, 4), 1);
  expectNear(img, want, 1.0, "two orientations");
}

TEST(TdwlEdge, ThreePlaneEdgeMatchesTheReferenceAndClampsAtAmount) {
  const EdgeP3Settings cases[] = {
      {{0.0f, 0.0f}, 4, {100, 60, 40}, {1, 2, 3}, 1.0f, 0.5f, 0.1f, kWeights4},
      {{0.1f, 3.0f}, 8, {50, 50, 50}, {1, 1, 1}, 1.5f, 0.3f, 0.2f, kWeights8},  // detail mode here
      {{2.0f, 2.0f}, 4, {0, 30, 30}, {3, 1, 1}, 2.0f, 0.0f, 0.0f, kWeights4},  // gains up to amount = 2
      {{0.0f, 0.0f}, 8, {80, 80, 80}, {1, 1, 1}, 0.5f, 0.0f, 0.8f, kWeights8},  // amount below minGain
  };
  for (const EdgeP3Settings& s : cases) {
    Planes img(35, 29);
    qvtest::fillPicture(&img, 5);
    const auto want = referenceEdgeP3(img, s);
    ASSERT_EQ(tdwledge_16sRGB_P3IR(&img.view, s.sigma, 0, s.noise, s.scale, s.amount, s.mix, s.weights.data(),
                                   s.minGain, s.orientations),
              1);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 35; ++x)
          ASSERT_NEAR(img.at(p, x, y), want[p][y * 35 + x], 1.0) << "amount " << s.amount << " plane " << p;
  }
  // With amount below minGain every gain is amount: coring only gives amount^2 times the sum of the even
  // responses, whatever the noise levels.
  Planes quiet(30, 30), loud(30, 30);
  qvtest::fillPicture(&quiet, 6);
  qvtest::fillPicture(&loud, 6);
  // Noise 1 against noise 5000, both with amount 0.5 below minGain 0.8: clampGain returns 0.5 for
  // every orientation either way, so the two outputs must be identical.
  const float sigma[2] = {0, 0}, scale[3] = {1, 1, 1}, low[3] = {1, 1, 1}, high[3] = {5000, 5000, 5000};
  ASSERT_EQ(tdwledge_16sRGB_P3IR(&quiet.view, sigma, 0, low, scale, 0.5f, 0.0f, kWeights4.data(), 0.8f, 4), 1);
  ASSERT_EQ(tdwledge_16sRGB_P3IR(&loud.view, sigma, 0, high, scale, 0.5f, 0.0f, kWeights4.data(), 0.8f, 4), 1);
  EXPECT_EQ(quiet.all(), loud.all());
}

TEST(TdwlEdge, OnePlaneGainsStopAtOneWhateverTheAmount) {
  // Tiny noise drives every coring gain to its top: 1.0 in the one-plane routine, so the coring part is amount
  // times the sum of the even responses.
  const float sigma[2] = {0, 0};
  Plane img(30, 30);
  qvtest::fillPicture(&img, 7);
  std::vector<double> low;
  const Responses r = responses(workInput(img.view, true, sigma, &low), 4);
  std::vector<double> value(low.size(), 0.0);
  for (std::size_t i = 0; i < value.size(); ++i)
    for (int k = 0; k < 4; ++k) value[i] += 2.0 * r.even[k].v[i];
  const std::vector<double> want = store(img.view, value, low, true);
  // Noise 1e-6 makes c about 3.3e5, so K is 1 for any magnitude above about 4e-6. Where m is 0 the
  // even response is 0 too, so minGain adds nothing. Mix 0 keeps only the coring part, 2 times the
  // sum of the even responses.
  ASSERT_EQ(tdwledge_16s_C1IR(&img.view, sigma, 0, 1e-6f, 2.0f, 0.0f, kWeights4.data(), 0.1f, 4), 1);
  expectNear(img, want, 1.0, "gain 1");
}

TEST(TdwlEdge, AccentMatchesTheReferenceForEveryPower) {
  const float direct[2] = {0.0f, 0.0f}, detail[2] = {2.0f, 1.5f};
  for (int power = 1; power <= 6; ++power)
    for (const float* sigma : {direct, detail}) {
      // Odd powers use 8 orientations and even ones 4; the orientation count passed is the weight
      // array's length.
      const std::vector<float>& weights = power % 2 ? kWeights8 : kWeights4;
      const int n = static_cast<int>(weights.size());
      Plane img(33, 28);
      qvtest::fillPicture(&img, 8);
      const std::vector<double> want = referenceAccent(img.view, sigma, power, 70.0f, 1.2f, weights);
      ASSERT_EQ(tdwledgeAccent_16s_C1IR(&img.view, sigma, 0, power, 70.0f, 1.2f, weights.data(), n), 1);
      expectNear(img, want, 1.0, "accent");
    }
}

TEST(TdwlEdge, AccentPowersThreeAndSixUseTheWeightsUnchanged) {
  // The power mapping is not monotonic: 3 and 6 both leave the weights as they are, between 2 (square root)
  // and 4 (square).
  const float sigma[2] = {0, 0};
  std::vector<std::vector<short>> out;
  // Power 7 falls in the same exponent 1 as 3 and 6; 2 and 4 must differ from those and from each
  // other.
  for (const int power : {3, 6, 7, 2, 4}) {
    Plane img(30, 30);
    qvtest::fillPicture(&img, 9);
    ASSERT_EQ(tdwledgeAccent_16s_C1IR(&img.view, sigma, 0, power, 40.0f, 1.0f, kWeights4.data(), 4), 1);
    out.push_back(img.all());
  }
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[0], out[2]);
  EXPECT_NE(out[0], out[3]);
  EXPECT_NE(out[0], out[4]);
  EXPECT_NE(out[3], out[4]);
}

TEST(TdwlEdge, NegativeAccentWeightsCountAsZero) {
  const float sigma[2] = {0, 0};
  const float negative[4] = {1.0f, -2.0f, 0.5f, -0.1f}, zeroed[4] = {1.0f, 0.0f, 0.5f, 0.0f};
  // Exponents 0.25, 0.5 and 4: in each, a negative weight must act exactly as 0.
  for (const int power : {1, 2, 5}) {
    Plane a(28, 28), b(28, 28);
    qvtest::fillPicture(&a, 10);
    qvtest::fillPicture(&b, 10);
    ASSERT_EQ(tdwledgeAccent_16s_C1IR(&a.view, sigma, 0, power, 40.0f, 1.0f, negative, 4), 1);
    ASSERT_EQ(tdwledgeAccent_16s_C1IR(&b.view, sigma, 0, power, 40.0f, 1.0f, zeroed, 4), 1);
    EXPECT_EQ(a.all(), b.all()) << power;
  }
}

TEST(TdwlEdge, ScalingAllWeightsChangesNothing) {
  const float sigma[2] = {1.5f, 1.5f}, noise[3] = {60, 60, 60}, scale[3] = {1, 1, 1};
  // Weights scaled by 7.3 or 0.37 may move samples by at most 1, from float rounding and the small
  // constants in the sums. Sigma 1.5 puts every routine in detail mode.
  std::vector<float> scaled8(kWeights8), scaled4(kWeights4);
  for (float& v : scaled8) v *= 7.3f;
  for (float& v : scaled4) v *= 0.37f;
  // At most 1 apart at every sample, padding included; both vectors must have the same length.
  const auto within = [](const std::vector<short>& a, const std::vector<short>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i] - b[i]) > 1) return false;
    return true;
  };
  for (const int power : {1, 3, 5}) {
    Plane a(32, 30), b(32, 30);
    qvtest::fillPicture(&a, 11);
    qvtest::fillPicture(&b, 11);
    ASSERT_EQ(tdwledgeAccent_16s_C1IR(&a.view, sigma, 0, power, 40.0f, 1.0f, kWeights8.data(), 8), 1);
    ASSERT_EQ(tdwledgeAccent_16s_C1IR(&b.view, sigma, 0, power, 40.0f, 1.0f, scaled8.data(), 8), 1);
    EXPECT_TRUE(within(a.all(), b.all())) << "accent power " << power;
  }
  Plane a(32, 30), b(32, 30);
  qvtest::fillPicture(&a, 11);
  qvtest::fillPicture(&b, 11);
  ASSERT_EQ(tdwledge_16s_C1IR(&a.view, sigma, 0, 50.0f, 1.0f, 0.995f, kWeights4.data(), 0.1f, 4), 1);
  ASSERT_EQ(tdwledge_16s_C1IR(&b.view, sigma, 0, 50.0f, 1.0f, 0.995f, scaled4.data(), 0.1f, 4), 1);
  EXPECT_TRUE(within(a.all(), b.all())) << "edge";
  Planes c(32, 30), d(32, 30);
  qvtest::fillPicture(&c, 11);
  qvtest::fillPicture(&d, 11);
  ASSERT_EQ(tdwledge_16sRGB_P3IR(&c.view, sigma, 0, noise, scale, 1.0f, 0.995f, kWeights8.data(), 0.1f, 8), 1);
  ASSERT_EQ(tdwledge_16sRGB_P3IR(&d.view, sigma, 0, noise, scale, 1.0f, 0.995f, scaled8.data(), 0.1f, 8), 1);
  EXPECT_TRUE(within(c.all(), d.all())) << "edge, three planes";
}

TEST(TdwlEdge, AmountZeroLeavesTheLowPass) {
  const float direct[2] = {0, 0}, detail[2] = {2.0f, 2.0f}, noise[3] = {50, 50, 50}, scale[3] = {1, 1, 1};
  for (const float* sigma : {direct, detail}) {
    // With amount 0 every routine's output is zero before the low-pass returns, so the interior
    // must hold exactly 0 in direct mode and the gauss9 low-pass in detail mode. Only plane 0 of
    // the three-plane image is checked.
    const bool isDirect = sigma == direct;
    Plane one(30, 27), accent(30, 27), lowPass(30, 27);
    for (Plane* p : {&one, &accent, &lowPass}) qvtest::fillPicture(p, 12);
    if (!isDirect) gauss9Alloc_16s(&lowPass.view, sigma[0], sigma[1]);
    ASSERT_EQ(tdwledge_16s_C1IR(&one.view, sigma, 0, 50.0f, 0.0f, 0.5f, kWeights4.data(), 0.1f, 4), 1);
    ASSERT_EQ(tdwledgeAccent_16s_C1IR(&accent.view, sigma, 0, 2, 50.0f, 0.0f, kWeights4.data(), 4), 1);
    Planes three(30, 27);
    qvtest::fillPicture(&three, 12);
    ASSERT_EQ(tdwledge_16sRGB_P3IR(&three.view, sigma, 0, noise, scale, 0.0f, 0.5f, kWeights4.data(), 0.1f, 4), 1);
    for (int y = 8; y < 19; ++y)
      for (int x = 8; x < 22; ++x) {
        const short want = isDirect ? 0 : lowPass.at(x, y);
        ASSERT_EQ(one.at(x, y), want);
        ASSERT_EQ(accent.at(x, y), want);
        ASSERT_EQ(three.at(0, x, y), want);
      }
  }
}

TEST(TdwlEdge, RejectedCallsLeaveTheImageUntouched) {
  const float sigma[2] = {0, 0}, noise[3] = {50, 50, 50}, scale[3] = {1, 1, 1};
  struct Case {
    int w, h, orientations, power;
    bool accentOnly;
  };
  // Width or height 16 and orientation counts 6 and 0 must be rejected by all three routines.
  // Power 0 and -1 are rejected only by the accent routine, which takes the orientation count as
  // its weight count. Each rejected call returns 0 and leaves every sample, padding included, as
  // it was.
  const Case cases[] = {{16, 40, 4, 1, false}, {40, 16, 8, 1, false}, {40, 40, 6, 1, false},
                        {40, 40, 0, 1, false}, {40, 40, 4, 0, true},  {40, 40, 8, -1, true}};
  for (const Case& c : cases) {
    Plane one(c.w, c.h), accent(c.w, c.h);
    qvtest::fillPicture(&one, 13);
    qvtest::fillPicture(&accent, 13);
    Planes three(c.w, c.h);
    qvtest::fillPicture(&three, 13);
    const auto before = one.all(), before3 = three.all();
    EXPECT_EQ(tdwledgeAccent_16s_C1IR(&accent.view, sigma, 2, c.power, 50.0f, 1.0f, kWeights8.data(), c.orientations),
              0);
    EXPECT_EQ(accent.all(), before);
    if (c.accentOnly) continue;
    EXPECT_EQ(tdwledge_16s_C1IR(&one.view, sigma, 2, 50.0f, 1.0f, 0.5f, kWeights8.data(), 0.1f, c.orientations), 0);
    EXPECT_EQ(one.all(), before);
    EXPECT_EQ(tdwledge_16sRGB_P3IR(&three.view, sigma, 2, noise, scale, 1.0f, 0.5f, kWeights8.data(), 0.1f,
                                   c.orientations),
              0);
    EXPECT_EQ(three.all(), before3);
  }
  EXPECT_EQ(tdwledge_16s_C1IR(nullptr, sigma, 0, 50.0f, 1.0f, 0.5f, kWeights4.data(), 0.1f, 4), 0);
}

TEST(TdwlEdge, SeventeenBySeventeenChangesOnlyItsCentre) {
  const float sigma[2] = {0, 0}, noise[3] = {20, 20, 20}, scale[3] = {1, 1, 1};
  Plane one(17, 17), accent(17, 17);
  qvtest::fillPicture(&one, 14);
  qvtest::fillPicture(&accent, 14);
  Planes three(17, 17);
  qvtest::fillPicture(&three, 14);
  const auto before = one.all(), before3 = three.all();
  ASSERT_EQ(tdwledge_16s_C1IR(&one.view, sigma, 0, 20.0f, 1.5f, 0.5f, kWeights8.data(), 0.1f, 8), 1);
  ASSERT_EQ(tdwledgeAccent_16s_C1IR(&accent.view, sigma, 0, 4, 20.0f, 1.5f, kWeights8.data(), 8), 1);
  ASSERT_EQ(tdwledge_16sRGB_P3IR(&three.view, sigma, 0, noise, scale, 1.5f, 0.5f, kWeights8.data(), 0.1f, 8), 1);
  // On 17 by 17 the 8-pixel border leaves only (8, 8) inside. all() rows are 21 wide, with one
  // padding row above and two padding columns left, putting it at 9 * 21 + 10. The one-plane and
  // accent outputs must change there and nowhere else.
  const std::size_t centre = static_cast<std::size_t>(1 + 8) * 21 + 2 + 8;
  for (const auto* got : {&one, &accent}) {
    auto want = before;
    want[centre] = got->all()[centre];
    EXPECT_EQ(got->all(), want);
    EXPECT_NE(got->all(), before);
  }
  auto want3 = before3;
  for (int p = 0; p < 3; ++p) {
    // Each plane takes 19 rows of 21 in all(), so plane p's centre is p * 399 further on; only
    // those centres may change.
    const std::size_t c = static_cast<std::size_t>(p) * 19 * 21 + centre;
    want3[c] = three.all()[c];
  }
  EXPECT_EQ(three.all(), want3);
}

// Runs the three routines with median pre-filters and detail mode on fresh images; all outputs in one vector.
std::vector<short> allThree(std::uint64_t seed) {
  // Median types 3, 1 and 2 with detail sigmas (1.5, 1.0); statuses are not checked, only the
  // joined samples with padding.
  const float sigma[2] = {1.5f, 1.0f}, noise[3] = {30, 60, 90}, scale[3] = {1, 2, 3};
  Plane one(31, 26), accent(31, 26);
  qvtest::fillPicture(&one, seed);
  qvtest::fillPicture(&accent, seed);
  Planes three(31, 26);
  qvtest::fillPicture(&three, seed);
  tdwledge_16s_C1IR(&one.view, sigma, 3, 40.0f, 1.2f, 0.6f, kWeights8.data(), 0.2f, 8);
  tdwledgeAccent_16s_C1IR(&accent.view, sigma, 1, 2, 40.0f, 1.2f, kWeights8.data(), 8);
  tdwledge_16sRGB_P3IR(&three.view, sigma, 2, noise, scale, 1.2f, 0.6f, kWeights4.data(), 0.2f, 4);
  std::vector<short> v = one.all();
  for (const auto& part : {accent.all(), three.all()}) v.insert(v.end(), part.begin(), part.end());
  return v;
}

TEST(TdwlEdge, OneAndEightThreadsGiveTheSameOutput) {
  // The same calls under 1, 8 and 3 threads must give identical bits.
  const auto one = qvtest::withThreads(1, [] { return allThree(15); });
  const auto eight = qvtest::withThreads(8, [] { return allThree(15); });
  const auto three = qvtest::withThreads(3, [] { return allThree(15); });
  EXPECT_EQ(one, eight);
  EXPECT_EQ(one, three);
}

TEST(TdwlEdge, UninitialisedWorkMemoryNeverReachesTheOutput) {
  std::vector<std::vector<short>> outputs;
  // New blocks are filled with 0x00 on one run and 0xA5 on the other; identical output means no
  // unwritten work memory reaches it.
  for (const int fill : {0x00, 0xA5}) {
    prim::hooks::fillNewBlocks(fill);
    outputs.push_back(allThree(16));
  }
  prim::hooks::fillNewBlocks(-1);
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(TdwlEdge, AllocationFailureThrowsWithTheImageUntouched) {
  const float sigma[2] = {2.0f, 2.0f}, noise[3] = {30, 30, 30}, scale[3] = {1, 1, 1};
  // Unlike the four-scale test, every nth from 1 to 9 must throw for each routine, with 1 and with
  // 4 threads. The hook is re-armed before each call, and after the throws all three images,
  // padding included, must be exactly as before.
  for (const int threads : {1, 4})
    for (int nth = 1; nth <= 9; ++nth) {
      qvtest::withThreads(threads, [&] {
        Plane one(24, 24), accent(24, 24);
        qvtest::fillPicture(&one, 17);
        qvtest::fillPicture(&accent, 17);
        Planes three(24, 24);
        qvtest::fillPicture(&three, 17);
        const auto before = one.all(), before3 = three.all();
        prim::hooks::failAllocations(nth);
        EXPECT_THROW(tdwledge_16s_C1IR(&one.view, sigma, 0, 30.0f, 1.0f, 0.5f, kWeights4.data(), 0.1f, 4),
                     MemoryException)
            << nth;
        prim::hooks::failAllocations(nth);
        EXPECT_THROW(tdwledgeAccent_16s_C1IR(&accent.view, sigma, 0, 2, 30.0f, 1.0f, kWeights4.data(), 4),
                     MemoryException)
            << nth;
        prim::hooks::failAllocations(nth);
        EXPECT_THROW(
            tdwledge_16sRGB_P3IR(&three.view, sigma, 0, noise, scale, 1.0f, 0.5f, kWeights4.data(), 0.1f, 4),
            MemoryException)
            << nth;
        prim::hooks::failAllocations(0);
        EXPECT_EQ(one.all(), before);
        EXPECT_EQ(accent.all(), before);
        EXPECT_EQ(three.all(), before3);
        return 0;
      });
    }
}

}  // namespace
