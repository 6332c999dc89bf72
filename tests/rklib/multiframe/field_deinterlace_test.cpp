#include "rklib/src/multiframe/field_deinterlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/interior_gauss.h"
#include "rklib/src/multiframe/motion_search.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/random_image.h"
#include "tests/support/two_x_reference.h"

using namespace rklib;

namespace {

using qvtest::TestFrame;
using qvtest::TestPlane;
using u8 = unsigned char;

// A scene of interlaced video: sample (x, y) of plane p of the progressive frame at field time t, moving by
// (vx, vy) frame pixels and lines per field over a fixed random texture.
struct Scene {
  double vx = 0, vy = 0;
  int maxValue = 255;
  std::uint64_t seed = 1;
  double at(int x, int y, int p, int t) const {
    const double sx = x - vx * t, sy = y - vy * t;
    return texture(sx, sy, p);
  }

 private:
  // A random texture with detail at every scale: bilinear interpolation of a hashed lattice of period 5 (which the
  // line average does not follow) plus a quarter of per-pixel noise. Positions are whole pixels.
  double lattice(long long i, long long j, int p, std::uint64_t salt) const {
    qvtest::Rng rng(seed * 1000003ULL + salt + static_cast<std::uint64_t>(i * 7919 + j * 104729 + p * 15485863));
    return rng.uniform();
  }
  double texture(double x, double y, int p) const {
    const double fx = std::floor(x / 5), fy = std::floor(y / 5);
    const double ax = x / 5 - fx, ay = y / 5 - fy;
    const auto i = static_cast<long long>(fx), j = static_cast<long long>(fy);
    const double v = (1 - ax) * (1 - ay) * lattice(i, j, p, 0) + ax * (1 - ay) * lattice(i + 1, j, p, 0) +
                     (1 - ax) * ay * lattice(i, j + 1, p, 0) + ax * ay * lattice(i + 1, j + 1, p, 0);
    const double n = lattice(std::llround(x), std::llround(y), p, 77);
    return maxValue * (0.1 + 0.6 * v + 0.2 * n);
  }
};

// The records of one member and how to call it.
template <class Field>
struct Member;

template <class T>
struct Member<PIMG<T>> {
  using Image = TestPlane<T>;
  static constexpr int kPlanes = 1;
  static constexpr int kCandidates = 91;
  static PIMG<T> plane(const PIMG<T>& f, int) { return f; }
  // Log: a candidate log, or a workspace (the overload with one).
  template <class Log>
  static int run(const PIMG<T>* const f[9], PIMG<T>* fieldOut, PIMG<T>* linesOut, float b, float c, int d, float x,
                 int diag, Log& log) {
    if constexpr (std::is_same_v<T, short>)
      return sr_DIField_16s(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, d, x, diag,
                            log);
    else
      return sr_DIField_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, d, x, diag,
                           log);
  }
};

template <>
struct Member<PIMG3<u8>> {
  using Image = TestFrame<u8>;
  static constexpr int kPlanes = 3;
  static constexpr int kCandidates = 111;
  static PIMG<u8> plane(const PIMG3<u8>& f, int p) { return qvtest::planeOf(f, p); }
  template <class Log>
  static int run(const PIMG3<u8>* const f[9], PIMG3<u8>* fieldOut, PIMG3<u8>* linesOut, float b, float c, int d,
                 float x, int diag, Log& log) {
    static const float sigmas[2] = {1.0f, 1.0f};
    return sr_DIFieldYCbCr(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, 1.0f, d, x,
                           sigmas, diag, log);
  }
};

// Nine fields of a scene around field time 0 (the centre on the even frame rows), the two outputs (sub-views with
// marked margins) and the truth of the missing lines.
template <class Field>
struct Fields {
  using M = Member<Field>;
  using Sample = std::conditional_t<std::is_same_v<Field, PIMG<short>>, short, u8>;

  int w, h;
  std::vector<std::unique_ptr<typename M::Image>> images;  // centre, t-1 .. t-4, t+1 .. t+4
  typename M::Image fieldOut, linesOut, truth;
  const Field* f[9];
  Field records[9];  // copies of the nine records, for frameIndex

