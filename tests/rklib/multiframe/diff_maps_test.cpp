/*
 * Checks the multiframe diff-map members against the step-by-step references in qvtest::ref, then
 * pins down single properties the kernels rely on. The reference tests let Draw pick a region
 * size, read positions, gains, offset and sigma, fill frames larger than the region with random
 * samples, call a member and compare its outputs sample by sample through expectPlane or
 * expectFrame. After each call they check that output and work records still have intact margins,
 * so a member that writes outside its region fails. The property tests trace exact numbers on
 * small hand-built images or on PairSetup. The last groups check independence from what freshly
 * allocated records held, and the CandidateRecorder form of a member.
 */
#include "rklib/src/multiframe/diff_maps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/region_steps.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::Rng;
using qvtest::TestFrame;
using qvtest::TestPlane;
namespace ref = qvtest::ref;
using u8 = unsigned char;

// With read positions drawn from 1 to 2 * kMargin - 1, a window of width w starting at x = 11 ends
// at w + 10, so every read window stays inside the w + 12 wide frame with at least one spare
// sample on each side.
constexpr int kMargin = 6;  // frames are this much larger than the region on every side

// One random draw of a member's geometry and parameters.
struct Draw {
  // Each side comes from the sizes table, so 1 x 1 regions and regions too small for the inner
  // filter rings are drawn as well.
  int w, h;
  int pos[10][2];  // read positions inside the frames
  int chromaGain, lumaGain, offset;
  float sigma;
  // The draw index; it derives the image seeds and is printed by what().
  std::uint64_t seed;

  // Every field comes from rng in a fixed order, so the Rng seed of a test fixes all of its draws;
  // changing the number or order of calls here shifts every later draw.
  Draw(Rng& rng, std::uint64_t s) : seed(s) {
    static const int sizes[] = {1, 2, 3, 4, 5, 6, 7, 9, 13};
    w = sizes[rng.uniformInt(0, 8)];
    h = sizes[rng.uniformInt(0, 8)];
    for (auto& p : pos) {
      p[0] = rng.uniformInt(1, 2 * kMargin - 1);
      p[1] = rng.uniformInt(1, 2 * kMargin - 1);
    }
    // The table sits on both sides of the thresholds the property tests below pin down: 8 and 9
    // for the chroma gain, 63, 64 and 65 for the luma gain.
    static const int gains[] = {0, 8, 9, 32, 63, 64, 65, 96, 128, 255};
    chromaGain = gains[rng.uniformInt(0, 9)];
    lumaGain = gains[rng.uniformInt(0, 9)];
    // Zero in one of four draws (uniformInt(0, 3) == 0), otherwise 1 to 255, so 60 draws see about
    // fifteen zero offsets.
    offset = rng.uniformInt(0, 3) == 0 ? 0 : rng.uniformInt(1, 255);
    static const float sigmas[] = {0.5f, 0.8f, 0.81f, 1.0f, 1.5f, 2.0f};
    sigma = sigmas[rng.uniformInt(0, 5)];
  }
  // For example w = 5 gives a 17-wide frame.
  int fw() const { return w + 2 * kMargin; }
  int fh() const { return h + 2 * kMargin; }
  // Failure label holding the seed, size, gains and sigma; the offset and read positions are not
  // printed.
  std::string what() const {
    return "seed " + std::to_string(seed) + " " + std::to_string(w) + "x" + std::to_string(h) + " cg " +
           std::to_string(chromaGain) + " lg " + std::to_string(lumaGain) + " sigma " + std::to_string(sigma);
  }
};

// Converts the kernel record to a ref::Plane and stops at the first mismatch; since ASSERT_
// returns only from this function, the calling test goes on to its other checks.
template <class T>
void expectPlane(const PIMG<T>& got, const ref::Plane& want, const std::string& what) {
  const ref::Plane g = ref::fromRecord(got);
  ASSERT_EQ(g.w, want.w) << what;
  ASSERT_EQ(g.h, want.h) << what;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) ASSERT_EQ(g.at(x, y), want.at(x, y)) << what << " at " << x << "," << y;
}
// Views each of the three planes as a one-plane record with the frame's shared step, width and
// height, so all planes are compared at the same size.
template <class T>
void expectFrame(const PIMG3<T>& got, const ref::Frame& want, const std::string& what) {
  for (int k = 0; k < 3; ++k)
    expectPlane(PIMG<T>{got.data[k], got.step, got.width, got.height}, want[k], what + " plane " + std::to_string(k));
}

// Draws per test; one draw may run several members.
constexpr int kDraws = 60;

// ---- Pair maps against the step-by-step references.

