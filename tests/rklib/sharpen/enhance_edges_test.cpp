#include "rklib/src/sharpen/enhance_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/colour/colour.h"
#include "rklib/src/sharpen/enh_edge.h"
#include "tests/support/pimg_plane.h"
#include "tests/support/png_image.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::PlaneRecord;

struct Settings {
  double offset = 1, eps = 0.01, sigmaRow = 0.4, sigmaCol = 0.4, amount = 0, blurX = 0, blurY = 0;
  int shiftX = 0, shiftY = 0;
  double radiusX = 0, radiusY = 0, threshold = 0;

  // Every step of the stage on, strong enough to push results past the sample ranges.
  static Settings allSteps() {
    Settings s;
    s.offset = 2.0;
    s.amount = 3.0;
    s.sigmaRow = 1.5;
    s.sigmaCol = 1.2;
    s.eps = 0.005;
    s.blurX = 0.9;
    s.blurY = 0.6;
    s.shiftX = 1;
    s.shiftY = -2;
    s.radiusX = 1.5;
    s.radiusY = 1.0;
    s.threshold = 0.01;
    return s;
  }
  void applyTo(EnhEdge* e) const {
    e->offset = static_cast<float>(offset);
    e->eps = static_cast<float>(eps);
    e->sigmaRow = static_cast<float>(sigmaRow);
    e->sigmaCol = static_cast<float>(sigmaCol);
    e->amount = static_cast<float>(amount);
    e->chromaBlurX = static_cast<float>(blurX);
    e->chromaBlurY = static_cast<float>(blurY);
    e->chromaShiftX = shiftX;
    e->chromaShiftY = shiftY;
    e->chromaRadiusX = static_cast<float>(radiusX);
    e->chromaRadiusY = static_cast<float>(radiusY);
    e->chromaThreshold = static_cast<float>(threshold);
  }
};

// Interleaved samples with 5 spare samples at the end of every row (row step != row length).
template <class T>
struct Buffer {
  Buffer(int width, int height, int samples, const std::function<double(int, int, int)>& value)
      : w(width), h(height), n(samples), rowSamples(width * samples + 5) {
    data.resize(static_cast<std::size_t>(rowSamples) * h);
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < rowSamples; ++i)
        data[static_cast<std::size_t>(y) * rowSamples + i] = static_cast<T>(value(i / n, y, i % n));
  }
  T& at(int x, int y, int c) { return data[static_cast<std::size_t>(y) * rowSamples + x * n + c]; }
  T at(int x, int y, int c) const { return data[static_cast<std::size_t>(y) * rowSamples + x * n + c]; }
  int rowBytes() const { return rowSamples * static_cast<int>(sizeof(T)); }
  int w, h, n, rowSamples;
  std::vector<T> data;
};

// Blocks with fine texture over the fraction 0..1 of a sample range.
double pattern(int x, int y, int c) {
  const double block = ((x / 6 + y / 5 + c) % 3) * 0.5;
  return std::clamp(block + 0.04 * ((x * 7 + y * 13 + c * 5) % 5) - 0.08, 0.0, 1.0);
}

// The image region of padded planes as float: pixel (x, y) of the buffer at (x + pad, y + pad), the margin
// repeating the nearest image pixel.
template <class T>
float sampleAt(const Buffer<T>& in, int x, int y, int pad, int c, float forward) {
  const int sx = std::clamp(x - pad, 0, in.w - 1), sy = std::clamp(y - pad, 0, in.h - 1);
  return static_cast<float>(in.at(sx, sy, c)) * forward;
}

