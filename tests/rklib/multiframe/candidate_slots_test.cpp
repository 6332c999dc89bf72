/*
 * Tests insertKMinP3_8u and insertKMinP3_16s, which insert one candidate per pixel, made of a cost
 * and three values, into K cost slots and K value slots kept in ascending cost order. Slots start
 * at the empty cost, which is the type's maximum. A per-pixel oracle models insertion as a stable
 * sort of the slots followed by the candidate, truncated to K. Further cases check that ties keep
 * the earlier entry ahead, that an empty-cost candidate never enters, and that the fused pass
 * equals the pass-per-slot form chosen through hooks::useSlotPasses. The last cases check that K
 * outside 1..12 or a null mask is refused, and that the logged form records the slot range.
 */
#include "rklib/src/multiframe/candidate_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "tests/support/multiframe_images.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::Rng;
using qvtest::TestFrame;
using qvtest::TestPlane;

// K cost slots and K value slots of w x h, every cost at the empty marker and every value 0.
template <class T>
struct Slots {
  // Each plane is held by a unique_ptr and so keeps its address as these vectors grow, leaving the
  // views in costs and values pointing at it.
  std::vector<std::unique_ptr<TestPlane<T>>> costOwners;
  std::vector<std::unique_ptr<TestFrame<T>>> valueOwners;
  std::vector<PIMG<T>> costs;
  std::vector<PIMG3<T>> values;
  Slots(int K, int w, int h) {
    for (int i = 0; i < K; ++i) {
      costOwners.push_back(std::make_unique<TestPlane<T>>(w, h));
      valueOwners.push_back(std::make_unique<TestFrame<T>>(w, h));
      // The empty marker is the type's maximum: 255 for 8u and 32767 for short.
      qvtest::fillRecord(costOwners.back()->view, 1, [](int, int, int) { return std::numeric_limits<T>::max(); });
      for (int k = 0; k < 3; ++k) qvtest::fillRecord(valueOwners.back()->plane(k), 1, [](int, int, int) { return 0; });
      costs.push_back(costOwners.back()->view);
      values.push_back(valueOwners.back()->view);
    }
  }
  // Checks the margin of every owned plane, which catches writes outside w x h.
  bool marginsIntact() const {
    for (const auto& c : costOwners)
      if (!c->marginIntact()) return false;
    for (const auto& v : valueOwners)
      if (!v->marginIntact()) return false;
    return true;
  }
};

// The overloads choose the 8u or 16s entry point from the element type, with identical arguments.
int insert(const PIMG<unsigned char>* c, Slots<unsigned char>& s, const PIMG3<unsigned char>* v, int K,
           PIMG<unsigned char>* m) {
  return insertKMinP3_8u(c, s.costs.data(), v, s.values.data(), K, m);
}
int insert(const PIMG<short>* c, Slots<short>& s, const PIMG3<short>* v, int K, PIMG<unsigned char>* m) {
  return insertKMinP3_16s(c, s.costs.data(), v, s.values.data(), K, m);
}

// One slot entry as the oracle sees it.
struct Entry {
  int cost;
  std::array<int, 3> value;
};

// Random candidates (with many ties and some empty-cost ones) into K slots; per pixel the slots equal the first K
// entries of a stable sort of the initial slots followed by the candidates, by cost.
template <class T>
void checkAgainstStableSort(int K, int candidates, std::uint64_t seed) {
  const int w = 11, h = 4;
  const int empty = std::numeric_limits<T>::max();
  // Signed costs start at -40 so that negatives are covered. Costs are lo plus 0, 10, ... or 60.
  const int lo = std::is_signed_v<T> ? -40 : 0;
  Slots<T> s(K, w, h);
  TestPlane<T> cost(w, h);
  TestPlane<unsigned char> mask(w, h);
  TestFrame<T> cand(w, h);
  std::vector<std::vector<Entry>> oracle(static_cast<std::size_t>(w) * h,
                                         std::vector<Entry>(K, Entry{empty, {0, 0, 0}}));
  Rng rng(seed);
  for (int n = 0; n < candidates; ++n) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A few distinct costs, so that ties are common; the empty cost now and then.
        const int c = rng.uniformInt(0, 9) == 0 ? empty : lo + 10 * rng.uniformInt(0, 6);
        cost.view.row(y)[x] = static_cast<T>(c);
        Entry e{c, {}};
        for (int k = 0; k < 3; ++k) {
          e.value[k] = rng.uniformInt(0, 255);
          cand.view.row(k, y)[x] = static_cast<T>(e.value[k]);
        }
        auto& list = oracle[static_cast<std::size_t>(y) * w + x];
        list.push_back(e);
        // An empty-cost candidate ties the empty entries already there, and stable_sort keeps it
        // after them, so resize drops it.
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.cost < b.cost; });
        list.resize(K);
      }
    // A valid call returns 1.
    ASSERT_EQ(insert(&cost.view, s, &cand.view, K, &mask.view), 1);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < K; ++i) {
        const Entry& e = oracle[static_cast<std::size_t>(y) * w + x][i];
        ASSERT_EQ(s.costs[i].row(y)[x], e.cost) << x << "," << y << " slot " << i;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(s.values[i].row(k, y)[x], e.value[k]) << x << "," << y << " slot " << i;
      }
  // Writes must stay inside w x h for every slot and for the mask.
  EXPECT_TRUE(s.marginsIntact() && mask.marginIntact());
}

