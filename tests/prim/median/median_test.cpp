/*
 * Tests prim::medianInterior and prim::median for cross and rectangular masks on 8-bit and 16-bit
 * samples. Results are compared with the brute-force qvtest::referenceMedian at every interior
 * position, where the whole mask fits. With MedianBorder::kLeave the frame outside the interior
 * must stay as it was, and with kCopy the frame is copied from the source. Further tests cover
 * banded calls over row ranges, negative steps, refusals, allocation failure injected through
 * prim::hooks::failAllocations, and filtering one field by doubling the row step.
 */
#include "prim/median/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/median_reference.h"
#include "tests/support/random_image.h"

namespace {

using prim::MedianBorder;
using prim::MedianMask;
using prim::MedianShape;

// A mask to test: its shape and its full width and height. The radius used for the interior is
// half of each size, rounded down.
struct MaskCase {
  MedianShape shape;
  int w;
  int h;
};
// These masks include non-square rectangles (1x3, 3x1, 5x3), so the horizontal and vertical radii
// can differ.
const MaskCase kMasks[] = {{MedianShape::kCross, 3, 3},  {MedianShape::kCross, 5, 5},  {MedianShape::kRect, 3, 3},
                           {MedianShape::kRect, 5, 5},   {MedianShape::kRect, 7, 7},   {MedianShape::kRect, 9, 9},
                           {MedianShape::kRect, 11, 11}, {MedianShape::kRect, 1, 3},   {MedianShape::kRect, 3, 1},
                           {MedianShape::kRect, 5, 3},   {MedianShape::kCross, 7, 7}};

// Filters a 29-row image of width w, stored with a row stride of w + 8, into an output filled with
// 7, using kLeave. Each interior sample must equal the reference median. Every other sample must
// still be 7, including the frame and the 8 guard samples after each row.
template <class T>
void checkWidthAgainstReference(double lo, double hi, int levels, int w) {
  const int h = 29;
  const int stride = w + 8;
  for (const auto& m : kMasks) {
    SCOPED_TRACE(::testing::Message() << "width " << w << " mask " << m.w << "x" << m.h << " cross "
                                      << (m.shape == MedianShape::kCross));
    // Few levels make ties common, which the sliding window must remove one at a time.
    auto src = qvtest::randomSamples<double>(static_cast<std::size_t>(stride) * h, 0, levels, 99 + m.w * 7 + m.h);
    std::vector<T> in(src.size());
    // Level k becomes lo + (hi - lo) * k / levels, truncated by the cast to T. For 8-bit samples
    // with 4 levels, that gives 0, 63, 127 and 191.
    for (std::size_t i = 0; i < src.size(); ++i) in[i] = static_cast<T>(lo + (hi - lo) * (int(src[i]) / double(levels)));
    std::vector<T> out(in.size(), T(7));
    ASSERT_EQ(prim::medianInterior(in.data(), stride * sizeof(T), out.data(), stride * sizeof(T), {w, h},
                                   MedianMask{m.shape, m.w, m.h}, MedianBorder::kLeave),
              prim::kOk);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < stride; ++x) {
        const T got = out[static_cast<std::size_t>(y) * stride + x];
        // A sample is interior when the mask fits around it. For w = 37 and an 11-wide mask, that
        // is x from 5 up to 31.
        const bool interior = x >= m.w / 2 && x < w - m.w / 2 && y >= m.h / 2 && y < h - m.h / 2;
        if (interior)
          ASSERT_EQ(got, qvtest::referenceMedian(in, stride, x, y, m.w, m.h, m.shape == MedianShape::kCross))
              << x << "," << y;
        else
          ASSERT_EQ(got, T(7)) << x << "," << y;
      }
  }
}