// What a three-plane driver documents: samples first..first+2 scaled, padded, through the stage of an object
// made as (1.5, 1.5, 0.01, 1, 1) and then given the settings, and back through `back`.
template <class T>
std::vector<T> referenceStage(const Buffer<T>& in, int first, int pad, float forward,
                              const std::function<T(float)>& back, const Settings& s) {
  const int W = in.w + 2 * pad, H = in.h + 2 * pad;
  PlaneRecord y(W, H, [&](int x, int r) { return sampleAt(in, x, r, pad, first, forward); });
  PlaneRecord cb(W, H, [&](int x, int r) { return sampleAt(in, x, r, pad, first + 1, forward); });
  PlaneRecord cr(W, H, [&](int x, int r) { return sampleAt(in, x, r, pad, first + 2, forward); });
  EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  s.applyTo(&e);
  EXPECT_EQ(e.procYCbCr(&y.view, &cb.view, &cr.view), 1);
  Buffer<T> out = in;
  const PlaneRecord* planes[3] = {&y, &cb, &cr};
  for (int r = 0; r < in.h; ++r)
    for (int x = 0; x < in.w; ++x)
      for (int c = 0; c < 3; ++c) out.at(x, r, first + c) = back(planes[c]->at(x + pad, r + pad));
  return out.data;
}

// Independent spellings of the table's conversions back.
template <class T>
T truncateWithin(float v, float scale, float lo, float hi) {
  return static_cast<T>(std::trunc(std::clamp(v * scale, lo, hi)));
}
// Scaled, values above `cap` lowered to it, rounded to nearest and saturated to 0..top.
template <class T>
T roundWithin(float v, float scale, float cap, float top) {
  return static_cast<T>(std::nearbyint(std::clamp(std::min(v * scale, cap), 0.f, top)));
}

constexpr float k255 = static_cast<float>(1.0 / 255.0);

int run8uC3(Buffer<std::uint8_t>& b, const Settings& s) {
  return enhanceEdges_8u_C3(b.data.data(), b.n, b.rowBytes(), b.w, b.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol,
                            s.amount, s.blurX, s.blurY, s.shiftX, s.shiftY, s.radiusX, s.radiusY, s.threshold);
}
int run16sC3(Buffer<std::int16_t>& b, const Settings& s) {
  return enhanceEdges_16s_C3(b.data.data(), b.rowBytes(), b.w, b.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol, s.amount,
                             s.blurX, s.blurY, s.shiftX, s.shiftY, s.radiusX, s.radiusY, s.threshold);
}
template <class T>
int runC4(int type, Buffer<T>& b, const Settings& s) {
  return enhanceEdges_C4(type, b.data.data(), b.rowBytes(), b.w, b.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol, s.amount,
                         s.blurX, s.blurY, s.shiftX, s.shiftY, s.radiusX, s.radiusY, s.threshold);
}
int runPadded(Buffer<std::int32_t>& b, const Settings& s) {
  return enhanceEdgesPadded(b.data.data(), b.rowBytes(), b.w, b.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol, s.amount,
                            s.blurX, s.blurY, s.shiftX, s.shiftY, s.radiusX, s.radiusY, s.threshold);
}
template <class T>
int runRgb(int flag, Buffer<T>& b, const Settings& s) {
  return enhanceEdgesRGB_C3(flag, b.data.data(), b.rowSamples, b.w, b.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol,
                            s.amount, s.blurX, s.blurY, s.shiftX, s.shiftY, s.radiusX, s.radiusY, s.threshold, 0);
}
template <class T>
int runChannel(int type, int kind, Buffer<T>& b, const Settings& s) {
  return enhanceEdgesChannel(type, b.data.data(), kind, b.rowBytes(), b.w, b.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol,
                             s.amount);
}

// ---- The table of conversions, steps, clamps and rounding ----

TEST(EnhanceEdges, EightBitDriverMatchesItsDocumentedConversions) {
  const Settings s = Settings::allSteps();
  // Pixels of 4 samples: sample 3 is not named by the driver.
  Buffer<std::uint8_t> b(26, 19, 4, [](int x, int y, int c) { return 255 * pattern(x, y, c); });
  const auto expected = referenceStage<std::uint8_t>(
      b, 0, 0, static_cast<float>(1.0 / 255.1),
      [](float v) { return truncateWithin<std::uint8_t>(v, 255.1f, 0.f, 255.f); }, s);
  ASSERT_EQ(run8uC3(b, s), 1);
  EXPECT_EQ(b.data, expected);
  EXPECT_TRUE(std::count(b.data.begin(), b.data.end(), 0) > 0 && std::count(b.data.begin(), b.data.end(), 255) > 0);
}

