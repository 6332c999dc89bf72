/*
 * Checks how a frame tree is kept current. DependTimes2X and DependTimesDI turn a target time into
 * a window of source times: seven for 2X, and five plus a field parity for DI. timesMatch decides
 * whether a held time is close enough to a requested one. Frame::setFrameTime fills a FrameList of
 * CountingFrame leaves before computing a ParentFrame. Tree wires these together: the leaves share
 * one log of every leaf computation in order, the list holds raw pointers to leaves that Tree
 * owns, and the parent reads the list through the shared DependTimes2X. Tests compare the log, the
 * slot times and what the parent saw, to show which frames are reused, recomputed, left empty or
 * kept in spare slots.
 */
#include "rklib/src/frames/frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using namespace rklib;

// Copies only the first count entries, so slots beyond count never take part in a comparison.
std::vector<int> timesOf(const DependTimes& d) {
  return std::vector<int>(d.times, d.times + d.count);
}

// Builds first, first + period, and so on, count terms in all; run(70, 10, 7) is 70 through 130,
// the window a period-10 parent needs at time 100.
std::vector<int> run(int first, int period, int count) {
  std::vector<int> v;
  for (int k = 0; k < count; ++k) v.push_back(first + k * period);
  return v;
}

// One expected outcome per row; only the DI test checks parity, so the 2X rows leave it 0.
struct TimesCase {
  int period;
  int target;
  int first;  // times[0]; the rest follow a period apart
  int parity;
};

TEST(DependTimes2X, SevenTimesCentredOnTheNearestSourceFrame) {
  // The rows follow one rule. Take truncated q = target / P and r = target % P; the centre is q*P
  // when r is at most P/2 (integer division), otherwise (q+1)*P, and the times start at centre -
  // 3P. For P 7 and target 4, r 4 exceeds 3, so the centre is 7 and the first time is -14. For P
  // 10 and target -16, q is -1 and r is -6, so the centre is -10 and the first time is -40.
  const TimesCase cases[] = {
      {10, 14, -20, 0},  {10, 15, -20, 0},  // r = P/2 goes to the earlier frame
      {10, 16, -10, 0},  {10, 0, -30, 0},   {10, 20, -10, 0}, {10, 25, -10, 0}, {10, 26, 0, 0},
      {10, -7, -30, 0},  // truncating division: q = 0, r = -7
      {10, -15, -40, 0}, {10, -16, -40, 0}, {7, 3, -21, 0},   {7, 4, -14, 0},   {1, 5, 2, 0},
  };
  for (const TimesCase& c : cases) {
    DependTimes2X d(c.period);
    ASSERT_EQ(d.computeTimes(c.target), 0);
    EXPECT_EQ(timesOf(d), run(c.first, c.period, 7)) << "P " << c.period << " target " << c.target;
  }
}

TEST(DependTimesDI, FiveTimesAndTheFieldParity) {
  // With q and r as in the 2X test, r below P/4 gives parity 1 about qP, r from P/4 to below 3P/4
  // gives parity 0 about qP, and r from 3P/4 up gives parity 1 about (q+1)P; the five times start
  // two periods before the centre. Target -9 with P 8 has r -1, which is below 2, so parity 1
  // about -8 and a first time of -24.
  const TimesCase cases[] = {
      {8, 0, -16, 1},  {8, 1, -16, 1},  {8, 2, -16, 0},  // r = P/4: parity 0
      {8, 5, -16, 0},  {8, 6, -8, 1},                    // r = 3P/4: parity 1 with the later frame
      {8, 7, -8, 1},   {8, 8, -8, 1},   {8, 12, -8, 0},  {8, -3, -16, 1}, {8, -9, -24, 1},
      {10, 2, -20, 0}, {10, 1, -20, 1}, {10, 7, -10, 1}, {10, 6, -20, 0}, {3, 2, -3, 1},  // quarter 0, 3/4 of 3 is 2
  };
  for (const TimesCase& c : cases) {
    DependTimesDI d(c.period);
    // Seeded with a value no row expects, so every row shows that computeTimes writes the parity.
    d.parity = -1;
    ASSERT_EQ(d.computeTimes(c.target), 0);
    EXPECT_EQ(timesOf(d), run(c.first, c.period, 5)) << "P " << c.period << " target " << c.target;
    EXPECT_EQ(d.parity, c.parity) << "P " << c.period << " target " << c.target;
  }
}

