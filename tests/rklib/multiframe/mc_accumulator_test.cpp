/*
 * Checks CandidateAccumulator (also used as McAccumulator and McAccumulator2X<short>). Insert must
 * keep, per sample and per slot range, the lowest-cost candidates in stable order, and the fused
 * form, the pass-per-slot form and row-range inserts must give the same slots. Finish must blend
 * the slots into a target as double-precision closed forms predict, and clampSlots and refit are
 * checked as well. Each test builds Candidate images, inserts them one call at a time, then reads
 * the slots or a finished target and compares them with an oracle or a second accumulator. The
 * hooks (useSlotPasses, fillNewBlocks, failAllocations) are global switches, so each test turns
 * them back off after use.
 */
#include "rklib/src/multiframe/mc_accumulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/candidate_slots.h"
#include "rklib/src/multiframe/weight_tables.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::Rng;
using qvtest::TestFrame;
using qvtest::TestPlane;
using u8 = unsigned char;

// Test images of an accumulator's value type.
template <class T, class Value>
struct ValueImage;
// For a single-plane value, plane(k) ignores k and returns the one view, so the same test code can
// loop over kPlanes.
template <class T>
struct ValueImage<T, PIMG<T>> {
  TestPlane<T> img;
  ValueImage(int w, int h) : img(w, h) {}
  PIMG<T>* get() { return &img.view; }
  PIMG<T> plane(int) const { return img.view; }
};
// For a three-plane value, plane(k) returns plane k of the frame as a single-plane view over the
// same samples.
template <class T>
struct ValueImage<T, PIMG3<T>> {
  TestFrame<T> img;
  ValueImage(int w, int h) : img(w, h) {}
  PIMG3<T>* get() { return &img.view; }
  PIMG<T> plane(int k) const { return img.plane(k); }
};

// Plane k of slot i's value.
template <class Acc>
auto slotPlane(Acc& acc, int i, int k) {
  const auto* v = acc.valueSlot(i);
  // kPlanes is chosen at compile time: three-plane accumulators return plane k through planeOf,
  // and single-plane ones return the slot itself whatever k is.
  if constexpr (Acc::kPlanes == 3)
    return qvtest::planeOf(*v, k);
  else
    return *v;
}

// One candidate of an accumulator: cost, payload and value images of w x h.
template <class T, class Value>
struct Candidate {
  TestPlane<T> cost, payload;
  ValueImage<T, Value> value;
  Candidate(int w, int h) : cost(w, h), payload(w, h), value(w, h) {}
};

// Shorthand used by the templated checks; the tests also name the 8-bit three-plane and 16-bit
// forms McAccumulator and McAccumulator2X.
template <class T, class Value>
using Acc = CandidateAccumulator<T, Value>;

// Oracle record of one candidate at one sample; value holds as many planes as the accumulator has,
// and the rest stay 0.
struct Entry {
  int cost, payload;
  std::array<int, 3> value;
};

// Random candidates into two slot ranges with payloads; each range's slots equal a stable sort of its initial
// (empty) entries followed by its candidates, first K kept, with payload and value planes moving along.
template <class T, class Value>
void checkInsertAgainstStableSort(std::uint64_t seed) {
  // The slots split into two ranges, 0..u-1 and u..count-1, and each insert fills only one of
  // them, so each oracle list belongs to one range.
  const int w = 9, h = 3, u = 3, v = 4, count = u + v;
  // Slots start with this cost and this payload and with value 0, which is how every oracle list
  // is seeded.
  const int empty = Acc<T, Value>::kEmptyCost;
  constexpr int planes = Acc<T, Value>::kPlanes;
  // Costs are lo + 10·n with n in 0..5, so ties are frequent and the stable order is exercised:
  // for unsigned samples 0..50, for short -30..20, which includes negative costs.
  const int lo = std::is_signed_v<T> ? -30 : 0;
  // Judging by the finish tests, the sixth argument keeps payload slots and the seventh a
  // confidence map.
  Acc<T, Value> acc(w, h, 0, 0, count, true, false);
  // oracle[r][y·w + x] is the list of range r at that sample, u or v entries long.
  std::vector<std::vector<Entry>> oracle[2];
  for (int r = 0; r < 2; ++r)
    oracle[r].assign(static_cast<std::size_t>(w) * h,
                     std::vector<Entry>(r == 0 ? u : v, Entry{empty, empty, {0, 0, 0}}));
  Rng rng(seed);
  Candidate<T, Value> c(w, h);
  for (int n = 0; n < 30; ++n) {
    // One range per round for the whole image; the oracle is updated only for that range.
    const int range = rng.uniformInt(0, 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // About one candidate in ten carries the empty cost. The stable sort puts it behind every
        // equal entry already held, so it cannot take the place of an empty slot.
        Entry e{rng.uniformInt(0, 9) == 0 ? empty : lo + 10 * rng.uniformInt(0, 5), rng.uniformInt(0, 200), {}};
        c.cost.view.row(y)[x] = static_cast<T>(e.cost);
        c.payload.view.row(y)[x] = static_cast<T>(e.payload);
        for (int k = 0; k < planes; ++k) {
          e.value[k] = rng.uniformInt(0, 255);
          c.value.plane(k).row(y)[x] = static_cast<T>(e.value[k]);
        }
        // Appending, sorting stably by cost and cutting back to the old length is the insertion
        // rule: a new candidate goes behind every held entry of equal cost, and the highest cost
        // drops out.
        auto& list = oracle[range][static_cast<std::size_t>(y) * w + x];
        const std::size_t keep = list.size();
        list.push_back(e);
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.cost < b.cost; });
        list.resize(keep);
      }
    // The last slot is inclusive: range 0 is 0..u-1 and range 1 is u..count-1.
    acc.insert(&c.cost.view, c.value.get(), &c.payload.view, range == 0 ? 0 : u, range == 0 ? u - 1 : count - 1);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < count; ++i) {
        // Slots below u come from the first oracle; the rest come from the second, shifted by u.
        const Entry& e = i < u ? oracle[0][static_cast<std::size_t>(y) * w + x][i]
                               : oracle[1][static_cast<std::size_t>(y) * w + x][i - u];
        ASSERT_EQ(acc.costSlot(i)->row(y)[x], e.cost) << x << "," << y << " slot " << i;
        ASSERT_EQ(acc.payloadSlot(i)->row(y)[x], e.payload) << x << "," << y << " slot " << i;
        // Value planes must travel with their cost, just as the payload does.
        for (int k = 0; k < planes; ++k) ASSERT_EQ(slotPlane(acc, i, k).row(y)[x], e.value[k]);
      }
}

