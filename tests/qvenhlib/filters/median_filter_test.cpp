/*
 * Tests medianFilter, which works on a list of float planes with one radius per plane. It
 * quantises samples to 16-bit integers, takes a square median where the mask fits and maps the
 * result back. The reference repeats that quantisation through kScale, so the results can be
 * compared for exact equality. The tests also cover skipped radii, constant planes, planes
 * narrower than the mask, and a failed work-image allocation that throws.
 */
#include "qvenhlib/filters/median_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "tests/support/median_reference.h"
#include "tests/support/random_image.h"

using namespace rk; using namespace qvenh;

namespace {

// The scale is negative, so quantising flips the sign, and multiplying by its reciprocal flips it
// back.
constexpr float kScale = 65435.0f / (-1.0f - 1.0f);

std::unique_ptr<GIMG<float>> randomPlane(int w, int h, std::uint64_t seed) {
  auto p = std::make_unique<GIMG<float>>(w, h);
  qvtest::Rng rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p->row(y)[x] = static_cast<float>(rng.uniform() * 0.8 - 0.4);
  return p;
}

// The reference quantises like the filter, takes the brute-force median where the mask fits, and maps back.
std::vector<float> reference(const GIMG<float>& in, int radius) {
  const int w = in.width;
  const int h = in.height;
  std::vector<std::int16_t> q(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) q[y * w + x] = prim::saturate<std::int16_t>(in.row(y)[x] * kScale);
  // The mask side grows by 2 per radius step and stops at 11, so radius 6 and radius 100 both use
  // an 11 x 11 mask. Radius 1 uses 3 x 3.
  const int side[] = {0, 3, 5, 7, 9, 11};
  const int n = side[std::min(radius, 5)];
  const int r = n / 2;
  std::vector<float> out(q.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Samples closer than r to any edge get no median and keep only their quantised value.
      const bool inside = x >= r && y >= r && x < w - r && y < h - r;
      const std::int16_t v = inside ? qvtest::referenceMedian(q, w, x, y, n, n, radius <= 2) : q[y * w + x];
      out[y * w + x] = float(v) * (1.0f / kScale);
    }
  return out;
}

TEST(MedianFilter, EqualsQuantisedBruteForceForEveryRadius) {
  for (int radius : {1, 2, 3, 4, 5, 6, 100}) {
    SCOPED_TRACE(radius);
    auto plane = randomPlane(31, 26, radius);
    const auto expected = reference(*plane, radius);
    GIMG<float>* const planes[1] = {plane.get()};
    const int radii[1] = {radius};
    // medianFilter returns 1 here, the value the test requires.
    ASSERT_EQ(medianFilter(planes, 1, -1.0f, 1.0f, radii), 1);
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < 31; ++x) ASSERT_EQ(plane->row(y)[x], expected[y * 31 + x]) << x << "," << y;
  }
}

// Radius 0 must leave plane a exactly as it was, checked against a fresh plane from the same seed,
// while b in the same call is filtered.
TEST(MedianFilter, NonPositiveRadiusLeavesThePlaneBitIdentical) {
  auto a = randomPlane(20, 20, 1);
  auto b = randomPlane(20, 20, 2);
  const auto before = randomPlane(20, 20, 1);
  GIMG<float>* const planes[2] = {a.get(), b.get()};
  const int radii[2] = {0, 1};
  medianFilter(planes, 2, -1.0f, 1.0f, radii);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(a->row(y)[x], before->row(y)[x]);
}

// The median of a constant is that constant, so only quantisation changes it, and EXPECT_NE shows
// that it does. The 10-wide plane is narrower than the 11 x 11 mask, so every sample is an edge
// sample and only quantisation applies.
TEST(MedianFilter, ConstantAndTinyPlanesAreOnlyQuantised) {
  auto constant = std::make_unique<GIMG<float>>(12, 12);
  auto tiny = randomPlane(10, 30, 3);  // no wider than the 11x11 mask
  const auto tinyBefore = randomPlane(10, 30, 3);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) constant->row(y)[x] = 0.123456f;
  GIMG<float>* const first[1] = {constant.get()};
  GIMG<float>* const second[1] = {tiny.get()};
  const int three[1] = {3};
  const int five[1] = {5};
  medianFilter(first, 1, -1.0f, 1.0f, three);
  medianFilter(second, 1, -1.0f, 1.0f, five);
  const float q = float(prim::saturate<std::int16_t>(0.123456f * kScale)) * (1.0f / kScale);
  EXPECT_NE(q, 0.123456f);
  EXPECT_EQ(constant->row(6)[6], q);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(tiny->row(y)[x],
                float(prim::saturate<std::int16_t>(tinyBefore->row(y)[x] * kScale)) * (1.0f / kScale));
}

TEST(MedianFilter, WorkImageShortageRaisesTheImageCode) {
  auto plane = randomPlane(16, 16, 4);
  GIMG<float>* const planes[1] = {plane.get()};
  const int radii[1] = {2};
  // Allocations start failing from the first one, so a work image needed by the radius-2 filter
  // cannot be allocated and an int is thrown.
  prim::hooks::failAllocations(1, 10);
  EXPECT_THROW(medianFilter(planes, 1, -1.0f, 1.0f, radii), int);
  prim::hooks::failAllocations(0);
  rk::takeDeferredError();
}

}  // namespace