// The image is a sub-view of a wider buffer (stride != width) with a guard margin that must stay unwritten. The
// widths give interiors that end inside a vector (the row's last vector moved back over the one before), that are a
// whole number of 8- or 16-bit vectors, and that are narrower than one.
template <class T>
void checkAgainstReference(double lo, double hi, int levels) {
  for (const int w : {37, 34, 18}) {
    checkWidthAgainstReference<T>(lo, hi, levels, w);
    // An ASSERT inside the helper only returns from the helper, so the loop checks for a fatal
    // failure to stop at the first failing width.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Full-range inputs exercise the whole sample span. Few-level inputs (4 or 5 levels) make equal
// samples frequent.
TEST(Median, EqualsBruteForceForEveryMaskAndType) {
  checkAgainstReference<std::uint8_t>(0, 255, 256);
  checkAgainstReference<std::uint8_t>(0, 255, 4);
  checkAgainstReference<std::int16_t>(-32768, 32767, 65536);
  checkAgainstReference<std::int16_t>(-300, 300, 5);
  checkAgainstReference<std::uint16_t>(0, 65535, 65536);
}

// The 7x5 mask has radii 3 and 2, so kCopy must copy columns 0-2 and w-3 onward, and rows 0-1 and
// h-2 onward, from the source.
TEST(Median, CopyBorderFillsTheFrameFromTheSource) {
  const int w = 14;
  const int h = 12;
  const auto in = qvtest::randomSamples<std::int16_t>(w * h, -1000, 1000, 5);
  std::vector<std::int16_t> out(in.size(), 0);
  ASSERT_EQ(prim::medianInterior(in.data(), w * 2, out.data(), w * 2, {w, h}, {MedianShape::kRect, 7, 5},
                                 MedianBorder::kCopy),
            prim::kOk);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 3 || x >= w - 3 || y < 2 || y >= h - 2) EXPECT_EQ(out[y * w + x], in[y * w + x]);
}

// The last two arguments are the first row and the row count of a band. Seven-row bands (the last
// one has 33 - 28 = 5 rows) must together give the same output as one call over the whole image,
// frame included.
TEST(Median, BandsOfRowsTogetherEqualTheWholeImage) {
  const int w = 40;
  const int h = 33;
  const auto in = qvtest::randomSamples<std::int16_t>(w * h, -3000, 3000, 12);
  for (const MedianMask mask : {MedianMask{MedianShape::kRect, 11, 11}, MedianMask{MedianShape::kCross, 5, 5}}) {
    std::vector<std::int16_t> whole(in.size(), 0), banded(in.size(), 0);
    ASSERT_EQ(prim::medianInterior(in.data(), w * 2, whole.data(), w * 2, {w, h}, mask, MedianBorder::kCopy),
              prim::kOk);
    for (int y0 = 0; y0 < h; y0 += 7)
      ASSERT_EQ(prim::medianInterior(in.data(), w * 2, banded.data(), w * 2, {w, h}, mask, MedianBorder::kCopy, y0,
                                     std::min(7, h - y0)),
                prim::kOk);
    EXPECT_EQ(banded, whole);
  }
  std::vector<std::int16_t> out(in.size(), 0);
  // A band that runs past the image (rows 30 to 33 of 33) or starts at row -1 is refused with
  // kBadArg.
  EXPECT_EQ(prim::medianInterior(in.data(), w * 2, out.data(), w * 2, {w, h}, {}, MedianBorder::kCopy, 30, 4),
            prim::kBadArg);
  EXPECT_EQ(prim::medianInterior(in.data(), w * 2, out.data(), w * 2, {w, h}, {}, MedianBorder::kCopy, -1, 4),
            prim::kBadArg);
}

// The image is only 10 rows high, which is less than the 11-row mask, so there is no interior.
// kCopy then makes all 110 output samples equal to the source.
TEST(Median, ImageNoLargerThanTheMaskHasNoInterior) {
  const auto in = qvtest::randomSamples<std::uint8_t>(11 * 11, 0, 255, 6);
  std::vector<std::uint8_t> out(in.size(), 1);
  ASSERT_EQ(prim::medianInterior(in.data(), 11, out.data(), 11, {11, 10}, {MedianShape::kRect, 11, 11},
                                 MedianBorder::kCopy),
            prim::kOk);
  for (int i = 0; i < 110; ++i) EXPECT_EQ(out[i], in[i]);
}

// A horizontal line of 200 lies on a background of 10. At the centre, the 3x3 cross sees three
// samples of 200 out of five, so the median is 200. The 3x3 square sees three out of nine, so the
// median is 10.
TEST(Median, LineSurvivesTheCrossButNotTheSquare) {
  std::vector<std::uint8_t> in(7 * 7, 10);
  for (int x = 0; x < 7; ++x) in[3 * 7 + x] = 200;
  std::vector<std::uint8_t> cross(in), square(in);
  ASSERT_EQ(
      prim::medianInterior(in.data(), 7, cross.data(), 7, {7, 7}, {MedianShape::kCross, 3, 3}, MedianBorder::kLeave),
      prim::kOk);
  ASSERT_EQ(
      prim::medianInterior(in.data(), 7, square.data(), 7, {7, 7}, {MedianShape::kRect, 3, 3}, MedianBorder::kLeave),
      prim::kOk);
  EXPECT_EQ(cross[3 * 7 + 3], 200);
  EXPECT_EQ(square[3 * 7 + 3], 10);
}

// Both source and destination start at their last row and step upward, so the same image is
// processed in mirrored row order. The output must match the forward call sample for sample.
TEST(Median, NegativeStepsWork) {
  const int w = 20;
  const int h = 15;
  const auto in = qvtest::randomSamples<std::uint16_t>(w * h, 0, 65535, 8);
  std::vector<std::uint16_t> up(in.size()), down(in.size());
  ASSERT_EQ(
      prim::medianInterior(in.data(), w * 2, up.data(), w * 2, {w, h}, {MedianShape::kRect, 5, 5}, MedianBorder::kCopy),
      prim::kOk);
  ASSERT_EQ(prim::medianInterior(in.data() + (h - 1) * w, -w * 2, down.data() + (h - 1) * w, -w * 2, {w, h},
                                 {MedianShape::kRect, 5, 5}, MedianBorder::kCopy),
            prim::kOk);
  EXPECT_EQ(up, down);
}

// A rectangle of even width, a 3x5 cross, a negative size, a null source, a row step of 3 bytes
// for 4-sample rows, and a zero width are each refused. The output must keep all its 9s.
TEST(Median, RefusesBadArgumentsWithoutWriting) {
  std::vector<std::uint8_t> in(64, 3), out(64, 9);
  EXPECT_EQ(prim::median(in.data(), 8, out.data(), 8, {4, 4}, {MedianShape::kRect, 4, 3}), prim::kBadArg);
  EXPECT_EQ(prim::median(in.data(), 8, out.data(), 8, {4, 4}, {MedianShape::kCross, 3, 5}), prim::kBadArg);
  EXPECT_EQ(prim::median(in.data(), 8, out.data(), 8, {4, 4}, {MedianShape::kRect, -1, 3}), prim::kBadArg);
  EXPECT_EQ(prim::median<std::uint8_t>(nullptr, 8, out.data(), 8, {4, 4}, {}), prim::kNullPtr);
  EXPECT_EQ(prim::median(in.data(), 3, out.data(), 8, {4, 4}, {}), prim::kStepErr);
  EXPECT_EQ(prim::medianInterior(in.data(), 8, out.data(), 8, {0, 4}, {}, MedianBorder::kCopy), prim::kSizeErr);
  for (auto v : out) EXPECT_EQ(v, 9);
}

// Masks without a selection network (the 7x7 cross's sample list, the sliding histogram of the larger squares,
// the sorted list of the widest rectangles) report a scratch shortage as kMemErr and write nothing, frame included.
TEST(Median, ScratchShortageIsReportedAndWritesNothing) {
  const int w = 24;
  const int h = 20;
  const auto in = qvtest::randomSamples<std::int16_t>(w * h, -3000, 3000, 4);
  for (const MedianMask mask : {MedianMask{MedianShape::kCross, 7, 7}, MedianMask{MedianShape::kRect, 7, 7},
                                MedianMask{MedianShape::kRect, 1, 5}}) {
    SCOPED_TRACE(::testing::Message() << mask.width << "x" << mask.height);
    std::vector<std::int16_t> out(in.size(), 9);
    // Injects allocation failures through the hook. It is switched off again right after the call
    // and before any check, so that a failing assertion cannot leave it active for later tests.
    prim::hooks::failAllocations(1, 2);
    const prim::Status s = prim::medianInterior(in.data(), w * 2, out.data(), w * 2, {w, h}, mask, MedianBorder::kCopy);
    prim::hooks::failAllocations(0);
    EXPECT_EQ(s, prim::kMemErr);
    // Nothing is written, the frame included, even though kCopy would otherwise copy it.
    for (auto v : out) ASSERT_EQ(v, 9);
  }
}

// A doubled row step filters one field (every second row) as an image of its own, as the field-mode chroma median
// does; the other field's rows are neither read into the result nor written.
TEST(Median, DoubledRowStepFiltersOneField) {
  const int w = 23, h = 18;
  const auto in = qvtest::randomSamples<std::uint8_t>(static_cast<std::size_t>(w) * h, 0, 256, 21);
  for (const MaskCase m : {MaskCase{MedianShape::kCross, 3, 3}, MaskCase{MedianShape::kCross, 5, 5},
                           MaskCase{MedianShape::kRect, 7, 7}}) {
    for (int parity : {0, 1}) {
      std::vector<std::uint8_t> field, out(in.size(), 0), fieldOut;
      // Copies the rows of one parity into a compact image. With h = 18, each field has fh = 9
      // rows.
      for (int y = parity; y < h; y += 2) field.insert(field.end(), in.begin() + y * w, in.begin() + (y + 1) * w);
      const int fh = static_cast<int>(field.size()) / w;
      fieldOut.assign(field.size(), 0);
      // Reference: the compact field filtered on its own, with kLeave.
      ASSERT_EQ(prim::medianInterior(field.data(), w, fieldOut.data(), w, {w, fh}, MedianMask{m.shape, m.w, m.h},
                                     MedianBorder::kLeave),
                prim::kOk);
      // All three masks are square, so r is both the horizontal and the vertical radius.
      const int r = m.w / 2;
      // Filters the interior of the same field in place in the full image. The call starts at
      // field row r (image row parity + 2r) and column r, with a step of 2w so each row step skips
      // the other field, over (w - 2r) x (fh - 2r) samples. The median reads r field rows and
      // columns around this view.
      ASSERT_EQ(prim::median(in.data() + (parity + 2 * r) * w + r, 2 * w, out.data() + (parity + 2 * r) * w + r, 2 * w,
                             {w - 2 * r, fh - 2 * r}, MedianMask{m.shape, m.w, m.h}),
                prim::kOk);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Written samples are those on rows of this parity whose field row lies in [r, fh - r),
          // in columns [r, w - r). Every other output sample must stay 0.
          const bool written = (y - parity) % 2 == 0 && (y - parity) / 2 >= r && (y - parity) / 2 < fh - r &&
                               x >= r && x < w - r;
          ASSERT_EQ(out[y * w + x], written ? fieldOut[(y - parity) / 2 * w + x] : 0) << x << "," << y;
        }
    }
  }
}

}  // namespace