  Fields(int w, int h, const Scene& scene) : w(w), h(h), fieldOut(w, h, 0x33), linesOut(w, h, 0x44), truth(w, h) {
    static const int times[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
    for (int k = 0; k < 9; ++k) {
      images.push_back(std::make_unique<typename M::Image>(w, h));
      const int t = times[k], parity = t & 1;  // odd times have the other parity, one line below
      fill(images.back()->view, scene, t, parity);
      f[k] = &images.back()->view;
      records[k] = *f[k];
    }
    fill(truth.view, scene, 0, 1);
    fill(fieldOut.view, Scene{0, 0, 0}, 0, 0);  // defined starting contents: all 0 but the margins
    fill(linesOut.view, Scene{0, 0, 0}, 0, 0);
  }
  void fill(const Field& img, const Scene& scene, int t, int parity) {
    for (int p = 0; p < M::kPlanes; ++p) {
      const auto pl = M::plane(img, p);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pl.row(y)[x] = static_cast<Sample>(std::lround(scene.at(x, 2 * y + parity, p, t)));
    }
  }
  template <class Log>
  int run(float b, float c, int d, float x, int diag, Log& log) {
    return M::run(f, &fieldOut.view, &linesOut.view, b, c, d, x, diag, log);
  }
  int run(float b, float c, int d, float x, int diag = 0) {
    NoCandidateLog log;
    return run(b, c, d, x, diag, log);
  }
};

template <class Field>
std::vector<int> samples(const Field& img, int planes) {
  std::vector<int> v;
  for (int p = 0; p < planes; ++p) {
    const auto pl = Member<Field>::plane(img, p);
    for (int y = 0; y < pl.height; ++y)
      for (int x = 0; x < pl.width; ++x) v.push_back(pl.row(y)[x]);
  }
  return v;
}

// Rounded mean with ties to even.
int rne2(int a, int b) {
  const int s = a + b;
  const int q = s >> 1;
  return (s & 1) == 0 ? q : (q & 1) == 0 ? q : q + 1;
}

// The 16-bit member works on sample values 128 times the 8-bit ones; its strength is given likewise.
template <class Field>
float unit() {
  return std::is_same_v<Field, PIMG<short>> ? 128.f : 1.f;
}

template <class Field>
class FieldDeinterlace : public ::testing::Test {};
using Members = ::testing::Types<PIMG<short>, PIMG<u8>, PIMG3<u8>>;
TYPED_TEST_SUITE(FieldDeinterlace, Members);

template <class Field>
Scene sceneFor(double vx, double vy, std::uint64_t seed) {
  Scene s;
  s.vx = vx;
  s.vy = vy;
  s.seed = seed;
  s.maxValue = std::is_same_v<Field, PIMG<short>> ? 32000 : 255;
  return s;
}

TYPED_TEST(FieldDeinterlace, RefusesNarrowFieldsAndBadCountsWithCentreCopies) {
  using F = TypeParam;
  struct Case {
    int w, h, d, result;
  };
  const Case cases[] = {{65, 70, 2, 0}, {66, 70, 2, 1}, {70, 65, 2, 0}, {70, 66, 2, 1},
                        {70, 70, 0, 0}, {70, 70, 1, 1}, {70, 70, 6, 1}, {70, 70, 7, 0}};
  for (const Case& c : cases) {
    Fields<F> fs(c.w, c.h, sceneFor<F>(1, 0, 3));
    EXPECT_EQ(fs.run(4.f * unit<F>(), 0.03f, c.d, 0.65f), c.result) << c.w << "x" << c.h << " d " << c.d;
    const auto centre = samples(*fs.f[0], Member<F>::kPlanes);
    EXPECT_EQ(samples(fs.fieldOut.view, Member<F>::kPlanes), centre);
    if (c.result == 0) EXPECT_EQ(samples(fs.linesOut.view, Member<F>::kPlanes), centre);
    EXPECT_TRUE(fs.linesOut.marginIntact());
    EXPECT_TRUE(fs.fieldOut.marginIntact());
  }
}

TYPED_TEST(FieldDeinterlace, HalfStrengthGivesTheInitialEstimate) {
  using F = TypeParam;
  Fields<F> fs(80, 72, sceneFor<F>(2, 0, 5));
  EXPECT_EQ(fs.run(0.5f, 0.03f, 2, 0.65f), 1);
  EXPECT_EQ(samples(fs.fieldOut.view, Member<F>::kPlanes), samples(*fs.f[0], Member<F>::kPlanes));
  const int w = fs.w, h = fs.h;
  for (int p = 0; p < Member<F>::kPlanes; ++p) {
    const auto c = Member<F>::plane(*fs.f[0], p);
    const auto l = Member<F>::plane(fs.linesOut.view, p);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int below = y + 1 < h ? c.row(y + 1)[x] : c.row(y)[x];
        int want = rne2(c.row(y)[x], below);
        if (Member<F>::kPlanes == 3 && x >= 3 && x < w - 3 && y >= 3 && y < h - 3) {
          // The vertical half-row phase filter: taps 1, -32/-43, 500, ... of the (0, 1) kernel.
          static const int k[6][7] = {{0, 1, 4, 5, 4, 1, 0},         {0, 1, -32, -43, -32, 1, 0},
                                      {2, -18, 67, 500, 67, -18, 2}, {2, -18, 67, 500, 67, -18, 2},
                                      {0, 1, -32, -43, -32, 1, 0},   {0, 1, 4, 5, 4, 1, 0}};
          long long s = 0;
          for (int r = 0; r < 6; ++r)
            for (int q = 0; q < 7; ++q) s += k[r][q] * c.row(y - 2 + r)[x - 3 + q];
          want = static_cast<int>(std::nearbyint(static_cast<double>(s) / 1024.0));
          want = want < 0 ? 0 : want > 255 ? 255 : want;
        }
        ASSERT_EQ(l.row(y)[x], want) << "plane " << p << " at " << x << "," << y;
      }
  }
  // Just above half strength the candidates change the work region.
  const auto initial = samples(fs.linesOut.view, Member<F>::kPlanes);
  EXPECT_EQ(fs.run(0.50001f, 0.03f, 2, 0.65f), 1);
  EXPECT_NE(samples(fs.linesOut.view, Member<F>::kPlanes), initial);
}

