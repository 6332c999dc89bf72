/*
 * Checks the one-dimensional row and column filter passes and the division helpers behind them.
 * Integer passes are compared with qvtest::convolveRegion across the whole 16-bit sample range, on
 * random kernels, on sub-views with margins and on bottom-up rows reached through a negative step.
 * Float passes must agree bit for bit with a sum taken in tap order. Refused arguments must leave
 * the destination untouched. The odd-divisor helpers divideOddNearest and NearestDivide16 are
 * checked against qvtest::divideHalfEven on every sum they can meet.
 */
#include "prim/filter/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "prim/filter/divide.h"
#include "tests/support/filter_reference.h"
#include "tests/support/random_image.h"

namespace {

using qvtest::PaddedPlane;

TEST(FilterRounding, DivisionRoundsHalvesToEvenOnBothSigns) {
  // A one-tap kernel makes each output the sample times the tap over the divisor.
  struct Case {
    std::int16_t sample;
    std::int32_t tap;
    int divisor;
    std::int16_t expected;
  };
  // Traced ties: 5 / 2 = 2.5 gives 2 and 7 / 2 = 3.5 gives 4, mirrored for negatives; 9 / 6 = 1.5
  // gives 2 but 15 / 6 = 2.5 gives 2; -139 / 278 = -0.5 gives 0 and -417 / 278 = -1.5 gives -2.
  // 20000 x 2 = 40000 saturates to 32767, and -40000 saturates to -32768.
  const Case cases[] = {{5, 1, 2, 2},       {7, 1, 2, 4},         {-5, 1, 2, -2},         {-7, 1, 2, -4},
                        {-1, 1, 2, 0},      {1, 1, 2, 0},         {3, 1, 2, 2},           {-3, 1, 2, -2},
                        {-4, 1, 3, -1},     {-5, 1, 3, -2},       {9, 1, 6, 2},           {-9, 1, 6, -2},
                        {15, 1, 6, 2},      {-15, 1, 6, -2},      {21, 1, 6, 4},          {-21, 1, 6, -4},
                        {1000, 3, 1, 3000}, {20000, 2, 1, 32767}, {-20000, 2, 1, -32768}, {-139, 1, 278, 0},
                        {-417, 1, 278, -2}, {417, 1, 278, 2}};
  for (const Case& c : cases) {
    // A sentinel that no case expects, so a pass that never writes its output cannot succeed by
    // accident.
    std::int16_t out = 99;
    // Steps are in bytes, so 2 is one 16-bit sample. With one tap at anchor 0 the pass reads only
    // the sample itself.
    ASSERT_EQ(prim::filterRow(&c.sample, 2, &out, 2, prim::Size{1, 1}, &c.tap, 1, 0, c.divisor), prim::kOk);
    EXPECT_EQ(out, c.expected) << c.sample << " x " << c.tap << " / " << c.divisor;
  }
}

TEST(FilterRounding, DivisionMatchesIntegerReferenceOverAllSums) {
  const std::int32_t taps[3] = {3, -7, 5};
  std::vector<std::int16_t> src(2003), dst(2001), ref(2001);
  for (int divisor : {1, 2, 4, 6, 7, 512, 1280}) {
    // A ramp of step 37 narrowed to 16 bits. With taps 3, -7, 5 it gives sums of both signs for
    // each divisor in the list.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::int16_t>(static_cast<int>(i) * 37 - 37000);
    const prim::Size size{2001, 1};
    // A zero step is refused with kStepErr even though the region is a single row.
    ASSERT_EQ(prim::filterRow(src.data() + 1, 0, dst.data(), 0, size, taps, 3, 1, divisor), prim::kStepErr);
    // The source starts one sample in because anchor 1 of three taps reads x - 1 .. x + 1. Its
    // step of 4006 bytes is 2003 samples and the destination's 4002 bytes is 2001.
    ASSERT_EQ(prim::filterRow(src.data() + 1, 4006, dst.data(), 4002, size, taps, 3, 1, divisor), prim::kOk);
    // The last argument false selects the row direction of the reference, to match filterRow.
    qvtest::convolveRegion(src.data() + 1, 4006, ref.data(), 4002, size, taps, 3, 1, divisor, false);
    EXPECT_EQ(dst, ref) << "divisor " << divisor;
  }
}

// Every 16-bit sample value appears once. With taps up to 32768 the products reach 2^30, and the
// divisors cover odd, even, powers of two, values around 65536, and 2^20.
TEST(FilterRounding, DivisionIsExactOverTheWholeSampleRangeAndLargeDivisors) {
  std::vector<std::int16_t> src(65536), dst(65536), ref(65536);
  for (int i = 0; i < 65536; ++i) src[i] = static_cast<std::int16_t>(i - 32768);
  const prim::Size size{65536, 1};
  for (std::int32_t tap : {32768, -32767, 12345, 1}) {
    for (int divisor : {1, 2, 3, 7, 255, 556, 1280, 2504, 40000, 65535, 65536, 65537, 1 << 20}) {
      // 131072 bytes is exactly one row of 65536 int16 samples.
      ASSERT_EQ(prim::filterRow(src.data(), 131072, dst.data(), 131072, size, &tap, 1, 0, divisor), prim::kOk);
      qvtest::convolveRegion(src.data(), 131072, ref.data(), 131072, size, &tap, 1, 0, divisor, false);
      ASSERT_EQ(dst, ref) << tap << " / " << divisor;
    }
  }
}

// Runs six random trials of one pass. Kernels have 1 to 17 taps with the anchor inside, and the
// divisor is half the sum of absolute taps, so some outputs saturate. The source margin equals the
// kernel length, so any anchor stays inside the buffer. Output and reference carry a 2-sample
// margin filled with 17, so comparing whole buffers also catches writes outside the region.
template <class T>
void checkIntegerAgainstReference(bool column, std::int32_t tapScale, std::uint64_t seed,
                                  prim::RoundMode mode = prim::RoundMode::kNearestEven) {
  qvtest::Rng rng(seed);
  for (int trial = 0; trial < 6; ++trial) {
    const int length = rng.uniformInt(1, 17);
    const int anchor = rng.uniformInt(0, length - 1);
    std::vector<std::int32_t> taps(length);
    int divisor = 0;
    // Each tap is drawn and its absolute value added in one step. For example taps 3 and -5 give
    // 8, which the next line halves to a divisor of 4.
    for (auto& t : taps) divisor += std::abs(t = rng.uniformInt(-tapScale, tapScale));
    divisor = std::max(divisor / 2, 1);
    const int w = rng.uniformInt(1, 300), h = rng.uniformInt(1, 20);
    const int margin = length;
    PaddedPlane<T> src(w, h, margin, 0), out(w, h, 2, 17), ref(w, h, 2, 17);
    const auto values = qvtest::randomSamples<T>(src.buffer.size(), std::numeric_limits<T>::lowest(),
                                                 std::numeric_limits<T>::max(), seed + trial);
    src.buffer = values;
    // Bottom-up on odd trials: the first row is the last in memory.
    const bool flip = trial % 2 == 1;
    // On flipped trials the region starts at its last row in memory and the step is negated. The
    // pass and the reference both walk upward, and the same buffer regions are compared.
    const auto view = [&](PaddedPlane<T>& p) { return flip ? &p.at(0, h - 1) : p.data(); };
    const std::ptrdiff_t sgn = flip ? -1 : 1;
    const prim::Size size{w, h};
    // Both names are templates with the same parameter list, including the rounding mode, so one
    // pointer serves either direction.
    const auto run = column ? prim::filterColumn<T> : prim::filterRow<T>;
    ASSERT_EQ(
        run(view(src), sgn * src.stride, view(out), sgn * out.stride, size, taps.data(), length, anchor, divisor, mode),
        prim::kOk);
    qvtest::convolveRegion(view(src), sgn * src.stride, view(ref), sgn * ref.stride, size, taps.data(), length, anchor,
                           divisor, column, mode);
    // The whole buffer, margins included, must match, so a write outside the w x h region shows up
    // as a mismatch.
    ASSERT_EQ(out.buffer, ref.buffer) << "trial " << trial << " length " << length << " anchor " << anchor;
  }
}

TEST(Filter, IntegerPassesMatchReferenceOnSubViewsAndBottomUpRows) {
  // The byte and 16-bit passes in both directions, with taps up to ±600 under the default
  // ties-to-even mode.
  checkIntegerAgainstReference<std::uint8_t>(true, 600, 1);
  checkIntegerAgainstReference<std::uint8_t>(false, 600, 2);
  checkIntegerAgainstReference<std::int16_t>(true, 600, 3);
  checkIntegerAgainstReference<std::int16_t>(false, 600, 4);
  // Taps whose sums leave 32 bits take the wide accumulator.
  checkIntegerAgainstReference<std::int16_t>(true, 3000000, 5);
  // With up to 17 taps of ±3000000 on 16-bit samples, sums reach about 17 x 3000000 x 32768, near
  // 1.7e12.
  checkIntegerAgainstReference<std::int16_t>(false, 3000000, 6);
  // Division truncating toward zero, on both accumulators.
  checkIntegerAgainstReference<std::int16_t>(true, 600, 7, prim::RoundMode::kTruncate);
  checkIntegerAgainstReference<std::uint8_t>(false, 600, 8, prim::RoundMode::kTruncate);
  checkIntegerAgainstReference<std::int16_t>(false, 3000000, 9, prim::RoundMode::kTruncate);
}

// Float addition is not associative, so the exact buffer comparison below holds only if the pass
// adds the products in the same order as convolveRegion.
TEST(Filter, FloatPassesSumInTapOrder) {
  qvtest::Rng rng(11);
  for (bool column : {true, false}) {
    const int length = 17, anchor = 8, w = 261, h = 9;
    std::vector<float> taps(length);
    for (auto& t : taps) t = static_cast<float>(rng.uniform() - 0.3);
    PaddedPlane<float> src(w, h, length, 0), out(w, h, 1, -5), ref(w, h, 1, -5);
    src.buffer = qvtest::randomSamples<float>(src.buffer.size(), -100, 100, 12);
    using FloatPass =
        prim::Status (*)(const float*, std::ptrdiff_t, float*, std::ptrdiff_t, prim::Size, const float*, int, int);
    // The float overloads take no divisor and no rounding mode. Naming the pointer type picks them
    // out of the overload sets.
    const FloatPass run = column ? FloatPass{prim::filterColumn} : FloatPass{prim::filterRow};
    ASSERT_EQ(run(src.data(), src.stride, out.data(), out.stride, prim::Size{w, h}, taps.data(), length, anchor),
              prim::kOk);
    // The divisor 1 leaves the float sums undivided.
    qvtest::convolveRegion(src.data(), src.stride, ref.data(), ref.stride, prim::Size{w, h}, taps.data(), length,
                           anchor, 1, column);
    EXPECT_EQ(out.buffer, ref.buffer);
  }
}

TEST(Filter, RejectsBadArgumentsWithoutWriting) {
  std::uint8_t src[64] = {}, dst[64];
  std::fill(std::begin(dst), std::end(dst), 7);
  const std::int32_t taps[3] = {1, 2, 1};
  const prim::Size ok{4, 4};
  // Null source or taps give kNullPtr, and a zero width gives kSizeErr.
  EXPECT_EQ(prim::filterRow<std::uint8_t>(nullptr, 8, dst, 8, ok, taps, 3, 1, 4), prim::kNullPtr);
  EXPECT_EQ(prim::filterRow<std::uint8_t>(src + 9, 8, dst, 8, ok, nullptr, 3, 1, 4), prim::kNullPtr);
  EXPECT_EQ(prim::filterRow<std::uint8_t>(src + 9, 8, dst, 8, prim::Size{0, 4}, taps, 3, 1, 4), prim::kSizeErr);
  // A destination step of 3 bytes is shorter than the 4-byte row, so kStepErr.
  EXPECT_EQ(prim::filterColumn<std::uint8_t>(src + 9, 8, dst, 3, ok, taps, 3, 1, 4), prim::kStepErr);
  // kBadArg for an anchor of 3 with only three taps, a length of 0, and a divisor of 0.
  EXPECT_EQ(prim::filterColumn<std::uint8_t>(src + 9, 8, dst, 8, ok, taps, 3, 3, 4), prim::kBadArg);
  EXPECT_EQ(prim::filterColumn<std::uint8_t>(src + 9, 8, dst, 8, ok, taps, 0, 0, 4), prim::kBadArg);
  EXPECT_EQ(prim::filterColumn<std::uint8_t>(src + 9, 8, dst, 8, ok, taps, 3, 1, 0), prim::kBadArg);
  const std::int32_t huge[2] = {INT32_MAX, INT32_MAX};
  std::int16_t s16[8] = {}, d16[8] = {};
  // Two taps of INT32_MAX on 16-bit samples are accepted.
  EXPECT_EQ(prim::filterRow<std::int16_t>(s16 + 1, 16, d16, 16, prim::Size{2, 1}, huge, 2, 1, 1), prim::kOk);
  std::vector<std::int32_t> wide(65, INT32_MAX);
  // 65 such taps are refused with kBadArg.
  EXPECT_EQ(prim::filterRow<std::int16_t>(s16, 16, d16, 16, prim::Size{1, 1}, wide.data(), 65, 0, 1), prim::kBadArg);
  const float ftaps[3] = {1, 2, 1};
  float fs[16] = {}, fd[16] = {};
  // A negative anchor is refused for the float overload too.
  EXPECT_EQ(prim::filterRow(fs, 16, fd, 16, ok, ftaps, 3, -1), prim::kBadArg);
  // Only the byte destination is rechecked; it must still hold the 7s written before the calls.
  for (std::uint8_t v : dst) EXPECT_EQ(v, 7);
}

TEST(Filter, FloatTapsOnBytesRoundTheSumTiesToEvenAndSaturate) {
  // A one-tap kernel over a sample of 1: the output is the tap itself converted to 8 bits.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float tap;
    std::uint8_t expected;
  } const cases[] = {{0.5f, 0},     {1.5f, 2},   {2.5f, 2}, {-0.5f, 0}, {-1.5f, 0}, {254.5f, 254},
                     {255.5f, 255}, {1e9f, 255}, {nan, 0},  {inf, 255}, {-inf, 0},  {0.49999997f, 0}};
  // Ties go to even (1.5 and 2.5 both give 2), negatives clamp to 0, and 255.5 rounds to 256 and
  // saturates to 255. NaN gives 0 and infinities clamp. 0.49999997f is the float just below 0.5
  // and must give 0, although adding 0.5f to it in single precision rounds to 1.0.
  for (const Case& c : cases) {
    const std::uint8_t one = 1;
    // Both outputs start at 99 so each pass must write its own.
    std::uint8_t row = 99, column = 99;
    ASSERT_EQ(prim::filterRow(&one, 1, &row, 1, prim::Size{1, 1}, &c.tap, 1, 0), prim::kOk);
    ASSERT_EQ(prim::filterColumn(&one, 1, &column, 1, prim::Size{1, 1}, &c.tap, 1, 0), prim::kOk);
    EXPECT_EQ(row, c.expected) << c.tap;
    EXPECT_EQ(column, c.expected) << c.tap;
  }
}

