// Generates rklib/src/oriented/oriented_kernels_table.cpp, the constant tables of the oriented quadrature filter banks.
//
//   cmake --build build/release --target gen_oriented_kernels
//   build/release/gen_oriented_kernels > rklib/src/oriented/oriented_kernels_table.cpp
//
// The seed kernels below are given: orientation 0 of both banks and orientation 1 of the 4-bank.
// Everything else is derived here:
// - Orientations that are an exact symmetry of a seed (a transpose or a left-right mirror, the odd kernel negated
//   where the symmetry turns its direction around) take the image of that seed, and the even kernel then gets the
//   smallest point-symmetric correction (its centre, plus an equal share over the other taps) that moves its sum
//   and centre onto their target values.
// - Orientations 1 and 2 of the 8-bank are designed (RotatedDesign below): orientation 0 turned by 22.5 and 45
//   degrees in the frequency domain, fitted by least squares with the even kernels held at their target sums
//   and centres, the quadrature ratio along each direction and the near-identity of the summed even kernels
//   pulled into their bands. Orientation 2 is then made exactly symmetric about the main diagonal (its odd
//   kernel antisymmetric), as its direction requires; 3, 5, 6 and 7 follow as images of 1 and 2.
// A report of the properties goes to stderr; tests/rklib/oriented_kernels_test.cpp holds the pass marks.
//
// Kernels are s x s images K(row, col); offsets u = col - a (right) and v = row - a (down) from the centre a.
// Orientation k of n has its odd kernel's positive lobe towards angle -k x 180 / n degrees (y down).
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

using Kernel = std::vector<double>;  // s x s, row major

struct Pair {
  Kernel even, odd;
};

// clang-format off
const double kSeed4Even0[49] = {
  -0.003656, -0.002064,  0.010886, 0.017498,  0.010886, -0.002064, -0.003656,
  -0.011184,  0.000515,  0.004607, 0.039655,  0.004607,  0.000515, -0.011184,
  -0.000794, -0.015864, -0.024943, 0.122209, -0.024943, -0.015864, -0.000794,
   0.009806, -0.036909, -0.042730, 0.190827, -0.042730, -0.036909,  0.009806,
  -0.000794, -0.015864, -0.024943, 0.122209, -0.024943, -0.015864, -0.000794,
  -0.011184,  0.000515,  0.004607, 0.039655,  0.004607,  0.000515, -0.011184,
  -0.003656, -0.002064,  0.010886, 0.017498,  0.010886, -0.002064, -0.003656};
const double kSeed4Odd0[49] = {
  -0.002033, -0.011897, -0.011995, 0, 0.011995, 0.011897, 0.002033,
  -0.009559, -0.009954, -0.025216, 0, 0.025216, 0.009954, 0.009559,
  -0.020594,  0.021359, -0.085787, 0, 0.085787, -0.021359, 0.020594,
  -0.022059,  0.042525, -0.138808, 0, 0.138808, -0.042525, 0.022059,
  -0.020594,  0.021359, -0.085787, 0, 0.085787, -0.021359, 0.020594,
  -0.009559, -0.009954, -0.025216, 0, 0.025216, 0.009954, 0.009559,
  -0.002033, -0.011897, -0.011995, 0, 0.011995, 0.011897, 0.002033};
const double kSeed4Even1[49] = {
   0.009085,  0.010617,  0.006458,  0.001808, -0.002008, -0.019823, -0.002292,
   0.010652,  0.019284,  0.015609, -0.030673, -0.008398,  0.016652, -0.019788,
   0.006517,  0.015514,  0.083527,  0.032260, -0.096359, -0.008492, -0.001949,
   0.001897, -0.030726,  0.032408,  0.192059,  0.032408, -0.030726,  0.001897,
  -0.001949, -0.008492, -0.096359,  0.032260,  0.083527,  0.015514,  0.006517,
  -0.019788,  0.016652, -0.008398, -0.030673,  0.015609,  0.019284,  0.010652,
  -0.002292, -0.019823, -0.002008,  0.001808,  0.006458,  0.010617,  0.009085};