// Three-plane u8, single-plane u8 and single-plane short, each with its own seed.
TEST(McAccumulator, InsertEqualsAStableSortPerSlotRange) {
  checkInsertAgainstStableSort<u8, PIMG3<u8>>(1);
  checkInsertAgainstStableSort<u8, PIMG<u8>>(2);
  checkInsertAgainstStableSort<short, PIMG<short>>(3);
}

// Costs 5, 3, 5, 1 inserted one at a time into four slots must leave 1, 3, 5, 5, with the first 5
// (candidate 0) ahead of the second (candidate 2).
TEST(McAccumulator, FiveThreeFiveOneGivesOneThreeFiveFiveWithTheFirstFiveAhead) {
  McAccumulator acc(1, 1, 0, 0, 4, true, false);
  Candidate<u8, PIMG3<u8>> c(1, 1);
  const int costs[] = {5, 3, 5, 1};
  for (int n = 0; n < 4; ++n) {
    c.cost.view.data[0] = static_cast<u8>(costs[n]);
    // Payload 100 + n and values 10·n + k tag candidate n, so the slot contents show which
    // candidate landed where.
    c.payload.view.data[0] = static_cast<u8>(100 + n);
    for (int k = 0; k < 3; ++k) c.value.img.view.data[k][0] = static_cast<u8>(10 * n + k);
    acc.insert(&c.cost.view, c.value.get(), &c.payload.view, 0, 3);
  }
  // which[i] is the candidate expected in slot i: 3 (cost 1), 1 (cost 3), 0 and 2 (cost 5, in
  // arrival order).
  const int cost[] = {1, 3, 5, 5}, which[] = {3, 1, 0, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(acc.costSlot(i)->data[0], cost[i]);
    EXPECT_EQ(acc.payloadSlot(i)->data[0], 100 + which[i]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(acc.valueSlot(i)->data[k][0], 10 * which[i] + k);
  }
}

// A candidate whose every cost is 255 must leave every slot at 255, and the value slots must read
// 0, the state a new accumulator holds.
TEST(McAccumulator, ACostOf255NeverEntersAndValueSlotsStartAtZero) {
  McAccumulator acc(2, 2, 0, 0, 3, false, false);
  Candidate<u8, PIMG3<u8>> c(2, 2);
  qvtest::fillRecord(c.cost.view, 1, [](int, int, int) { return 255; });
  for (int k = 0; k < 3; ++k) qvtest::fillRecord(c.value.plane(k), 1, [](int, int, int) { return 9; });
  // Without payload slots the payload image may be null.
  acc.insert(&c.cost.view, c.value.get(), nullptr, 0, 2);
  for (int i = 0; i < 3; ++i)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(acc.costSlot(i)->row(y)[x], 255);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(acc.valueSlot(i)->row(k, y)[x], 0);
      }
}

// One accumulator is given slots -3..40 and the other 0..4. Equal costs after seven random
// candidates show that the range is clamped to the five slots.
TEST(McAccumulator, InsertClampsItsSlotRange) {
  McAccumulator a(5, 2, 0, 0, 5, false, false), b(5, 2, 0, 0, 5, false, false);
  Candidate<u8, PIMG3<u8>> c(5, 2);
  for (int n = 0; n < 7; ++n) {
    c.cost.random(0, 256, n);
    c.value.img.random(0, 256, n + 50);
    a.insert(&c.cost.view, c.value.get(), nullptr, -3, 40);
    b.insert(&c.cost.view, c.value.get(), nullptr, 0, 4);
  }
  for (int i = 0; i < 5; ++i) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(a.costSlot(i)->row(y)[x], b.costSlot(i)->row(y)[x]);
  }
}

// The n-th candidate of a seeded series: random costs, payloads and values over the sample type's range.
template <class T, class Value>
void randomCandidate(Candidate<T, Value>& c, std::uint64_t seed, int n) {
  // Signed samples are drawn from -200..200 and unsigned ones from 0..255. The seeds are offset by
  // 100 and 200 so that cost, payload and value of one candidate differ.
  const double lo = std::is_signed_v<T> ? -200 : 0, hi = std::is_signed_v<T> ? 200 : 256;
  c.cost.random(lo, hi, seed + n);
  c.payload.random(lo, hi, seed + 100 + n);
  c.value.img.random(lo, hi, seed + 200 + n);
}