TEST(EnhanceEdges, SixteenBitSignedDriverMatchesItsDocumentedConversions) {
  const Settings s = Settings::allSteps();
  Buffer<std::int16_t> b(24, 18, 3, [](int x, int y, int c) { return 65535 * pattern(x, y, c) - 32768; });
  const auto expected = referenceStage<std::int16_t>(
      b, 0, 0, 1.f / 65536.f, [](float v) { return truncateWithin<std::int16_t>(v, 65536.f, -32767.f, 32767.f); }, s);
  ASSERT_EQ(run16sC3(b, s), 1);
  EXPECT_EQ(b.data, expected);
  int lowest = 0, minus32768 = 0, highest = 0;
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x)
      for (int c = 0; c < 3; ++c) {
        lowest += b.at(x, y, c) == -32767;
        minus32768 += b.at(x, y, c) == -32768;
        highest += b.at(x, y, c) == 32767;
      }
  EXPECT_GT(lowest, 0);
  EXPECT_EQ(minus32768, 0);
  EXPECT_GT(highest, 0);
}

TEST(EnhanceEdges, FourSampleDriverMatchesItsDocumentedConversions) {
  const Settings s = Settings::allSteps();
  Buffer<std::uint8_t> b8(21, 17, 4, [](int x, int y, int c) { return 255 * pattern(x, y, c); });
  const auto expected8 = referenceStage<std::uint8_t>(
      b8, 1, 8, k255, [](float v) { return roundWithin<std::uint8_t>(v, 1.f / k255, 1e9f, 255.f); }, s);
  ASSERT_EQ(runC4(0, b8, s), 1);
  EXPECT_EQ(b8.data, expected8);
  Buffer<std::uint16_t> b16(21, 17, 4, [](int x, int y, int c) { return 40000 * pattern(x, y, c); });
  const auto expected16 = referenceStage<std::uint16_t>(
      b16, 1, 8, 1.f / 32768.f, [](float v) { return roundWithin<std::uint16_t>(v, 32768.f, 32768.f, 65535.f); }, s);
  ASSERT_EQ(runC4(1, b16, s), 1);
  EXPECT_EQ(b16.data, expected16);
  EXPECT_EQ(*std::max_element(b16.data.begin(), b16.data.end()), 40000);  // sample 0 keeps what it had
}

TEST(EnhanceEdges, PaddedDriverMatchesItsDocumentedConversions) {
  const Settings s = Settings::allSteps();
  Buffer<std::int32_t> b(22, 16, 3, [](int x, int y, int c) { return (1 << 24) * pattern(x, y, c) - (1 << 23); });
  const auto expected = referenceStage<std::int32_t>(
      b, 0, 8, 1.f / 65536.f, [](float v) { return static_cast<std::int32_t>(std::trunc(v * 65536.f)); }, s);
  ASSERT_EQ(runPadded(b, s), 1);
  EXPECT_EQ(b.data, expected);
}

