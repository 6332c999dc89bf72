/*
 * Checks each pair-candidate member against a saturating 8-bit reference built sample by sample
 * from the `ref` helpers. The randomized test places a region of random size at (kPad, kPad) in
 * padded frames and draws the displacements of A and B. It then compares each member's cost,
 * agreement, difference and value planes with the reference, and checks that destination margins
 * stay intact. Fixed-value tests trace single samples by hand. The logging tests check that a
 * `CandidateRecorder` stores absolute read positions, and that one candidate built over several
 * calls is recorded once, when the insert runs.
 */
#include "rklib/src/multiframe/pair_candidates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rklib/src/multiframe/candidate_slots.h"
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
// Every reference operation here saturates to the 8-bit range, so sums clip at 255 and differences
// at 0.
constexpr ref::Depth k8 = ref::Depth::k8;

// Saturating difference a - b: 10 - 15 gives 0, not -5. It is widened to long long before the
// subtraction.
inline ref::Plane sub(const ref::Plane& a, const ref::Plane& b) {
  return ref::map2(a, b, [](int x, int y) { return ref::sat(static_cast<long long>(x) - y, k8); });
}

// Frames larger than the region by 2 * kPad, and a random draw of the displacements around (kPad, kPad).
constexpr int kPad = 4;
// Because each displacement is at most kPad in magnitude, every displaced read of a region placed
// at (kPad, kPad) stays inside a frame padded by kPad on every side.
struct PairDraw {
  int w, h, x, y, ax, ay, bx, by, yax, yay, ybx, yby;
  explicit PairDraw(Rng& rng) {
    w = rng.uniformInt(1, 17);
    h = rng.uniformInt(1, 7);
    x = kPad;
    y = kPad;
    // Draws eight independent displacements: two for each of A and B in the frame members, and two
    // more for each of A and B in the luma planes used by pairCandidateSplitYO_8uP3.
    for (int* d : {&ax, &ay, &bx, &by, &yax, &yay, &ybx, &yby}) *d = rng.uniformInt(-kPad, kPad);
  }
};

// Expected value frame: the per-plane mean of A's and B's windows, as rounded by `ref::avg`, for
// all three planes.
ref::Frame meanOf(const ref::Frame& A, int xa, int ya, const ref::Frame& B, int xb, int yb, int w, int h) {
  ref::Frame v;
  for (int k = 0; k < 3; ++k) v.push_back(ref::avg(ref::at(A[k], xa, ya, w, h), ref::at(B[k], xb, yb, w, h), k8));
  return v;
}

// Compares a one-plane record with a reference plane element by element. `what` labels the failure
// with its trial and member.
template <class T>
void expectEq(const PIMG<T>& got, const ref::Plane& want, const std::string& what) {
  EXPECT_EQ(ref::fromRecord(got).v, want.v) << what;
}
// Three-plane form; a mismatch is reported with the index of the failing plane.
void expectEq(const PIMG3<u8>& got, const ref::Frame& want, const std::string& what) {
  const auto g = ref::fromRecord(got);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g[k].v, want[k].v) << what << " plane " << k;
}