// Every cost, payload and value plane of the slots of two accumulators alike, sample for sample.
template <class T, class Value>
void expectSameSlots(Acc<T, Value>& a, Acc<T, Value>& b) {
  // Walks a's slot count and size; b is expected to have the same shape.
  for (int i = 0; i < a.count(); ++i)
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        ASSERT_EQ(a.costSlot(i)->row(y)[x], b.costSlot(i)->row(y)[x]) << "slot " << i << " at " << x << "," << y;
        ASSERT_EQ(a.payloadSlot(i)->row(y)[x], b.payloadSlot(i)->row(y)[x]);
        for (int k = 0; k < Acc<T, Value>::kPlanes; ++k)
          ASSERT_EQ(slotPlane(a, i, k).row(y)[x], slotPlane(b, i, k).row(y)[x]);
      }
}

// The same random candidates and slot ranges go into a with the default (fused) insert and into b
// with the pass-per-slot form; every slot must match bit for bit.
template <class T, class Value>
void checkFusedEqualsPasses(std::uint64_t seed) {
  Rng rng(seed);
  const int w = 70, h = 3, count = 9;
  Acc<T, Value> a(w, h, 0, 0, count, true, false), b(w, h, 0, 0, count, true, false);
  Candidate<T, Value> c(w, h);
  for (int n = 0; n < 25; ++n) {
    randomCandidate(c, seed, n);
    // A random inclusive slot range with first <= last.
    const int first = rng.uniformInt(0, count - 1), last = rng.uniformInt(first, count - 1);
    a.insert(&c.cost.view, c.value.get(), &c.payload.view, first, last);
    // The hook is global: it is on only around b's insert and back off before the next candidate,
    // so a and later tests keep the fused form.
    hooks::useSlotPasses(true);
    b.insert(&c.cost.view, c.value.get(), &c.payload.view, first, last);
    hooks::useSlotPasses(false);
  }
  expectSameSlots(a, b);
}

TEST(McAccumulator, FusedInsertIsBitIdenticalToThePassPerSlotForm) {
  checkFusedEqualsPasses<u8, PIMG3<u8>>(10);
  checkFusedEqualsPasses<u8, PIMG<u8>>(20);
  checkFusedEqualsPasses<short, PIMG<short>>(30);
}

// Rows first .. first + rows - 1 of a candidate image, as a record of their own.
template <class T>
PIMG<T> rowsOf(const PIMG<T>& img, int first, int rows) {
  // A view of the same samples starting at row first, with the same step and width and a height of
  // rows; nothing is copied.
  return PIMG<T>{img.row(first), img.step, img.width, rows};
}
template <class T>
PIMG3<T> rowsOf(const PIMG3<T>& img, int first, int rows) {
  // Each of the three plane pointers is advanced to row first on its own.
  return PIMG3<T>{{img.row(0, first), img.row(1, first), img.row(2, first)}, img.step, img.width, rows};
}

// Each candidate inserted row range by row range (ranges reaching outside the region clamped to it) leaves the
// slots of one whole-region insert, in the fused and in the pass-per-slot form.
template <class T, class Value>
void checkRowRangesEqualWhole(std::uint64_t seed, bool passes) {
  // Candidates go into a whole and into b one row range at a time, and both must end with the same
  // slots.
  Rng rng(seed);
  const int w = 37, h = 7, count = 5;
  struct Range {
    int first, last;
  };
  // With h = 7 these ranges cover rows [0,1), [1,3), [3,4) and [4,7) once each. The first reaches
  // above row 0 and the last below row h, so insertRows has to clamp them.
  const Range ranges[] = {{-3, 1}, {1, 3}, {3, 4}, {4, 99}};
  Acc<T, Value> a(w, h, 0, 0, count, true, false), b(w, h, 0, 0, count, true, false);
  Candidate<T, Value> c(w, h);
  // Set for the whole run and reset at the end, so both accumulators use the same form.
  hooks::useSlotPasses(passes);
  for (int n = 0; n < 12; ++n) {
    randomCandidate(c, seed, n);
    const int first = rng.uniformInt(0, count - 1), last = rng.uniformInt(first, count - 1);
    a.insert(&c.cost.view, c.value.get(), &c.payload.view, first, last);
    for (const Range& r : ranges) {
      // top = max(first, 0) and rows = min(last, h) - top, so last is exclusive. For {4, 99}: top
      // 4, rows 3.
      const int top = std::max(r.first, 0), rows = std::min(r.last, h) - top;
      const PIMG<T> cost = rowsOf(c.cost.view, top, rows), payload = rowsOf(c.payload.view, top, rows);
      const Value value = rowsOf(*c.value.get(), top, rows);
      // The views start at the clamped top row, but the unclamped range is passed, so insertRows
      // relates them itself.
      b.insertRows(&cost, &value, &payload, first, last, r.first, r.last);
    }
  }
  hooks::useSlotPasses(false);
  expectSameSlots(a, b);
}

TEST(McAccumulator, RowRangeInsertsLeaveTheSlotsOfOneWholeInsert) {
  for (const bool passes : {false, true}) {
    SCOPED_TRACE(passes ? "pass per slot" : "fused");
    checkRowRangesEqualWhole<u8, PIMG3<u8>>(40, passes);
    checkRowRangesEqualWhole<u8, PIMG<u8>>(50, passes);
    checkRowRangesEqualWhole<short, PIMG<short>>(60, passes);
  }
}

