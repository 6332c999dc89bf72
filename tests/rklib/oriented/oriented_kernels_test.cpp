/*
 * Checks the banks of paired even and odd oriented kernels for 4 and 8 orientations. The tests
 * cover the storage layout, a few seed coefficients, exact symmetries, and how orientations map
 * onto one another by transposing and mirroring. Frequency behaviour is measured through
 * qvtest::kernelResponse, and kFacts holds per-bank figures compared to four decimals. The last
 * test runs orientedResponses on a strided sub-view and compares it with a double-precision
 * convolution inside a rectangle, and with untouched marker values outside it.
 */
#include "rklib/src/oriented/oriented_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/oriented_reference.h"
#include "tests/support/pimg_view.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using rklib::OrientedBank;
using qvtest::kernelResponse;

constexpr double kPi = 3.141592653589793;

// Kernels are stored row-major, side x side floats each.
float at(const float* k, int side, int row, int col) { return k[row * side + col]; }

// Largest |a(j, i) - sign x b(map(j, i))| over the kernel.
template <class Map>
double maxDifference(const float* a, const float* b, int side, double sign, Map map) {
  // map gives the sample of b that corresponds to (j, i) in a, and sign -1 compares a against the
  // negated b.
  double worst = 0;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const auto [mj, mi] = map(j, i);
      worst = std::fmax(worst, std::fabs(at(a, side, j, i) - sign * at(b, side, mj, mi)));
    }
  return worst;
}
const auto kTranspose = [](int j, int i) { return std::pair{i, j}; };

struct BankFacts {
  int orientations, side;
  std::vector<double> sums, centres;
  double ratioLow, ratioHigh;  // band of |odd| / |even| along the direction
  // Total response of the even kernels at zero frequency, which is the sum of the entries in sums.
  double identityAtZero;
};

// Per bank: orientation count, side, each orientation's even-kernel sum and centre value, the
// odd-to-even band and the zero-frequency total. The 4-bank sums add up to 1.0294 and the 8-bank
// sums to 0.9573.
const BankFacts kFacts[] = {
    {4, 7, {0.2399, 0.2756, 0.2386, 0.2753}, {0.1908, 0.1921, 0.1911, 0.1921}, 0.73, 1.31, 1.03},
    {8,
     9,
     {0.0732, 0.1151, 0.1748, 0.1152, 0.0738, 0.1152, 0.1748, 0.1152},
     {0.0943, 0.0956, 0.0965, 0.0957, 0.0945, 0.0957, 0.0966, 0.0957},
     0.80,
     1.15,
     0.96},
};

TEST(OrientedKernels, BanksOfFourAndEightOnly) {
  // The flat tables hold one even and one odd kernel per orientation: 4 x 2 x 49 = 392 and 8 x 2 x
  // 81 = 1296 floats.
  EXPECT_EQ(orientedKernels4.size(), 392u);
  EXPECT_EQ(orientedKernels8.size(), 1296u);
  // Any count other than 4 or 8, zero and negatives included, gives no bank.
  for (const int n : {0, 1, 2, 3, 5, 6, 7, 9, 16, -4}) EXPECT_EQ(rklib::orientedBank(n), nullptr) << n;
  const OrientedBank* b4 = rklib::orientedBank(4);
  const OrientedBank* b8 = rklib::orientedBank(8);
  ASSERT_NE(b4, nullptr);
  ASSERT_NE(b8, nullptr);
  EXPECT_EQ(b4->side, 7);
  EXPECT_EQ(b4->anchor, 3);
  EXPECT_EQ(b8->side, 9);
  EXPECT_EQ(b8->anchor, 4);
  // even(k) starts at kernel 2k and odd(k) at kernel 2k + 1: even(3) at 6 x 49 floats and odd(5)
  // at 11 x 81.
  EXPECT_EQ(b4->even(3), orientedKernels4.data() + 6 * 49);
  EXPECT_EQ(b8->odd(5), orientedKernels8.data() + 11 * 81);
}