TEST(EnhanceEdges, RgbDriverMatchesItsDocumentedConversions) {
  const Settings s = Settings::allSteps();
  const auto check = [&](auto sample, int flag, float forward, float scale, float hi, double range) {
    using T = decltype(sample);
    Buffer<T> b(23, 18, 3, [&](int x, int y, int c) { return range * pattern(x, y, c); });
    // Reference: interleaved float RGB -> Y, U, V planes -> stage -> RGB -> samples.
    ScopedImg<PIMG<float>> rgb;
    ScopedImg<PIMG3<float>> yuv;
    allocImg(rgb.get(), makeSize(b.w, b.h), 3);
    allocImg3_32f(yuv.get(), b.w, b.h);
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w * 3; ++x) rgb->row(y)[x] = static_cast<float>(b.at(x / 3, y, x % 3)) * forward;
    const ImgRect whole{0, 0, b.w, b.h};
    ASSERT_EQ(RGB2YUV_32f_C3P3R(rgb.get(), yuv.get(), whole), 1);
    PIMG<float> p[3];
    for (int k = 0; k < 3; ++k) p[k] = PIMG<float>{yuv->data[k], yuv->step, b.w, b.h};
    EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    s.applyTo(&e);
    e.procYCbCr(&p[0], &p[1], &p[2]);
    ASSERT_EQ(YUV2RGB_32f_P3C3R(yuv.get(), rgb.get(), whole), 1);
    Buffer<T> expected = b;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w * 3; ++x)
        expected.at(x / 3, y, x % 3) = truncateWithin<T>(rgb->row(y)[x], scale, 0.f, hi);
    ASSERT_EQ(runRgb(flag, b, s), 1);
    EXPECT_EQ(b.data, expected.data) << "flag " << flag;
  };
  check(std::uint8_t{}, 0, 1.f / 256.f, 256.f, 255.f, 255.0);
  check(std::uint16_t{}, 2, 1.f / 32768.f, 32768.f, 32767.f, 40000.0);
}

TEST(EnhanceEdges, ChannelDriverSharpensSampleZeroAlone) {
  Settings s;
  s.offset = 1.8;
  s.amount = 2.5;
  s.sigmaRow = 1.3;
  s.sigmaCol = 1.6;
  s.eps = 0.003;
  const auto check = [&](auto sample, int type, int kind, float forward, float back, float cap, double range) {
    using T = decltype(sample);
    Buffer<T> b(20, 15, kind, [&](int x, int y, int c) { return range * pattern(x, y, c); });
    const int pad = 8, W = b.w + 2 * pad, H = b.h + 2 * pad;
    PlaneRecord in(W, H, [&](int x, int y) { return sampleAt(b, x, y, pad, 0, forward); });
    EnhEdge e(1.3f, 1.6f, 0.003f, 1.0, 1.0);
    e.offset = 1.8f;
    e.amount = 2.5f;
    ScopedImg<PIMG<float>> out;
    e.proc(&in.view, out.get());
    Buffer<T> expected = b;
    const float top = type == 0 ? 255.f : 65535.f;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) expected.at(x, y, 0) = roundWithin<T>(out->row(y + pad)[x + pad], back, cap, top);
    ASSERT_EQ(runChannel(type, kind, b, s), 1);
    EXPECT_EQ(b.data, expected.data) << "type " << type << " kind " << kind;
  };
  for (const int kind : {1, 3, 4}) {
    check(std::uint8_t{}, 0, kind, k255, 255.f, 1e9f, 255.0);
    check(std::uint16_t{}, 1, kind, 1.f / 32768.f, 32768.f, 32768.f, 40000.0);
  }
}

// ---- Round trips with every step off ----

TEST(EnhanceEdges, EightBitRoundTripLosesExactlyTheListedValues) {
  const std::vector<int> lost = {3, 6, 12, 24, 48, 61, 77, 96, 103, 122, 135, 154, 173, 187, 192, 206, 225, 244};
  Buffer<std::uint8_t> b(16, 16, 4, [](int x, int y, int) { return x + 16 * y; });
  const Buffer<std::uint8_t> before = b;
  ASSERT_EQ(run8uC3(b, Settings{}), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int v = x + 16 * y;
      const bool isLost = std::find(lost.begin(), lost.end(), v) != lost.end();
      for (int c = 0; c < 3; ++c) EXPECT_EQ(b.at(x, y, c), isLost ? v - 1 : v) << v;
      EXPECT_EQ(b.at(x, y, 3), before.at(x, y, 3));
    }
  // The four-sample driver rounds, so it returns every value.
  Buffer<std::uint8_t> c4(16, 16, 4, [](int x, int y, int c) { return c == 0 ? 77 : x + 16 * y; });
  const Buffer<std::uint8_t> c4Before = c4;
  ASSERT_EQ(runC4(0, c4, Settings{}), 1);
  EXPECT_EQ(c4.data, c4Before.data);
}

