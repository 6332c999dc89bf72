/*
 * Checks the Gaussian pyramid steps against brute-force double references. pyramidReduce filters
 * with a 5 x 5 binomial kernel and keeps every second sample, mirroring at the borders.
 * pyramidExpand doubles each side, mirroring at the start and repeating the last sample at the
 * end. Each call needs a scratch buffer whose byte size comes from pyramidReduceBufferSize or
 * pyramidExpandBufferSize for the source width. Planes live inside padded buffers, so stray
 * writes, negative row steps and refused arguments can all be observed.
 */
#include "prim/pyramid/pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/random_image.h"

namespace {

using prim::Size;

// A w x h plane inside a larger buffer: 3 padding samples per row and a filled margin row above and below, so
// that a stride or margin bug reads or writes garbage that the comparison sees.
struct View {
  // The stride is in floats. The buffer has h + 2 rows so that at() can skip one margin row, and
  // every sample starts at fill.
  View(int w, int h, float fill = -99.f)
      : size{w, h}, stride(w + 3), mem(static_cast<std::size_t>(stride) * (h + 2), fill) {}
  float* at(int x, int y) { return mem.data() + (y + 1) * stride + x; }
  float* origin() { return at(0, 0); }
  std::ptrdiff_t step() const { return stride * static_cast<std::ptrdiff_t>(sizeof(float)); }
  Size size;
  int stride;
  std::vector<float> mem;
};

// Reflects an index about 0 and n - 1 without repeating the edge sample: for n = 5, -1 maps to 1
// and 5 maps to 3. The loop repeats the reflection on axes narrower than the kernel reach, so n =
// 2 and i = -2 goes to 2 and then 0; a one-sample axis always gives 0.
int mirror(int i, int n) {
  while (i < 0 || i >= n) {
    if (n == 1) return 0;
    i = i < 0 ? -i : 2 * (n - 1) - i;
  }
  return i;
}

std::vector<double> reduceReference(View& src) {
  const int w = src.size.width, h = src.size.height;
  // Output sides are rounded up: a 5-sample axis reduces to 3 samples, centred on source samples
  // 0, 2 and 4.
  const int dw = (w + 1) / 2, dh = (h + 1) / 2;
  const double k[5] = {1, 4, 6, 4, 1};
  std::vector<double> out(static_cast<std::size_t>(dw) * dh);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      double s = 0;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) s += k[i + 2] * k[j + 2] * *src.at(mirror(2 * x + i, w), mirror(2 * y + j, h));
      // The kernel's outer product sums to 16 * 16 = 256.
      out[static_cast<std::size_t>(y) * dw + x] = s / 256;
    }
  return out;
}

// Along one axis: weights of the source samples x - 1, x, x + 1 for output 2x and 2x + 1.
double expandAxis(const std::function<double(int)>& s, int out, int n) {
  // Index -1 reads sample 1 (mirrored start), and any index at or past n reads sample n - 1
  // (repeated end). A one-sample axis reads sample 0 for both.
  auto at = [&](int i) { return s(i < 0 ? (n > 1 ? 1 : 0) : (i >= n ? n - 1 : i)); };
  const int x = out / 2;
  // For the last odd output, x = n - 1, both taps clamp to sample n - 1, so that output copies the
  // edge sample.
  return out % 2 == 0 ? (at(x - 1) + 6 * at(x) + at(x + 1)) / 8 : (at(x) + at(x + 1)) / 2;
}

std::vector<double> expandReference(View& src) {
  const int w = src.size.width, h = src.size.height;
  std::vector<double> out(static_cast<std::size_t>(4) * w * h);
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x)
      out[static_cast<std::size_t>(y) * 2 * w + x] = expandAxis(
          [&](int row) { return expandAxis([&](int col) { return double(*src.at(col, row)); }, x, w); }, y, h);
  return out;
}

std::size_t bufferFor(int width, bool reduce) {
  int bytes = 0;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_EQ(reduce ? prim::pyramidReduceBufferSize(width, &bytes) : prim::pyramidExpandBufferSize(width, &bytes),
            prim::kOk);
  return static_cast<std::size_t>(bytes);
}

void fillRandom(View& v, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  for (int y = 0; y < v.size.height; ++y)
    for (int x = 0; x < v.size.width; ++x) *v.at(x, y) = static_cast<float>(rng.uniform());
}

// The sizes include single-sample axes, odd sides and widths below the 5-tap reach, where
// mirroring and clamping decide most taps.
const Size kSizes[] = {{1, 1}, {1, 6}, {2, 2}, {3, 7}, {5, 4}, {6, 1}, {16, 9}, {33, 18}};

TEST(Pyramid, ReduceMatchesBruteForceIncludingMirroredBorders) {
  for (const Size s : kSizes) {
    View src(s.width, s.height);
    fillRandom(src, 11 + s.width * 100 + s.height);
    const Size d = prim::pyramidReducedSize(s);
    View dst(d.width, d.height);
    std::vector<std::uint8_t> buffer(bufferFor(s.width, true));
    ASSERT_EQ(prim::pyramidReduce(src.origin(), src.step(), s, dst.origin(), dst.step(), buffer.data()), prim::kOk);
    const auto ref = reduceReference(src);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        ASSERT_NEAR(*dst.at(x, y), ref[static_cast<std::size_t>(y) * d.width + x], 1e-6)
            << s.width << "x" << s.height << " at " << x << "," << y;
    // Nothing outside the destination was written.
    for (int x = 0; x < dst.stride; ++x) EXPECT_EQ(dst.mem[x], -99.f);
    // The padding to the right of every destination row is also unchanged.
    for (int y = 0; y < d.height; ++y)
      for (int x = d.width; x < dst.stride; ++x) EXPECT_EQ(*dst.at(x, y), -99.f);
  }
}