// ---- finish against the closed form.

// (P t + sum w v) / (P + sum w) in double; `expectNear` accepts either neighbour only where the exact value lies
// within `tieWindow` of a half.
void expectBlend(int got, double exact, double tieWindow, int lo, int hi, const char* what) {
  // The exact value is clamped to [lo, hi]. If its fraction lies within tieWindow of 0.5, floor or
  // ceil is accepted (12.4996 with 1e-3 allows 12 or 13); otherwise it must round to the nearest,
  // so 12.3 gives 12.
  const double clamped = std::min<double>(std::max<double>(exact, lo), hi);
  const double frac = clamped - std::floor(clamped);
  if (std::fabs(frac - 0.5) < tieWindow) {
    EXPECT_TRUE(got == static_cast<int>(std::floor(clamped)) || got == static_cast<int>(std::ceil(clamped)))
        << what << " got " << got << " exact " << exact;
  } else {
    EXPECT_EQ(got, static_cast<int>(std::nearbyint(clamped))) << what << " exact " << exact;
  }
}

// The 8-bit weight of a cost: trunc(255 exp(-(d / s)^2)), 0 for 255.
double table8(int d, double s) {
  // Worked values: d = 0 gives 255, and d = s gives trunc(255·e^-1) = trunc(93.8) = 93.
  return d == 255 ? 0.0 : std::trunc(255.0 * std::exp(-(d / s) * (d / s)));
}

template <class Value>
void checkEightBitFinish(std::uint64_t seed) {
  constexpr int planes = Acc<u8, Value>::kPlanes;
  Rng rng(seed);
  for (int trial = 0; trial < 6; ++trial) {
    // The region is w×h at (x0, y0) inside a target with x0 columns to its left, 1 to its right,
    // y0 rows above and 2 below, so writes outside the region can be detected.
    const int w = 6, h = 4, x0 = 2, y0 = 1, count = rng.uniformInt(1, 12);
    // Payload on odd trials, a base on trials 2 and 5, and prior 0 on trial 5.
    const bool payload = trial % 2 == 1, withBase = trial % 3 == 2;
    // Strengths from 0.5 to 100 in quarter steps.
    const float s = static_cast<float>(rng.uniformInt(2, 400)) / 4.f, prior = trial == 5 ? 0.f : 0.3f;
    Acc<u8, Value> acc(w, h, x0, y0, count, payload, true);
    Candidate<u8, Value> c(w, h);
    // Costs stay below 200, so no inserted candidate is empty, but slots that no range reached
    // keep the empty cost.
    for (int n = 0; n < 2 * count; ++n) {
      c.cost.random(0, 200, seed * 100 + trial * 30 + n);
      c.payload.random(0, 200, seed * 200 + trial * 30 + n);
      c.value.img.random(0, 256, seed * 300 + trial * 30 + n);
      const int lo = rng.uniformInt(0, count - 1);
      acc.insert(&c.cost.view, c.value.get(), &c.payload.view, lo, rng.uniformInt(lo, count - 1));
    }
    ValueImage<u8, Value> target(w + x0 + 1, h + y0 + 2);
    target.img.random(0, 256, seed + trial);
    TestPlane<u8> base(w, h);
    base.random(0, 60, seed * 7 + trial);
    std::vector<std::vector<int>> before(planes);
    for (int k = 0; k < planes; ++k) before[k] = qvtest::ref::fromRecord(target.plane(k)).v;
    // The finish range may reach outside 0..count-1 on either side.
    const int first = rng.uniformInt(-2, count), last = rng.uniformInt(-1, count + 3);
    acc.finish(s, prior, target.get(), withBase ? &base.view : nullptr, first, last);
    // The oracle clamps both ends to the slots. If the clamped first lies above the clamped last,
    // it blends no slot.
    const int lo = std::clamp(first, 0, count - 1), hi = std::clamp(last, 0, count - 1);
    const int tw = w + x0 + 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The prior weighs 255·prior and is applied to the target's own sample before finish.
        double total = 255.0 * static_cast<double>(prior), sum[3];
        for (int k = 0; k < planes; ++k) sum[k] = total * before[k][static_cast<std::size_t>(y + y0) * tw + x + x0];
        for (int i = lo; i <= hi; ++i) {
          const int cost = acc.costSlot(i)->row(y)[x];
          // The distance is the payload when payload slots are kept, otherwise the cost. A base
          // lowers it with a floor at 0, but a slot whose cost is 255 weighs 0 whatever its
          // distance.
          int d = payload ? acc.payloadSlot(i)->row(y)[x] : cost;
          if (withBase) d = std::max(0, d - base.view.row(y)[x]);
          const double wgt = cost == 255 ? 0.0 : table8(d, s);
          total += wgt;
          for (int k = 0; k < planes; ++k) sum[k] += wgt * slotPlane(acc, i, k).row(y)[x];
        }
        for (int k = 0; k < planes; ++k) {
          const int got = target.plane(k).row(y + y0)[x + x0];
          // A total of 0 (prior 0 and no weight from any slot) must leave the sample as it was
          // instead of dividing.
          if (total == 0)
            EXPECT_EQ(got, before[k][static_cast<std::size_t>(y + y0) * tw + x + x0]) << "total 0 keeps the target";
          else
            expectBlend(got, sum[k] / total, 1e-3, 0, 255, "8-bit finish");
        }
        // The confidence is the slot weight divided by count, the accumulator's whole slot count,
        // even when fewer slots were blended.
        const double mean = (total - 255.0 * static_cast<double>(prior)) / count;
        expectBlend(acc.confidenceMap()->row(y)[x], mean, 1e-3, 0, 255, "confidence");
      }
    // Outside the region the target is untouched.
    for (int k = 0; k < planes; ++k)
      for (int y = 0; y < h + y0 + 2; ++y)
        for (int x = 0; x < tw; ++x)
          if (x < x0 || y < y0 || x >= x0 + w || y >= y0 + h)
            EXPECT_EQ(target.plane(k).row(y)[x], before[k][static_cast<std::size_t>(y) * tw + x]);
    // The finish must not write into the target's margin.
    EXPECT_TRUE(target.img.marginIntact());
  }
}

