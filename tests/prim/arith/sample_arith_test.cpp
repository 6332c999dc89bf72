/*
 * Checks the per-sample helpers in prim::sample against the region operations on the same inputs.
 * samplesOf lists every 8-bit value, or 16-bit edge values plus a grid of step 997.
 * checkAgainstRegionOps pairs every listed value with every other in one row and runs add, add
 * with sf 1, sub and absDiff over it. Each helper must give the same sample, and mulScaled is
 * compared with mulC at sf 6 the same way.
 */
#include "prim/arith/sample_arith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "prim/arith/add_sub.h"
#include "prim/arith/arith.h"

namespace {

using prim::Size;

// Every pair of 8-bit samples, and 16-bit samples at the edges and on a grid: the per-sample helpers give what the
// region operations give.
template <class T>
std::vector<T> samplesOf() {
  std::vector<T> v;
  if constexpr (sizeof(T) == 1) {
    for (int i = 0; i < 256; ++i) v.push_back(static_cast<T>(i));
  } else {
    for (int i : {-32768, -32767, -32766, -16385, -16384, -2, -1, 0, 1, 2, 3, 16383, 16384, 32765, 32766, 32767})
      v.push_back(static_cast<T>(i));
    for (int i = -32768; i < 32768; i += 997) v.push_back(static_cast<T>(i));
  }
  return v;
}

template <class T>
void checkAgainstRegionOps() {
  const std::vector<T> s = samplesOf<T>();
  const int n = static_cast<int>(s.size());
  std::vector<T> a, b;
  for (T x : s)
    for (T y : s) a.push_back(x), b.push_back(y);
  const int count = static_cast<int>(a.size());
  const Size row{count, 1};
  const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(count) * sizeof(T);
  std::vector<T> sum(a.size()), half(a.size()), diff(a.size()), abs(a.size());
  ASSERT_EQ(prim::add(a.data(), step, b.data(), step, sum.data(), step, row, 1, 0), prim::kOk);
  // Scale factor 1 halves the sum with ties to even, the region form of halfSum.
  ASSERT_EQ(prim::add(a.data(), step, b.data(), step, half.data(), step, row, 1, 1), prim::kOk);
  ASSERT_EQ(prim::sub(a.data(), step, b.data(), step, diff.data(), step, row, 1, 0), prim::kOk);
  ASSERT_EQ(prim::absDiff(a.data(), step, b.data(), step, abs.data(), step, row), prim::kOk);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(prim::sample::addSat(a[i], b[i]), sum[i]) << +a[i] << " " << +b[i];
    ASSERT_EQ(prim::sample::halfSum(a[i], b[i]), half[i]) << +a[i] << " " << +b[i];
    ASSERT_EQ(prim::sample::subSat(a[i], b[i]), diff[i]) << +a[i] << " " << +b[i];
    ASSERT_EQ(prim::sample::absDiff(a[i], b[i]), abs[i]) << +a[i] << " " << +b[i];
    // The region operation is built on the helper: the magnitude checked on its own too.
    const int d = a[i] < b[i] ? int{b[i]} - int{a[i]} : int{a[i]} - int{b[i]};
    ASSERT_EQ(int{prim::sample::absDiff(a[i], b[i])}, std::min(d, 32767)) << +a[i] << " " << +b[i];
  }
  // Factors around 64 = 2^6 give ties and exact results at sf 6, while 256 and 1000 can saturate.
  for (int k : {0, 1, 32, 48, 63, 64, 65, 96, 128, 255, 256, 1000}) {
    std::vector<T> scaled(s.size());
    ASSERT_EQ(prim::mulC(s.data(), n * static_cast<std::ptrdiff_t>(sizeof(T)), k, scaled.data(),
                         n * static_cast<std::ptrdiff_t>(sizeof(T)), Size{n, 1}, 1, 6),
              prim::kOk);
    for (int i = 0; i < n; ++i) ASSERT_EQ(prim::sample::mulScaled(s[i], k, 6), scaled[i]) << +s[i] << " x " << k;
  }
}

TEST(SampleArith, HelpersEqualTheRegionOperations8u) {
  checkAgainstRegionOps<std::uint8_t>();
}
TEST(SampleArith, HelpersEqualTheRegionOperations16s) {
  checkAgainstRegionOps<std::int16_t>();
}

}  // namespace
