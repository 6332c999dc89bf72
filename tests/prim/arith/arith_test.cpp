/*
 * Tests mulC, addC and subC, which combine each sample with an int constant k and divide by 2^sf
 * with ties to even and saturation, on 8-bit unsigned and 16-bit signed samples. apply dispatches
 * a ConstantCase to the matching function. Hand tables are checked inside forEveryKernelSet, and
 * random in-place sub-views compare the two results of referenceAndVector.
 */
#include "prim/arith/arith.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "tests/support/prim_kernels.h"
#include "tests/support/random_image.h"

namespace {

using prim::Size;

enum class Op { kMul, kAdd, kSub };

// One sample, one constant, one scale factor and the result worked out by hand: (v op k) / 2^sf rounded to nearest
// with ties to even, saturated.
template <class T>
struct ConstantCase {
  Op op;
  T v;
  int k;
  int sf;
  T expected;
};

template <class T>
prim::Status apply(const ConstantCase<T>& c, const T* s, std::ptrdiff_t ss, T* d, std::ptrdiff_t ds, Size size) {
  switch (c.op) {
    case Op::kMul:
      return prim::mulC(s, ss, c.k, d, ds, size, 1, c.sf);
    case Op::kAdd:
      return prim::addC(s, ss, c.k, d, ds, size, 1, c.sf);
    case Op::kSub:
      return prim::subC(s, ss, c.k, d, ds, size, 1, c.sf);
  }
  // Only reached when op holds a value outside the three enumerators.
  return prim::kBadArg;
}

template <class T, std::size_t N>
void expectConstantTable(const ConstantCase<T> (&cases)[N]) {
  qvtest::forEveryKernelSet([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "op " << int(c.op) << ": " << int(c.v) << " with " << c.k << ", sf " << c.sf);
      // apply takes source, steps, destination and size from the helper and appends the channel
      // count 1 and c.sf.
      qvtest::expectUnaryResult(c.v, c.expected, [&](auto... args) { return apply(c, args...); });
    }
  });
}

TEST(Arith, ConstantOpsOf8uTakeFactorsUpTo256AndRoundTiesToEven) {
  // k = 256 is not cut to 8 bits: 1 x 256 saturates to 255, and 3 x 256 / 32 = 24. Ties: 288/64 =
  // 4.5 gives 4 and 480/64 = 7.5 gives 8. Negative products clamp to 0, sf -2 multiplies by 4, and
  // 5 - INT_MIN, beyond int, still saturates to 255.
  const ConstantCase<std::uint8_t> cases[] = {
      {Op::kMul, 255, 256, 5, 255},   {Op::kMul, 3, 256, 5, 24},      {Op::kMul, 1, 256, 0, 255},
      {Op::kMul, 1, 48, 6, 1},        {Op::kMul, 2, 48, 6, 2},        {Op::kMul, 6, 48, 6, 4},
      {Op::kMul, 10, 48, 6, 8},       {Op::kMul, 20, 33, 5, 21},      {Op::kMul, 1, 16, 5, 0},
      {Op::kMul, 3, 16, 5, 2},        {Op::kMul, 5, 16, 5, 2},        {Op::kMul, 255, 64, 6, 255},
      {Op::kMul, 255, 65, 6, 255},    {Op::kMul, 100, 0, 0, 0},       {Op::kMul, 100, -3, 0, 0},
      {Op::kMul, 3, 100000, 10, 255}, {Op::kMul, 2, 3, -2, 24},       {Op::kAdd, 250, 10, 0, 255},
      {Op::kAdd, 5, -10, 0, 0},       {Op::kAdd, 1, 0, 1, 0},         {Op::kAdd, 3, 0, 1, 2},
      {Op::kAdd, 255, 255, 1, 255},   {Op::kAdd, 0, INT_MAX, 0, 255}, {Op::kSub, 10, 4, 2, 2},
      {Op::kSub, 14, 4, 2, 2},        {Op::kSub, 3, 4, 2, 0},         {Op::kSub, 0, 255, 2, 0},
      {Op::kSub, 255, 0, 2, 64},      {Op::kSub, 6, 0, 2, 2},         {Op::kSub, 5, INT_MIN, 0, 255},
  };
  expectConstantTable(cases);
}

