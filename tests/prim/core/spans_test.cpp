#include "prim/core/spans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// How often each sample of a row is visited, and by spans of which length.
struct Visits {
  std::vector<int> count;
  std::vector<int> fresh;  // visits at or after `from`
  bool shortSpan = false;  // a span of run-time length
  bool badSpan = false;    // a span leaving the row, or a whole span of the wrong length

  explicit Visits(int w) : count(w), fresh(w) {}

  template <class T, class N>
  void visit(int x0, N n, int from) {
    constexpr bool whole = !std::is_same_v<N, int>;
    if (!whole) shortSpan = true;
    if (x0 < 0 || x0 + n > static_cast<int>(count.size()) || (whole && n != prim::kSpanLanes<T>)) badSpan = true;
    for (int x = x0; x < x0 + n && x < static_cast<int>(count.size()); ++x) {
      if (x < 0) continue;
      ++count[x];
      if (x >= from) ++fresh[x];
    }
  }
};

template <class T>
void checkSpans() {
  constexpr int kLanes = prim::kSpanLanes<T>;
  for (const int w : {1, kLanes - 1, kLanes, kLanes + 1, 2 * kLanes, 2 * kLanes + 7, 170}) {
    SCOPED_TRACE(::testing::Message() << "width " << w << ", " << kLanes << " lanes");
    Visits all(w);
    prim::forEachSpan<T>(w, [&](int x0, auto n) { all.visit<T>(x0, n, x0); });
    Visits once(w);
    prim::forEachSpanOnce<T>(w, [&](int x0, auto n, int from) { once.visit<T>(x0, n, from); });
    for (const Visits* v : {&all, &once}) {
      EXPECT_FALSE(v->badSpan);
      // Only a row narrower than a span runs a span of run-time length.
      EXPECT_EQ(v->shortSpan, w < kLanes);
    }
    for (int x = 0; x < w; ++x) {
      // Every sample is computed, at most twice (the moved-back last span), and the in-place form marks exactly one
      // of its visits as the one to keep.
      EXPECT_GE(all.count[x], 1) << x;
      EXPECT_LE(all.count[x], 2) << x;
      EXPECT_GE(once.count[x], 1) << x;
      EXPECT_EQ(once.fresh[x], 1) << x;
    }
  }
  Visits none(1);
  prim::forEachSpan<T>(0, [&](int x0, auto n) { none.visit<T>(x0, n, x0); });
  prim::forEachSpanOnce<T>(-3, [&](int x0, auto n, int from) { none.visit<T>(x0, n, from); });
  EXPECT_EQ(none.count[0], 0);
}

TEST(RowSpans, EverySampleIsComputedAndInPlaceLoopsKeepOneVisit) {
  checkSpans<std::uint8_t>();
  checkSpans<std::int16_t>();
  checkSpans<float>();
}

}  // namespace