template <class T>
void checkOnePlanePairMaps() {
  // short records are the 16-bit case; lo and hi bound the random samples, spanning the signed
  // range there and bytes otherwise.
  const bool wide = sizeof(T) == 2;
  const double lo = wide ? -32768 : 0, hi = wide ? 32768 : 256;
  const ref::Depth depth = wide ? ref::Depth::k16 : ref::Depth::k8;
  // Different Rng seeds give the two depths different draws.
  Rng rng(wide ? 16 : 8);
  for (int i = 0; i < kDraws; ++i) {
    const Draw d(rng, i);
    TestPlane<T> R(d.fw(), d.fh()), P(d.fw(), d.fh()), Q(d.fw(), d.fh());
    // Seeds 3 * seed + 1 to + 3 never repeat across draws; draw 2 uses 7, 8 and 9.
    R.random(lo, hi, d.seed * 3 + 1);
    P.random(lo, hi, d.seed * 3 + 2);
    Q.random(lo, hi, d.seed * 3 + 3);
    // For example, gain 255 becomes 765.
    const int g = wide ? d.lumaGain * 3 : d.lumaGain;  // 16-bit gains reach beyond a byte
    // two = 1 runs the two-candidate member, whose reference reads P in the place of Q; two = 0
    // runs the three-candidate member.
    for (int two = 0; two < 2; ++two) {
      // The outputs are made afresh for each call, so the margin checks cover that call alone.
      TestPlane<T> cost(d.w, d.h), value(d.w, d.h), work1(d.w, d.h), work2(d.w, d.h);
      const auto& q = two ? P : Q;
      if constexpr (sizeof(T) == 2) {
        if (two)
          diffMap2_16s(&R.view, &P.view, static_cast<short>(g), d.pos[0][0], d.pos[0][1], d.pos[1][0], d.pos[1][1],
                       d.pos[2][0], d.pos[2][1], &cost.view, &value.view, &work1.view, &work2.view);
        else
          diffMap3_16s(&R.view, &P.view, &Q.view, static_cast<short>(g), d.pos[0][0], d.pos[0][1], d.pos[1][0],
                       d.pos[1][1], d.pos[2][0], d.pos[2][1], &cost.view, &value.view, &work1.view, &work2.view);
      } else {
        if (two)
          diffMap2_8u(&R.view, &P.view, static_cast<u8>(g), d.pos[0][0], d.pos[0][1], d.pos[1][0], d.pos[1][1],
                      d.pos[2][0], d.pos[2][1], &cost.view, &value.view, &work1.view, &work2.view);
        else
          diffMap3_8u(&R.view, &P.view, &Q.view, static_cast<u8>(g), d.pos[0][0], d.pos[0][1], d.pos[1][0], d.pos[1][1],
                      d.pos[2][0], d.pos[2][1], &cost.view, &value.view, &work1.view, &work2.view);
      }
      // One-plane lists; -1 stands where the three-plane form takes a chroma gain and, as in the
      // three-plane test, where a Gauss-tail form takes sigma.
      const auto want = ref::pairMap({R.ref()}, {P.ref()}, {q.ref()}, -1, g, -1.f, d.pos[0][0], d.pos[0][1],
                                     d.pos[1][0], d.pos[1][1], d.pos[2][0], d.pos[2][1], d.w, d.h, depth);
      const std::string what = d.what() + (two ? " diffMap2" : " diffMap3");
      expectPlane(cost.view, want.cost, what + " cost");
      expectPlane(work1.view, want.work1, what + " work1");
      expectPlane(value.view, want.value[0], what + " value");
      // The content of work2 is not compared, only its margins.
      EXPECT_TRUE(cost.marginIntact() && value.marginIntact() && work1.marginIntact() && work2.marginIntact()) << what;
    }
  }
}

TEST(DiffMaps, OnePlanePairMapsMatchTheStepByStepReference8u) {
  checkOnePlanePairMaps<u8>();
}
TEST(DiffMaps, OnePlanePairMapsMatchTheStepByStepReference16s) {
  checkOnePlanePairMaps<short>();
}

TEST(DiffMaps, ThreePlanePairMapsMatchTheStepByStepReference) {
  Rng rng(3);
  for (int i = 0; i < kDraws; ++i) {
    const Draw d(rng, i);
    TestFrame<u8> R(d.fw(), d.fh()), P(d.fw(), d.fh()), Q(d.fw(), d.fh());
    R.random(0, 256, d.seed * 3 + 1);
    P.random(0, 256, d.seed * 3 + 2);
    Q.random(0, 256, d.seed * 3 + 3);
    for (int variant = 0; variant < 4; ++variant) {  // 3, 2, 3G, 2G
      // Odd variants are the two-candidate forms and variants 2 and 3 the Gauss-tail forms; only
      // those two pass sigma to the reference.
      const bool two = variant % 2 == 1, gaussTail = variant >= 2;
      TestPlane<u8> cost(d.w, d.h), work1(d.w, d.h), work2(d.w, d.h);
      TestFrame<u8> value(d.w, d.h);
      const u8 cg = static_cast<u8>(d.chromaGain), lg = static_cast<u8>(d.lumaGain);
      // Each points at an x then a y; the two-candidate forms still take q and read P there.
      const int* r = d.pos[0];
      const int* p = d.pos[1];
      const int* q = d.pos[2];
      switch (variant) {
        case 0:
          diffMap3_8uP3(&R.view, &P.view, &Q.view, cg, lg, r[0], r[1], p[0], p[1], q[0], q[1], &cost.view, &value.view,
                        &work1.view, &work2.view);
          break;
        case 1:
          diffMap2_8uP3(&R.view, &P.view, cg, lg, r[0], r[1], p[0], p[1], q[0], q[1], &cost.view, &value.view,
                        &work1.view, &work2.view);
          break;
        case 2:
          diffMap3G_8uP3(&R.view, &P.view, &Q.view, d.sigma, cg, lg, r[0], r[1], p[0], p[1], q[0], q[1], &cost.view,
                         &value.view, &work1.view, &work2.view);
          break;
        default:
          diffMap2G_8uP3(&R.view, &P.view, d.sigma, cg, lg, r[0], r[1], p[0], p[1], q[0], q[1], &cost.view, &value.view,
                         &work1.view, &work2.view);
      }
      // For two-candidate variants the reference gets P twice, the second copy read at q, as
      // diffMap2_8uP3 is handed it.
      const auto want =
          ref::pairMap(R.ref(), P.ref(), two ? P.ref() : Q.ref(), d.chromaGain, d.lumaGain, gaussTail ? d.sigma : -1.f,
                       r[0], r[1], p[0], p[1], q[0], q[1], d.w, d.h, ref::Depth::k8);
      const std::string what = d.what() + " variant " + std::to_string(variant);
      expectPlane(cost.view, want.cost, what + " cost");
      expectPlane(work1.view, want.work1, what + " work1");
      expectFrame(value.view, want.value, what + " value");
      EXPECT_TRUE(cost.marginIntact() && value.marginIntact() && work1.marginIntact() && work2.marginIntact()) << what;
    }
  }
}