TEST(CandidateSlots, InsertionEqualsAStableSortKeepingTheFirstK8u) {
  for (int K : {1, 2, 4, 7, 12}) checkAgainstStableSort<unsigned char>(K, 20, K);
}
TEST(CandidateSlots, InsertionEqualsAStableSortKeepingTheFirstK16s) {
  for (int K : {1, 3, 8, 12}) checkAgainstStableSort<short>(K, 20, 100 + K);
}

TEST(CandidateSlots, EqualCostsKeepTheEarlierCandidateAhead) {
  const int K = 4;
  Slots<unsigned char> s(K, 1, 1);
  TestPlane<unsigned char> cost(1, 1), mask(1, 1);
  TestFrame<unsigned char> cand(1, 1);
  // Sorted stably, the slots hold costs 1, 3, 5, 5 from candidates 3, 1, 0, 2, with the two 5s in
  // arrival order.
  const int costs[] = {5, 3, 5, 1};
  for (int n = 0; n < 4; ++n) {
    cost.view.data[0] = static_cast<unsigned char>(costs[n]);
    cand.view.data[0][0] = static_cast<unsigned char>(n);  // which candidate it was
    insert(&cost.view, s, &cand.view, K, &mask.view);
  }
  const int wantCost[] = {1, 3, 5, 5}, wantWhich[] = {3, 1, 0, 2};
  for (int i = 0; i < K; ++i) {
    EXPECT_EQ(s.costs[i].data[0], wantCost[i]);
    EXPECT_EQ(s.values[i].data[0][0], wantWhich[i]);
  }
  // A fifth candidate enters only below slot 3's cost, and slot 3's candidate is lost.
  cost.view.data[0] = 4;
  cand.view.data[0][0] = 4;
  insert(&cost.view, s, &cand.view, K, &mask.view);
  const int wantCost5[] = {1, 3, 4, 5}, wantWhich5[] = {3, 1, 4, 0};
  for (int i = 0; i < K; ++i) {
    EXPECT_EQ(s.costs[i].data[0], wantCost5[i]);
    EXPECT_EQ(s.values[i].data[0][0], wantWhich5[i]);
  }
}

template <class T>
void checkEmptyCostNeverEnters() {
  Slots<T> s(3, 2, 2);
  TestPlane<T> cost(2, 2);
  TestPlane<unsigned char> mask(2, 2);
  TestFrame<T> cand(2, 2);
  qvtest::fillRecord(cost.view, 1, [](int, int, int) { return std::numeric_limits<T>::max(); });
  for (int k = 0; k < 3; ++k) qvtest::fillRecord(cand.plane(k), 1, [](int, int, int) { return 77; });
  insert(&cost.view, s, &cand.view, 3, &mask.view);
  for (int i = 0; i < 3; ++i)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(s.costs[i].row(y)[x], std::numeric_limits<T>::max());
        EXPECT_EQ(s.values[i].row(0, y)[x], 0);
        // The mask stays 0 wherever the candidate did not enter.
        EXPECT_EQ(mask.view.row(y)[x], 0);
      }
}

TEST(CandidateSlots, TheEmptyCostNeverEnters) {
  checkEmptyCostNeverEnters<unsigned char>();
  checkEmptyCostNeverEnters<short>();
}