// A vertical three-tap pass feeds a horizontal five-tap pass on bytes. Each stage must equal a
// float sum accumulated in tap order and then saturated by prim::saturate.
TEST(Filter, FloatTapsOnBytesMatchTheSinglePrecisionSumInTapOrder) {
  const float vertical[3] = {0.27407f, 0.45186f, 0.27407f};
  const float horizontal[5] = {0.15247f, 0.22184f, 0.25138f, 0.22184f, 0.15247f};
  const int w = 131, h = 6;
  PaddedPlane<std::uint8_t> src(w, h, 2, 0), mid(w, h, 1, 9), out(w, h, 1, 9);
  src.buffer = qvtest::randomSamples<std::uint8_t>(src.buffer.size(), 0, 256, 91);
  ASSERT_EQ(prim::filterColumn(src.data(), src.stride, mid.data(), mid.stride, prim::Size{w, h}, vertical, 3, 1),
            prim::kOk);
  // The row pass starts two columns into the intermediate plane, and anchor 2 of five taps reads x
  // + 4 - i relative to the output. Over a width of w - 4 this reads mid columns 0 .. w - 1 only,
  // never its margin.
  ASSERT_EQ(prim::filterRow(&mid.at(2, 0), mid.stride, out.data(), out.stride, prim::Size{w - 4, h}, horizontal, 5, 2),
            prim::kOk);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With three taps at anchor 1, tap 0 reads the row below (y + 1) and tap 2 the row above (y
      // - 1).
      float v = vertical[0] * src.at(x, y + 1);
      v += vertical[1] * src.at(x, y);
      v += vertical[2] * src.at(x, y - 1);
      ASSERT_EQ(mid.at(x, y), prim::saturate<std::uint8_t>(v)) << x << "," << y;
    }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w - 4; ++x) {
      // The sum starts from the first product and then adds the rest in order, matching the pass.
      float v = 0;
      for (int i = 0; i < 5; ++i)
        v = i == 0 ? horizontal[0] * mid.at(x + 4, y) : v + horizontal[i] * mid.at(x + 4 - i, y);
      ASSERT_EQ(out.at(x, y), prim::saturate<std::uint8_t>(v)) << x << "," << y;
    }
    // Column w - 4 lies past the filtered width, so it must keep the plane's fill value of 9.
    EXPECT_EQ(out.at(w - 4, y), 9);
  }
}