TEST(PairCandidates, EveryMemberMatchesItsStepByStepReference) {
  Rng rng(4107);
  // Eighty random trials, each with fresh region sizes, displacements and frame contents.
  for (int trial = 0; trial < 80; ++trial) {
    const PairDraw d(rng);
    const int W = d.w + 2 * kPad, H = d.h + 2 * kPad;
    TestFrame<u8> M(W, H), A(W, H), B(W, H);
    TestPlane<u8> Ym(W, H), Ya(W, H), Yb(W, H);
    // Distinct seeds derived from the trial keep the six images uncorrelated with one another and
    // across trials.
    M.random(0, 256, trial * 10 + 1);
    A.random(0, 256, trial * 10 + 2);
    B.random(0, 256, trial * 10 + 3);
    Ym.random(0, 256, trial * 10 + 4);
    Ya.random(0, 256, trial * 10 + 5);
    Yb.random(0, 256, trial * 10 + 6);
    const auto m = M.ref(), a = A.ref(), b = B.ref();
    // Absolute top-left corners of the displaced windows in A and B. The members take the centre
    // and the displacements separately and must form these same positions.
    const int w = d.w, h = d.h, xa = d.x + d.ax, ya = d.y + d.ay, xb = d.x + d.bx, yb = d.y + d.by;
    // Plane 0 of each frame is the plane the costs are computed on; the value frame averages all
    // three planes.
    const ref::Plane mY = ref::at(m[0], d.x, d.y, w, h), aY = ref::at(a[0], xa, ya, w, h),
                     bY = ref::at(b[0], xb, yb, w, h);
    const ref::Frame value = meanOf(a, xa, ya, b, xb, yb, w, h);
    const std::string what = "trial " + std::to_string(trial);
    {
      TestPlane<u8> cost(w, h);
      TestFrame<u8> v(w, h);
      // The plain member returns 1 on success and writes the saturated sum |B - M| + |A - M| as
      // its cost.
      EXPECT_EQ(pairCandidate_8uP3(&M.view, &A.view, &B.view, d.x, d.y, d.ax, d.ay, d.bx, d.by, &cost.view, &v.view),
                1);
      expectEq(cost.view, ref::add(ref::D(bY, mY, k8), ref::D(aY, mY, k8), k8), what + " pairCandidate cost");
      expectEq(v.view, value, what + " pairCandidate value");
      EXPECT_TRUE(cost.marginIntact() && v.marginIntact());
    }
    {
      // The add member accumulates into an existing cost, so cost starts random and allowance is
      // drawn small, so that the subtraction sometimes saturates and sometimes does not.
      TestPlane<u8> cost(w, h), allowance(w, h);
      TestFrame<u8> v(w, h);
      cost.random(0, 256, trial * 10 + 7);
      allowance.random(0, 64, trial * 10 + 8);
      // Keeps the starting cost, because the member overwrites the same plane in place.
      const ref::Plane cost0 = cost.ref();
      pairCandidateAdd_8uP3(&M.view, &A.view, &B.view, d.x, d.y, d.ax, d.ay, d.bx, d.by, &cost.view, &allowance.view,
                            &v.view);
      // Replays the add member's steps in order: mean of the two agreements, minus the allowance
      // with saturation at 0, added to the old cost, then averaged with |B - A|. Each step rounds,
      // so the order must match exactly.
      ref::Plane t1 = ref::D(bY, mY, k8), t2 = ref::D(aY, mY, k8);
      t2 = sub(ref::avg(t1, t2, k8), allowance.ref());
      ref::Plane c = ref::add(cost0, t2, k8);
      c = ref::avg(c, ref::D(bY, aY, k8), k8);
      expectEq(cost.view, c, what + " pairCandidateAdd cost");
      expectEq(v.view, value, what + " pairCandidateAdd value");
    }
    {
      // The scratch plane is passed in but not checked for content; only its margin is checked.
      TestPlane<u8> cost(w, h), scratch(w, h);
      pairCostRows_8u(&M.view, &A.view, &B.view, d.x, d.y, d.ax, d.ay, d.bx, d.by, &cost.view, &scratch.view);
      const ref::Plane sum = ref::add(ref::D(bY, mY, k8), ref::D(aY, mY, k8), k8);
      ref::Plane c = sum;
      // Each row except the last becomes the rounded mean of itself and the row below, and the
      // last row keeps its plain sum. For example, sums 10 and 13 give rne(11.5) = 12.
      for (int r = 0; r + 1 < h; ++r)
        for (int i = 0; i < w; ++i) c.at(i, r) = ref::rne((sum.at(i, r) + sum.at(i, r + 1)) / 2.0);
      expectEq(cost.view, c, what + " pairCostRows");
      EXPECT_TRUE(cost.marginIntact() && scratch.marginIntact());
    }
    // Member 0 takes luma from the frames' plane 0. Member 1 takes it from separate planes Ym, Ya
    // and Yb at the frame displacements. Member 2 takes it from Ya and Yb at their own
    // displacements, with M's plane 0 as the centre.
    for (int member = 0; member < 3; ++member) {
      TestPlane<u8> diffImg(w, h), agree(w, h);
      TestFrame<u8> v(w, h);
      ref::Plane am = aY, bm = bY, mm = mY;
      if (member == 0) {
        pairCandidateSplit_8uP3(&M.view, &A.view, &B.view, d.x, d.y, d.ax, d.ay, d.bx, d.by, &diffImg.view, &agree.view,
                                &v.view);
      } else if (member == 1) {
        pairCandidateSplitY_8uP3(&A.view, &B.view, &Ym.view, &Ya.view, &Yb.view, d.x, d.y, d.ax, d.ay, d.bx, d.by,
                                 &diffImg.view, &agree.view, &v.view);
        // For member 1 only the agreement uses the separate luma planes; the difference and value
        // still come from A's and B's own planes.
        am = ref::at(Ya.ref(), xa, ya, w, h);
        bm = ref::at(Yb.ref(), xb, yb, w, h);
        mm = ref::at(Ym.ref(), d.x, d.y, w, h);
      } else {
        pairCandidateSplitYO_8uP3(&A.view, &B.view, &M.view, &Ya.view, &Yb.view, d.x, d.y, d.ax, d.ay, d.bx, d.by,
                                  d.yax, d.yay, d.ybx, d.yby, &diffImg.view, &agree.view, &v.view);
        // Member 2 leaves mm as M's plane 0, so only A's and B's agreement terms move to the
        // second set of displacements.
        am = ref::at(Ya.ref(), d.x + d.yax, d.y + d.yay, w, h);
        bm = ref::at(Yb.ref(), d.x + d.ybx, d.y + d.yby, w, h);
      }
      // diff = |B - M|, agree = |A - M|, agree = avg(agree, diff), then diff = |B - A|.
      const ref::Plane agreeWant = ref::avg(ref::D(am, mm, k8), ref::D(bm, mm, k8), k8);
      expectEq(agree.view, agreeWant, what + " split agree " + std::to_string(member));
      // Whatever luma source the member uses, the difference plane is always |B - A| on the
      // frames' plane 0 at the frame displacements.
      expectEq(diffImg.view, ref::D(bY, aY, k8), what + " split diff " + std::to_string(member));
      expectEq(v.view, value, what + " split value " + std::to_string(member));
    }
  }
}