TEST(McAccumulator, EightBitFinishEqualsTheClosedForm) {
  checkEightBitFinish<PIMG3<u8>>(1);
  checkEightBitFinish<PIMG<u8>>(2);
}

// The curve of the 16-bit finish in double through the same knots.
double curve16(int d, float s) {
  // The numeric arguments are the test's; this replays in double the piecewise-linear curve
  // through the knots the library builds.
  const ExpWeightCurve c = expWeightCurve(s, 131072.f, 1e-11f);
  // Distances below 1, including 0 and negatives, read the curve at 1.
  const double v = std::max(d, 1);
  for (int k = 0; k + 1 < kExpCurveKnots; ++k)
    if (c.levels[k] <= v && v < c.levels[k + 1])
      return c.values[k] + (v - c.levels[k]) * (static_cast<double>(c.values[k + 1]) - c.values[k]) /
                               (static_cast<double>(c.levels[k + 1]) - c.levels[k]);
  return v;
}

TEST(McAccumulator, SixteenBitFinishIsTheCurveFormWithinOneStepAtTies) {
  Rng rng(16);
  for (int trial = 0; trial < 6; ++trial) {
    const int w = 7, h = 3, count = rng.uniformInt(1, 12);
    // Payload on even trials, a base from trial 3 on, and priors of 0, 0.25 and 0.5.
    const bool payload = trial % 2 == 0, withBase = trial >= 3;
    const float s = static_cast<float>(rng.uniformInt(50, 3000)), prior = 0.25f * static_cast<float>(trial % 3);
    McAccumulator2X<short> acc(w, h, 0, 0, count, payload, true);
    Candidate<short, PIMG<short>> c(w, h);
    for (int n = 0; n < 2 * count; ++n) {
      // Costs and payloads reach below 0, so negative distances are covered.
      c.cost.random(-100, 8000, trial * 40 + n);
      c.payload.random(-100, 8000, trial * 50 + n);
      c.value.img.random(-32768, 32768, trial * 60 + n);
      acc.insert(&c.cost.view, c.value.get(), &c.payload.view, 0, std::max(0, count - 3));  // the last slots empty
    }
    TestPlane<short> target(w, h), base(w, h);
    target.random(-32768, 32768, trial);
    base.random(-3000, 3000, trial + 7);
    const auto before = target.ref().v;
    // The range 0..9999 is clamped to every slot.
    acc.finish(s, prior, &target.view, withBase ? &base.view : nullptr, 0, 9999);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Here the prior weighs prior itself, not 255·prior as in the 8-bit form.
        double total = prior, sum = prior * static_cast<double>(before[static_cast<std::size_t>(y) * w + x]);
        for (int i = 0; i < count; ++i) {
          const int cost = acc.costSlot(i)->row(y)[x];
          int d = payload ? acc.payloadSlot(i)->row(y)[x] : cost;
          // The base difference is clamped to the short range but, unlike the 8-bit form, has no
          // floor at 0.
          if (withBase) d = std::clamp(d - base.view.row(y)[x], -32768, 32767);
          // 32767 is the empty cost the 16-bit slots start with; such a slot weighs 0.
          const double wgt = cost == 32767 ? 0.0 : curve16(d, s);
          total += wgt;
          sum += wgt * acc.valueSlot(i)->row(y)[x];
        }
        if (total == 0)
          EXPECT_EQ(target.view.row(y)[x], before[static_cast<std::size_t>(y) * w + x]);
        else
          expectBlend(target.view.row(y)[x], sum / total, 0.1, -32768, 32767, "16-bit finish");
        // The confidence is (total - prior)·32767 / count, with a floor at 0.
        const double conf = std::max(0.0, (total - prior) * 32767.0 / count);
        expectBlend(acc.confidenceMap()->row(y)[x], conf, 0.1, 0, 32767, "16-bit confidence");
      }
  }
}

// Blending slots -5..40 must equal blending 0..6, and differ from 0..5. That shows the range is
// clamped and the last slot is included.
TEST(McAccumulator, FirstMinusFiveAndLastFortyBlendEverySlotOfSeven) {
  auto run = [](int first, int last) {
    McAccumulator acc(6, 3, 0, 0, 7, false, false);
    Candidate<u8, PIMG3<u8>> c(6, 3);
    for (int n = 0; n < 10; ++n) {
      c.cost.random(0, 60, n);
      c.value.img.random(0, 256, n + 20);
      acc.insert(&c.cost.view, c.value.get(), nullptr, 0, 6);
    }
    ValueImage<u8, PIMG3<u8>> target(6, 3);
    target.img.random(0, 256, 99);
    acc.finish(20.f, 0.5f, target.get(), nullptr, first, last);
    return target.img.ref();
  };
  const auto clamped = run(-5, 40), whole = run(0, 6), fewer = run(0, 5);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(clamped[k].v, whole[k].v);
  // Only plane 0 is compared for the difference.
  EXPECT_NE(clamped[0].v, fewer[0].v);
}