const double kSeed4Odd1[49] = {
   0.000017,  0.006526,  0.014192,  0.013259,  0.018121,  0.006526, -0.012193,
  -0.006513, -0.000029,  0.024111,  0.017180, -0.029537,  0.012378,  0.006572,
  -0.014149, -0.024108,  0.000026,  0.129558,  0.045392, -0.029592,  0.018130,
  -0.013276, -0.017210, -0.129583,  0,         0.129583,  0.017210,  0.013276,
  -0.018130,  0.029592, -0.045392, -0.129558, -0.000026,  0.024108,  0.014149,
  -0.006572, -0.012378,  0.029537, -0.017180, -0.024111,  0.000029,  0.006513,
   0.012193, -0.006526, -0.018121, -0.013259, -0.014192, -0.006526, -0.000017};
const double kSeed8Even0[81] = {
  -0.001639, -0.003449, -0.005304,  0.005006, 0.021088,  0.005006, -0.005304, -0.003449, -0.001639,
  -0.001255, -0.003267, -0.007973,  0.000019, 0.035052,  0.000019, -0.007973, -0.003267, -0.001255,
  -0.002388, -0.001540, -0.009273, -0.011395, 0.057749, -0.011395, -0.009273, -0.001540, -0.002388,
  -0.005286,  0.001644, -0.009286, -0.025664, 0.082806, -0.025664, -0.009286,  0.001644, -0.005286,
  -0.006989,  0.003420, -0.009100, -0.032475, 0.094291, -0.032475, -0.009100,  0.003420, -0.006989,
  -0.005286,  0.001644, -0.009286, -0.025664, 0.082806, -0.025664, -0.009286,  0.001644, -0.005286,
  -0.002388, -0.001540, -0.009273, -0.011395, 0.057749, -0.011395, -0.009273, -0.001540, -0.002388,
  -0.001255, -0.003267, -0.007973,  0.000019, 0.035052,  0.000019, -0.007973, -0.003267, -0.001255,
  -0.001639, -0.003449, -0.005304,  0.005006, 0.021088,  0.005006, -0.005304, -0.003449, -0.001639};
const double kSeed8Odd0[81] = {
  -0.000055, -0.001395, -0.006220, -0.015836, 0, 0.015836,  0.006220,  0.001395,  0.000055,
   0.001626, -0.002176, -0.001847, -0.025846, 0, 0.025846,  0.001847,  0.002176, -0.001626,
   0.005360, -0.006939,  0.009020, -0.041032, 0, 0.041032, -0.009020,  0.006939, -0.005360,
   0.009754, -0.014270,  0.023222, -0.057356, 0, 0.057356, -0.023222,  0.014270, -0.009754,
   0.011744, -0.017989,  0.030146, -0.064790, 0, 0.064790, -0.030146,  0.017989, -0.011744,
   0.009754, -0.014270,  0.023222, -0.057356, 0, 0.057356, -0.023222,  0.014270, -0.009754,
   0.005360, -0.006939,  0.009020, -0.041032, 0, 0.041032, -0.009020,  0.006939, -0.005360,
   0.001626, -0.002176, -0.001847, -0.025846, 0, 0.025846,  0.001847,  0.002176, -0.001626,
  -0.000055, -0.001395, -0.006220, -0.015836, 0, 0.015836,  0.006220,  0.001395,  0.000055};
// Target sum and centre of every even kernel, to four decimals.
const double kSums4[4] = {0.2399, 0.2756, 0.2386, 0.2753};
const double kCentres4[4] = {0.1908, 0.1921, 0.1911, 0.1921};
const double kSums8[8] = {0.0732, 0.1151, 0.1748, 0.1152, 0.0738, 0.1152, 0.1748, 0.1152};
const double kCentres8[8] = {0.0943, 0.0956, 0.0965, 0.0957, 0.0945, 0.0957, 0.0966, 0.0957};
// clang-format on

constexpr double kPi = 3.14159265358979323846;

Kernel fromArray(const double* v, int s) { return Kernel(v, v + s * s); }

int sideOf(const Kernel& k) { return static_cast<int>(std::lround(std::sqrt(static_cast<double>(k.size())))); }

Kernel transposed(const Kernel& k) {
  const int s = sideOf(k);
  Kernel t(k.size());
  for (int j = 0; j < s; ++j)
    for (int i = 0; i < s; ++i) t[j * s + i] = k[i * s + j];
  return t;
}

Kernel mirroredLeftRight(const Kernel& k) {
  const int s = sideOf(k);
  Kernel m(k.size());
  for (int j = 0; j < s; ++j)
    for (int i = 0; i < s; ++i) m[j * s + i] = k[j * s + (s - 1 - i)];
  return m;
}