// With a single row there is no row pair to average, so pairCostRows_8u leaves the saturated sum
// unchanged.
TEST(PairCandidates, OneRowCostIsThePlainSum) {
  TestFrame<u8> M(3, 1), A(3, 1), B(3, 1);
  M.random(0, 256, 1);
  A.random(0, 256, 2);
  B.random(0, 256, 3);
  TestPlane<u8> cost(3, 1), scratch(3, 1);
  pairCostRows_8u(&M.view, &A.view, &B.view, 0, 0, 0, 0, 0, 0, &cost.view, &scratch.view);
  for (int i = 0; i < 3; ++i) {
    const int m = M.view.data[0][i], a = A.view.data[0][i], b = B.view.data[0][i];
    // The min with 255 mirrors the 8-bit saturation of the sum, for example 200 + 100 gives 255.
    EXPECT_EQ(cost.view.data[i], std::min(255, std::abs(b - m) + std::abs(a - m)));
  }
}

TEST(PairCandidates, AllowanceAboveTheMeanDifferenceLeavesTheMeanWithTheAgreement) {
  TestFrame<u8> M(1, 1), A(1, 1), B(1, 1), v(1, 1);
  M.view.data[0][0] = 100;
  A.view.data[0][0] = 110;  // |A - M| = 10
  B.view.data[0][0] = 95;   // |B - M| = 5, |B - A| = 15; mean difference 8 (7.5 to even)
  TestPlane<u8> cost(1, 1), allowance(1, 1);
  cost.view.data[0] = 40;
  // The allowance 9 exceeds the mean difference 8, so the saturating subtraction yields 0 and the
  // old cost gains nothing before the final average with |B - A|.
  allowance.view.data[0] = 9;
  pairCandidateAdd_8uP3(&M.view, &A.view, &B.view, 0, 0, 0, 0, 0, 0, &cost.view, &allowance.view, &v.view);
  EXPECT_EQ(cost.view.data[0], 28);   // rne((40 + 0 + 15) / 2) = 27.5 -> 28
  EXPECT_EQ(v.view.data[0][0], 102);  // rne(102.5) -> 102
}

