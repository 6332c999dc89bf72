/*
 * Tests the border helpers for float, 16-bit and 8-bit images. Replicating copies enlarge, crop or
 * copy a plane; border copies move only the edge stripes from a source; fills rewrite a strided
 * buffer's border from its inner pixels; and extendBorder replicates an image's region outwards.
 * Bad widths, sizes, strides and null images must leave the destination untouched. Patterns of the
 * form 10·y + x make each expected value name its source.
 */
#include "qvenhlib/filters/border_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qvenh;

namespace {

void fill(IMG<float, 1>& img, float base) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.row(y)[x] = base + float(10 * y + x);
}

TEST(BorderCopy, CopyReplicateRepeatsLastColumnAndRow) {
  GIMG<float> src(4, 3), dst(7, 5);
  fill(src, 0);
  // The 4 × 3 source is enlarged to 7 × 5. For example (5, 3) repeats source (3, 2), value 23.
  EXPECT_EQ(copyReplicate_32f_C1R(&src, &dst), 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.row(y)[x], float(10 * std::min(y, 2) + std::min(x, 3)));
}

TEST(BorderCopy, CopyReplicateCropsAndCopies) {
  GIMG<float> src(6, 5), same(6, 5), small(3, 2), wide(8, 3), tall(4, 7);
  fill(src, 0);
  copyReplicate_32f_C1R(&src, &same);
  copyReplicate_32f_C1R(&src, &small);
  copyReplicate_32f_C1R(&src, &wide);
  copyReplicate_32f_C1R(&src, &tall);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(same.row(y)[x], src.row(y)[x]);
  EXPECT_EQ(small.row(1)[2], 12.0f);
  EXPECT_EQ(wide.row(2)[7], 25.0f);
  // The 4-wide destination crops the columns. Row 6 clamps to the last source row 4, so (3, 6)
  // expects 43.
  EXPECT_EQ(tall.row(6)[3], 43.0f);
}

TEST(BorderCopy, CopyBorderCopiesOnlyTheStripes) {
  GIMG<float> src(6, 5), dst(6, 5);
  fill(src, 0);
  fill(dst, 100);
  // All widths zero copy nothing.
  copyBorder_32f_C1R(&src, &dst, 0, 0, 0, 0);
  EXPECT_EQ(dst.row(0)[0], 100.0f);
  // The fifth argument, 2, is the left stripe. The other stripes are one pixel wide, so the inner
  // block x 2..4, y 1..3 keeps its 100-based values.
  copyBorder_32f_C1R(&src, &dst, 1, 1, 2, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool border = y < 1 || y >= 4 || x < 2 || x >= 5;
      EXPECT_EQ(dst.row(y)[x], border ? src.row(y)[x] : 100.0f + float(10 * y + x));
    }
}

TEST(BorderCopy, FillBorderRepeatsTheInnerEdge) {
  const int stride = 8;
  std::vector<float> v(stride * 5, -1.0f);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) v[y * stride + x] = float(10 * y + x);
  // The step is 32 bytes, 8 floats. The inner region is x 2..4, y 1..3, and each border pixel
  // takes the nearest inner pixel.
  fillBorder_32f_C1IR(v.data(), stride * 4, 6, 5, 1, 1, 2, 1);
  EXPECT_EQ(v[0], 12.0f);
  EXPECT_EQ(v[4 * stride + 5], 34.0f);
  EXPECT_EQ(v[2 * stride + 0], 22.0f);
  EXPECT_EQ(v[2 * stride + 5], 24.0f);
  EXPECT_EQ(v[2 * stride + 6], -1.0f);
}

template <class T, int n>
void fillPattern(IMG<T, n>& img, int base) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width * n; ++x) img.row(y)[x] = static_cast<T>(base + 10 * y + x);
}

TEST(BorderCopy, SixteenBitBorderCopiesRowsThenColumns) {
  GIMG<std::int16_t> src(7, 6), dst(7, 6);
  fillPattern(src, 0);
  fillPattern(dst, 1000);
  // 2 is the stripe width on the left and right and 1 the height at the top and bottom: columns
  // 0..1 and 5..6, and rows 0 and 5.
  copyBorder_16s_C1R(&src, &dst, 2, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool border = y < 1 || y >= 5 || x < 2 || x >= 5;
      EXPECT_EQ(dst.row(y)[x], border ? src.row(y)[x] : 1000 + 10 * y + x) << x << "," << y;
    }
}

