#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "qvrestore.h"
#include "tests/support/host_image.h"

namespace {

using qvtest::HostImage;

NoiseProfile sentinelProfile() {
  NoiseProfile p;
  for (float& v : p.v) v = -9.0f;
  return p;
}

bool untouched(const NoiseProfile& p) {
  for (float v : p.v)
    if (v != -9.0f) return false;
  return true;
}

int estimate(const HostImage& image, NoiseProfile& profile) {
  return qvDenoiseEstNoise(image.origin, image.pixelType, image.stride, image.width, image.height, &profile);
}

void fillGrey(HostImage& image, int grey) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) image.setSample(x, y, c, grey);
}

// Noise on a gradient, the same RGB values whatever the pixel type (16-bit types get them x 128).
void fillNoisyGradient(HostImage& image, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  const int scale = image.wide() ? 128 : 1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c)
        image.setSample(x, y, c, (40 + (x + y) / 4 + c * 20 + static_cast<int>(rng.next() % 9)) * scale);
}

void expectProfileInvariants(const NoiseProfile& p) {
  EXPECT_EQ(p.v[3], p.v[0]);
  EXPECT_EQ(p.v[2], 0.0f);
  EXPECT_EQ(p.v[5], 0.0f);
  EXPECT_EQ(p.v[4], p.v[1] * 0.35f);
}

TEST(NoiseEstimateExport, RefusesBadArgumentsWithoutWritingTheProfile) {
  HostImage image(1, 40, 30);
  fillNoisyGradient(image, 1);
  HostImage wide(3, 40, 30);
  fillNoisyGradient(wide, 1);
  struct Case {
    const void* pixels;
    int type, stride, width, height;
    bool nullProfile;
  } cases[] = {
      {image.origin, 7, image.stride, 40, 30, false},
      {image.origin, 8, image.stride, 40, 30, false},
      {image.origin, 0, image.stride, 40, 30, false},
      {image.origin, 2, image.stride, 40, 30, false},
      {image.origin, 4, image.stride, 40, 30, false},
      {image.origin, 9, image.stride, 40, 30, false},
      {image.origin, -1, image.stride, 40, 30, false},
      {nullptr, 1, image.stride, 40, 30, false},
      {image.origin, 1, image.stride, 40, 30, true},
      {image.origin, 1, image.stride, 0, 30, false},
      {image.origin, 1, image.stride, -40, 30, false},
      {image.origin, 1, image.stride, 40, 0, false},
      {image.origin, 1, 119, 40, 30, false},
      {image.origin, 1, -119, 40, 30, false},
      {image.origin, 1, image.stride, 3, 30, false},
      {image.origin, 1, image.stride, 40, 3, false},
      {wide.origin + 1, 3, wide.stride, 39, 30, false},
      {wide.origin, 3, wide.stride - 1, 39, 30, false},
      {image.origin, 5, image.stride, 40, 30, false},  // 4 bytes per pixel: the 3-byte rows are too short
  };
  for (const auto& c : cases) {
    NoiseProfile profile = sentinelProfile();
    EXPECT_EQ(qvDenoiseEstNoise(c.pixels, c.type, c.stride, c.width, c.height, c.nullProfile ? nullptr : &profile), -2)
        << "type " << c.type << " stride " << c.stride << " size " << c.width << "x" << c.height;
    EXPECT_TRUE(untouched(profile));
  }
}

TEST(NoiseEstimateExport, UniformGreyGivesItsLumaAsSignalLevelForEveryColourType) {
  struct Case {
    int type, grey;
    float scale;
    bool bottomUp;
  } cases[] = {{1, 100, 1.0f / 256, false},
               {5, 100, 1.0f / 256, true},
               {3, 25000, 1.0f / 32768, true},
               {6, 25000, 1.0f / 32768, false},
               {1, 255, 1.0f / 256, false}};
  for (const auto& c : cases) {
    HostImage image(c.type, 41, 30, 6, c.bottomUp);
    fillGrey(image, c.grey);
    NoiseProfile profile = sentinelProfile();
    ASSERT_EQ(estimate(image, profile), 1) << c.type;
    const double level = 0.71327 * (c.grey + 0.49) * c.scale;
    EXPECT_NEAR(profile.v[0], level, 1.5 / 32767) << c.type;
    expectProfileInvariants(profile);
    EXPECT_GT(profile.v[1], 0.0f);
  }
}