TEST(PairCandidates, LoggedFormsRecordAbsolutePositions) {
  TestFrame<u8> M(9, 9), A(9, 9), B(9, 9), v(3, 3);
  TestPlane<u8> cost(3, 3);
  CandidateRecorder log;
  // Centre (3, 3) with A displaced by (-2, 1) and B by (2, -1): A is read at (1, 4), B at (5, 2),
  // and M at the centre.
  pairCandidate_8uP3(&M.view, &A.view, &B.view, 3, 3, -2, 1, 2, -1, &cost.view, &v.view, log);
  const auto& reads = log.pending().reads;
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[1].x, 1);
  EXPECT_EQ(reads[1].y, 4);
  EXPECT_EQ(reads[2].x, 5);
  EXPECT_EQ(reads[2].y, 2);
  // Symmetric about (3, 3): the two reads of the pair add up to twice the centre.
  EXPECT_EQ(reads[1].x + reads[2].x, 2 * reads[0].x);
  // The same symmetry holds for y: 4 + 2 = 2 * 3.
  EXPECT_EQ(reads[1].y + reads[2].y, 2 * reads[0].y);
}

TEST(PairCandidates, ACandidateBuiltInTwoCallsIsOneLoggedCandidate) {
  // The cost from one pair, the value from another, then the insert: the recorder sees one candidate.
  TestFrame<u8> M(9, 9), A(9, 9), B(9, 9), C(9, 9), D(9, 9), v(3, 3);
  TestPlane<u8> cost(3, 3), scratch(3, 3), allowance(3, 3), mask(3, 3);
  // All five frames are filled with the same seed.
  for (auto* f : {&M, &A, &B, &C, &D}) f->random(0, 256, 7);
  // A zero allowance means the add member subtracts nothing from the mean agreement.
  qvtest::fillRecord(allowance.view, 1, [](int, int, int) { return 0; });
  TestPlane<u8> slot0(3, 3), slot1(3, 3);
  TestFrame<u8> value0(3, 3), value1(3, 3);
  // Two cost slots and two value slots make the insert keep the two lowest costs, given as the
  // count 2 to insertKMinP3_8u.
  PIMG<u8> costSlots[2] = {slot0.view, slot1.view};
  PIMG3<u8> valueSlots[2] = {value0.view, value1.view};
  CandidateRecorder log;
  for (int n = 0; n < 3; ++n) {
    // Only the vertical displacement of C and D changes with n, so each candidate's recorded reads
    // of C and D differ in y alone.
    pairCostRows_8u(&M.view, &C.view, &D.view, 3, 3, -2, -n, 2, n, &cost.view, &scratch.view, log);
    // The value and the second cost term come from A and B, after the cost was started from C and
    // D. Both calls add to the recorder's pending candidate.
    pairCandidateAdd_8uP3(&M.view, &A.view, &B.view, 3, 3, -1, 0, 1, 0, &cost.view, &allowance.view, &v.view, log);
    // The insert closes the pending candidate, so each loop pass yields one recorded candidate.
    insertKMinP3_8u(&cost.view, costSlots, &v.view, valueSlots, 2, &mask.view, log);
  }
  ASSERT_EQ(log.candidates().size(), 3u);
  const Frame8 frames[5] = {M.view, A.view, B.view, C.view, D.view};
  for (int n = 0; n < 3; ++n) {
    const auto& c = log.candidates()[n];
    ASSERT_EQ(c.formers.size(), 2u);
    EXPECT_STREQ(c.formers[0], "pairCostRows_8u");
    EXPECT_STREQ(c.formers[1], "pairCandidateAdd_8uP3");
    // Six reads: pairCostRows_8u records three (M, C, D) and pairCandidateAdd_8uP3 records three
    // (M, A, B). Indices 1 and 2 are the cost former's C and D reads.
    ASSERT_EQ(c.reads.size(), 6u);
    EXPECT_EQ(frameIndex(c.reads[1], frames, 5), 3);
    EXPECT_EQ(frameIndex(c.reads[2], frames, 5), 4);
    // C is read at 3 - n and D at 3 + n, matching the displacements (-n, n) passed to
    // pairCostRows_8u.
    EXPECT_EQ(c.reads[1].y, 3 - n);
    EXPECT_EQ(c.reads[2].y, 3 + n);
    EXPECT_EQ(c.lo, 0);
    EXPECT_EQ(c.hi, 1);
  }
  // After the last insert nothing remains pending, so no former call is left without a candidate.
  EXPECT_TRUE(log.pending().formers.empty());
}

}  // namespace