TYPED_TEST(FieldDeinterlace, BalanceAtTheEndsDropsOneKindOfCandidate) {
  using F = TypeParam;
  const int n = Member<F>::kCandidates;
  struct Case {
    float x;
    int candidates;
  };
  const Case cases[] = {{0.f, 5}, {0.04f, 5}, {0.05f, n}, {0.5f, n}, {0.95f, n}, {0.96f, n - 5}, {1.f, n - 5}};
  std::vector<std::vector<int>> outputs;
  for (const Case& c : cases) {
    Fields<F> fs(72, 70, sceneFor<F>(2, 0, 7));
    CandidateRecorder log;
    EXPECT_EQ(fs.run(4.f * unit<F>(), 0.03f, 2, c.x, 0, log), 1);
    EXPECT_EQ(static_cast<int>(log.candidates().size()), c.candidates) << "balance " << c.x;
    EXPECT_TRUE(log.pending().formers.empty());
    outputs.push_back(samples(fs.linesOut.view, Member<F>::kPlanes));
  }
  EXPECT_EQ(outputs[0], outputs[1]);  // 0 and 0.04: spatial only, S = 64
  EXPECT_EQ(outputs[5], outputs[6]);  // 0.96 and 1: temporal only, T = 64
  EXPECT_NE(outputs[0], outputs[6]);
}

// The candidates in order with what they read: five spatial ones along dx = -2 .. 2, then for each whole offset
// (j, i) a backward and a forward candidate, then the half offsets.
TYPED_TEST(FieldDeinterlace, FormsTheCandidatesInOrderThroughTheSeam) {
  using F = TypeParam;
  constexpr bool kP3 = Member<F>::kPlanes == 3;
  const float b = 4.f * unit<F>(), x = 0.65f;
  Fields<F> fs(96, 80, sceneFor<F>(2, -4, 9));  // 2 pixels right and 2 field lines (4 frame lines) up a field
  CandidateRecorder log;
  ASSERT_EQ(fs.run(b, 0.03f, 3, x, 0, log), 1);
  const auto& cands = log.candidates();
  ASSERT_EQ(static_cast<int>(cands.size()), Member<F>::kCandidates);
  for (const auto& c : cands) {
    EXPECT_EQ(c.lo, 0);
    EXPECT_EQ(c.hi, 2);
    ASSERT_EQ(c.formers.size(), 1u);
  }
  const int m = 32;
  const int S = 83, T = 64;  // balance 0.65
  for (int k = 0; k < 5; ++k) {
    const auto& c = cands[k];
    const int dx = k - 2;
    const char* former = kP3                              ? "diffMapFieldS_8uP3"
                         : std::is_same_v<F, PIMG<short>> ? "diffMapFieldS_16s"
                                                          : "diffMapFieldS_8u";
    EXPECT_STREQ(c.formers[0], former);
    ASSERT_EQ(c.reads.size(), 5u);
    EXPECT_EQ(frameIndex(c.reads[0], fs.f[0], 1), 0);
    EXPECT_EQ(c.reads[0].x, m + dx);
    EXPECT_EQ(c.reads[0].y, m);
    EXPECT_EQ(c.reads[1].x, m - dx);
    EXPECT_EQ(c.reads[1].y, m + 1);
    const int scale = static_cast<int>(std::trunc((dx == -2 || dx == 2 ? 1.1 : 1.0) * S + 0.499));
    const std::vector<int> gains =
        kP3 ? std::vector<int>{64, scale, static_cast<int>(b)} : std::vector<int>{scale, static_cast<int>(b)};
    EXPECT_EQ(c.gains, gains);
  }
  // The global displacement, from the first temporal candidate (j = -R, i = -2, backward: t-1 at (j - gx, i - gy)).
  const int R = kP3 ? 4 : 3;
  const int valueRead = kP3 ? 3 : 2;  // P's position among a temporal map's reads
  const int gx = -R - (cands[5].reads[valueRead].x - m), gy = -2 - (cands[5].reads[valueRead].y - m);
  EXPECT_EQ(gx, 2);
  EXPECT_EQ(gy, -2);
  struct Expect {
    int field;    // index among the nine fields of the value read
    int partner;  // and of the partner
    int px, py, qx, qy, ox, oy;
    double hw, vw;
  };
  std::vector<Expect> want;
  const double H[6] = {1.0, 1.0, 1.05, 1.1, 1.15, 1.2};
  for (int j = -R; j <= R; ++j)
    for (int i = -2; i <= 2; ++i) {
      want.push_back(
          {1, 2, j - gx, i - gy, 2 * j - 2 * gx, 2 * i - 2 * gy, gx - j, gy - i, H[std::abs(j)], H[std::abs(i)]});
      want.push_back(
          {5, 6, j + gx, i + gy, 2 * j + 2 * gx, 2 * i + 2 * gy, -j - gx, -i - gy, H[std::abs(j)], H[std::abs(i)]});
    }
  for (int j : {-3, -1, 1, 3})
    for (int i : {0, 1}) {
      want.push_back({2, 4, j - 2 * gx, i - 2 * gy, 2 * j - 4 * gx, 2 * i - 1 - 4 * gy, 2 * gx - j, 1 + 2 * gy - i,
                      H[std::abs(j)], 1.0});
      want.push_back({6, 8, j + 2 * gx, i + 2 * gy, 2 * j + 4 * gx, 2 * i - 1 + 4 * gy, -j - 2 * gx, 1 - i - 2 * gy,
                      H[std::abs(j)], 1.0});
    }
  ASSERT_EQ(static_cast<int>(want.size()) + 5, Member<F>::kCandidates);
  for (std::size_t n = 0; n < want.size(); ++n) {
    const auto& c = cands[5 + n];
    const Expect& e = want[n];
    const std::string at = "temporal candidate " + std::to_string(n);
    // One-plane reads: Gc, Gs, P, Pg, Qg, Mg. Three-plane: F, Gc, Gs, P, Pg, Q, Qg, Mg.
    ASSERT_EQ(c.reads.size(), kP3 ? 8u : 6u) << at;
    EXPECT_EQ(frameIndex(c.reads[valueRead], fs.records, 9), e.field) << at;
    EXPECT_EQ(c.reads[valueRead].x, m + e.px) << at;
    EXPECT_EQ(c.reads[valueRead].y, m + e.py) << at;
    const auto& q = c.reads[kP3 ? 6 : 4];
    const auto& o = c.reads[kP3 ? 7 : 5];
    EXPECT_EQ(q.x, m + e.qx) << at;
    EXPECT_EQ(q.y, m + e.qy) << at;
    EXPECT_EQ(o.x, m + e.ox) << at;
    EXPECT_EQ(o.y, m + e.oy) << at;
    if (kP3) EXPECT_EQ(frameIndex(c.reads[5], fs.records, 9), e.partner) << at;  // the partner's raw field
    const int scale = static_cast<int>(std::trunc(std::sqrt(e.hw * e.hw + e.vw * e.vw) * T + 0.499));
    EXPECT_EQ(c.gains.back(), scale) << at;
  }
}