Kernel negated(Kernel k) {
  for (double& v : k) v = -v;
  return k;
}

double sumOf(const Kernel& k) {
  double s = 0;
  for (double v : k) s += v;
  return s;
}

// The value nearest `from` that still rounds to `target` at four decimals, kept 0.1 units of the last decimal
// inside the rounding interval.
double nearestRoundingTo(double from, double target) {
  const double lo = target - 0.00004, hi = target + 0.00004;
  return from < lo ? lo : (from > hi ? hi : from);
}

// Moves the even kernel's centre and sum onto their target values (nearest values that print as them).
Kernel correctedEven(Kernel k, double sum, double centre) {
  const int s = sideOf(k), c = (s * s) / 2;
  const double dc = nearestRoundingTo(k[c], centre) - k[c];
  const double ds = nearestRoundingTo(sumOf(k), sum) - sumOf(k);
  const double share = (ds - dc) / (s * s - 1);
  for (int i = 0; i < s * s; ++i) k[i] += i == c ? dc : share;
  return k;
}

// Solves a x = b (n x n, row major) by Gaussian elimination with partial pivoting.
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int col = 0; col < n; ++col) {
    int piv = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r * n + col]) > std::fabs(a[piv * n + col])) piv = r;
    for (int c = 0; c < n; ++c) std::swap(a[col * n + c], a[piv * n + c]);
    std::swap(b[col], b[piv]);
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      for (int c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  std::vector<double> x(n);
  for (int r = n - 1; r >= 0; --r) {
    double v = b[r];
    for (int c = r + 1; c < n; ++c) v -= a[r * n + c] * x[c];
    x[r] = v / a[r * n + r];
  }
  return x;
}

struct Offset {
  int u, v;
};

// The half of the offsets whose mirror image through the centre is the other half: v > 0, or v == 0 and u > 0.
std::vector<Offset> halfOffsets(int a) {
  std::vector<Offset> h;
  for (int v = 0; v <= a; ++v)
    for (int u = -a; u <= a; ++u)
      if (v > 0 || u > 0) h.push_back({u, v});
  return h;
}

// Real response of a point-symmetric kernel (cosine sum) or of a point-antisymmetric one (sine sum, the factor
// -i of its transform left out).
double response(const Kernel& k, bool odd, double wx, double wy) {
  const int s = sideOf(k), a = s / 2;
  double r = 0;
  for (int j = 0; j < s; ++j)
    for (int i = 0; i < s; ++i) {
      const double ph = wx * (i - a) + wy * (j - a);
      r += k[j * s + i] * (odd ? std::sin(ph) : std::cos(ph));
    }
  return r;
}

// The design of orientations 1 and 2 of the 8-bank: one least-squares problem over the free taps of four
// kernels (even 1, odd 1, even 2, odd 2; the even centres are fixed, each even sum is held exactly). Its rows:
// - fidelity: each kernel's response equals orientation 0's response turned to the kernel's direction, over a
//   grid of frequencies (weight 1 within the Nyquist disk, 0.05 in the corners);
// - quadrature: along the kernel's direction, between 0.05 and 0.45 cycles per pixel, odd = r x even, r the
//   present ratio held inside [0.86, 1.09] (weighted 2000 a row: the target sums give the diagonal even kernel
//   much more of the mean level than orientation 0 has, and its odd kernel must keep up at low frequencies);
// - near identity: the response of the sum of all eight even kernels (orientations 3, 5, 7 being images of 1,
//   and 6 of 2) equals its present value held inside [0.90, 1.05], up to 0.31 cycles per pixel (weighted 20 a row).
// The last two depend on the solution, so the problem is solved again with the updated targets a few times.
class RotatedDesign {
 public:
  RotatedDesign(const Pair& seed, const Pair& fixed4) : seed_(seed), fixed4_(fixed4), half_(halfOffsets(4)) {}

  std::array<Pair, 2> run() {
    std::array<Pair, 2> k = {kernelsOf(std::vector<double>(4 * m(), 0.0))[0], {}};
    std::vector<double> x(4 * m(), 0.0);
    for (int iter = 0; iter < 12; ++iter) {
      x = solveOnce(iter == 0 ? nullptr : &k);
      k = kernelsOf(x);
    }
    return k;
  }