TEST(DependTimes, StartEmptyAndRefuseWithoutAPositivePeriod) {
  // A plain DependTimes has no rule of its own: it reports kFrameNotProvided and all of its times
  // stay NoTime.
  DependTimes base(7, 10);
  EXPECT_EQ(base.computeTimes(5), kFrameNotProvided);
  for (int t : base.times) EXPECT_EQ(t, NoTime);
  // Zero and negative periods both refuse and leave every slot at NoTime, for the seven-slot and
  // the five-slot kind alike.
  for (int p : {0, -10}) {
    DependTimes2X x2(p);
    DependTimesDI di(p);
    EXPECT_EQ(x2.computeTimes(5), kFrameNotProvided);
    EXPECT_EQ(di.computeTimes(5), kFrameNotProvided);
    EXPECT_EQ(timesOf(x2), std::vector<int>(7, NoTime));
    EXPECT_EQ(timesOf(di), std::vector<int>(5, NoTime));
  }
  // A second constructor argument larger than kMaxFrameSlots is capped, and a negative one gives
  // no slots at all.
  EXPECT_EQ(DependTimes2X(10, 40).count, kMaxFrameSlots);
  EXPECT_EQ(DependTimes2X(10, -1).count, 0);
}

TEST(DependTimes, LargeTimestampsSaturateInsteadOfOverflowing) {
  // At target INT_MAX the centre is 2e9 and the window would reach 5e9, so the three latest times
  // stop at INT_MAX; at INT_MIN the centre is -2e9 and the three earliest stop at INT_MIN.
  DependTimes2X d(1000000000);
  ASSERT_EQ(d.computeTimes(INT_MAX), 0);  // q = 2, r below P/2: base 2P - 3P
  EXPECT_EQ(timesOf(d), (std::vector<int>{-1000000000, 0, 1000000000, 2000000000, INT_MAX, INT_MAX, INT_MAX}));
  ASSERT_EQ(d.computeTimes(INT_MIN), 0);
  EXPECT_EQ(timesOf(d), (std::vector<int>{INT_MIN, INT_MIN, INT_MIN, -2000000000, -1000000000, 0, 1000000000}));
  // With P = INT_MAX the centre is rounded up to P itself, so times[1], one period before it, is
  // exactly 0.
  DependTimesDI di(INT_MAX);
  ASSERT_EQ(di.computeTimes(INT_MAX - 1), 0);  // 3P in 64 bits: r = P - 1 is past 3P/4
  EXPECT_EQ(di.parity, 1);
  EXPECT_EQ(di.times[1], 0);
}

TEST(TimesMatch, ToleranceIn64BitsAndNoTimeMatchesNothing) {
  // The bound is inclusive and symmetric: a difference of 2 matches with tolerance 2, and a
  // difference of 3 does not.
  EXPECT_TRUE(timesMatch(10, 12, 2));
  EXPECT_TRUE(timesMatch(12, 10, 2));
  EXPECT_FALSE(timesMatch(13, 10, 2));
  EXPECT_FALSE(timesMatch(INT_MAX, -INT_MAX, 5));  // the 32-bit difference would wrap to -1
  // NoTime fails even against itself and with any tolerance, while the values just above it
  // compare as ordinary numbers.
  EXPECT_FALSE(timesMatch(NoTime, NoTime, 0));
  EXPECT_FALSE(timesMatch(NoTime, NoTime + 1, 10));
  EXPECT_TRUE(timesMatch(NoTime + 1, NoTime + 2, 1));
  // A negative tolerance rejects even equal times.
  EXPECT_FALSE(timesMatch(5, 5, -1));
}

// A leaf that counts its computations in one log shared by the tree.
class CountingFrame : public Frame {
 public:
  // The log pointer is borrowed; Tree declares the vector before its leaves, so the vector
  // outlives every leaf that writes to it.
  CountingFrame(int tolerance, std::vector<int>* log) : Frame(tolerance), log_(log) {}
  int computeFrame() override {
    // The time is logged before any outcome is chosen, so thrown, absent and failing computations
    // also appear in the log.
    log_->push_back(time);
    // The checks run in the order throws, absent, failing, so a time placed in several sets takes
    // the first one that holds it.
    if (throws.count(time)) throw std::runtime_error("compute");
    if (absent.count(time)) return kFrameAbsent;
    return failing.count(time) ? failCode : kFrameOk;
  }
  // Times at which this leaf throws, reports itself absent, or fails with failCode.
  std::set<int> absent, failing, throws;
  int failCode = 2058;