TYPED_TEST(FieldDeinterlace, FlatFieldsStayFlat) {
  using F = TypeParam;
  Scene flat;
  flat.maxValue = 0;  // every sample 0, then offset below
  Fields<F> fs(80, 70, flat);
  const int v = std::is_same_v<F, PIMG<short>> ? 12345 : 77;
  for (int k = 0; k < 9; ++k)
    for (int p = 0; p < Member<F>::kPlanes; ++p) {
      const auto pl = Member<F>::plane(*fs.f[k], p);
      for (int y = 0; y < pl.height; ++y)
        for (int x = 0; x < pl.width; ++x) pl.row(y)[x] = static_cast<typename Fields<F>::Sample>(v);
    }
  for (const float x : {0.f, 0.65f, 1.f}) {
    ASSERT_EQ(fs.run(4.f * unit<F>(), 0.03f, 4, x), 1);
    for (const int s : samples(fs.linesOut.view, Member<F>::kPlanes)) ASSERT_EQ(s, v) << "balance " << x;
    for (const int s : samples(fs.fieldOut.view, Member<F>::kPlanes)) ASSERT_EQ(s, v);
  }
}

TYPED_TEST(FieldDeinterlace, PoisonedBlocksDoNotReachTheOutputs) {
  using F = TypeParam;
  std::vector<int> out[2];
  for (int i = 0; i < 2; ++i) {
    Fields<F> fs(90, 76, sceneFor<F>(3, 0, 11));
    prim::hooks::fillNewBlocks(i == 0 ? 0x00 : 0xFF);
    // An empty field output is allocated by the call.
    using Owner = std::conditional_t<Member<F>::kPlanes == 3, ScopedImg<PIMG3<u8>>, ScopedImg<F>>;
    Owner fieldOut;
    NoCandidateLog log;
    const int r = Member<F>::run(fs.f, fieldOut.get(), &fs.linesOut.view, 4.f * unit<F>(), 0.03f, 3, 0.65f, 0, log);
    prim::hooks::fillNewBlocks(-1);
    EXPECT_EQ(r, 1);
    out[i] = samples(fs.linesOut.view, Member<F>::kPlanes);
    const auto field = samples(*fieldOut.get(), Member<F>::kPlanes);
    EXPECT_EQ(field, samples(*fs.f[0], Member<F>::kPlanes));
  }
  EXPECT_EQ(out[0], out[1]);
}

TYPED_TEST(FieldDeinterlace, RefusesShortImagesWithoutWritingTheLines) {
  using F = TypeParam;
  Fields<F> fs(72, 70, sceneFor<F>(1, 0, 13));
  const auto before = samples(fs.linesOut.view, Member<F>::kPlanes);
  F small = fs.linesOut.view;
  small.height -= 1;
  NoCandidateLog log;
  EXPECT_EQ(Member<F>::run(fs.f, &fs.fieldOut.view, &small, 4.f * unit<F>(), 0.03f, 2, 0.65f, 0, log), 0);
  EXPECT_EQ(samples(fs.linesOut.view, Member<F>::kPlanes), before);
  const F* fields[9];
  for (int k = 0; k < 9; ++k) fields[k] = fs.f[k];
  F narrow = *fs.f[7];
  narrow.width -= 1;
  fields[7] = &narrow;
  EXPECT_EQ(Member<F>::run(fields, &fs.fieldOut.view, &fs.linesOut.view, 4.f * unit<F>(), 0.03f, 2, 0.65f, 0, log), 0);
  EXPECT_EQ(samples(fs.linesOut.view, Member<F>::kPlanes), before);
  EXPECT_EQ(samples(fs.fieldOut.view, Member<F>::kPlanes), samples(*fs.f[0], Member<F>::kPlanes));
}