 private:
  int m() const { return static_cast<int>(half_.size()); }
  static double angleOf(int k) { return -k * kPi / 8; }
  static double centreOf(int k) { return kCentres8[k]; }

  std::array<Pair, 2> kernelsOf(const std::vector<double>& x) const {
    std::array<Pair, 2> out;
    for (int k = 0; k < 2; ++k)
      for (int odd = 0; odd < 2; ++odd) {
        Kernel kern(81, 0.0);
        if (odd == 0) kern[40] = centreOf(k + 1);
        for (int p = 0; p < m(); ++p) {
          const int j = 4 + half_[p].v, i = 4 + half_[p].u;
          const double c = x[(2 * k + odd) * m() + p];
          kern[j * 9 + i] = c;
          kern[(8 - j) * 9 + (8 - i)] = odd ? -c : c;
        }
        (odd ? out[k].odd : out[k].even) = kern;
      }
    return out;
  }

  // One weighted row: coefficients over the unknowns, its target.
  void addRow(const std::vector<double>& row, double target, double weight) {
    const int n = 4 * m();
    for (int p = 0; p < n; ++p) {
      if (row[p] == 0.0) continue;
      atb_[p] += weight * row[p] * target;
      for (int q = 0; q < n; ++q) ata_[p * (n + 2) + q] += weight * row[p] * row[q];
    }
  }

  std::vector<double> solveOnce(const std::array<Pair, 2>* present) {
    const int n = 4 * m(), nn = n + 2;
    ata_.assign(static_cast<std::size_t>(nn) * nn, 0.0);
    atb_.assign(nn, 0.0);
    std::vector<double> row(n);
    const int grid = 64;
    for (int gy = 0; gy < grid; ++gy)
      for (int gx = 0; gx < grid; ++gx) {
        const double wx = -kPi + (gx + 0.5) * 2 * kPi / grid, wy = -kPi + (gy + 0.5) * 2 * kPi / grid;
        const double weight = wx * wx + wy * wy <= kPi * kPi ? 1.0 : 0.05;
        for (int k = 0; k < 2; ++k) {
          const double c = std::cos(angleOf(k + 1)), s = std::sin(angleOf(k + 1));
          for (int odd = 0; odd < 2; ++odd) {
            std::fill(row.begin(), row.end(), 0.0);
            for (int p = 0; p < m(); ++p) {
              const double ph = wx * half_[p].u + wy * half_[p].v;
              row[(2 * k + odd) * m() + p] = 2 * (odd ? std::sin(ph) : std::cos(ph));
            }
            const double target = response(odd ? seed_.odd : seed_.even, odd, c * wx + s * wy, -s * wx + c * wy) -
                                  (odd ? 0.0 : centreOf(k + 1));
            addRow(row, target, weight);
          }
        }
      }
    if (present != nullptr) {
      addQuadratureRows(*present, &row);
      addIdentityRows(*present, &row);
    }
    for (int k = 0; k < 2; ++k) {  // even sum = centre + 2 x (sum of the free taps)
      for (int p = 0; p < m(); ++p) ata_[(n + k) * nn + 2 * k * m() + p] = ata_[(2 * k * m() + p) * nn + n + k] = 2.0;
      atb_[n + k] = kSums8[k + 1] - centreOf(k + 1);
    }
    std::vector<double> x = solve(ata_, atb_);
    x.resize(n);
    return x;
  }

  void addQuadratureRows(const std::array<Pair, 2>& present, std::vector<double>* row) {
    for (int k = 0; k < 2; ++k) {
      const double c = std::cos(angleOf(k + 1)), s = std::sin(angleOf(k + 1));
      for (int step = 0; step <= 40; ++step) {
        const double w = 2 * kPi * (0.05 + 0.01 * step), wx = w * c, wy = w * s;
        const double e = response(present[k].even, false, wx, wy), o = response(present[k].odd, true, wx, wy);
        const double r = std::fmin(std::fmax(o / e, 0.86), 1.09);
        std::fill(row->begin(), row->end(), 0.0);
        for (int p = 0; p < m(); ++p) {
          const double ph = wx * half_[p].u + wy * half_[p].v;
          (*row)[(2 * k + 1) * m() + p] = 2 * std::sin(ph);
          (*row)[2 * k * m() + p] = -r * 2 * std::cos(ph);
        }
        addRow(*row, r * centreOf(k + 1), 2000.0);
      }
    }
  }