TEST(NoiseEstimateExport, ReadsOnlyTheCentredWindow) {
  // Inside the window the image is grey 200, outside grey 20; the signal level tells which was read.
  struct Case {
    int width, height, x0, y0, w, h;
  } cases[] = {{3000, 8, 476, 0, 2048, 8},
               {2052, 8, 2, 0, 2048, 8},
               {2050, 8, 0, 0, 2048, 8},
               {1023, 9, 0, 0, 1020, 8},
               {8, 3000, 0, 476, 8, 2048}};
  const double inside = 0.71327 * (200 + 0.49) / 256;
  for (const auto& c : cases) {
    HostImage image(1, c.width, c.height, 3);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool in = x >= c.x0 && x < c.x0 + c.w && y >= c.y0 && y < c.y0 + c.h;
        for (int ch = 0; ch < 3; ++ch) image.setSample(x, y, ch, in ? 200 : 20);
      }
    NoiseProfile profile = sentinelProfile();
    ASSERT_EQ(estimate(image, profile), 1);
    EXPECT_NEAR(profile.v[0], inside, 1.5 / 32767) << c.width << "x" << c.height;
  }
}

TEST(NoiseEstimateExport, LayoutsOfTheSamePixelsGiveTheSameProfile) {
  NoiseProfile reference = sentinelProfile();
  {
    HostImage image(1, 120, 90);
    fillNoisyGradient(image, 5);
    ASSERT_EQ(estimate(image, reference), 1);
  }
  expectProfileInvariants(reference);
  EXPECT_GT(reference.v[1], 0.0f);
  for (int type : {1, 5}) {
    for (bool bottomUp : {false, true}) {
      HostImage image(type, 120, 90, 7, bottomUp);
      fillNoisyGradient(image, 5);
      NoiseProfile profile = sentinelProfile();
      ASSERT_EQ(estimate(image, profile), 1);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(profile.v[i], reference.v[i]) << type << " " << bottomUp << " " << i;
    }
  }
  // The 16-bit types see the same samples x 128, which the loader's 1/32768 maps to almost the same planes.
  NoiseProfile wide3 = sentinelProfile(), wide6 = sentinelProfile();
  HostImage image3(3, 120, 90), image6(6, 120, 90, 2, true);
  fillNoisyGradient(image3, 5);
  fillNoisyGradient(image6, 5);
  ASSERT_EQ(estimate(image3, wide3), 1);
  ASSERT_EQ(estimate(image6, wide6), 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(wide3.v[i], wide6.v[i]) << i;
    EXPECT_NEAR(wide3.v[i], reference.v[i], 0.002) << i;
  }
}

// The allocation calls of a call with every allocation granted (-1 when the call failed all the same).
long allocationsOf(const HostImage& image, NoiseProfile& profile) {
  prim::hooks::failAllocations(1 << 30);
  const int result = estimate(image, profile);
  const long calls = prim::hooks::allocationCalls();
  prim::hooks::failAllocations(0);
  return result == 1 ? calls : -1;
}

// The result of a call whose allocation calls nth .. nth + count - 1 are refused.
int estimateRefusing(const HostImage& image, NoiseProfile& profile, int nth, int count) {
  prim::hooks::failAllocations(nth, count);
  const int result = estimate(image, profile);
  prim::hooks::failAllocations(0);
  return result;
}

TEST(NoiseEstimateExport, FailureInsideReturnsMinusTwoWithoutWriting) {
  HostImage image(1, 64, 48);
  fillNoisyGradient(image, 2);
  // Count the allocations of a successful call, then make each of them fail in turn.
  NoiseProfile counted = sentinelProfile();
  const long calls = allocationsOf(image, counted);
  ASSERT_GT(calls, 3);
  for (int nth = 1; nth <= calls; ++nth) {
    NoiseProfile profile = sentinelProfile();
    const int result = estimateRefusing(image, profile, nth, 1000);
    EXPECT_EQ(result, -2) << nth;
    EXPECT_TRUE(untouched(profile)) << nth;
  }
}

// Each allocation of a call refused on its own. An image whose aligned block is refused takes the plain allocator
// and the profile comes out the same; the histogram's bin table has no fallback, and its shortage must fail the
// call. Its status used to be stored in the work image and never read: the call returned 1 with a noise level read
// from empty bins.
TEST(NoiseEstimateExport, ShortageInsideTheEstimatorsHistogramReturnsMinusTwo) {
  HostImage image(1, 64, 48);
  fillNoisyGradient(image, 3);
  NoiseProfile reference = sentinelProfile();
  const long calls = allocationsOf(image, reference);
  ASSERT_GT(calls, 0);
  std::vector<int> results;
  for (int nth = 1; nth <= calls; ++nth) {
    NoiseProfile profile = sentinelProfile();
    const int result = estimateRefusing(image, profile, nth, 1);
    results.push_back(result);
    if (result == 1) {
      for (int i = 0; i < 6; ++i) EXPECT_EQ(profile.v[i], reference.v[i]) << nth << " " << i;
    } else {
      EXPECT_EQ(result, -2) << nth;
      EXPECT_TRUE(untouched(profile)) << nth;
    }
  }
  // The histogram is the estimator's last step, so the call's last allocation is its own.
  EXPECT_EQ(results.back(), -2);
}

}  // namespace