// Outside the work region the lines output keeps the initial estimate, the last line repeating the centre's.
TYPED_TEST(FieldDeinterlace, LinesOutsideTheWorkRegionKeepTheInitialEstimate) {
  using F = TypeParam;
  Fields<F> fs(84, 72, sceneFor<F>(2, 0, 15));
  ASSERT_EQ(fs.run(0.5f, 0.03f, 2, 0.65f), 1);
  const auto initial = samples(fs.linesOut.view, Member<F>::kPlanes);
  ASSERT_EQ(fs.run(4.f * unit<F>(), 0.03f, 2, 0.65f), 1);
  const auto full = samples(fs.linesOut.view, Member<F>::kPlanes);
  const int w = fs.w, h = fs.h;
  for (int p = 0; p < Member<F>::kPlanes; ++p)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool work = x >= 32 && x < w - 32 && y >= 32 && y < h - 32;
        const std::size_t i = (static_cast<std::size_t>(p) * h + y) * w + x;
        if (!work) ASSERT_EQ(full[i], initial[i]) << x << "," << y;
      }
  const auto c = Member<F>::plane(*fs.f[0], 0);
  const auto l = Member<F>::plane(fs.linesOut.view, 0);
  for (int x = 0; x < w; ++x) EXPECT_EQ(l.row(h - 1)[x], c.row(h - 1)[x]);
}

// A still scene: the other-parity fields hold the missing lines, and the candidates find them.
TYPED_TEST(FieldDeinterlace, StillSceneIsRecoveredFromTheNeighbourFields) {
  using F = TypeParam;
  for (const auto& motion : {std::pair<double, double>{0, 0}, std::pair<double, double>{2, 0}}) {
    Fields<F> fs(112, 96, sceneFor<F>(motion.first, motion.second, 17));
    ASSERT_EQ(fs.run(0.5f, 0.03f, 2, 0.65f), 1);
    const auto initial = samples(fs.linesOut.view, Member<F>::kPlanes);
    ASSERT_EQ(fs.run(4.f * unit<F>(), 0.03f, 2, 0.65f), 1);
    const auto full = samples(fs.linesOut.view, Member<F>::kPlanes);
    const auto truth = samples(fs.truth.view, Member<F>::kPlanes);
    double eInitial = 0, eFull = 0;
    const int w = fs.w, h = fs.h;
    for (int y = 32; y < h - 32; ++y)
      for (int x = 32; x < w - 32; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        eInitial += std::abs(initial[i] - truth[i]);
        eFull += std::abs(full[i] - truth[i]);
      }
    EXPECT_LT(eFull, 0.5 * eInitial) << "motion " << motion.first << " " << eFull << " vs " << eInitial;
  }
}

TYPED_TEST(FieldDeinterlace, DiagnosticFlagShowsTheConfidenceInBothOutputs) {
  using F = TypeParam;
  Fields<F> plain(80, 70, sceneFor<F>(2, 0, 19)), diag(80, 70, sceneFor<F>(2, 0, 19));
  ASSERT_EQ(plain.run(4.f * unit<F>(), 0.03f, 2, 0.65f, 0), 1);
  ASSERT_EQ(diag.run(4.f * unit<F>(), 0.03f, 2, 0.65f, 1), 1);
  const int p = Member<F>::kPlanes - 1;  // Cr in the YCbCr member
  const auto a = Member<F>::plane(plain.linesOut.view, p), b = Member<F>::plane(diag.linesOut.view, p);
  const auto fa = Member<F>::plane(plain.fieldOut.view, p), fb = Member<F>::plane(diag.fieldOut.view, p);
  int differ = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool work = x >= 32 && x < 48 && y >= 32 && y < 38;
      if (!work) {
        ASSERT_EQ(a.row(y)[x], b.row(y)[x]);
        ASSERT_EQ(fa.row(y)[x], fb.row(y)[x]);
      } else {
        EXPECT_EQ(b.row(y)[x], fb.row(y)[x]);  // the same map in both
        differ += a.row(y)[x] != b.row(y)[x];
      }
    }
  EXPECT_GT(differ, 0);
}