TEST(DiffMaps, ReferenceSumMaxAndSelfMapsMatchTheStepByStepReference) {
  Rng rng(5);
  for (int i = 0; i < kDraws; ++i) {
    const Draw d(rng, i);
    // Eight inputs per draw from seeds 7 * seed + 1 to + 8, disjoint across draws.
    TestFrame<u8> R(d.fw(), d.fh()), P(d.fw(), d.fh()), Q(d.fw(), d.fh()), VP(d.fw(), d.fh()), VQ(d.fw(), d.fh());
    R.random(0, 256, d.seed * 7 + 1);
    P.random(0, 256, d.seed * 7 + 2);
    Q.random(0, 256, d.seed * 7 + 3);
    VP.random(0, 256, d.seed * 7 + 4);
    VQ.random(0, 256, d.seed * 7 + 5);
    TestPlane<u8> G1(d.fw(), d.fh()), G2(d.fw(), d.fh()), G3(d.fw(), d.fh());
    G1.random(0, 256, d.seed * 7 + 6);
    G2.random(0, 256, d.seed * 7 + 7);
    G3.random(0, 256, d.seed * 7 + 8);
    const u8 cg = static_cast<u8>(d.chromaGain), lg = static_cast<u8>(d.lumaGain);
    // Region size for the members that take an ImgSize; the inputs are the larger frames.
    const ImgSize size{d.w, d.h};
    const int* r = d.pos[0];
    const int* p = d.pos[1];
    const int* q = d.pos[2];
    const std::string what = d.what();
    {
      TestPlane<u8> cost(d.w, d.h), work(d.w, d.h);
      TestFrame<u8> value(d.w, d.h);
      // Ref reads R at r, P at p and Q at q; work is scratch and only its margins are checked.
      diffMapRef_8uP3(&R.view, &size, d.sigma, cg, lg, r[0], r[1], &P.view, p[0], p[1], &Q.view, q[0], q[1], &cost.view,
                      &value.view, &work.view);
      const auto want =
          ref::refMap(R.ref(), d.w, d.h, d.sigma, cg, lg, r[0], r[1], P.ref(), p[0], p[1], Q.ref(), q[0], q[1]);
      expectPlane(cost.view, want.cost, what + " Ref cost");
      expectFrame(value.view, want.value, what + " Ref value");
      EXPECT_TRUE(cost.marginIntact() && work.marginIntact() && value.marginIntact());
    }
    for (int two = 0; two < 2; ++two) {
      TestPlane<u8> cost(d.w, d.h), pair(d.w, d.h);
      TestFrame<u8> value(d.w, d.h);
      // Sum2 takes an offset and one value frame, so its reference gets P and VP twice; Sum3 has
      // no offset argument and its reference gets 0 there.
      if (two)
        diffMapSum2_8uP3(&R.view, &P.view, &VP.view, d.sigma, cg, lg, static_cast<u8>(d.offset), r[0], r[1], p[0], p[1],
                         q[0], q[1], &cost.view, &value.view, &pair.view);
      else
        diffMapSum3_8uP3(&R.view, &P.view, &Q.view, &VP.view, &VQ.view, d.sigma, cg, lg, r[0], r[1], p[0], p[1], q[0],
                         q[1], &cost.view, &value.view, &pair.view);
      const auto want = two ? ref::sumMap(R.ref(), P.ref(), P.ref(), VP.ref(), VP.ref(), d.sigma, cg, lg, d.offset,
                                          r[0], r[1], p[0], p[1], q[0], q[1], d.w, d.h)
                            : ref::sumMap(R.ref(), P.ref(), Q.ref(), VP.ref(), VQ.ref(), d.sigma, cg, lg, 0, r[0], r[1],
                                          p[0], p[1], q[0], q[1], d.w, d.h);
      expectPlane(cost.view, want.cost, what + " Sum cost " + std::to_string(two));
      // The member's pair output is compared with the reference's work1 plane.
      expectPlane(pair.view, want.work1, what + " Sum pair " + std::to_string(two));
      expectFrame(value.view, want.value, what + " Sum value " + std::to_string(two));
      EXPECT_TRUE(cost.marginIntact() && pair.marginIntact() && value.marginIntact());
    }
    {
      TestPlane<u8> cost(d.w, d.h), rough(d.w, d.h), work(d.w, d.h);
      TestFrame<u8> value(d.w, d.h);
      // Max needs four further read positions, pos[3] to pos[6].
      const int* a = d.pos[3];
      const int* b = d.pos[4];
      const int* c = d.pos[5];
      const int* e = d.pos[6];
      // G1 takes the base place R has in Ref, with G2 read at b and at c and G3 at e.
      diffMapMax_8uP3(&G1.view, &size, d.sigma, cg, lg, &P.view, p[0], p[1], &Q.view, q[0], q[1], a[0], a[1], &G2.view,
                      b[0], b[1], c[0], c[1], &G3.view, e[0], e[1], &cost.view, &rough.view, &value.view, &work.view);
      const auto want = ref::maxMap(G1.ref(), d.w, d.h, d.sigma, cg, lg, P.ref(), p[0], p[1], Q.ref(), q[0], q[1], a[0],
                                    a[1], G2.ref(), b[0], b[1], c[0], c[1], G3.ref(), e[0], e[1]);
      expectPlane(cost.view, want.cost, what + " Max cost");
      expectPlane(rough.view, want.work1, what + " Max rough");
      expectFrame(value.view, want.value, what + " Max value");
      EXPECT_TRUE(cost.marginIntact() && rough.marginIntact() && work.marginIntact() && value.marginIntact());
    }
    {
      TestPlane<u8> cost(d.w, d.h), rough(d.w, d.h), work(d.w, d.h);
      TestFrame<u8> value(d.w, d.h);
      // Self reads the single frame P at two positions, p and q.
      diffMapSelf_8uP3(&P.view, &size, d.sigma, cg, lg, p[0], p[1], q[0], q[1], &cost.view, &rough.view, &value.view,
                       &work.view);
      const auto want = ref::selfMap(P.ref(), d.w, d.h, d.sigma, cg, lg, p[0], p[1], q[0], q[1]);
      expectPlane(cost.view, want.cost, what + " Self cost");
      expectPlane(rough.view, want.work1, what + " Self rough");
      expectFrame(value.view, want.value, what + " Self value");
      EXPECT_TRUE(cost.marginIntact() && rough.marginIntact() && work.marginIntact() && value.marginIntact());
    }
  }
}