  void addIdentityRows(const std::array<Pair, 2>& present, std::vector<double>* row) {
    for (int deg = 0; deg < 180; deg += 3)
      for (int step = 1; step <= 31; ++step) {
        const double w = 2 * kPi * 0.01 * step, a = deg * kPi / 180, wx = w * std::cos(a), wy = w * std::sin(a);
        // Orientation 1 appears as itself (wx, wy), transposed (3), transposed and mirrored (5), mirrored (7);
        // orientation 2 as itself and mirrored (6).
        const double fixed = response(fixed4_.even, false, wx, wy) + response(seed_.even, false, wx, wy) +
                             4 * centreOf(1) + 2 * centreOf(2);
        double now = response(seed_.even, false, wx, wy) + response(fixed4_.even, false, wx, wy);
        for (const auto& [ax, ay] : {std::pair{wx, wy}, std::pair{wy, wx}, std::pair{-wy, wx}, std::pair{-wx, wy}})
          now += response(present[0].even, false, ax, ay);
        now += response(present[1].even, false, wx, wy) + response(present[1].even, false, -wx, wy);
        std::fill(row->begin(), row->end(), 0.0);
        for (int p = 0; p < m(); ++p) {
          const int u = half_[p].u, v = half_[p].v;
          (*row)[p] = 2 * (std::cos(wx * u + wy * v) + std::cos(wx * v + wy * u) + std::cos(-wx * v + wy * u) +
                           std::cos(-wx * u + wy * v));
          (*row)[2 * m() + p] = 2 * (std::cos(wx * u + wy * v) + std::cos(-wx * u + wy * v));
        }
        addRow(*row, std::fmin(std::fmax(now, 0.90), 1.05) - fixed, 20.0);
      }
  }

  Pair seed_, fixed4_;
  std::vector<Offset> half_;
  std::vector<double> ata_, atb_;
};

std::vector<Pair> bank4() {
  std::vector<Pair> b(4);
  b[0] = {fromArray(kSeed4Even0, 7), fromArray(kSeed4Odd0, 7)};
  b[1] = {fromArray(kSeed4Even1, 7), fromArray(kSeed4Odd1, 7)};
  b[2] = {correctedEven(transposed(b[0].even), kSums4[2], kCentres4[2]), negated(transposed(b[0].odd))};
  b[3] = {correctedEven(mirroredLeftRight(b[1].even), kSums4[3], kCentres4[3]), mirroredLeftRight(b[1].odd)};
  return b;
}

std::vector<Pair> bank8() {
  std::vector<Pair> b(8);
  b[0] = {fromArray(kSeed8Even0, 9), fromArray(kSeed8Odd0, 9)};
  b[4] = {correctedEven(transposed(b[0].even), kSums8[4], kCentres8[4]), negated(transposed(b[0].odd))};
  const std::array<Pair, 2> designed = RotatedDesign(b[0], b[4]).run();
  b[1] = designed[0];
  b[2] = designed[1];
  // Exactly symmetric about the main diagonal, as the 45-degree direction is.
  const Kernel e2t = transposed(b[2].even), o2t = transposed(b[2].odd);
  for (std::size_t i = 0; i < e2t.size(); ++i) {
    b[2].even[i] = 0.5 * (b[2].even[i] + e2t[i]);
    b[2].odd[i] = 0.5 * (b[2].odd[i] - o2t[i]);
  }
  b[3] = {correctedEven(transposed(b[1].even), kSums8[3], kCentres8[3]), negated(transposed(b[1].odd))};
  for (int k = 5; k <= 7; ++k)
    b[k] = {correctedEven(mirroredLeftRight(b[8 - k].even), kSums8[k], kCentres8[k]),
            mirroredLeftRight(b[8 - k].odd)};
  return b;
}

// Rounds to seven decimals (the seeds have six), then to float, giving both taps of a point-mirrored
// pair the same magnitude so that the symmetries hold exactly.
std::vector<float> toFloats(const std::vector<Pair>& bank) {
  std::vector<float> out;
  for (const Pair& p : bank)
    for (int which = 0; which < 2; ++which) {
      const Kernel& k = which == 0 ? p.even : p.odd;
      const int n = static_cast<int>(k.size());
      for (int i = 0; i < n; ++i) {
        const int mirror = n - 1 - i;
        // Both taps of a pair take the value of the one that comes first.
        const double v = i <= mirror ? k[i] : (which == 0 ? k[mirror] : -k[mirror]);
        const double rounded = std::nearbyint(v * 1e7) / 1e7;
        out.push_back(i == mirror && which == 1 ? 0.0f : static_cast<float>(rounded));
      }
    }
  return out;
}