// Slots holding anything at all (unsorted too): the fused pass and the pass-per-slot form leave identical slots
// and masks.
template <class T>
void checkFusedEqualsPasses(std::uint64_t seed) {
  Rng rng(seed);
  for (int trial = 0; trial < 12; ++trial) {
    // K covers the whole accepted range of 1..12, and widths run up to 150.
    const int K = rng.uniformInt(1, 12), w = rng.uniformInt(1, 150), h = rng.uniformInt(1, 5);
    const double lo = std::is_signed_v<T> ? -32768 : 0, hi = std::is_signed_v<T> ? 32768 : 256;
    Slots<T> a(K, w, h), b(K, w, h);
    for (int i = 0; i < K; ++i) {
      // a and b get identical contents from the same seeds. The contents are random, so the slots
      // are not sorted.
      a.costOwners[i]->random(lo, hi, seed * 100 + trial * 20 + i);
      b.costOwners[i]->random(lo, hi, seed * 100 + trial * 20 + i);
      a.valueOwners[i]->random(lo, hi, seed * 300 + trial * 20 + i);
      b.valueOwners[i]->random(lo, hi, seed * 300 + trial * 20 + i);
    }
    TestPlane<T> cost(w, h);
    TestFrame<T> cand(w, h);
    TestPlane<unsigned char> maskA(w, h), maskB(w, h);
    for (int n = 0; n < 5; ++n) {
      cost.random(lo, hi, seed * 7 + trial * 31 + n);
      cand.random(lo, hi, seed * 11 + trial * 31 + n);
      insert(&cost.view, a, &cand.view, K, &maskA.view);
      // Only b's call uses the pass-per-slot form. The hook is reset afterwards so that a's next
      // call is fused again.
      hooks::useSlotPasses(true);
      insert(&cost.view, b, &cand.view, K, &maskB.view);
      hooks::useSlotPasses(false);
    }
    for (int i = 0; i < K; ++i) {
      ASSERT_EQ(a.costOwners[i]->ref().v, b.costOwners[i]->ref().v) << "slot " << i;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(a.valueOwners[i]->ref()[k].v, b.valueOwners[i]->ref()[k].v);
    }
    // The masks must match as well as the slots.
    EXPECT_EQ(maskA.ref().v, maskB.ref().v);
    EXPECT_TRUE(a.marginsIntact() && b.marginsIntact());
  }
}

TEST(CandidateSlots, FusedInsertIsBitIdenticalToThePassPerSlotForm) {
  checkFusedEqualsPasses<unsigned char>(1);
  checkFusedEqualsPasses<short>(2);
}

TEST(CandidateSlots, RefusesSlotCountsOutsideOneToTwelveWithoutWriting) {
  Slots<unsigned char> s(12, 2, 2);
  TestPlane<unsigned char> cost(2, 2), mask(2, 2);
  TestFrame<unsigned char> cand(2, 2);
  qvtest::fillRecord(cost.view, 1, [](int, int, int) { return 1; });
  EXPECT_EQ(insert(&cost.view, s, &cand.view, 0, &mask.view), 0);
  EXPECT_EQ(insert(&cost.view, s, &cand.view, 13, &mask.view), 0);
  // A null mask is refused just like a bad K.
  EXPECT_EQ(insertKMinP3_8u(&cost.view, s.costs.data(), &cand.view, s.values.data(), 2, nullptr), 0);
  // 255, the 8-bit empty cost, shows that no slot was written.
  for (const auto& c : s.costs) EXPECT_EQ(c.data[0], 255);
}

TEST(CandidateSlots, LoggedFormRecordsTheWholeSlotRange) {
  Slots<unsigned char> s(5, 2, 2);
  TestPlane<unsigned char> cost(2, 2), mask(2, 2);
  TestFrame<unsigned char> cand(2, 2);
  CandidateRecorder log;
  // A candidate is formed in the recorder first, so the logged insert has one candidate to attach
  // the slot range to.
  log.formed("test", {{&cand.view, 1, 2}});
  insertKMinP3_8u(&cost.view, s.costs.data(), &cand.view, s.values.data(), 5, &mask.view, log);
  ASSERT_EQ(log.candidates().size(), 1u);
  EXPECT_EQ(log.candidates()[0].lo, 0);
  // lo and hi are slots 0 and K - 1 = 4, the whole range.
  EXPECT_EQ(log.candidates()[0].hi, 4);
  EXPECT_EQ(log.candidates()[0].reads.size(), 1u);
  // Nothing is left pending once the insert has logged its read.
  EXPECT_TRUE(log.pending().reads.empty());
}

}  // namespace