TEST(McAccumulator, EmptySlotsWeighNothingAlsoWithABase) {
  // Slots never reached by a candidate keep the empty cost; a base would lower it below 255, where the table is
  // not 0 for a large strength. The target stays as it was (prior weight only).
  for (bool payload : {false, true}) {
    McAccumulator acc(4, 2, 0, 0, 3, payload, false);
    ValueImage<u8, PIMG3<u8>> target(4, 2);
    target.img.random(0, 256, 5);
    const auto before = target.img.ref();
    TestPlane<u8> base(4, 2);
    qvtest::fillRecord(base.view, 1, [](int, int, int) { return 200; });
    acc.finish(1000.f, 0.2f, target.get(), &base.view, 0, 2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(target.img.ref()[k].v, before[k].v);
  }
  // No inserts: every slot is empty. The base of 32000 would give a non-zero weight if empty slots
  // were weighed by their lowered distance.
  McAccumulator2X<short> acc16(4, 2, 0, 0, 3, true, false);
  TestPlane<short> target16(4, 2), base16(4, 2);
  target16.random(-30000, 30000, 6);
  qvtest::fillRecord(base16.view, 1, [](int, int, int) { return 32000; });
  const auto before16 = target16.ref().v;
  acc16.finish(2000.f, 0.5f, &target16.view, &base16.view, 0, 2);  // 32767 - 32000 would weigh about 0.86
  EXPECT_EQ(target16.ref().v, before16);
}

TEST(McAccumulator, NoWeightAtAllKeepsTheTarget) {
  // Prior 0 with every slot empty, and a strength of 0, negative or NaN with prior 0.
  for (float s : {10.f, 0.f, -5.f, std::numeric_limits<float>::quiet_NaN()}) {
    McAccumulator acc(3, 3, 0, 0, 2, false, true);
    Candidate<u8, PIMG3<u8>> c(3, 3);
    c.value.img.random(0, 256, 1);
    // With s = 10 every slot stays empty, so only a zero prior is left; for the other strengths
    // the slots hold real costs, and the strength alone must give zero weight.
    if (!(s > 0)) acc.insert(&c.cost.view, c.value.get(), nullptr, 0, 1);  // cost 0x5a: real candidates
    ValueImage<u8, PIMG3<u8>> target(3, 3);
    target.img.random(0, 256, 2);
    const auto before = target.img.ref();
    acc.finish(s, 0.f, target.get(), nullptr, 0, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(target.img.ref()[k].v, before[k].v) << s;
    // Without any weight the confidence map must be all 0.
    for (int v : qvtest::ref::fromRecord(*acc.confidenceMap()).v) EXPECT_EQ(v, 0);
  }
}

// Slot 0 holds a candidate and slot 1 is still empty (value 0). After clamping, both must equal
// the lower bound, because lower lies above upper and lower wins; the range -4..20 is clamped to
// both slots.
TEST(McAccumulator, ClampSlotsWithLowerAboveUpperYieldsLower) {
  McAccumulator acc(1, 1, 0, 0, 2, false, false);
  Candidate<u8, PIMG3<u8>> c(1, 1);
  c.cost.view.data[0] = 3;
  for (int k = 0; k < 3; ++k) c.value.img.view.data[k][0] = static_cast<u8>(100 + k);
  acc.insert(&c.cost.view, c.value.get(), nullptr, 0, 1);
  ValueImage<u8, PIMG3<u8>> lower(1, 1), upper(1, 1);
  for (int k = 0; k < 3; ++k) {
    lower.img.view.data[k][0] = static_cast<u8>(150 + k);
    upper.img.view.data[k][0] = static_cast<u8>(50 + k);
  }
  acc.clampSlots(lower.get(), upper.get(), -4, 20);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(acc.valueSlot(i)->data[k][0], 150 + k) << i;
  EXPECT_EQ(acc.costSlot(0)->data[0], 3);  // costs untouched
}

// Only slots 1..2 are clamped, each sample to [lower, upper], and slot 0 keeps its values.
TEST(McAccumulator, ClampSlotsClampsEachSlotOnPlaneZeroAndMovesWholeValues) {
  const int w = 40;
  McAccumulator2X<short> acc(w, 1, 0, 0, 3, false, false);
  Candidate<short, PIMG<short>> c(w, 1);
  for (int n = 0; n < 3; ++n) {
    c.cost.random(0, 100, n);
    c.value.img.random(-1000, 1000, n + 10);
    acc.insert(&c.cost.view, c.value.get(), nullptr, 0, 2);
  }
  TestPlane<short> lower(w, 1), upper(w, 1);
  lower.random(-600, 0, 1);
  upper.random(0, 600, 2);
  std::vector<std::vector<int>> before;
  for (int i = 0; i < 3; ++i) before.push_back(qvtest::ref::fromRecord(*acc.valueSlot(i)).v);
  acc.clampSlots(&lower.view, &upper.view, 1, 2);
  for (int i = 0; i < 3; ++i)
    for (int x = 0; x < w; ++x) {
      const int v = before[i][x], l = lower.view.data[x], u = upper.view.data[x];
      // Expected: slot 0 unchanged; other slots min with upper first, then max with lower.
      const int want = i == 0 ? v : std::max(std::min(v, u), l);
      EXPECT_EQ(acc.valueSlot(i)->data[x], want) << i << " " << x;
    }
}

// ---- Memory.

std::vector<int> blendOnFreshMemory(int fill) {
  // Fresh blocks are preset to fill until the hook is reset with -1, so two runs with different
  // fills must give identical targets and confidence maps.
  prim::hooks::fillNewBlocks(fill);
  std::vector<int> out;
  {
    // An offset of (1, 2) into a 15×8 target, with both payload and confidence on.
    McAccumulator acc(13, 5, 1, 2, 6, true, true);
    Candidate<u8, PIMG3<u8>> c(13, 5);
    for (int n = 0; n < 3; ++n) {  // slots 3..5 stay empty
      c.cost.random(0, 100, n);
      c.payload.random(0, 100, n + 5);
      c.value.img.random(0, 256, n + 9);
      acc.insert(&c.cost.view, c.value.get(), &c.payload.view, 0, 2);
    }
    TestPlane<u8> base(13, 5);
    base.random(0, 50, 3);
    ValueImage<u8, PIMG3<u8>> target(15, 8);
    target.img.random(0, 256, 4);
    acc.finish(400.f, 0.1f, target.get(), &base.view, 0, 5);
    for (const auto& p : target.img.ref()) out.insert(out.end(), p.v.begin(), p.v.end());
    const auto conf = qvtest::ref::fromRecord(*acc.confidenceMap()).v;
    out.insert(out.end(), conf.begin(), conf.end());
  }
  {
    // A single-plane 16-bit case with only slots 0..1 reached.
    McAccumulator2X<short> acc(9, 4, 0, 0, 5, false, true);
    Candidate<short, PIMG<short>> c(9, 4);
    c.cost.random(0, 3000, 1);
    c.value.img.random(-30000, 30000, 2);
    acc.insert(&c.cost.view, c.value.get(), nullptr, 0, 1);
    TestPlane<short> target(9, 4);
    target.random(-30000, 30000, 3);
    acc.finish(500.f, 0.5f, &target.view, nullptr, 0, 4);
    const auto t = target.ref().v, conf = qvtest::ref::fromRecord(*acc.confidenceMap()).v;
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), conf.begin(), conf.end());
  }
  prim::hooks::fillNewBlocks(-1);
  return out;
}