// ---- Field maps.

template <class T>
void checkOnePlaneFieldMaps() {
  const bool wide = sizeof(T) == 2;
  const double lo = wide ? -32768 : 0, hi = wide ? 32768 : 256;
  const ref::Depth depth = wide ? ref::Depth::k16 : ref::Depth::k8;
  Rng rng(wide ? 61 : 62);
  for (int i = 0; i < kDraws; ++i) {
    const Draw d(rng, i);
    // Seven one-plane inputs of frame size; F feeds only the FieldS member.
    TestPlane<T> F(d.fw(), d.fh()), Gc(d.fw(), d.fh()), Gs(d.fw(), d.fh()), P(d.fw(), d.fh()), Pg(d.fw(), d.fh()),
        Qg(d.fw(), d.fh()), Mg(d.fw(), d.fh());
    // ++s before each use gives seeds s + 1 to s + 7, disjoint across draws since 7 < 11.
    std::uint64_t s = d.seed * 11;
    for (auto* img : {&F, &Gc, &Gs, &P, &Pg, &Qg, &Mg}) img->random(lo, hi, ++s);
    const ImgSize size{d.w, d.h};
    // The 16-bit scale reaches 765, as in the pair maps.
    const int scale = wide ? d.lumaGain * 3 : d.lumaGain;
    // 16-bit penalties span -6000 (offset 0) to 6750 (offset 255), so negative ones occur; 8-bit
    // ones are the offset itself, 0 to 255.
    const int pen = wide ? d.offset * 50 - 6000 : d.offset;
    const int* p0 = d.pos[0];
    const int* p = d.pos[1];
    const int* q = d.pos[2];
    const int* m = d.pos[3];
    const std::string what = d.what() + " scale " + std::to_string(scale);
    {
      TestPlane<T> cost(d.w, d.h), payload(d.w, d.h), value(d.w, d.h), scratch(d.w, d.h);
      // FieldT gets nullptr for the F frame and for the Q and M sample frames; the reference gets
      // empty lists for F and Q, sigma 0 and chroma gain -1.
      if constexpr (sizeof(T) == 2)
        diffMapFieldT_16s(nullptr, &Gc.view, &Gs.view, p0[0], p0[1], &size, static_cast<short>(scale), &P.view,
                          &Pg.view, p[0], p[1], nullptr, &Qg.view, q[0], q[1], nullptr, &Mg.view, m[0], m[1],
                          &cost.view, &payload.view, &value.view, &scratch.view);
      else
        diffMapFieldT_8u(nullptr, &Gc.view, &Gs.view, p0[0], p0[1], &size, static_cast<u8>(scale), &P.view, &Pg.view,
                         p[0], p[1], nullptr, &Qg.view, q[0], q[1], nullptr, &Mg.view, m[0], m[1], &cost.view,
                         &payload.view, &value.view, &scratch.view);
      const auto want = ref::fieldT({}, Gc.ref(), Gs.ref(), p0[0], p0[1], d.w, d.h, 0.f, -1, scale, {P.ref()}, Pg.ref(),
                                    p[0], p[1], {}, Qg.ref(), q[0], q[1], Mg.ref(), m[0], m[1], depth);
      expectPlane(cost.view, want.cost, what + " FieldT cost");
      expectPlane(payload.view, want.payload, what + " FieldT payload");
      expectPlane(value.view, want.value[0], what + " FieldT value");
      EXPECT_TRUE(cost.marginIntact() && payload.marginIntact() && value.marginIntact() && scratch.marginIntact());
    }
    {
      TestPlane<T> cost(d.w, d.h), payload(d.w, d.h), value(d.w, d.h);
      if constexpr (sizeof(T) == 2)
        diffMapFieldS_16s(&F.view, &Gc.view, &Gs.view, &size, static_cast<short>(scale), static_cast<short>(pen), p0[0],
                          p0[1], p[0], p[1], q[0], q[1], &cost.view, &payload.view, &value.view, nullptr);
      else
        diffMapFieldS_8u(&F.view, &Gc.view, &Gs.view, &size, static_cast<u8>(scale), static_cast<u8>(pen), p0[0], p0[1],
                         p[0], p[1], q[0], q[1], &cost.view, &payload.view, &value.view, nullptr);
      const auto want = ref::fieldS({F.ref()}, Gc.ref(), Gs.ref(), d.w, d.h, 0.f, -1, scale, pen, p0[0], p0[1], p[0],
                                    p[1], q[0], q[1], false, depth);
      expectPlane(cost.view, want.cost, what + " FieldS cost");
      expectPlane(payload.view, want.payload, what + " FieldS payload");
      expectPlane(value.view, want.value[0], what + " FieldS value");
      EXPECT_TRUE(cost.marginIntact() && payload.marginIntact() && value.marginIntact());
    }
  }
}

TEST(DiffMaps, OnePlaneFieldMapsMatchTheStepByStepReference8u) {
  checkOnePlaneFieldMaps<u8>();
}
TEST(DiffMaps, OnePlaneFieldMapsMatchTheStepByStepReference16s) {
  checkOnePlaneFieldMaps<short>();
}

