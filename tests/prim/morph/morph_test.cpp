/*
 * Tests prim::min3x3 and prim::max3x3 against a naive minimum and maximum over each 3x3
 * neighbourhood, for float, 8-bit and 16-bit samples, walking top-down and bottom-up with a
 * negative step. Each region sits inside a 2-sample ring of random data that the filter reads as
 * neighbours. The min output is also checked for writes outside its region. Refusals must leave
 * the destination unwritten.
 */
#include "prim/morph/morph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/random_image.h"

namespace {

using prim::Size;

// A w x h region at (2, 2) of a (w + 4) x (h + 4) buffer: the filter reads the ring around it, and nothing
// outside the region may change.
template <class T>
struct Region {
  // width is the padded buffer width w + 4. The buffer holds (w + 4) x (h + 4) random samples from
  // 0 to 200.
  Region(int w, int h, std::uint64_t seed) : width(w + 4), size{w, h} {
    samples = qvtest::randomSamples<T>(static_cast<std::size_t>(width) * (h + 4), 0, 200, seed);
  }
  // Maps region coordinates into the buffer with a 2-sample offset, so x and y from -2 up to size
  // + 1 stay inside the buffer.
  T* at(int x, int y) { return samples.data() + static_cast<std::ptrdiff_t>(y + 2) * width + (x + 2); }
  std::ptrdiff_t step() const { return static_cast<std::ptrdiff_t>(width) * static_cast<std::ptrdiff_t>(sizeof(T)); }
  int width;
  Size size;
  std::vector<T> samples;
};

// Reads the ring samples around the region directly, so edge outputs depend on real neighbours
// rather than on a replicated border.
template <class T, bool kMax>
T reference(Region<T>& r, int x, int y) {
  T m = *r.at(x, y);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) m = kMax ? std::max(m, *r.at(x + i, y + j)) : std::min(m, *r.at(x + i, y + j));
  return m;
}

template <class T>
void checkAgainstReference(std::uint64_t seed) {
  // The sizes include a single sample, a single column and a single row, where every neighbour
  // comes from the ring.
  for (const Size size : {Size{1, 1}, Size{1, 7}, Size{9, 1}, Size{23, 11}}) {
    Region<T> src(size.width, size.height, seed);
    for (const bool bottomUp : {false, true}) {
      // The destinations are filled from other seeds, so a missed or stray write shows up as a
      // mismatch.
      Region<T> lo(size.width, size.height, seed + 1), hi(size.width, size.height, seed + 2);
      const std::vector<T> loBefore = lo.samples;
      // Bottom-up: the first row is the last one in memory and the step is negative.
      const auto first = [&](Region<T>& r) { return bottomUp ? r.at(0, size.height - 1) : r.at(0, 0); };
      const std::ptrdiff_t sign = bottomUp ? -1 : 1;
      ASSERT_EQ(prim::min3x3(first(src), sign * src.step(), first(lo), sign * lo.step(), size), prim::kOk);
      ASSERT_EQ(prim::max3x3(first(src), sign * src.step(), first(hi), sign * hi.step(), size), prim::kOk);
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
          EXPECT_EQ(*lo.at(x, y), (reference<T, false>(src, x, y))) << x << "," << y;
          EXPECT_EQ(*hi.at(x, y), (reference<T, true>(src, x, y))) << x << "," << y;
        }
      // Nothing outside the region was written.
      int changedOutside = 0;
      // Scans the whole ring of lo, two samples deep, against its copy taken before the call.
      for (int y = -2; y < size.height + 2; ++y)
        for (int x = -2; x < size.width + 2; ++x) {
          const bool inside = x >= 0 && y >= 0 && x < size.width && y < size.height;
          const std::size_t i = static_cast<std::size_t>(y + 2) * lo.width + (x + 2);
          if (!inside && lo.samples[i] != loBefore[i]) ++changedOutside;
        }
      EXPECT_EQ(changedOutside, 0);
    }
  }
}

TEST(Morph3x3, MatchesTheNaiveNeighbourhoodExtremesForEveryTypeAndLayout) {
  checkAgainstReference<float>(11);
  checkAgainstReference<std::uint8_t>(12);
  checkAgainstReference<std::int16_t>(13);
}

// A null source or destination gives kNullPtr. A zero width or a negative height gives kSizeErr. A
// step of 8 bytes for a row of 3 floats gives kStepErr. dst must keep all its 5s.
TEST(Morph3x3, RefusesBadRegionsWithoutWriting) {
  std::vector<float> src(64, 1.f), dst(64, 5.f);
  const std::ptrdiff_t step = 8 * sizeof(float);
  EXPECT_EQ(prim::min3x3<float>(nullptr, step, dst.data() + 9, step, {3, 3}), prim::kNullPtr);
  EXPECT_EQ(prim::max3x3<float>(src.data() + 9, step, nullptr, step, {3, 3}), prim::kNullPtr);
  EXPECT_EQ(prim::min3x3(src.data() + 9, step, dst.data() + 9, step, {0, 3}), prim::kSizeErr);
  EXPECT_EQ(prim::max3x3(src.data() + 9, step, dst.data() + 9, step, {3, -1}), prim::kSizeErr);
  EXPECT_EQ(prim::min3x3(src.data() + 9, 8, dst.data() + 9, step, {3, 3}), prim::kStepErr);
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](float v) { return v == 5.f; }));
}

}  // namespace