TEST(Pyramid, ExpandMatchesBruteForceWithMirroredStartAndRepeatedEnd) {
  for (const Size s : kSizes) {
    View src(s.width, s.height);
    fillRandom(src, 7 + s.width * 100 + s.height);
    View dst(2 * s.width, 2 * s.height);
    std::vector<std::uint8_t> buffer(bufferFor(s.width, false));
    ASSERT_EQ(prim::pyramidExpand(src.origin(), src.step(), s, dst.origin(), dst.step(), buffer.data()), prim::kOk);
    const auto ref = expandReference(src);
    for (int y = 0; y < 2 * s.height; ++y)
      for (int x = 0; x < 2 * s.width; ++x)
        ASSERT_NEAR(*dst.at(x, y), ref[static_cast<std::size_t>(y) * 2 * s.width + x], 1e-6)
            << s.width << "x" << s.height << " at " << x << "," << y;
    for (int y = 0; y < 2 * s.height; ++y)
      for (int x = 2 * s.width; x < dst.stride; ++x) EXPECT_EQ(*dst.at(x, y), -99.f);
  }
}

TEST(Pyramid, ConstantPlaneStaysExactlyConstantBothWays) {
  qvtest::Rng rng(17);
  for (int i = 0; i < 200; ++i) {
    // Levels lie in [0, 2), and the results below are compared exactly, not within a tolerance.
    const float level = static_cast<float>(2.0 * rng.uniform());
    View src(9, 6, level);
    View down(5, 3), up(18, 12);
    // One buffer large enough for either step is reused by both calls in turn.
    std::vector<std::uint8_t> buffer(bufferFor(9, true) + bufferFor(9, false));
    ASSERT_EQ(prim::pyramidReduce(src.origin(), src.step(), src.size, down.origin(), down.step(), buffer.data()),
              prim::kOk);
    ASSERT_EQ(prim::pyramidExpand(src.origin(), src.step(), src.size, up.origin(), up.step(), buffer.data()),
              prim::kOk);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(*down.at(x, y), level);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 18; ++x) ASSERT_EQ(*up.at(x, y), level);
  }
}

TEST(Pyramid, NegativeStepsWalkBottomUp) {
  View src(7, 5);
  fillRandom(src, 3);
  // The same plane stored upside down, addressed from its last row with a negative step.
  View flipped(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) *flipped.at(x, 4 - y) = *src.at(x, y);
  std::vector<std::uint8_t> buffer(bufferFor(7, false));
  View a(14, 10), b(14, 10);
  ASSERT_EQ(prim::pyramidExpand(src.origin(), src.step(), src.size, a.origin(), a.step(), buffer.data()), prim::kOk);
  // Source and destination pointers start at their last rows and the steps are negated, so the
  // call walks rows bottom-up. The output rows therefore come out reversed, which the comparison
  // undoes with 9 - y.
  ASSERT_EQ(prim::pyramidExpand(flipped.at(0, 4), -flipped.step(), src.size, b.at(0, 9), -b.step(), buffer.data()),
            prim::kOk);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 14; ++x) EXPECT_EQ(*a.at(x, y), *b.at(x, 9 - y));
}

TEST(Pyramid, RefusesBadArgumentsWithoutWriting) {
  View src(4, 4, 1.f), dst(8, 8, 7.f);
  std::vector<std::uint8_t> buffer(bufferFor(4, false));
  int bytes = 0;
  EXPECT_EQ(prim::pyramidReduceBufferSize(0, &bytes), prim::kSizeErr);
  EXPECT_EQ(prim::pyramidExpandBufferSize(4, nullptr), prim::kNullPtr);
  EXPECT_EQ(prim::pyramidExpand(nullptr, src.step(), src.size, dst.origin(), dst.step(), buffer.data()),
            prim::kNullPtr);
  EXPECT_EQ(prim::pyramidExpand(src.origin(), src.step(), src.size, dst.origin(), dst.step(), nullptr), prim::kNullPtr);
  EXPECT_EQ(prim::pyramidExpand(src.origin(), src.step(), Size{0, 4}, dst.origin(), dst.step(), buffer.data()),
            prim::kSizeErr);
  // A 4-byte destination step is shorter than a row of 8 floats; below, an 8-byte source step is
  // shorter than a row of 4 floats.
  EXPECT_EQ(prim::pyramidExpand(src.origin(), src.step(), src.size, dst.origin(), 4, buffer.data()), prim::kStepErr);
  EXPECT_EQ(prim::pyramidReduce(src.origin(), 8, src.size, dst.origin(), dst.step(), buffer.data()), prim::kStepErr);
  // After all the refused calls, the 7 fill is unchanged everywhere, margins included.
  for (float v : dst.mem) EXPECT_EQ(v, 7.f);
}

}  // namespace