TEST(DiffMaps, ThreePlaneFieldMapsMatchTheStepByStepReference) {
  Rng rng(63);
  for (int i = 0; i < kDraws; ++i) {
    const Draw d(rng, i);
    TestFrame<u8> F(d.fw(), d.fh()), P(d.fw(), d.fh()), Q(d.fw(), d.fh());
    TestPlane<u8> Gc(d.fw(), d.fh()), Gs(d.fw(), d.fh()), Pg(d.fw(), d.fh()), Qg(d.fw(), d.fh()), Mg(d.fw(), d.fh());
    std::uint64_t s = d.seed * 13;
    // Seeds s + 1 to s + 8, disjoint across draws since 8 < 13.
    F.random(0, 256, ++s);
    P.random(0, 256, ++s);
    Q.random(0, 256, ++s);
    for (auto* img : {&Gc, &Gs, &Pg, &Qg, &Mg}) img->random(0, 256, ++s);
    const ImgSize size{d.w, d.h};
    // scale and pen are the draw's luma gain and offset as bytes.
    const u8 cg = static_cast<u8>(d.chromaGain), scale = static_cast<u8>(d.lumaGain), pen = static_cast<u8>(d.offset);
    const int* p0 = d.pos[0];
    const int* p = d.pos[1];
    const int* q = d.pos[2];
    const int* m = d.pos[3];
    const std::string what = d.what();
    {
      TestPlane<u8> cost(d.w, d.h), payload(d.w, d.h), work(d.w, d.h);
      TestFrame<u8> value(d.w, d.h);
      // Unlike the one-plane call, the F and Q frames are passed; the M frame stays nullptr and
      // the reference has no argument for it.
      diffMapFieldT_8uP3(&F.view, &Gc.view, &Gs.view, p0[0], p0[1], &size, d.sigma, cg, scale, &P.view, &Pg.view, p[0],
                         p[1], &Q.view, &Qg.view, q[0], q[1], nullptr, &Mg.view, m[0], m[1], &cost.view, &payload.view,
                         &value.view, &work.view);
      const auto want =
          ref::fieldT(F.ref(), Gc.ref(), Gs.ref(), p0[0], p0[1], d.w, d.h, d.sigma, cg, scale, P.ref(), Pg.ref(), p[0],
                      p[1], Q.ref(), Qg.ref(), q[0], q[1], Mg.ref(), m[0], m[1], ref::Depth::k8);
      expectPlane(cost.view, want.cost, what + " FieldT cost");
      expectPlane(payload.view, want.payload, what + " FieldT payload");
      expectFrame(value.view, want.value, what + " FieldT value");
      EXPECT_TRUE(cost.marginIntact() && payload.marginIntact() && value.marginIntact() && work.marginIntact());
    }
    // fixed = 1 runs the SG form and sets the reference's flag to follow it; every other argument
    // is shared.
    for (int fixed = 0; fixed < 2; ++fixed) {
      TestPlane<u8> cost(d.w, d.h), payload(d.w, d.h), work(d.w, d.h);
      TestFrame<u8> value(d.w, d.h);
      if (fixed)
        diffMapFieldSG_8uP3(&F.view, &Gc.view, &Gs.view, &size, d.sigma, cg, scale, pen, p0[0], p0[1], p[0], p[1], q[0],
                            q[1], &cost.view, &payload.view, &value.view, &work.view);
      else
        diffMapFieldS_8uP3(&F.view, &Gc.view, &Gs.view, &size, d.sigma, cg, scale, pen, p0[0], p0[1], p[0], p[1], q[0],
                           q[1], &cost.view, &payload.view, &value.view, &work.view);
      const auto want = ref::fieldS(F.ref(), Gc.ref(), Gs.ref(), d.w, d.h, d.sigma, cg, scale, pen, p0[0], p0[1], p[0],
                                    p[1], q[0], q[1], fixed != 0, ref::Depth::k8);
      const std::string which = what + (fixed ? " FieldSG" : " FieldS");
      expectPlane(cost.view, want.cost, which + " cost");
      expectPlane(payload.view, want.payload, which + " payload");
      expectFrame(value.view, want.value, which + " value");
      EXPECT_TRUE(cost.marginIntact() && payload.marginIntact() && value.marginIntact() && work.marginIntact());
    }
  }
}

TEST(DiffMaps, ActivityMapMatchesTheStepByStepReferenceAndReturnsOne) {
  Rng rng(64);
  for (int i = 0; i < kDraws; ++i) {
    const Draw d(rng, i);
    TestFrame<u8> Fr(d.fw(), d.fh());
    Fr.random(0, 256, d.seed + 100);
    TestPlane<u8> out(d.w, d.h), work1(d.w, d.h), work2(d.w, d.h);
    const int* s = d.pos[0];
    // The return value must be 1 on every draw; the reference sees only plane 0 of the frame.
    EXPECT_EQ(activityMap_8u(&Fr.view, s[0], s[1], &out.view, &work1.view, &work2.view), 1);
    expectPlane(out.view, ref::activity(Fr.ref()[0], s[0], s[1], d.w, d.h), d.what());
    EXPECT_TRUE(out.marginIntact() && work1.marginIntact() && work2.marginIntact());
  }
}

// ---- Properties the kernels rely on.

// A 9 x 8 three-plane pair-map set-up with frames large enough for displaced reads.
struct PairSetup {
  // The region is w x h = 11 x 9 inside 19 x 17 frames; run3 reads start at 5 at most and so end
  // at 15 and 13, inside the frames.
  static constexpr int w = 11, h = 9, W = w + 8, H = h + 8;
  TestFrame<u8> R{W, H}, P{W, H}, Q{W, H}, value{w, h};
  TestPlane<u8> cost{w, h}, work1{w, h}, work2{w, h};
  explicit PairSetup(std::uint64_t seed) {
    R.random(0, 256, seed);
    P.random(0, 256, seed + 1);
    Q.random(0, 256, seed + 2);
  }
  // Fixed reads: R at (4, 4), P at (3, 5) and Q at (5, 3), one step diagonally off R in opposite
  // directions.
  void run3(u8 cg, u8 lg) {
    diffMap3_8uP3(&R.view, &P.view, &Q.view, cg, lg, 4, 4, 3, 5, 5, 3, &cost.view, &value.view, &work1.view,
                  &work2.view);
  }
};