TEST(FilterRounding, FloatDivisionByOddDivisorsIsExactOverEverySmallSum) {
  // Every sum a box mean of 16-bit samples can reach with an area up to 63, and more.
  for (int d : {3, 9, 25, 49}) {
    // The half divisor and the single-precision reciprocal are computed once per divisor, e.g. 4.5
    // and 1/9 for d = 9. For an odd d no integer sum lies exactly halfway between two quotients,
    // since 2s = d(2k + 1) has no integer solution.
    const float half = 0.5f * static_cast<float>(d), inv = 1.f / static_cast<float>(d);
    // 2^21 - 1 = 2097151, which covers 63 x 32768 = 2064384.
    const std::int32_t bound = (1 << 21) - 1;
    for (std::int32_t s = -bound; s <= bound; ++s)
      ASSERT_EQ(prim::divideOddNearest(s, half, inv), qvtest::divideHalfEven(s, d)) << s << " / " << d;
  }
}

TEST(FilterRounding, SixteenBitDivisionByOddAreasIsExactForEveryByteWindowSum) {
  // Every odd area whose byte sums fit 16 bits, every sum such a window can reach; the areas of masks up to 13 x 15
  // all find a multiplier (a few larger ones do not, and keep 32-bit lanes).
  for (std::int32_t d = 3; d * 255 + (d - 1) / 2 <= 0xffff; d += 2) {
    // The loop runs over odd d while d x 255 + (d - 1) / 2 fits in 0xffff, so the last d is 255
    // (65025 + 127 = 65152). 257 would give 65535 + 128.
    prim::NearestDivide16 divide;
    // fit reports whether a multiplier exists for this divisor and largest sum. The only divisors
    // allowed to fail are those above 195.
    if (!divide.fit(d, d * 255)) {
      EXPECT_GT(d, 195) << d;
      continue;
    }
    // Every sum from 0 to the largest byte window sum is checked.
    for (std::int32_t s = 0; s <= d * 255; ++s)
      ASSERT_EQ(divide(static_cast<std::uint16_t>(s)), qvtest::divideHalfEven(s, d)) << s << " / " << d;
  }
  // Even areas, unit areas and sums beyond 16 bits are refused.
  prim::NearestDivide16 none;
  EXPECT_FALSE(none.fit(1, 255));
  EXPECT_FALSE(none.fit(4, 1020));
  // 259 x 255 = 66045 exceeds 0xffff.
  EXPECT_FALSE(none.fit(259, 259 * 255));
}

}  // namespace