TEST(McAccumulator, ResultsDoNotDependOnWhatFreshMemoryHeld) {
  EXPECT_EQ(blendOnFreshMemory(0x00), blendOnFreshMemory(0xFF));
}

TEST(McAccumulator, AFailedAllocationThrowsMemoryExceptionAndReleasesWhatWasBuilt) {
  // The row buffers, the mask, the slot block and the confidence map: four blocks.
  for (int nth = 1; nth <= 5; ++nth) {
    // The nth allocation fails until the hook is reset with 0.
    prim::hooks::failAllocations(nth);
    bool thrown = false;
    try {
      McAccumulator acc(8, 8, 0, 0, 3, true, true);
    } catch (const MemoryException&) {
      thrown = true;
    }
    prim::hooks::failAllocations(0);
    // Failing any of the four allocations must throw MemoryException. A fifth is never requested,
    // so that construction succeeds.
    EXPECT_EQ(thrown, nth <= 4) << nth;
  }
}

// A zero-width region allocates no slots. insert and finish with a 1×1 candidate must then touch
// nothing, and the target's margin stays intact.
TEST(McAccumulator, ARegionWithoutAreaHoldsNothingAndDoesNothing) {
  McAccumulator acc(0, 5, 0, 0, 4, true, true);
  EXPECT_EQ(acc.costSlot(0)->data, nullptr);
  Candidate<u8, PIMG3<u8>> c(1, 1);
  acc.insert(&c.cost.view, c.value.get(), &c.payload.view, 0, 3);
  ValueImage<u8, PIMG3<u8>> target(1, 1);
  acc.finish(10.f, 1.f, target.get(), nullptr, 0, 3);
  EXPECT_TRUE(target.img.marginIntact());
}

TEST(McAccumulator, LoggedInsertRecordsTheRangeAsPassed) {
  McAccumulator acc(2, 2, 0, 0, 4, false, false);
  Candidate<u8, PIMG3<u8>> c(2, 2);
  CandidateRecorder log;
  // The recorder keeps 2..9 as passed, unclamped to the four slots.
  acc.insert(&c.cost.view, c.value.get(), nullptr, 2, 9, log);
  ASSERT_EQ(log.candidates().size(), 1u);
  EXPECT_EQ(log.candidates()[0].lo, 2);
  EXPECT_EQ(log.candidates()[0].hi, 9);
}

}  // namespace