TEST(OrientedKernels, SeedKernelsSitWhereTheLayoutPutsThem) {
  const OrientedBank& b4 = *rklib::orientedBank(4);
  const OrientedBank& b8 = *rklib::orientedBank(8);
  // Compared exactly, so any change to the coefficients or their layout shows here.
  EXPECT_EQ(at(b4.even(0), 7, 3, 3), 0.190827f);
  EXPECT_EQ(at(b4.even(0), 7, 1, 0), -0.011184f);
  EXPECT_EQ(at(b4.odd(0), 7, 3, 4), 0.138808f);
  EXPECT_EQ(at(b4.even(1), 7, 2, 4), -0.096359f);
  EXPECT_EQ(at(b4.odd(1), 7, 0, 6), -0.012193f);
  EXPECT_EQ(at(b8.even(0), 9, 4, 4), 0.094291f);
  EXPECT_EQ(at(b8.even(0), 9, 0, 4), 0.021088f);
  EXPECT_EQ(at(b8.odd(0), 9, 4, 3), -0.064790f);
  EXPECT_EQ(at(b8.odd(0), 9, 1, 8), -0.001626f);
}

TEST(OrientedKernels, EvenKernelsArePointSymmetricAndOddOnesAntisymmetricExactly) {
  for (const BankFacts& f : kFacts) {
    const OrientedBank& b = *rklib::orientedBank(f.orientations);
    const int s = b.side;
    for (int k = 0; k < b.orientations; ++k) {
      double oddSum = 0;
      for (int j = 0; j < s; ++j)
        for (int i = 0; i < s; ++i) {
          // Even kernels equal their 180-degree rotation and odd kernels equal its negation, bit
          // for bit.
          ASSERT_EQ(at(b.even(k), s, j, i), at(b.even(k), s, s - 1 - j, s - 1 - i)) << f.orientations << "/" << k;
          ASSERT_EQ(at(b.odd(k), s, j, i), -at(b.odd(k), s, s - 1 - j, s - 1 - i)) << f.orientations << "/" << k;
          oddSum += at(b.odd(k), s, j, i);
        }
      // Antisymmetry forces the odd centre to be exactly 0 and the odd entries to cancel.
      EXPECT_EQ(at(b.odd(k), s, b.anchor, b.anchor), 0.0f);
      EXPECT_NEAR(oddSum, 0.0, 1e-12);
    }
  }
}

TEST(OrientedKernels, EvenSumsAndCentresHoldToFourDecimals) {
  for (const BankFacts& f : kFacts) {
    const OrientedBank& b = *rklib::orientedBank(f.orientations);
    for (int k = 0; k < b.orientations; ++k) {
      double sum = 0;
      for (int i = 0; i < b.side * b.side; ++i) sum += b.even(k)[i];
      // The tolerance is half a unit in the fourth decimal.
      EXPECT_NEAR(sum, f.sums[k], 0.00005) << f.orientations << "/" << k;
      EXPECT_NEAR(at(b.even(k), b.side, b.anchor, b.anchor), f.centres[k], 0.00005) << f.orientations << "/" << k;
    }
  }
}

TEST(OrientedKernels, OrientationsAreTransposesAndMirrorsOfOneAnother) {
  const OrientedBank& b4 = *rklib::orientedBank(4);
  const OrientedBank& b8 = *rklib::orientedBank(8);
  const auto mirror7 = [](int j, int i) { return std::pair{j, 6 - i}; };
  const auto mirror9 = [](int j, int i) { return std::pair{j, 8 - i}; };
  // In the 4-bank, orientation 2 is orientation 0 transposed, with its odd kernel negated exactly,
  // and orientation 3 is orientation 1 mirrored left to right; the even and mirrored kernels match
  // only within the stated bounds.
  EXPECT_EQ(maxDifference(b4.odd(2), b4.odd(0), 7, -1.0, kTranspose), 0.0);
  EXPECT_LE(maxDifference(b4.even(2), b4.even(0), 7, 1.0, kTranspose), 0.00027);
  EXPECT_LE(maxDifference(b4.even(3), b4.even(1), 7, 1.0, mirror7), 0.00009);
  EXPECT_LE(maxDifference(b4.odd(3), b4.odd(1), 7, 1.0, mirror7), 0.00009);
  // In the 8-bank, 4 is 0 transposed, 3 is 1 transposed, and 8 - k is k mirrored left to right for
  // k = 1 to 3.
  EXPECT_EQ(maxDifference(b8.odd(4), b8.odd(0), 9, -1.0, kTranspose), 0.0);
  EXPECT_LE(maxDifference(b8.even(4), b8.even(0), 9, 1.0, kTranspose), 0.00022);
  EXPECT_LE(maxDifference(b8.even(3), b8.even(1), 9, 1.0, kTranspose), 0.0001);
  EXPECT_LE(maxDifference(b8.odd(3), b8.odd(1), 9, -1.0, kTranspose), 0.0001);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_LE(maxDifference(b8.even(8 - k), b8.even(k), 9, 1.0, mirror9), 0.0001) << k;
    EXPECT_LE(maxDifference(b8.odd(8 - k), b8.odd(k), 9, 1.0, mirror9), 0.0001) << k;
  }
}