TEST(DiffMaps, CostRingsHoldTheUnfilteredCostThenTheMedianThenTheBoxMean) {
  PairSetup s(7);
  s.run3(0, 64);  // luma only
  const auto R = s.R.ref(), P = s.P.ref(), Q = s.Q.ref();
  const int w = PairSetup::w, h = PairSetup::h;
  // Raw cost traced by hand: avg(avg(D(P, R), D(Q, R)), D(Q, P)) over the windows at run3's
  // positions.
  ref::Plane raw =
      ref::avg(ref::avg(ref::D(ref::at(P[0], 3, 5, w, h), ref::at(R[0], 4, 4, w, h), ref::Depth::k8),
                        ref::D(ref::at(Q[0], 5, 3, w, h), ref::at(R[0], 4, 4, w, h), ref::Depth::k8), ref::Depth::k8),
               ref::D(ref::at(Q[0], 5, 3, w, h), ref::at(P[0], 3, 5, w, h), ref::Depth::k8), ref::Depth::k8);
  // A median, then a box of radius 2 (5 x 5) over the median.
  const ref::Plane median = ref::med3(raw);
  ref::Plane box(w, h);
  ref::boxInto(median, box, 2, 2);
  const ref::Plane cost = ref::fromRecord(s.cost.view);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // ring is the distance to the nearest border; in 11 x 9, (3, 1) is ring 1 and the centre (5,
      // 4) ring 4. Ring 0 keeps the raw cost, ring 1 the median and rings 2 and up the box mean.
      const int ring = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
      const int want = ring == 0 ? raw.at(x, y) : ring == 1 ? median.at(x, y) : box.at(x, y);
      EXPECT_EQ(cost.at(x, y), want) << x << "," << y << " ring " << ring;
    }
  // work1 holds the cost after the median, before the mean.
  EXPECT_EQ(ref::fromRecord(s.work1.view).v, median.v);
}

TEST(DiffMaps, IdenticalReferenceAndCandidatesCostNothing) {
  const int w = 9, h = 7;
  // The frame is 4 larger; reads at (2, 2) end at 10 and 8, inside the 13 x 11 frame.
  TestFrame<u8> F(w + 4, h + 4);
  F.random(0, 256, 9);
  TestPlane<u8> cost(w, h), work1(w, h), work2(w, h);
  TestFrame<u8> value(w, h);
  // All three inputs are the same frame read at the same place, so every difference is zero even
  // at gains of 200.
  diffMap3_8uP3(&F.view, &F.view, &F.view, 200, 200, 2, 2, 2, 2, 2, 2, &cost.view, &value.view, &work1.view,
                &work2.view);
  for (int v : ref::fromRecord(cost.view).v) EXPECT_EQ(v, 0);
  // Each value plane equals F's window at (2, 2).
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ref::fromRecord(value.plane(k)).v, ref::at(F.ref()[k], 2, 2, w, h).v);
}

TEST(DiffMaps, LumaGainsUpTo64LeaveTheCostUnscaled) {
  std::vector<int> unity;
  // 64 comes first and sets the baseline; 0, 1, 32 and 63 must match it.
  for (int g : {64, 0, 1, 32, 63}) {
    PairSetup s(11);
    s.run3(0, static_cast<u8>(g));
    const auto cost = ref::fromRecord(s.cost.view).v;
    if (unity.empty())
      unity = cost;
    else
      EXPECT_EQ(cost, unity) << "gain " << g;
  }
  PairSetup s(11);
  // 65 must change the cost.
  s.run3(0, 65);
  EXPECT_NE(ref::fromRecord(s.cost.view).v, unity);
  // diffMapSelf_8uP3 scales by any gain other than 64, below it too.
  const ImgSize size{PairSetup::w, PairSetup::h};
  std::vector<int> self64;
  for (int g : {64, 32}) {
    PairSetup t(12);
    // Chroma gain 0 and sigma 0.5, reading P at (3, 5) and (5, 3).
    diffMapSelf_8uP3(&t.P.view, &size, 0.5f, 0, static_cast<u8>(g), 3, 5, 5, 3, &t.cost.view, &t.work1.view,
                     &t.value.view, &t.work2.view);
    if (g == 64)
      self64 = ref::fromRecord(t.cost.view).v;
    else
      EXPECT_NE(ref::fromRecord(t.cost.view).v, self64);
  }
}

TEST(DiffMaps, GainOf128DoublesTheOnePlaneCostWithSaturation) {
  const int w = 3, h = 3;
  TestPlane<u8> R(w, h), P(w, h), Q(w, h), cost(w, h), value(w, h), work1(w, h), work2(w, h);
  // All-zero one-plane inputs, each the size of the region, read at position 0.
  for (auto* img : {&R, &P, &Q}) qvtest::fillRecord(img->view, 1, [](int, int, int) { return 0; });
  // Centre: |P-R| = 200, |Q-R| = 0, |Q-P| = 200 -> avg(avg(200, 0), 200) = 150 -> x2 = 255 (saturated).
  P.view.row(1)[1] = 200;
  diffMap3_8u(&R.view, &P.view, &Q.view, 128, 0, 0, 0, 0, 0, 0, &cost.view, &value.view, &work1.view, &work2.view);
  EXPECT_EQ(cost.view.row(1)[1], 0);  // the median removes the lone peak from the interior
  EXPECT_EQ(cost.view.row(0)[0], 0);
  // Ring 0 holds the unfiltered cost: make the peak sit there.
  P.view.row(1)[1] = 0;
  P.view.row(0)[1] = 200;
  diffMap3_8u(&R.view, &P.view, &Q.view, 128, 0, 0, 0, 0, 0, 0, &cost.view, &value.view, &work1.view, &work2.view);
  // 150 x 2 = 300 saturates to 255 at ring 0.
  EXPECT_EQ(cost.view.row(0)[1], 255);
  P.view.row(0)[1] = 60;  // avg(avg(60, 0), 60) = 45 -> 90
  diffMap3_8u(&R.view, &P.view, &Q.view, 128, 0, 0, 0, 0, 0, 0, &cost.view, &value.view, &work1.view, &work2.view);
  EXPECT_EQ(cost.view.row(0)[1], 90);
}