// Three rounds of candidates blended into a target of the region's size plus a frame: the target's samples and the
// confidence map.
template <class T, class Value>
std::vector<int> blendRounds(Acc<T, Value>& acc, std::uint64_t seed) {
  // Three candidates: the first two fill slots 0..2 and the last only 0..1, so slots from 3 on
  // stay empty. The target is blended over every slot, and its samples are returned followed by
  // the confidence map.
  const int w = acc.width(), h = acc.height();
  // Value range: 0..255 for 8-bit samples and 0..29999 for short.
  const int top = sizeof(T) == 1 ? 256 : 30000;
  Candidate<T, Value> c(w, h);
  for (int n = 0; n < 3; ++n) {
    c.cost.random(0, sizeof(T) == 1 ? 120 : 3000, seed + n);
    c.payload.random(0, sizeof(T) == 1 ? 120 : 3000, seed + n + 5);
    c.value.img.random(0, top, seed + n + 9);
    acc.insert(&c.cost.view, c.value.get(), &c.payload.view, 0, n == 2 ? 1 : 2);
  }
  ValueImage<T, Value> target(w + 2, h + 3);
  target.img.random(0, top, seed + 4);
  // Strength 40 for 8-bit and 900 for 16-bit samples.
  acc.finish(sizeof(T) == 1 ? 40.f : 900.f, 0.2f, target.get(), nullptr, 0, acc.count() - 1);
  std::vector<int> out;
  for (int k = 0; k < Acc<T, Value>::kPlanes; ++k) {
    const auto p = qvtest::ref::fromRecord(target.plane(k)).v;
    out.insert(out.end(), p.begin(), p.end());
  }
  const auto conf = qvtest::ref::fromRecord(*acc.confidenceMap()).v;
  out.insert(out.end(), conf.begin(), conf.end());
  return out;
}

template <class T, class Value>
void checkRefitBlendsAsANewAccumulator() {
  // The accumulator is first used at 23×11, then refitted to a smaller, the same and a taller
  // region. Each time every cost slot must read empty, and it must blend exactly as a new
  // accumulator of that size.
  Acc<T, Value> reused(23, 11, 1, 2, 5, true, true);
  blendRounds(reused, 100);
  struct Region {
    int w, h;
  };
  const Region regions[] = {{17, 9}, {23, 11}, {3, 30}};
  for (const Region r : regions) {
    ASSERT_TRUE(reused.refit(r.w, r.h, 1, 2)) << r.w << "x" << r.h;
    EXPECT_EQ(reused.width(), r.w);
    EXPECT_EQ(reused.height(), r.h);
    for (int i = 0; i < reused.count(); ++i) {
      const PIMG<T> cost = *reused.costSlot(i);
      for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) ASSERT_EQ(cost.row(y)[x], (Acc<T, Value>::kEmptyCost));
    }
    Acc<T, Value> fresh(r.w, r.h, 1, 2, 5, true, true);
    // Both accumulators get the same candidates (seed 7·w), so any leftover slot content would
    // show as a difference.
    EXPECT_EQ(blendRounds(reused, 7 * r.w), blendRounds(fresh, 7 * r.w)) << r.w << "x" << r.h;
  }
  // A region the slot memory cannot hold, or one without area: refused, the accumulator as it was.
  EXPECT_FALSE(reused.refit(200, 50, 0, 0));
  EXPECT_FALSE(reused.refit(0, 5, 0, 0));
  // After both refusals the size is still the last accepted one, 3×30.
  EXPECT_EQ(reused.width(), 3);
  EXPECT_EQ(reused.height(), 30);
}

TEST(McAccumulator, RefitToAnotherRegionBlendsAsANewAccumulatorWhateverTheValueSlotsHeld) {
  checkRefitBlendsAsANewAccumulator<u8, PIMG3<u8>>();
  checkRefitBlendsAsANewAccumulator<u8, PIMG<u8>>();
  checkRefitBlendsAsANewAccumulator<short, PIMG<short>>();
}

// Every value slot sample of a region larger than the one the accumulator was made for (and given candidates in),
// once refitted to it, with new blocks filled with `fill`.
template <class T, class Value>
std::vector<int> valueSlotsRefittedToALargerRegion(int fill) {
  // The fill applies only to the blocks allocated at construction, and refit must not let either
  // fill reach the value slots of the larger region.
  prim::hooks::fillNewBlocks(fill);
  Acc<T, Value> acc(5, 3, 0, 0, 4, true, false);
  prim::hooks::fillNewBlocks(-1);
  Candidate<T, Value> c(5, 3);
  for (int n = 0; n < 3; ++n) {
    c.cost.random(0, 100, n);
    c.payload.random(0, 100, n + 3);
    c.value.img.random(0, 100, n + 6);
    acc.insert(&c.cost.view, c.value.get(), &c.payload.view, 0, 3);
  }
  std::vector<int> out;
  // 40×20 is larger than the 5×3 the accumulator was made for.
  EXPECT_TRUE(acc.refit(40, 20, 0, 0));
  for (int i = 0; i < acc.count(); ++i)
    for (int k = 0; k < Acc<T, Value>::kPlanes; ++k) {
      const PIMG<T> plane = slotPlane(acc, i, k);
      for (int y = 0; y < plane.height; ++y) out.insert(out.end(), plane.row(y), plane.row(y) + plane.width);
    }
  return out;
}

TEST(McAccumulator, RefitToALargerRegionExposesNothingFreshMemoryHeld) {
  EXPECT_EQ((valueSlotsRefittedToALargerRegion<u8, PIMG3<u8>>(0x00)),
            (valueSlotsRefittedToALargerRegion<u8, PIMG3<u8>>(0xA5)));
  EXPECT_EQ((valueSlotsRefittedToALargerRegion<u8, PIMG<u8>>(0x00)),
            (valueSlotsRefittedToALargerRegion<u8, PIMG<u8>>(0xA5)));
  EXPECT_EQ((valueSlotsRefittedToALargerRegion<short, PIMG<short>>(0x00)),
            (valueSlotsRefittedToALargerRegion<short, PIMG<short>>(0xA5)));
}