void printTable(const char* name, const std::vector<float>& values, int side) {
  std::printf("const std::array<float, %zu> %s = {\n", values.size(), name);
  const int perKernel = side * side;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int k = static_cast<int>(i) / perKernel;
    if (static_cast<int>(i) % perKernel == 0)
      std::printf("    // orientation %d, %s kernel\n", k / 2, k % 2 == 0 ? "even" : "odd");
    if (static_cast<int>(i) % side == 0) std::printf("   ");
    // The shortest text that reads back as the same float; zero taps print as 0.0f, never -0.0f.
    char text[32];
    const float v = values[i] == 0.0f ? 0.0f : values[i];
    const auto res = std::to_chars(text, text + sizeof text, v);
    *res.ptr = '\0';
    const bool plain = std::string_view(text).find_first_of(".e") == std::string_view::npos;
    std::printf(" %s%sf,", text, plain ? ".0" : "");
    if (static_cast<int>(i) % side == side - 1) std::printf("\n");
  }
  std::printf("};\n");
}

// Properties, for the designer's eye (the unit tests hold the pass marks).
void report(const char* name, const std::vector<Pair>& bank) {
  const int n = static_cast<int>(bank.size());
  std::fprintf(stderr, "%s\n", name);
  for (int k = 0; k < n; ++k) {
    const int s = sideOf(bank[k].even);
    const double phi = -k * kPi / n;
    double rmin = 1e9, rmax = 0, best = -1, bestAngle = 0;
    for (int step = 0; step <= 40; ++step) {
      const double w = 2 * kPi * (0.05 + 0.01 * step);
      const double e = std::fabs(response(bank[k].even, false, w * std::cos(phi), w * std::sin(phi)));
      const double o = std::fabs(response(bank[k].odd, true, w * std::cos(phi), w * std::sin(phi)));
      rmin = std::fmin(rmin, o / e);
      rmax = std::fmax(rmax, o / e);
    }
    for (int deg = 0; deg < 1800; ++deg) {
      const double ang = -deg * kPi / 1800, w = 2 * kPi * 0.2;
      const double e = response(bank[k].even, false, w * std::cos(ang), w * std::sin(ang));
      const double o = response(bank[k].odd, true, w * std::cos(ang), w * std::sin(ang));
      if (e * e + o * o > best) best = e * e + o * o, bestAngle = deg / 10.0;
    }
    std::fprintf(stderr, "  %d: sum %.5f centre %.5f ratio %.3f..%.3f peak at -%.1f deg (want -%.1f)\n", k,
                 sumOf(bank[k].even), bank[k].even[s * s / 2], rmin, rmax, bestAngle, k * 180.0 / n);
  }
  double lo = 1e9, hi = -1e9;
  for (int deg = 0; deg < 180; deg += 3)
    for (int step = 0; step <= 30; ++step) {
      const double w = 2 * kPi * 0.01 * step, ang = deg * kPi / 180;
      double r = 0;
      for (const Pair& p : bank) r += response(p.even, false, w * std::cos(ang), w * std::sin(ang));
      lo = std::fmin(lo, r);
      hi = std::fmax(hi, r);
    }
  double dc = 0;
  for (const Pair& p : bank) dc += sumOf(p.even);
  std::fprintf(stderr, "  even sum: %.4f at 0, %.4f..%.4f up to 0.3 cycles/pixel\n", dc, lo, hi);
}

}  // namespace

int main() {
  const std::vector<Pair> b4 = bank4(), b8 = bank8();
  report("orientedKernels4", b4);
  report("orientedKernels8", b8);
  std::printf(
      "// Generated by tools/gen_oriented_kernels.cpp; edit the generator, not this file.\n"
      "#include \"rklib/src/oriented/oriented_kernels.h\"\n\n// clang-format off\n");
  printTable("orientedKernels4", toFloats(b4), 7);
  std::printf("\n");
  printTable("orientedKernels8", toFloats(b8), 9);
  std::printf("// clang-format on\n");
  return 0;
}