TEST(Arith, ConstantOpsOf16sRoundNegativeTiesToEvenAndSaturate) {
  // -48/32 = -1.5 and -80/32 = -2.5 give -2, -224/64 = -3.5 gives -4, and -16/32 = -0.5 gives 0.
  // 300 x 100000 = 30000000 is far past 16 bits, yet 30000000/1024 = 29296.875 rounds to 29297.
  // -32768 x -1 saturates, and INT_MIN as the constant must not wrap.
  const ConstantCase<std::int16_t> cases[] = {
      {Op::kMul, -1, 16, 5, 0},
      {Op::kMul, -3, 16, 5, -2},
      {Op::kMul, -5, 16, 5, -2},
      {Op::kMul, -32768, 256, 5, -32768},
      {Op::kMul, -1000, 256, 5, -8000},
      {Op::kMul, 20000, 256, 5, 32767},
      {Op::kMul, -20000, 256, 5, -32768},
      {Op::kMul, -1, 32, 6, 0},
      {Op::kMul, -3, 32, 6, -2},
      {Op::kMul, -5, 32, 6, -2},
      {Op::kMul, -7, 32, 6, -4},
      {Op::kMul, -32768, -1, 0, 32767},
      {Op::kMul, 300, 100000, 10, 29297},
      {Op::kMul, -300, 100000, 10, -29297},
      {Op::kAdd, -32768, -1, 0, -32768},
      {Op::kAdd, 32767, 1, 0, 32767},
      {Op::kAdd, -1, 0, 1, 0},
      {Op::kAdd, -3, 0, 1, -2},
      {Op::kAdd, -32768, INT_MIN, 0, -32768},
      {Op::kSub, -6, 0, 2, -2},
      {Op::kSub, -10, 0, 2, -2},
      {Op::kSub, -2, 0, 2, 0},
      {Op::kSub, 32767, -32768, 0, 32767},
      {Op::kSub, 0, INT_MIN, 0, 32767},
  };
  expectConstantTable(cases);
}

TEST(Arith, VectorisedConstantOpsEqualTheReferenceInPlace) {
  const int w = 53, h = 4, stride = 60;
  for (int sf : {-1, 0, 2, 5, 6, 30, 31}) {
    // Constants around zero, 256 and 16384, combined with scale factors from -1 to 31.
    for (int k : {-300, -1, 0, 33, 256, 16384, 16385}) {
      const auto run16 = [&](auto op) {
        auto a = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 32767, 21);
        EXPECT_EQ(op(a.data() + 1, stride * 2, a.data() + 1, stride * 2, Size{w, h}), prim::kOk);
        return a;
      };
      const auto run8 = [&](auto op) {
        auto a = qvtest::randomSamples<std::uint8_t>(stride * h, 0, 256, 22);
        EXPECT_EQ(op(a.data() + 1, stride, a.data() + 1, stride, Size{w, h}), prim::kOk);
        return a;
      };
      for (Op op : {Op::kMul, Op::kAdd, Op::kSub}) {
        const auto r16 = qvtest::referenceAndVector([&] {
          // apply reads only op, k and sf of the case. Both runs regenerate the same seeded data
          // and work in place from column 1.
          return run16([&](auto... a) { return apply<std::int16_t>({op, 0, k, sf, 0}, a...); });
        });
        EXPECT_EQ(r16.first, r16.second) << int(op) << " k " << k << " sf " << sf;
        const auto r8 = qvtest::referenceAndVector([&] {
          return run8([&](auto... a) { return apply<std::uint8_t>({op, 0, k, sf, 0}, a...); });
        });
        EXPECT_EQ(r8.first, r8.second) << int(op) << " k " << k << " sf " << sf;
      }
    }
  }
}

TEST(Arith, EmptyAndNullRegionsWriteNothing) {
  std::int16_t d[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  const std::int16_t s[8] = {};
  qvtest::forEveryKernelSet([&] {
    // Zero width, a height of -2, a null source, a destination step of 6 bytes for four 16-bit
    // samples and zero channels each return their status without writing.
    EXPECT_EQ(prim::mulC<std::int16_t>(s, 8, 256, d, 8, Size{0, 2}, 1, 5), prim::kSizeErr);
    EXPECT_EQ(prim::mulC<std::int16_t>(s, 8, 256, d, 8, Size{4, -2}, 1, 5), prim::kSizeErr);
    EXPECT_EQ(prim::subC<std::int16_t>(nullptr, 8, 1, d, 8, Size{4, 2}, 1, 2), prim::kNullPtr);
    EXPECT_EQ(prim::addC<std::int16_t>(s, 8, 1, d, 6, Size{4, 2}, 1, 0), prim::kStepErr);
    EXPECT_EQ(prim::addC<std::int16_t>(s, 8, 1, d, 8, Size{4, 2}, 0, 0), prim::kChannelErr);
  });
  for (std::int16_t v : d) EXPECT_EQ(v, 7);
}

}  // namespace