TEST(EnhanceEdges, RoundTripsKeepSamplesWithinEachDriversRange) {
  // 16-bit signed: everything but -32768, which comes back as -32767.
  Buffer<std::int16_t> s16(64, 8, 3, [](int x, int y, int c) { return -32768 + 1031 * (x + 64 * y) + c; });
  s16.at(0, 0, 0) = -32768;
  s16.at(1, 0, 1) = 32767;
  Buffer<std::int16_t> s16Expected = s16;
  for (auto& v : s16Expected.data) v = std::max<std::int16_t>(v, -32767);
  ASSERT_EQ(run16sC3(s16, Settings{}), 1);
  EXPECT_EQ(s16.data, s16Expected.data);
  // Four 16-bit samples: sample 0 untouched, values above 32768 capped at 32768.
  Buffer<std::uint16_t> u16(64, 8, 4, [](int x, int y, int c) { return c == 0 ? 65535 : 127 * (x + 64 * y) + c; });
  Buffer<std::uint16_t> u16Expected = u16;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 1; c < 4; ++c) u16Expected.at(x, y, c) = std::min<std::uint16_t>(u16.at(x, y, c), 32768);
  ASSERT_EQ(runC4(1, u16, Settings{}), 1);
  EXPECT_EQ(u16.data, u16Expected.data);
  // 32-bit: saturated at both ends instead of overflowing.
  Buffer<std::int32_t> i32(16, 8, 3, [](int x, int y, int c) { return (x + 16 * y - 64) * 65536.0 + 17 * c; });
  i32.at(0, 0, 0) = INT_MAX;
  i32.at(1, 0, 2) = INT_MIN;
  const Buffer<std::int32_t> i32Before = i32;
  ASSERT_EQ(runPadded(i32, Settings{}), 1);
  EXPECT_EQ(i32.data, i32Before.data);
  // One channel: sample 0 rounds back for every 8-bit value; the others are not touched.
  Buffer<std::uint8_t> ch(16, 16, 3, [](int x, int y, int c) { return c == 0 ? x + 16 * y : 200 + c; });
  const Buffer<std::uint8_t> chBefore = ch;
  ASSERT_EQ(runChannel(0, 3, ch, Settings{}), 1);
  EXPECT_EQ(ch.data, chBefore.data);
}

TEST(EnhanceEdges, RgbDriverReadsBytesOrSixteenBitSamplesByFlag) {
  Buffer<std::uint8_t> b8(12, 9, 3, [](int x, int y, int c) { return 255 * pattern(x, y, c); });
  const Buffer<std::uint8_t> b8Before = b8;
  ASSERT_EQ(runRgb(0, b8, Settings{}), 1);
  for (std::size_t i = 0; i < b8.data.size(); ++i) EXPECT_NEAR(b8.data[i], b8Before.data[i], 1) << i;
  for (const int flag : {1, -5}) {
    Buffer<std::uint16_t> b16(12, 9, 3, [](int x, int y, int c) { return 30000 * pattern(x, y, c); });
    b16.at(3, 3, 0) = b16.at(3, 3, 1) = b16.at(3, 3, 2) = 40000;  // grey at 1.22 in float
    Buffer<std::uint16_t> expected = b16;
    expected.at(3, 3, 0) = expected.at(3, 3, 1) = expected.at(3, 3, 2) = 32767;
    ASSERT_EQ(runRgb(flag, b16, Settings{}), 1);
    // The conversion pair's coefficients are inverse to about 1e-3.
    for (std::size_t i = 0; i < b16.data.size(); ++i) EXPECT_NEAR(b16.data[i], expected.data[i], 40) << i;
  }
}

// ---- Refusals, settings and memory ----