// One workspace through calls of two sizes, two counts and the diagnostic flag gives what fresh work images give.
TYPED_TEST(FieldDeinterlace, WorkspaceGivesTheResultsOfFreshWorkImages) {
  using F = TypeParam;
  FieldWorkspace<F> ws;
  struct Case {
    int w, h, d, diag;
  };
  const Case cases[] = {{80, 70, 2, 0}, {80, 70, 2, 0}, {80, 70, 3, 0}, {96, 72, 3, 0}, {96, 72, 3, 1}, {80, 70, 2, 0}};
  int seed = 23;
  for (const Case& c : cases) {
    Fields<F> a(c.w, c.h, sceneFor<F>(2, 0, ++seed)), b(c.w, c.h, sceneFor<F>(2, 0, seed));
    NoCandidateLog log;
    ASSERT_EQ(a.run(4.f * unit<F>(), 0.03f, c.d, 0.65f, c.diag, log), 1);
    ASSERT_EQ(b.run(4.f * unit<F>(), 0.03f, c.d, 0.65f, c.diag, ws), 1);
    EXPECT_EQ(samples(a.linesOut.view, Member<F>::kPlanes), samples(b.linesOut.view, Member<F>::kPlanes));
    EXPECT_EQ(samples(a.fieldOut.view, Member<F>::kPlanes), samples(b.fieldOut.view, Member<F>::kPlanes));
  }
}

TYPED_TEST(FieldDeinterlace, AllocationFailureLeavesTheInitialEstimate) {
  using F = TypeParam;
  Fields<F> fs(80, 70, sceneFor<F>(2, 0, 21));
  ASSERT_EQ(fs.run(0.5f, 0.03f, 2, 0.65f), 1);
  const auto initial = samples(fs.linesOut.view, Member<F>::kPlanes);
  prim::hooks::failAllocations(0);
  const long base = prim::hooks::allocationCalls();
  ASSERT_EQ(fs.run(4.f * unit<F>(), 0.03f, 2, 0.65f), 1);
  const long calls = prim::hooks::allocationCalls() - base;
  ASSERT_GT(calls, 2);
  for (const long nth : {1L, calls / 2, calls}) {
    fs.fill(fs.linesOut.view, Scene{0, 0, 0}, 0, 0);
    prim::hooks::failAllocations(static_cast<int>(nth));
    EXPECT_THROW(fs.run(4.f * unit<F>(), 0.03f, 2, 0.65f), MemoryException) << nth;
    prim::hooks::failAllocations(0);
    EXPECT_EQ(samples(fs.linesOut.view, Member<F>::kPlanes), initial) << nth;
    EXPECT_EQ(samples(fs.fieldOut.view, Member<F>::kPlanes), samples(*fs.f[0], Member<F>::kPlanes));
  }
}

// ---- A reference of the blend, composed from the definitions: the field maps of the step-by-step reference, a
// per-pixel sorted insertion, the clamp of the spatial slots and the blend's closed form in the accumulator's float
// order. The initial estimate, the 3x3 smoothing and the displacement search are the library's own (each checked on
// its own).

namespace ref = qvtest::ref;

struct RefSlot {
  int cost, payload, value[3];
};

template <class Field>
ref::Frame refFrame(const Field& f) {
  if constexpr (std::is_same_v<Field, PIMG3<u8>>)
    return ref::fromRecord(f);
  else
    return ref::Frame{ref::fromRecord(f)};
}