TEST(DiffMaps, SixteenBitDifferenceOfMinus32768CountsAs32767) {
  const int w = 1, h = 1;
  TestPlane<short> R(w, h), P(w, h), Q(w, h), cost(w, h), value(w, h), work1(w, h), work2(w, h);
  R.view.data[0] = 32767;
  P.view.data[0] = -1;  // P - R = -32768
  Q.view.data[0] = 32767;
  // Gain 64 leaves the cost unscaled; Q - P = 32768 does not fit a short and is held at 32767 as
  // well.
  diffMap3_16s(&R.view, &P.view, &Q.view, 64, 0, 0, 0, 0, 0, 0, &cost.view, &value.view, &work1.view, &work2.view);
  // avg(avg(32767, 0), 32767): 16384 (16383.5 to even), then (16384 + 32767) / 2 = 24575.5 -> 24576.
  EXPECT_EQ(cost.view.data[0], 24576);
  EXPECT_EQ(value.view.data[0], 16383);  // (-1 + 32767) / 2
}

TEST(DiffMaps, ChromaGainOf8OrLessIgnoresCbAndCr) {
  for (int cg : {0, 8, 9, 64}) {
    PairSetup a(21), b(21);
    // b's candidates differ from a's in the chroma planes only.
    b.P.random(0, 256, 99);
    for (int y = 0; y < PairSetup::H; ++y) {
      std::copy(a.P.view.row(0, y), a.P.view.row(0, y) + PairSetup::W, b.P.view.row(0, y));
    }
    a.run3(static_cast<u8>(cg), 64);
    b.run3(static_cast<u8>(cg), 64);
    // Gains 0 and 8 must leave the cost unchanged; 9 and 64 must change it.
    if (cg <= 8)
      EXPECT_EQ(ref::fromRecord(a.cost.view).v, ref::fromRecord(b.cost.view).v) << cg;
    else
      EXPECT_NE(ref::fromRecord(a.cost.view).v, ref::fromRecord(b.cost.view).v) << cg;
  }
}

TEST(DiffMaps, TemporalFieldPayloadsLastRowIsNotAveraged) {
  const int w = 5, h = 4;
  TestPlane<u8> Gc(w, h), Gs(w, h), P(w, h), Pg(w, h), Qg(w, h), Mg(w, h);
  // Every input is zero except Qg; with Pg and Mg both zero, |Mg - Pg| is 0.
  for (auto* img : {&Gc, &Gs, &P, &Pg, &Mg}) qvtest::fillRecord(img->view, 1, [](int, int, int) { return 0; });
  // |Qg - Gc| grows down the rows: 10, 20, 30, 40; |Mg - Pg| = 0.
  qvtest::fillRecord(Qg.view, 1, [](int, int y, int) { return 10 * (y + 1); });
  TestPlane<u8> cost(w, h), payload(w, h), value(w, h), scratch(w, h);
  const ImgSize size{w, h};
  // Gain 64, every position 0, frames the size of the region, and no F, Q or M frames.
  diffMapFieldT_8u(nullptr, &Gc.view, &Gs.view, 0, 0, &size, 64, &P.view, &Pg.view, 0, 0, nullptr, &Qg.view, 0, 0,
                   nullptr, &Mg.view, 0, 0, &cost.view, &payload.view, &value.view, &scratch.view);
  // Rows 0..2: avg(avg(d_r, d_r+1), 0); the last row: avg(d_3, 0) = 20.
  const int want[h] = {8, 12, 18, 20};  // avg(15, 0) = 8 (7.5 to even), avg(25, 0) = 12, avg(35, 0) = 18
  // Column 2 is the middle of the 5-wide rows; Qg is constant along each row.
  for (int y = 0; y < h; ++y) EXPECT_EQ(payload.view.row(y)[2], want[y]) << y;
}

TEST(DiffMaps, BoxMeansDivideExactlyOverEveryEightBitSum) {
  // A 5x5 (3x3) image whose samples sum to s, for every reachable s: the centre output is rne(s / 25) (s / 9).
  for (int r = 1; r <= 2; ++r) {
    // side is 3 or 5, so n is 9 or 25.
    const int side = 2 * r + 1, n = side * side;
    TestPlane<u8> src(side, side), dst(side, side);
    // 255 * n + 1 sums, 6376 for r = 2.
    for (int s = 0; s <= 255 * n; ++s) {
      // Greedy fill in row order: each sample takes min(left, 255), so s = 600 in 3 x 3 gives 255,
      // 255, 90 and zeros.
      int left = s;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          const int v = std::min(left, 255);
          src.view.row(y)[x] = static_cast<u8>(v);
          left -= v;
        }
      // With radius r both ways, the centre's box covers the whole image.
      boxMeanInto(src.view, dst.view, r, r);
      // nearbyint rounds halves to even under the default rounding mode, matching rne.
      ASSERT_EQ(dst.view.row(r)[r], static_cast<int>(std::nearbyint(static_cast<double>(s) / n))) << "sum " << s;
    }
  }
}

// ---- Poison invariance: outputs and work images allocated over a fill of 0x00 and of 0xFF.

// Output and work records straight from the allocator, not filled by the test.
struct Fresh {
  // Owns a record allocated by allocImg_8u that the test never writes, so its content is whatever
  // the allocator left.
  ScopedImg<PIMG<u8>> img;
  Fresh(int w, int h) { allocImg_8u(img.get(), w, h); }
  Plane8* p() { return img.get(); }
};
struct FreshFrame {
  ScopedImg<PIMG3<u8>> img;
  FreshFrame(int w, int h) { allocImg3_8u(img.get(), w, h); }
  Frame8* p() { return img.get(); }
};

