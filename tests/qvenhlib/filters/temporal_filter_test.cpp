/*
 * Checks temporalFilter5 on stacks of float images whose region sits inside a margin. Frames
 * builds a seeded random stack and keeps both owning pointers and the raw pointer array the filter
 * takes. filter picks the one- or three-sample variant by n. checkAgainstReference filters one
 * stack and compares every sample, margins included, with a five-tap weighted sum taken from a
 * second stack built with the same arguments. The other cases cover short stacks, identity and
 * mean weights, and the refusal codes for mismatched or null input.
 */
#include "qvenhlib/filters/temporal_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

// Frames whose regions sit inside larger images; frame f, sample s of pixel (x, y) holds value(f, x, y, s).
template <int n>
struct Frames {
  Frames(int count, int width, int height) {
    // The seed depends only on count and n, so two Frames built with the same arguments hold
    // identical values; the untouched reference copy in checkAgainstReference relies on this.
    qvtest::Rng rng(static_cast<std::uint64_t>(count * 100 + n));
    for (int f = 0; f < count; ++f) {
      // Each image is 4 samples wider and 2 rows taller than its region; moveOrigin(2, 1) leaves 2
      // columns and 1 row of margin on every side, which the filter must not touch.
      auto image = std::make_unique<IMG<float, n>>(width + 4, height + 2);
      for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width * n; ++x) image->row(y)[x] = static_cast<float>(rng.uniform());
      image->moveOrigin(2, 1);
      image->roiWidth = width;
      image->roiHeight = height;
      images.push_back(std::move(image));
      pointers.push_back(images.back().get());
    }
  }
  // Every sample of every image, margins included.
  std::vector<float> snapshot() const {
    std::vector<float> v;
    for (const auto& image : images)
      for (int y = 0; y < image->height; ++y) v.insert(v.end(), image->row(y), image->row(y) + image->width * n);
    return v;
  }
  std::vector<std::unique_ptr<IMG<float, n>>> images;
  // Raw views of images, in frame order, handed to the filter; the unique_ptrs above keep
  // ownership.
  std::vector<IMG<float, n>*> pointers;
};

template <int n>
int filter(Frames<n>& frames, const float* w) {
  if constexpr (n == 1)
    return temporalFilter5_32f_C1(frames.pointers.data(), static_cast<int>(frames.pointers.size()), w);
  else
    return temporalFilter5_32f_C3(frames.pointers.data(), static_cast<int>(frames.pointers.size()), w);
}

template <int n>
void checkAgainstReference(int count) {
  const float w[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
  Frames<n> frames(count, 7, 5);
  const Frames<n> original(count, 7, 5);  // the same random values
  ASSERT_EQ(filter(frames, w), 0);
  // Whole rows including margins: (7 + 4) × n samples, and 7 rows for a region of height 5.
  const int full = (7 + 4) * n;
  for (int f = 0; f < count; ++f) {
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < full; ++x) {
        const float was = original.images[f]->row(y)[x];
        const bool inside = y >= 1 && y < 6 && x >= 2 * n && x < (2 + 7) * n;
        float expect = was;
        // Only frames with two neighbours on each side are filtered. For count 6 these are frames
        // 2 and 3. The taps read the original values, so a frame that is already filtered never
        // feeds its neighbours.
        if (inside && f >= 2 && f <= count - 3) {
          auto o = [&](int g) { return original.images[g]->row(y)[x]; };
          // The comparison below is exact, so the sum is built in one fixed order: the centre tap,
          // then f-2, f-1, f+1 and f+2.
          expect = w[2] * o(f);
          expect = expect + w[0] * o(f - 2);
          expect = expect + w[1] * o(f - 1);
          expect = expect + w[3] * o(f + 1);
          expect = expect + w[4] * o(f + 2);
        }
        ASSERT_EQ(frames.images[f]->row(y)[x], expect) << "count " << count << " frame " << f << " at " << x << ","
                                                       << y;
      }
  }
}

TEST(TemporalFilterTest, FiltersTheInnerFramesFromUnfilteredValues) {
  for (int count : {5, 6, 9}) {
    checkAgainstReference<1>(count);
    checkAgainstReference<3>(count);
  }
}

TEST(TemporalFilterTest, FourFramesOrFewerAreLeftAlone) {
  const float w[5] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
  // None of these counts has a frame with two neighbours on each side, so every sample, margins
  // included, must stay the same.
  for (int count : {0, 1, 4}) {
    Frames<1> frames(count, 6, 4);
    const auto before = frames.snapshot();
    EXPECT_EQ(filter(frames, w), 0);
    EXPECT_EQ(frames.snapshot(), before);
  }
}

TEST(TemporalFilterTest, IdentityAndMeanWeights) {
  // Weights that keep only the centre tap must leave the stack bit for bit as it was.
  const float identity[5] = {0, 0, 1, 0, 0};
  Frames<3> frames(7, 5, 3);
  const auto before = frames.snapshot();
  ASSERT_EQ(filter(frames, identity), 0);
  EXPECT_EQ(frames.snapshot(), before);

  const float mean[5] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
  Frames<1> five(5, 5, 3);
  const Frames<1> original(5, 5, 3);
  ASSERT_EQ(filter(five, mean), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      double m = 0;
      // With five frames only frame 2 is filtered, and equal weights make it the plain mean; the
      // tolerance allows for float rounding.
      for (int f = 0; f < 5; ++f) m += original.images[f]->roiRow(y)[x] / 5.0;
      EXPECT_NEAR(five.images[2]->roiRow(y)[x], m, 1e-6);
    }
}

TEST(TemporalFilterTest, FramesOfAnotherSizeAreRefused) {
  const float w[5] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
  Frames<1> frames(6, 6, 4);
  // A region one sample narrower in one frame must yield 2 with nothing changed. A null frame
  // pointer or null weights then yield 4.
  frames.images[4]->roiWidth = 5;
  const auto before = frames.snapshot();
  EXPECT_EQ(filter(frames, w), 2);
  EXPECT_EQ(frames.snapshot(), before);
  frames.pointers[3] = nullptr;
  EXPECT_EQ(filter(frames, w), 4);
  EXPECT_EQ(temporalFilter5_32f_C1(frames.pointers.data(), 6, nullptr), 4);
}

}  // namespace