// The lines output a call with (b, c, d, x) gives, from the fields alone.
template <class Field>
std::vector<int> composedLines(Fields<Field>& in, float b, float c, int d, float x) {
  using M = Member<Field>;
  using Sample = typename Fields<Field>::Sample;
  constexpr bool k16 = std::is_same_v<Sample, short>;
  constexpr bool planes3 = M::kPlanes == 3;
  constexpr ref::Depth depth = k16 ? ref::Depth::k16 : ref::Depth::k8;
  constexpr int empty = k16 ? 32767 : 255;
  const int w = in.w, h = in.h, m = kFieldMargin, rw = w - 2 * m, rh = h - 2 * m;
  const int cg = planes3 ? 64 : -1;  // the chroma weight 1.0 of Member<PIMG3<u8>>
  const float sigma = 1.0f;

  // The initial estimate, as a call that asks for nothing more leaves it.
  EXPECT_EQ(in.run(0.5f, c, d, x), 1);
  const ref::Frame est = refFrame(in.linesOut.view);
  std::vector<ref::Frame> F;  // centre, t-1 .. t-4, t+1 .. t+4
  for (int k = 0; k < 9; ++k) F.push_back(refFrame(*in.f[k]));

  // The ten smoothed images in the search's order: centre, estimate, t-1 .. t-4, t+1 .. t+4.
  std::vector<std::unique_ptr<TestPlane<Sample>>> smooth;
  const PIMG<Sample>* g[10];
  std::vector<ref::Plane> G;
  for (int k = 0; k < 10; ++k) {
    smooth.push_back(std::make_unique<TestPlane<Sample>>(w, h, Sample(0)));
    const Field* src = k == 0 ? in.f[0] : k == 1 ? &in.linesOut.view : in.f[k - 1];
    if constexpr (planes3)
      gauss3x3_8uP3Y(src, &smooth.back()->view);
    else if constexpr (k16)
      gauss3x3_16s(src, &smooth.back()->view);
    else
      gauss3x3_8u(src, &smooth.back()->view);
    g[k] = &smooth.back()->view;
    G.push_back(ref::fromRecord(smooth.back()->view));
  }
  const ref::Plane &Gc = G[0], &Gs = G[1];

  std::vector<std::vector<RefSlot>> slots(static_cast<std::size_t>(rw) * rh,
                                          std::vector<RefSlot>(d, RefSlot{empty, empty, {0, 0, 0}}));
  const auto insert = [&](const ref::FieldOut& o) {
    for (int i = 0; i < rw * rh; ++i) {
      auto& s = slots[i];
      const int cost = o.cost.v[i];
      int at = 0;
      while (at < d && s[at].cost <= cost) ++at;
      if (at == d) continue;
      for (int j = d - 1; j > at; --j) s[j] = s[j - 1];
      s[at] = RefSlot{cost, o.payload.v[i], {0, 0, 0}};
      for (int p = 0; p < M::kPlanes; ++p) s[at].value[p] = o.value[p].v[i];
    }
  };

  if (static_cast<double>(x) < 0.95) {
    const int S = x < 0.5f ? 64 : static_cast<int>(128.f * x);
    const int pen = static_cast<int>(b);
    for (int k = 0; k < 5; ++k) {
      const int dx = kFieldSpatialColumns[k];
      const int scale = static_cast<int>(static_cast<double>(kFieldSpatialWeights[k]) * S + 0.499);
      insert(ref::fieldS(F[0], Gc, Gs, rw, rh, sigma, cg, scale, pen, m, m, m + dx, m, m - dx, m + 1, false, depth));
    }
  }
  // The clamp into the centre samples above and below the missing line (whole pixels picked by their luma).
  for (int y = 0; y < rh; ++y)
    for (int xx = 0; xx < rw; ++xx) {
      const int a = F[0][0].at(m + xx, m + y), bl = F[0][0].at(m + xx, m + y + 1);
      const int lo = a < bl ? 0 : 1, hi = a > bl ? 0 : 1;  // the row below unless the centre row is beyond it
      for (RefSlot& s : slots[static_cast<std::size_t>(y) * rw + xx]) {
        if (s.value[0] > F[0][0].at(m + xx, m + y + hi))
          for (int p = 0; p < M::kPlanes; ++p) s.value[p] = F[0][p].at(m + xx, m + y + hi);
        if (s.value[0] < F[0][0].at(m + xx, m + y + lo))
          for (int p = 0; p < M::kPlanes; ++p) s.value[p] = F[0][p].at(m + xx, m + y + lo);
      }
    }
  if (static_cast<double>(x) > 0.05) {
    int gx = 0, gy = 0;
    const ImgSize block = makeSize(w - 40, h - 40);
    if constexpr (k16)
      searchMotion8_16s(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], 20, 20, &block, 4, 4, &gx, &gy);
    else
      searchMotion8_8u(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], 20, 20, &block, 4, 4, &gx, &gy);
    const int T = x > 0.5f ? 64 : static_cast<int>(128.f * (1.f - x));
    // Field k of F (1 .. 4: t-1 .. t-4, 5 .. 8: t+1 .. t+4) and its smoothed image G[k + 1].
    const auto candidate = [&](int scale, int v, int vx, int vy, int q, int qx, int qy, int o, int ox, int oy) {
      insert(ref::fieldT(F[0], Gc, Gs, m, m, rw, rh, sigma, cg, scale, F[v], G[v + 1], m + vx, m + vy, F[q], G[q + 1],
                         m + qx, m + qy, G[o + 1], m + ox, m + oy, depth));
    };
    const auto scaleOf = [&](float hw, float vw) {
      return static_cast<int>(static_cast<double>(std::sqrt(hw * hw + vw * vw)) * T + 0.499);
    };
    const int R = planes3 ? 4 : 3;
    for (int j = -R; j <= R; ++j)
      for (int i = -2; i <= 2; ++i) {
        const int scale = scaleOf(kFieldTemporalH[std::abs(j)], kFieldTemporalV[std::abs(i)]);
        candidate(scale, 1, j - gx, i - gy, 2, 2 * j - 2 * gx, 2 * i - 2 * gy, 5, gx - j, gy - i);
        candidate(scale, 5, j + gx, i + gy, 6, 2 * j + 2 * gx, 2 * i + 2 * gy, 1, -j - gx, -i - gy);
      }
    for (const int j : {-3, -1, 1, 3})
      for (const int i : {0, 1}) {
        const int scale = scaleOf(kFieldHalfH[std::abs(j)], kFieldHalfV[0]);
        candidate(scale, 2, j - 2 * gx, i - 2 * gy, 4, 2 * j - 4 * gx, 2 * i - 1 - 4 * gy, 6, 2 * gx - j,
                  1 + 2 * gy - i);
        candidate(scale, 6, j + 2 * gx, i + 2 * gy, 8, 2 * j + 4 * gx, 2 * i - 1 + 4 * gy, 2, -j - 2 * gx,
                  1 - i - 2 * gy);
      }
  }

  // The blend of the estimate (weight 255 c, or c in 16 bits) and the slots weighed by their payloads against b.
  ref::Frame out = est;
  const float P = k16 ? c : 255.f * c;
  for (int y = 0; y < rh; ++y)
    for (int xx = 0; xx < rw; ++xx) {
      float total = P, sum[3];
      for (int p = 0; p < M::kPlanes; ++p) sum[p] = static_cast<float>(est[p].at(m + xx, m + y)) * P;
      for (const RefSlot& s : slots[static_cast<std::size_t>(y) * rw + xx]) {
        float wgt = 0.f;
        if (s.cost != empty) {
          if constexpr (k16) {
            wgt = ref::curveWeight(static_cast<float>(std::max(s.payload, 1)), b, 131072.f, 1e-11f);
          } else if (s.payload < 255) {
            const double r = s.payload / static_cast<double>(b);
            wgt = static_cast<float>(static_cast<int>(255.0 * std::exp(-(r * r))));
          }
        }
        total += wgt;
        for (int p = 0; p < M::kPlanes; ++p) sum[p] += wgt * static_cast<float>(s.value[p]);
      }
      const float r = 1.f / total;
      for (int p = 0; p < M::kPlanes; ++p)
        out[p].at(m + xx, m + y) = ref::sat(std::llrint(std::nearbyint(sum[p] * r)), depth);
    }
  std::vector<int> v;
  for (int p = 0; p < M::kPlanes; ++p) v.insert(v.end(), out[p].v.begin(), out[p].v.end());
  return v;
}