// Runs six 8uP3 members on the same random inputs, with outputs allocated fresh under the given
// byte fill, and returns every kept output sample in one vector in call order.
std::vector<int> runMembersOnFreshImages(int fill) {
  const int w = 12, h = 10, W = w + 2 * kMargin, H = h + 2 * kMargin;
  TestFrame<u8> R(W, H), P(W, H), Q(W, H);
  R.random(0, 256, 1);
  P.random(0, 256, 2);
  Q.random(0, 256, 3);
  TestPlane<u8> G(W, H);
  G.random(0, 256, 4);
  const ImgSize size{w, h};
  // Set after the inputs are made, so only Fresh and FreshFrame records get the fill; it is reset
  // with -1 before returning.
  prim::hooks::fillNewBlocks(fill);
  std::vector<int> out;
  // Appends all samples of a Plane, or of each plane of a Frame in order; the if constexpr picks
  // the branch from what fromRecord returns.
  auto keep = [&out](const auto* img) {
    const auto v = ref::fromRecord(*img);
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, ref::Plane>) {
      out.insert(out.end(), v.v.begin(), v.v.end());
    } else {
      for (const auto& p : v) out.insert(out.end(), p.v.begin(), p.v.end());
    }
  };
  {
    Fresh cost(w, h), work1(w, h), work2(w, h);
    FreshFrame value(w, h);
    diffMap3G_8uP3(&R.view, &P.view, &Q.view, 1.5f, 80, 100, 6, 6, 5, 7, 7, 5, cost.p(), value.p(), work1.p(),
                   work2.p());
    // Work records are not kept, only outputs.
    keep(cost.p()), keep(work1.p()), keep(value.p());
  }
  {
    Fresh cost(w, h), work1(w, h), work2(w, h);
    FreshFrame value(w, h);
    diffMap3_8uP3(&R.view, &P.view, &Q.view, 80, 100, 6, 6, 5, 7, 7, 5, cost.p(), value.p(), work1.p(), work2.p());
    keep(cost.p()), keep(work1.p()), keep(value.p());
  }
  {
    Fresh cost(w, h), rough(w, h), work(w, h);
    FreshFrame value(w, h);
    diffMapMax_8uP3(&G.view, &size, 1.2f, 80, 100, &P.view, 5, 7, &Q.view, 7, 5, 6, 6, &G.view, 5, 5, 6, 6, &G.view, 7,
                    7, cost.p(), rough.p(), value.p(), work.p());
    keep(cost.p()), keep(rough.p()), keep(value.p());
  }
  {
    Fresh cost(w, h), payload(w, h), work(w, h);
    FreshFrame value(w, h);
    diffMapFieldT_8uP3(&R.view, &G.view, &G.view, 6, 6, &size, 1.5f, 80, 100, &P.view, &G.view, 5, 7, &Q.view, &G.view,
                       7, 5, nullptr, &G.view, 6, 5, cost.p(), payload.p(), value.p(), work.p());
    keep(cost.p()), keep(payload.p()), keep(value.p());
  }
  {
    Fresh cost(w, h), payload(w, h), work(w, h);
    FreshFrame value(w, h);
    // FieldSG runs with sigma 0.
    diffMapFieldSG_8uP3(&R.view, &G.view, &G.view, &size, 0.f, 80, 100, 3, 6, 6, 5, 6, 7, 7, cost.p(), payload.p(),
                        value.p(), work.p());
    keep(cost.p()), keep(payload.p()), keep(value.p());
  }
  {
    Fresh cost(w, h), payload(w, h), work(w, h);
    FreshFrame value(w, h);
    diffMapFieldS_8uP3(&R.view, &G.view, &G.view, &size, 1.5f, 80, 100, 3, 6, 6, 5, 6, 7, 7, cost.p(), payload.p(),
                       value.p(), work.p());
    keep(cost.p()), keep(payload.p()), keep(value.p());
  }
  prim::hooks::fillNewBlocks(-1);
  return out;
}

TEST(DiffMaps, OutputsDoNotDependOnWhatFreshImagesHeld) {
  // Both runs use the same inputs, so equal results show no kept output depends on the first bytes
  // of its fresh records.
  EXPECT_EQ(runMembersOnFreshImages(0x00), runMembersOnFreshImages(0xFF));
}

// ---- The candidate seam.

TEST(DiffMaps, LoggedFormsRecordTheirReadsAndGainsInArgumentOrder) {
  // Reads and gains differ from the defaults so the log can be matched against them; the positions
  // are run3's.
  PairSetup s(31);
  // Passed as the extra last argument of the logged overload.
  CandidateRecorder log;
  diffMap3_8uP3(&s.R.view, &s.P.view, &s.Q.view, 70, 90, 4, 4, 3, 5, 5, 3, &s.cost.view, &s.value.view, &s.work1.view,
                &s.work2.view, log);
  // Exactly one pending former, named after the member.
  ASSERT_EQ(log.pending().formers.size(), 1u);
  EXPECT_STREQ(log.pending().formers[0], "diffMap3_8uP3");
  const auto& reads = log.pending().reads;
  ASSERT_EQ(reads.size(), 3u);
  const Frame8 frames[3] = {s.R.view, s.P.view, s.Q.view};
  // frameIndex maps each read back to its place in frames: R, P, Q in argument order.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frameIndex(reads[i], frames, 3), i);
  EXPECT_EQ(reads[1].x, 3);
  EXPECT_EQ(reads[1].y, 5);
  EXPECT_EQ(reads[2].x, 5);
  EXPECT_EQ(reads[2].y, 3);
  // Gains in argument order: chroma 70, luma 90.
  EXPECT_EQ(log.pending().gains, (std::vector<int>{70, 90}));
  EXPECT_TRUE(log.candidates().empty());  // nothing inserted yet
  // The logged form computes what the plain one does.
  const auto logged = ref::fromRecord(s.cost.view).v;
  // The plain form with the same gains and positions must give the same cost.
  s.run3(70, 90);
  EXPECT_EQ(ref::fromRecord(s.cost.view).v, logged);
}

}  // namespace