TEST(EnhanceEdges, BadTypeKindOrBufferReturnsZeroWithoutTouchingThePixels) {
  const Settings s = Settings::allSteps();
  Buffer<std::uint8_t> b(12, 10, 4, [](int x, int y, int c) { return 255 * pattern(x, y, c); });
  const Buffer<std::uint8_t> before = b;
  EXPECT_EQ(runC4(2, b, s), 0);
  EXPECT_EQ(runC4(-1, b, s), 0);
  EXPECT_EQ(runChannel(2, 1, b, s), 0);
  EXPECT_EQ(runChannel(0, 2, b, s), 0);
  EXPECT_EQ(runChannel(1, 5, b, s), 0);
  EXPECT_EQ(enhanceEdges_8u_C3(nullptr, 3, 100, 10, 10, 1, 0.01, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(enhanceEdges_8u_C3(b.data.data(), 2, b.rowBytes(), b.w, b.h, 1, 0.01, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(enhanceEdges_8u_C3(b.data.data(), 4, 4 * b.w - 2, b.w, b.h, 1, 0.01, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(enhanceEdges_C4(0, b.data.data(), b.rowBytes(), 0, b.h, 1, 0.01, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(enhanceEdgesRGB_C3(0, b.data.data(), 3 * b.w - 1, b.w, b.h, 1, 0.01, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(enhanceEdgesChannel(0, b.data.data(), 4, b.rowBytes(), b.w, -1, 1, 0.01, 1, 1, 2), 0);
  EXPECT_EQ(b.data, before.data);
}

// Without the floor a flat area would divide 0 by 0 and come back as 0.
TEST(EnhanceEdges, NonPositiveOrNaNEpsBecomesTheFloor) {
  Settings s = Settings::allSteps();
  const auto flatWithEdge = [](int x, int, int c) { return c == 0 ? (x < 14 ? 90 : 160) : 128; };
  s.eps = 1e-5;
  Buffer<std::uint8_t> reference(24, 14, 3, flatWithEdge);
  ASSERT_EQ(run8uC3(reference, s), 1);
  EXPECT_EQ(reference.at(3, 7, 0), 90);  // in the flat area, and not one of the values the round trip lowers
  for (const double eps : {0.0, -2.0, static_cast<double>(NAN)}) {
    s.eps = eps;
    Buffer<std::uint8_t> b(24, 14, 3, flatWithEdge);
    ASSERT_EQ(run8uC3(b, s), 1);
    EXPECT_EQ(b.data, reference.data) << eps;
  }
  Buffer<std::uint8_t> floor(24, 14, 1, flatWithEdge), zero(24, 14, 1, flatWithEdge);
  ASSERT_EQ(enhanceEdgesChannel(0, floor.data.data(), 1, floor.rowBytes(), 24, 14, 2, 1e-5, 1.5, 1.5, 3), 1);
  ASSERT_EQ(enhanceEdgesChannel(0, zero.data.data(), 1, zero.rowBytes(), 24, 14, 2, 0, 1.5, 1.5, 3), 1);
  EXPECT_EQ(zero.data, floor.data);
  EXPECT_EQ(zero.at(3, 7, 0), 90);
}

// The padded drivers give the sharpener a replicated margin, so that pixels at the image edge are sharpened;
// the others leave their outer 3 rows and columns as the round trip gives them.
TEST(EnhanceEdges, PaddingLetsTheSharpenerReachTheImageEdge) {
  Settings s;
  s.offset = 3;
  s.amount = 2;
  s.sigmaRow = s.sigmaCol = 1.5;
  const auto stripes = [](int x, int y, int c) { return c == 1 ? 60 + 30 * ((x / 2 + y / 3) % 3) : 128; };
  Buffer<std::uint8_t> padded(18, 14, 4, stripes), plain(18, 14, 4, stripes);
  const Buffer<std::uint8_t> before = padded;
  ASSERT_EQ(runC4(0, padded, s), 1);
  ASSERT_EQ(enhanceEdges_8u_C3(plain.data.data() + 1, 4, plain.rowBytes(), 18, 14, s.offset, s.eps, s.sigmaRow,
                               s.sigmaCol, s.amount, 0, 0, 0, 0, 0, 0, 0),
            1);
  int edgeChanges = 0;
  for (int y = 0; y < 14; ++y)
    for (const int x : {0, 1, 2, 15, 16, 17}) {
      const int v = before.at(x, y, 1);
      const int roundTrip = v == 61 || v == 77 ? v - 1 : v;  // with the 1/255.1 losses where they apply
      if (v != 60 && v != 90 && v != 120) continue;
      EXPECT_EQ(plain.at(x, y, 1), roundTrip) << x << "," << y;
      edgeChanges += padded.at(x, y, 1) != v;
    }
  EXPECT_GT(edgeChanges, 10);
}

TEST(EnhanceEdges, FreshWorkImagesDoNotReachThePixels) {
  const Settings s = Settings::allSteps();
  std::vector<std::uint8_t> results[2];
  for (int k = 0; k < 2; ++k) {
    prim::hooks::fillNewBlocks(k == 0 ? 0x00 : 0xff);
    Buffer<std::uint8_t> b(30, 22, 3, [](int x, int y, int c) { return 255 * pattern(x, y, c); });
    run8uC3(b, s);
    Buffer<std::uint8_t> c4(30, 22, 4, [](int x, int y, int c) { return 255 * pattern(x, y, c); });
    runC4(0, c4, s);
    prim::hooks::fillNewBlocks(-1);
    results[k] = b.data;
    results[k].insert(results[k].end(), c4.data.begin(), c4.data.end());
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(EnhanceEdges, FailedAllocationsLeaveThePixelsUnchanged) {
  const Settings s = Settings::allSteps();
  const Buffer<std::uint8_t> original(20, 15, 4, [](int x, int y, int c) { return 255 * pattern(x, y, c); });
  for (int driver = 0; driver < 3; ++driver) {
    int failures = 0;
    for (int nth = 1;; ++nth) {
      Buffer<std::uint8_t> b = original;
      prim::hooks::failAllocations(nth);
      bool threw = false;
      try {
        if (driver == 0) run8uC3(b, s);
        if (driver == 1) runC4(0, b, s);
        if (driver == 2) runChannel(0, 4, b, s);
      } catch (const MemoryException&) {
        threw = true;
      }
      prim::hooks::failAllocations(0);
      if (!threw) break;
      ++failures;
      ASSERT_EQ(b.data, original.data) << "driver " << driver << " allocation " << nth;
    }
    EXPECT_GE(failures, 3) << driver;
  }
}

TEST(EnhanceEdges, EngineSpellingsForwardToTheDrivers) {
  const Settings s = Settings::allSteps();
  Buffer<std::int16_t> a(20, 12, 3, [](int x, int y, int c) { return 60000 * pattern(x, y, c) - 30000; });
  Buffer<std::int16_t> b = a;
  ASSERT_EQ(run16sC3(a, s), 1);
  ASSERT_EQ(enhanceEdges_16s_P3(b.data.data(), b.rowBytes(), b.w, b.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol,
                                s.amount, s.blurX, s.blurY, s.shiftX, s.shiftY, s.radiusX, s.radiusY, s.threshold, 99),
            1);
  EXPECT_EQ(a.data, b.data);
  Buffer<std::uint8_t> c(20, 12, 3, [](int x, int y, int k) { return 255 * pattern(x, y, k); });
  Buffer<std::uint8_t> d = c;
  ASSERT_EQ(run8uC3(c, s), 1);
  ASSERT_EQ(enhanceEdges_8u_C3(d.data.data(), 3, d.rowBytes(), d.w, d.h, s.offset, s.eps, s.sigmaRow, s.sigmaCol,
                               s.amount, s.blurX, s.blurY, s.shiftX, s.shiftY, s.radiusX, s.radiusY, s.threshold, -4),
            1);
  EXPECT_EQ(c.data, d.data);
}

}  // namespace

// ---- Quality on the bundled photograph ----
namespace quality {

// Full-range BT.601 Y, Cb, Cr bytes of 8-bit RGB, and back.
std::vector<std::uint8_t> toYCbCr(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> out(rgb.size());
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const double r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    const double v[3] = {0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                         128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
    for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>(std::nearbyint(std::clamp(v[c], 0.0, 255.0)));
  }
  return out;
}
std::vector<std::uint8_t> toRgb(const std::vector<std::uint8_t>& ycc) {
  std::vector<std::uint8_t> out(ycc.size());
  for (std::size_t i = 0; i < ycc.size(); i += 3) {
    const double y = ycc[i], cb = ycc[i + 1] - 128.0, cr = ycc[i + 2] - 128.0;
    const double v[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
    for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>(std::nearbyint(std::clamp(v[c], 0.0, 255.0)));
  }
  return out;
}

// Separable Gaussian of every channel in double precision, 9 taps, edges replicated.
std::vector<std::uint8_t> gaussianBlur(const std::vector<std::uint8_t>& px, int w, int h, double sigma) {
  double taps[9], sum = 0;
  for (int k = -4; k <= 4; ++k) sum += taps[k + 4] = std::exp(-k * k / (2 * sigma * sigma));
  for (double& t : taps) t /= sum;
  std::vector<double> rows(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        double a = 0;
        for (int k = -4; k <= 4; ++k)
          a += taps[k + 4] * px[(static_cast<std::size_t>(y) * w + std::clamp(x + k, 0, w - 1)) * 3 + c];
        rows[(static_cast<std::size_t>(y) * w + x) * 3 + c] = a;
      }
  std::vector<std::uint8_t> out(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        double a = 0;
        for (int k = -4; k <= 4; ++k)
          a += taps[k + 4] * rows[(static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * w + x) * 3 + c];
        out[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<std::uint8_t>(std::nearbyint(a));
      }
  return out;
}

std::vector<std::uint8_t> channel(const std::vector<std::uint8_t>& px, int c) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = c; i < px.size(); i += 3) out.push_back(px[i]);
  return out;
}

}  // namespace quality

// The bundled photograph as full-range Y, Cb, Cr bytes, blurred with a Gaussian of sigma 1.2 and sharpened with
// a base sigma of 1.0 (the 7-tap row of 0.9), detail gain 4, ratio gain 2 and eps 0.01, comes back closer to the
// sharp original: about +2.7 dB on luma and +2.6 dB in RGB (an unsharp mask of radius 1.2 and amount 1.5 reaches
// about +3.0 dB on similar photographs).
TEST(EnhanceEdgesQuality, RaisesThePsnrOfABlurredPhotograph) {
  const qvtest::RgbImage photo = qvtest::readPng(QV_TEST_DATA_DIR "/evening-glow.png");
  ASSERT_GT(photo.width, 0);
  const int w = photo.width, h = photo.height;
  const auto sharp = quality::toYCbCr(photo.pixels);
  const auto blurred = quality::gaussianBlur(sharp, w, h, 1.2);
  auto restored = blurred;
  ASSERT_EQ(enhanceEdges_8u_C3(restored.data(), 3, 3 * w, w, h, 4.0, 0.01, 1.0, 1.0, 2.0, 0, 0, 0, 0, 0, 0, 0), 1);
  const double lumaBefore = qvtest::psnr(quality::channel(sharp, 0), quality::channel(blurred, 0));
  const double lumaAfter = qvtest::psnr(quality::channel(sharp, 0), quality::channel(restored, 0));
  const double rgbBefore = qvtest::psnr(photo.pixels, quality::toRgb(blurred));
  const double rgbAfter = qvtest::psnr(photo.pixels, quality::toRgb(restored));
  std::printf("luma: blurred %.2f dB, sharpened %.2f dB, gain %.2f dB\n", lumaBefore, lumaAfter,
              lumaAfter - lumaBefore);
  std::printf("RGB:  blurred %.2f dB, sharpened %.2f dB, gain %.2f dB\n", rgbBefore, rgbAfter, rgbAfter - rgbBefore);
  EXPECT_GT(lumaAfter, lumaBefore + 2.4);
  EXPECT_GT(rgbAfter, rgbBefore + 2.3);
}