TYPED_TEST(FieldDeinterlace, BlendEqualsTheComposedReference) {
  using Field = TypeParam;
  struct Case {
    double vx, vy;
    float b, c;
    int d;
    float x;
  };
  const Case cases[] = {
      {1, 0, 4, 0.03f, 3, 0.65f},   // the engine's settings of strength, prior weight and balance
      {-2, 1, 9, 0.5f, 6, 0.3f},    // temporal costs dearer, every slot
      {0, 0, 3, 0.1f, 2, 0.0f},     // spatial candidates only
      {2, -1, 6, 0.02f, 1, 0.96f},  // temporal candidates only
  };
  for (const Case& cs : cases) {
    Fields<Field> in(96, 84, sceneFor<Field>(cs.vx, cs.vy, 11));
    const float b = cs.b * unit<Field>();
    const std::vector<int> expected = composedLines(in, b, cs.c, cs.d, cs.x);
    ASSERT_EQ(in.run(b, cs.c, cs.d, cs.x), 1);
    const std::vector<int> got = samples(in.linesOut.view, Member<Field>::kPlanes);
    ASSERT_EQ(got.size(), expected.size());
    std::size_t differ = 0, first = got.size();
    for (std::size_t i = 0; i < got.size(); ++i)
      if (got[i] != expected[i]) {
        ++differ;
        first = std::min(first, i);
      }
    EXPECT_EQ(differ, 0u) << "motion " << cs.vx << "," << cs.vy << " balance " << cs.x << ": first at sample " << first;
  }
}


// The temporal candidates split over bands of rows give the bytes of the whole region: bands of one or two rows,
// heights that no band count divides, with the band tasks on a team of threads or on the calling thread alone, and
// one workspace throughout (band images left over from larger bands).
template <class Field>
class FieldDeinterlaceBands : public ::testing::Test {
 protected:
  void TearDown() override { hooks::forceFieldBands(0); }
};
using OnePlaneMembers = ::testing::Types<PIMG<short>, PIMG<u8>>;
TYPED_TEST_SUITE(FieldDeinterlaceBands, OnePlaneMembers);

TYPED_TEST(FieldDeinterlaceBands, BandsGiveTheBytesOfTheWholeRegion) {
  using F = TypeParam;
  struct Case {
    int w, h, d, diag;
    double vx, vy;
  };
  // Work regions (w - 64) x (h - 64): 2, 5, 11, 19 and 37 rows.
  const Case cases[] = {{66, 66, 2, 0, 1, 0}, {71, 69, 3, 0, 2, -4}, {97, 75, 6, 1, -1, 2},
                        {83, 83, 1, 0, 3, 2}, {130, 101, 3, 0, 2, 0}};
  FieldWorkspace<F> ws;
  int seed = 40;
  for (const Case& c : cases) {
    const Scene scene = sceneFor<F>(c.vx, c.vy, ++seed);
    Fields<F> whole(c.w, c.h, scene);
    hooks::forceFieldBands(1);
    ASSERT_EQ(whole.run(4.f * unit<F>(), 0.03f, c.d, 0.65f, c.diag), 1);
    for (const int bands : {2, 3, 7})
      for (const bool team : {false, true}) {
        Fields<F> split(c.w, c.h, scene);
        hooks::forceFieldBands(bands);
        int result = 0;
        if (team) {
#pragma omp parallel num_threads(4)
#pragma omp single
          result = split.run(4.f * unit<F>(), 0.03f, c.d, 0.65f, c.diag, ws);
        } else {
          result = split.run(4.f * unit<F>(), 0.03f, c.d, 0.65f, c.diag, ws);
        }
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(bands) +
                                  " bands" + (team ? " on a team" : "");
        ASSERT_EQ(result, 1) << where;
        EXPECT_EQ(samples(split.linesOut.view, 1), samples(whole.linesOut.view, 1)) << where;
        EXPECT_EQ(samples(split.fieldOut.view, 1), samples(whole.fieldOut.view, 1)) << where;
        EXPECT_TRUE(split.linesOut.marginIntact()) << where;
      }
  }
}

}  // namespace