 private:
  std::vector<int>* log_;
};

// The frame above the leaves: records which times its slots held when it was computed.
class ParentFrame : public Frame {
 public:
  using Frame::Frame;
  int computeFrame() override {
    ++computations;
    seen.clear();
    // Reads only the first depend->count slots, so spare frames past the window are never
    // recorded.
    for (int k = 0; k < depend->count; ++k) seen.push_back(sources->frames[k]->time);
    return result;
  }
  int computations = 0;
  // Returned by every computation, which lets a test make the parent fail or report itself absent.
  int result = kFrameOk;
  std::vector<int> seen;
};

struct Tree {
  static constexpr int kPeriod = 10;
  static constexpr int kTolerance = 2;
  // Seven leaves by default fill exactly the 2X window; larger counts leave spare frames after it.
  explicit Tree(int slots = 7) {
    list.count = slots;
    for (int i = 0; i < slots; ++i) {
      leaves.push_back(std::make_unique<CountingFrame>(kTolerance, &log));
      list.frames[i] = leaves.back().get();
    }
  }
  // The cast holds only while the slot still holds one of the leaves created here.
  CountingFrame& leaf(int slot) { return *static_cast<CountingFrame*>(list.frames[slot]); }
  std::vector<int> slotTimes() const {
    std::vector<int> v;
    for (int i = 0; i < list.count; ++i) v.push_back(list.frames[i]->time);
    return v;
  }
  // Set on every leaf because frames move between slots as the window shifts.
  void failAt(int t, int code) {
    for (auto& l : leaves) {
      l->failing.insert(t);
      l->failCode = code;
    }
  }
  void absentAt(int t) {
    for (auto& l : leaves) l->absent.insert(t);
  }

  std::vector<int> log;
  std::vector<std::unique_ptr<CountingFrame>> leaves;
  FrameList list;
  // depend and parent are declared after list and are therefore constructed after it; parent is
  // given the addresses of both.
  DependTimes2X depend{kPeriod};
  ParentFrame parent{kTolerance, &list, &depend};
};

TEST(SetFrameTime, TheSameTimeAgainComputesNothing) {
  Tree t;
  // Target 100 with period 10 needs 70..130, and the first request computes all seven in slot
  // order.
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  EXPECT_EQ(t.log, run(70, 10, 7));
  EXPECT_EQ(t.parent.computations, 1);
  t.log.clear();
  EXPECT_EQ(t.parent.setFrameTime(100), 0);
  EXPECT_EQ(t.parent.setFrameTime(102), 0);  // within the tolerance: the held time stays
  EXPECT_EQ(t.parent.time, 100);
  EXPECT_TRUE(t.log.empty());
  EXPECT_EQ(t.parent.computations, 1);
}

TEST(SetFrameTime, OnePeriodOnRecomputesOnlyTheNewestSource) {
  Tree t;
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  // Records the object in each slot before the shift, to check afterwards which object was reused.
  std::vector<Frame*> before(t.list.frames, t.list.frames + 7);
  t.log.clear();
  ASSERT_EQ(t.parent.setFrameTime(110), 0);
  // 80..130 are already held, so only 140 is computed, in the frame freed by 70; the list is then
  // reordered so the slots follow time order again.
  EXPECT_EQ(t.log, std::vector<int>{140});
  EXPECT_EQ(t.slotTimes(), run(80, 10, 7));
  EXPECT_EQ(t.parent.seen, run(80, 10, 7));
  // The frame that held the oldest time is the one recomputed.
  EXPECT_EQ(t.list.frames[6], before[0]);
  t.log.clear();
  // Going back works the same way: only 70 is missing.
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  EXPECT_EQ(t.log, std::vector<int>{70});
  EXPECT_EQ(t.slotTimes(), run(70, 10, 7));
}

TEST(SetFrameTime, AJumpRecomputesEverySourceInSlotOrder) {
  Tree t;
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  t.log.clear();
  ASSERT_EQ(t.parent.setFrameTime(1000), 0);
  // No held time falls in 970..1030, so all seven are computed, lowest slot first.
  EXPECT_EQ(t.log, run(970, 10, 7));
  EXPECT_EQ(t.slotTimes(), run(970, 10, 7));
}