TEST(BorderCopy, BorderCopiesCheckTheirWidthsAndSizes) {
  GIMG<std::int16_t> src(7, 6), dst(7, 6), small(6, 6);
  fillPattern(src, 0);
  fillPattern(dst, 1000);
  fillPattern(small, 1000);
  // Every call below is refused, so dst, fdst and small must keep their original patterns.
  copyBorder_16s_C1R(&src, &dst, 8, 1);   // wider than the image
  copyBorder_16s_C1R(&src, &dst, 1, 7);   // higher than the image
  copyBorder_16s_C1R(&src, &small, 1, 1);  // the destination is narrower than the source
  copyBorder_16s_C1R(nullptr, &dst, 1, 1);
  copyBorder_16s_C1R(&src, nullptr, 1, 1);
  GIMG<float> fsrc(7, 6), fdst(7, 6);
  fill(fsrc, 0);
  fill(fdst, 100);
  fsrc.moveOrigin(1, 1);  // the full size from an inset origin would read past the image
  copyBorder_32f_C1R(&fsrc, &fdst, 1, 1, 1, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(dst.row(y)[x], 1000 + 10 * y + x);
      EXPECT_EQ(fdst.row(y)[x], 100.0f + float(10 * y + x));
    }
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(small.row(y)[x], 1000 + 10 * y + x);
}

TEST(BorderCopy, EightBitFillsRepeatTheInnerPixels) {
  const int stride = 32;
  std::vector<std::uint8_t> one(stride * 4, 7), three(stride * 4, 7);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      one[y * stride + x] = static_cast<std::uint8_t>(10 * y + x);
      for (int c = 0; c < 3; ++c) three[y * stride + 3 * x + c] = static_cast<std::uint8_t>(10 * y + x + 100 * c);
    }
  // Inner pixel (2, 1) gets a distinct colour, so the test can see that all three channels of a
  // pixel are copied together.
  three[1 * stride + 3 * 2 + 0] = 10;
  three[1 * stride + 3 * 2 + 1] = 20;
  three[1 * stride + 3 * 2 + 2] = 30;
  // Widths top 1, bottom 2, left 2, right 1 leave inner row 1 and columns 2..3. The expected
  // source is therefore y clamped to 1 and x clamped into 2..3.
  fillBorder_8u_C1IR(one.data(), stride, 5, 4, 1, 2, 2, 1);
  fillBorder_8u_C3IR(three.data(), stride, 5, 4, 1, 2, 2, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const int sy = std::min(std::max(y, 1), 1), sx = std::min(std::max(x, 2), 3);
      EXPECT_EQ(one[y * stride + x], 10 * sy + sx) << x << "," << y;
      for (int c = 0; c < 3; ++c) {
        const int inner = sy == 1 && sx == 2 ? 10 * (c + 1) : 10 * sy + sx + 100 * c;
        EXPECT_EQ(three[y * stride + 3 * x + c], inner) << x << "," << y << "," << c;
      }
    }
  // Byte 5 and byte 15 lie just past the rows of 5 one-channel and 5 three-channel pixels, so they
  // must keep their 7.
  EXPECT_EQ(one[5], 7);
  EXPECT_EQ(three[15], 7);
  // Widths that leave no inner row or column write nothing.
  std::vector<std::uint8_t> before = one;
  // 2 + 2 rows fill the height of 4, and 3 + 2 columns fill the width of 5, so neither leaves an
  // inner edge.
  fillBorder_8u_C1IR(one.data(), stride, 5, 4, 2, 2, 0, 0);
  fillBorder_8u_C1IR(one.data(), stride, 5, 4, 0, 0, 3, 2);
  // The C3 calls are refused for a negative width and for a step of 14 bytes, which is shorter
  // than the 15 bytes of a row of 5 three-channel pixels.
  fillBorder_8u_C3IR(one.data(), stride, 5, 4, -1, 0, 0, 0);
  fillBorder_8u_C3IR(one.data(), 14, 5, 4, 0, 0, 0, 0);
  EXPECT_EQ(one, before);
}

TEST(BorderCopy, ExtendBorderReplicatesTheRegionOutwards) {
  for (int channels : {1, 3}) {
    auto run = [&](auto& img) {
      fillPattern(img, 0);
      // The region starts at (2, 1) and is 3 × 2, so it covers x 2..4 and y 1..2.
      img.moveOrigin(2, 1);
      img.roiWidth = 3;
      img.roiHeight = 2;
      // The filled area is x 0..5 and y 0..4: two columns left, one right, one row above and two
      // below. Each filled pixel repeats the nearest pixel of the region, channel by channel.
      extendBorder_8u_IR(&img, 2, 1, 1, 2);
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
          for (int c = 0; c < channels; ++c) {
            const bool written = x < 6 && y < 5;
            const int sy = std::min(std::max(y, 1), 2), sx = std::min(std::max(x, 2), 4);
            EXPECT_EQ(img.row(y)[x * channels + c], written ? 10 * sy + sx * channels + c : 10 * y + x * channels + c)
                << channels << ": " << x << "," << y;
          }
      // Not enough room around the region: nothing written.
      fillPattern(img, 0);
      // Both calls ask for more room than lies around the region, so neither writes anything.
      extendBorder_8u_IR(&img, 3, 1, 0, 0);
      extendBorder_8u_IR(&img, 0, 0, 0, 4);
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width * channels; ++x) EXPECT_EQ(img.row(y)[x], 10 * y + x);
    };
    if (channels == 1) {
      IMG<std::uint8_t, 1> img(7, 6);
      run(img);
    } else {
      IMG<std::uint8_t, 3> img(7, 6);
      run(img);
    }
  }
}

}  // namespace