// Energy of orientation k's pair for a sinusoid of f cycles per pixel along `angle` (radians, y down).
double energy(const OrientedBank& b, int k, double f, double angle) {
  // With y pointing down, the frequency vector is (f cos a, f sin a) in image coordinates.
  const double fx = f * std::cos(angle), fy = f * std::sin(angle);
  // The flag passed to kernelResponse is true for the odd kernel and false for the even one.
  const double e = kernelResponse(b.even(k), b.side, false, fx, fy);
  const double o = kernelResponse(b.odd(k), b.side, true, fx, fy);
  return e * e + o * o;
}

TEST(OrientedKernels, EachOrientationPeaksAtItsOwnDirection) {
  for (const BankFacts& f : kFacts) {
    const OrientedBank& b = *rklib::orientedBank(f.orientations);
    // Orientations are 180 / n degrees apart: 45 for the 4-bank and 22.5 for the 8-bank.
    const double spacing = 180.0 / b.orientations;
    for (int k = 0; k < b.orientations; ++k)
      for (const double freq : {0.1, 0.2, 0.3}) {
        double best = -1, bestDeg = 0;
        // Sweeps directions from 0 to -179.9 degrees in tenths and keeps the one with the most
        // energy; orientation k should peak near -k x spacing.
        for (int tenth = 0; tenth < 1800; ++tenth) {
          const double deg = -tenth / 10.0;
          const double en = energy(b, k, freq, deg * kPi / 180);
          if (en > best) best = en, bestDeg = deg;
        }
        // Angles are directions: -180 and 0 are the same.
        double off = std::fabs(bestDeg + k * spacing);
        // Folds the distance so that directions 180 degrees apart count as one; e.g. a peak at
        // -179 for k = 0 is 1 degree off.
        off = std::fmin(off, 180 - off);
        // The peak must lie within a quarter spacing: 11.25 degrees for the 4-bank, 5.625 for the
        // 8-bank.
        EXPECT_LE(off, spacing / 4) << f.orientations << "/" << k << " at " << freq << ": peak " << bestDeg;
        // And along its direction no other orientation responds as strongly.
        const double own = -k * spacing * kPi / 180;
        for (int other = 0; other < b.orientations; ++other)
          if (other != k) EXPECT_GT(energy(b, k, freq, own), energy(b, other, freq, own)) << k << " vs " << other;
      }
  }
}

TEST(OrientedKernels, EvenAndOddFormQuadraturePairsAlongTheirDirection) {
  // The band holds to its two decimals: the seed orientation 0 of the 8-bank reaches 1.153.
  for (const BankFacts& f : kFacts) {
    const OrientedBank& b = *rklib::orientedBank(f.orientations);
    for (int k = 0; k < b.orientations; ++k) {
      // Along orientation k's direction of -k x 180 / n degrees, the odd-to-even magnitude ratio
      // at frequencies 0.05 to 0.45 must stay within the bank's band, widened by 0.005 on either
      // side.
      const double angle = -k * kPi / b.orientations;
      for (int step = 0; step <= 40; ++step) {
        const double freq = 0.05 + 0.01 * step, fx = freq * std::cos(angle), fy = freq * std::sin(angle);
        const double ratio = std::fabs(kernelResponse(b.odd(k), b.side, true, fx, fy)) /
                             std::fabs(kernelResponse(b.even(k), b.side, false, fx, fy));
        EXPECT_GE(ratio, f.ratioLow - 0.005) << f.orientations << "/" << k << " at " << freq;
        EXPECT_LT(ratio, f.ratioHigh + 0.005) << f.orientations << "/" << k << " at " << freq;
      }
    }
  }
}