TEST(SetFrameTime, NegativeHostTimesAreOrdinaryTimes) {
  Tree t;
  ASSERT_EQ(t.parent.setFrameTime(-200), 0);
  // -200 needs -230..-170; one period later, -160 is the only new time.
  EXPECT_EQ(t.slotTimes(), run(-230, 10, 7));
  t.log.clear();
  ASSERT_EQ(t.parent.setFrameTime(-190), 0);
  EXPECT_EQ(t.log, std::vector<int>{-160});
}

TEST(SetFrameTime, AnAbsentSourceIsEmptyAndTheParentStillComputes) {
  for (int missing : {80, 100}) {  // a side source and the middle one
    Tree t;
    t.absentAt(missing);
    ASSERT_EQ(t.parent.setFrameTime(100), 0);
    EXPECT_EQ(t.parent.time, 100);
    EXPECT_EQ(t.parent.computations, 1);
    std::vector<int> expected = run(70, 10, 7);
    // The slot of the missing time shows NoTime to the parent.
    for (int& e : expected) e = e == missing ? NoTime : e;
    EXPECT_EQ(t.parent.seen, expected);
    // The empty source is fetched again on the next request.
    t.log.clear();
    ASSERT_EQ(t.parent.setFrameTime(110), 0);
    // Compared as a set because this test does not fix the order of the two computations.
    EXPECT_EQ(std::set<int>(t.log.begin(), t.log.end()), (std::set<int>{missing, 140}));
  }
}

TEST(SetFrameTime, AFailingSourceStopsTheWalkAndEmptiesTheParent) {
  for (int code : {int{kFrameFetchRefused}, int{kFrameFetchFailed}, int{kFrameBadFormat}, int{kFrameNoFetch}, 7}) {
    Tree t;
    // Slots 0 and 1 compute 70 and 80, then slot 2 fails at 90 and its code is returned unchanged,
    // including 7, which is not a named code.
    t.failAt(90, code);
    EXPECT_EQ(t.parent.setFrameTime(100), code);
    EXPECT_EQ(t.parent.time, NoTime);
    // Once a source fails, the parent is never computed.
    EXPECT_EQ(t.parent.computations, 0);
    EXPECT_EQ(t.log, run(70, 10, 3));  // slots 3 .. 6 are not visited
    EXPECT_EQ(t.leaf(2).time, NoTime);
  }
}

TEST(SetFrameTime, TheParentsOwnResultDecidesItsTime) {
  struct Case {
    int computeResult;
    int expected;
  };
  // When the parent itself reports kFrameAbsent, the call returns 0 yet the parent stays empty;
  // any other result becomes the return value.
  for (const Case c : {Case{kFrameAbsent, 0}, Case{kFrame2XBadCount, kFrame2XBadCount}, Case{5, 5}}) {
    Tree t;
    t.parent.result = c.computeResult;
    EXPECT_EQ(t.parent.setFrameTime(100), c.expected);
    EXPECT_EQ(t.parent.time, NoTime);
    // An empty frame is computed again by the same request.
    t.parent.result = kFrameOk;
    EXPECT_EQ(t.parent.setFrameTime(100), 0);
    // The second request recomputes because the empty parent no longer holds 100.
    EXPECT_EQ(t.parent.computations, 2);
  }
}

TEST(SetFrameTime, ABaseFrameOrDependTimesInTheTreeGives2051) {
  Tree t;
  // A plain Frame has no computation of its own; putting one in slot 4 makes the whole request
  // fail with kFrameNotProvided and leaves that frame empty.
  Frame plain(Tree::kTolerance);
  t.list.frames[4] = &plain;
  EXPECT_EQ(t.parent.setFrameTime(100), kFrameNotProvided);
  EXPECT_EQ(t.parent.time, NoTime);
  EXPECT_EQ(plain.time, NoTime);

  Tree u;
  DependTimes base(7, 10);
  // With a DependTimes that cannot compute times, the request fails before any leaf is computed.
  u.parent.depend = &base;
  EXPECT_EQ(u.parent.setFrameTime(100), kFrameNotProvided);
  EXPECT_EQ(u.parent.time, NoTime);
  EXPECT_TRUE(u.log.empty());

  // A default-constructed Frame with no sources also refuses.
  Frame alone;
  EXPECT_EQ(alone.setFrameTime(3), kFrameNotProvided);
  EXPECT_EQ(alone.time, NoTime);
}

TEST(SetFrameTime, AComputationThatThrowsLeavesItsFramesEmpty) {
  Tree t;
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  for (auto& l : t.leaves) l->throws.insert(140);
  // The exception from the leaf computing 140 passes through setFrameTime unchanged.
  EXPECT_THROW(t.parent.setFrameTime(110), std::runtime_error);
  EXPECT_EQ(t.parent.time, NoTime);
  // Slot 6 is where 140 was being computed; it is left at NoTime instead of holding the new time.
  EXPECT_EQ(t.list.frames[6]->time, NoTime);
  // Nothing half-computed is served: the same request computes again.
  for (auto& l : t.leaves) l->throws.clear();
  t.log.clear();
  ASSERT_EQ(t.parent.setFrameTime(110), 0);
  EXPECT_EQ(t.log, std::vector<int>{140});
}

TEST(SetFrameTime, SpareFramesKeepTimesForLaterRequests) {
  // Nine slots: seven for the window and two spares.
  Tree t(9);
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  ASSERT_EQ(t.parent.setFrameTime(110), 0);
  // An empty spare was taken for the new time, so the oldest frame stays cached beyond the window.
  EXPECT_EQ(t.list.frames[7]->time, 70);
  t.log.clear();
  // Back at 100, time 70 is still held in a spare, so nothing is computed.
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  EXPECT_TRUE(t.log.empty());
  const std::vector<int> held = t.slotTimes();
  // The window slots once more hold 70..130, in order.
  EXPECT_EQ(std::vector<int>(held.begin(), held.begin() + 7), run(70, 10, 7));

  // Once no spare is empty, the one farthest outside the window is recomputed and the nearer ones kept.
  Tree u(10);
  // As the window moves through targets 100..130, the three spares fill with 70, 80 and 90.
  for (int target = 100; target <= 130; target += 10) ASSERT_EQ(u.parent.setFrameTime(target), 0);
  EXPECT_EQ(u.slotTimes(), (std::vector<int>{100, 110, 120, 130, 140, 150, 160, 70, 80, 90}));
  u.log.clear();
  // At 140 the window is 110..170 and 100 drops into the spares; the spare holding 70, the
  // farthest from the window, is the one reused for 170.
  ASSERT_EQ(u.parent.setFrameTime(140), 0);
  EXPECT_EQ(u.log, std::vector<int>{170});
  EXPECT_EQ(u.slotTimes(), (std::vector<int>{110, 120, 130, 140, 150, 160, 170, 100, 80, 90}));
}

TEST(ClearFrameTime, EmptiesTheWholeTreeSpareFramesIncluded) {
  Tree t(11);
  // After 100 and then 130, the spares hold times from the earlier window.
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  ASSERT_EQ(t.parent.setFrameTime(130), 0);
  EXPECT_EQ(t.parent.clearFrameTime(), 0);
  EXPECT_EQ(t.parent.time, NoTime);
  EXPECT_EQ(t.slotTimes(), std::vector<int>(11, NoTime));
  t.log.clear();
  ASSERT_EQ(t.parent.setFrameTime(130), 0);
  // All seven window times are computed again, which shows that clearFrameTime left nothing
  // cached.
  EXPECT_EQ(t.log.size(), 7u);
}

TEST(SetFrameTime, ASharedListServesTwoParentsInTurn) {
  // Two frames share one list and one dependency object, as the deinterlaced frames of one engine do.
  Tree t(11);
  ParentFrame other(Tree::kTolerance, &t.list, &t.depend);
  ASSERT_EQ(t.parent.setFrameTime(100), 0);
  t.log.clear();
  // 120 needs 90..150, and 90..130 are already held from the first parent's window, so only 140
  // and 150 are computed.
  ASSERT_EQ(other.setFrameTime(120), 0);
  EXPECT_EQ(t.log, (std::vector<int>{140, 150}));
  EXPECT_EQ(other.seen, run(90, 10, 7));
  t.log.clear();
  // 70 and 80 were moved to spares rather than recomputed, so the window 80..140 is complete.
  ASSERT_EQ(t.parent.setFrameTime(110), 0);  // everything it needs is still in the list
  EXPECT_TRUE(t.log.empty());
  EXPECT_EQ(t.parent.seen, run(80, 10, 7));
}

}  // namespace