TEST(OrientedKernels, SumOfTheEvenKernelsIsNearlyAnIdentity) {
  for (const BankFacts& f : kFacts) {
    const OrientedBank& b = *rklib::orientedBank(f.orientations);
    const auto sumResponse = [&](double fx, double fy) {
      double r = 0;
      for (int k = 0; k < b.orientations; ++k) r += kernelResponse(b.even(k), b.side, false, fx, fy);
      return r;
    };
    // At zero frequency the summed response is the total of the even kernels, about 1.03 or 0.96.
    EXPECT_NEAR(sumResponse(0, 0), f.identityAtZero, 0.005) << f.orientations;
    for (int deg = 0; deg < 180; ++deg)
      for (int step = 1; step <= 60; ++step) {
        const double freq = 0.005 * step, a = deg * kPi / 180;
        const double r = sumResponse(freq * std::cos(a), freq * std::sin(a));
        ASSERT_GE(r, 0.87) << f.orientations << " at " << freq << " along " << deg;
        ASSERT_LE(r, 1.08) << f.orientations << " at " << freq << " along " << deg;
      }
  }
}

TEST(OrientedKernels, ResponsesAreTheConvolutionOverTheRectOnly) {
  for (const int n : {4, 8}) {
    const OrientedBank& b = *rklib::orientedBank(n);
    // The records are 40 x 30; both outputs are pre-filled with 12345, so any write outside the
    // rectangle shows.
    ScopedImg<PIMG<float>> big, bigEven, bigOdd;
    allocImg_32f(big.get(), 40, 30);
    allocImg_32f(bigEven.get(), 40, 30);
    allocImg_32f(bigOdd.get(), 40, 30);
    qvtest::Rng rng(7 + n);
    qvtest::fillRecord(*big, 1, [&](int, int, int) { return -500 + 1000 * rng.uniform(); });
    qvtest::fillRecord(*bigEven, 1, [](int, int, int) { return 12345.0f; });
    qvtest::fillRecord(*bigOdd, 1, [](int, int, int) { return 12345.0f; });
    // A view with stride != width, the rect inside it leaving the anchor's margin.
    const PIMG<float> src = qvtest::subView(*big, 3, 2, 31, 25);
    PIMG<float> even = qvtest::subView(*bigEven, 3, 2, 31, 25), odd = qvtest::subView(*bigOdd, 3, 2, 31, 25);
    // The rect starts one column past the anchor and ends 3 columns further in on the right; for
    // the 4-bank (anchor 3) it is x 4, y 3, 22 x 19, which keeps every kernel window inside the
    // view.
    const ImgRect rect{b.anchor + 1, b.anchor, 31 - 2 * b.anchor - 3, 25 - 2 * b.anchor};
    // A double copy of the view, used by the reference convolution.
    qvtest::PlaneD in{31, 25, {}};
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 31; ++x) in.v.push_back(src.row(y)[x]);
    for (int k = 0; k < n; ++k) {
      rklib::orientedResponses(b, k, src, &even, &odd, rect);
      const qvtest::PlaneD e = qvtest::convolveOriented(in, b.even(k), b.side);
      const qvtest::PlaneD o = qvtest::convolveOriented(in, b.odd(k), b.side);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          // Record coordinates minus the view's origin give view coordinates.
          const int vx = x - 3, vy = y - 2;
          const bool inside = vx >= rect.x && vx < rect.x + rect.width && vy >= rect.y && vy < rect.y + rect.height;
          if (inside) {
            ASSERT_NEAR(bigEven->row(y)[x], e.at(vx, vy), 2e-3) << n << "/" << k;
            ASSERT_NEAR(bigOdd->row(y)[x], o.at(vx, vy), 2e-3) << n << "/" << k;
          } else {
            ASSERT_EQ(bigEven->row(y)[x], 12345.0f);
            ASSERT_EQ(bigOdd->row(y)[x], 12345.0f);
          }
        }
    }
  }
}

}  // namespace
