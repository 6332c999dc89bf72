/*
 * Checks the conversion of three planes into four-sample pixels in a caller's buffer. The planes
 * are read from a source origin (x0, y0) and written at a destination origin (dx, dy), over a
 * requested size that is clipped to both the buffer and the planes. For every destination pixel,
 * checkWrites compares samples 1 to 3 with a reference conversion inside the clipped region and
 * with a freshly built buffer outside it; sample c + 1 comes from plane c. Other tests cover
 * refused origins and arguments, and the float planes, which are rounded, saturated and clamped in
 * place.
 */
#include "rklib/src/frames/planes_to_argb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/argb_buffer.h"
#include "tests/support/frame_reference.h"
#include "tests/support/random_image.h"

namespace {

using namespace rklib;
using qvtest::ArgbBuffer;

// Holds three equal-sized planes filled from a single generator, so the planes differ from one
// another while staying within [lo, hi].
template <class T>
struct Planes {
  Planes(int w, int h, int lo, int hi, std::uint64_t seed) {
    qvtest::Rng rng(seed);
    for (auto& p : owner) {
      allocImg(p.get(), makeSize(w, h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p->row(y)[x] = static_cast<T>(rng.uniformInt(lo, hi));
    }
  }
  // Returns a const pointer to plane k, the form the conversion functions take.
  const PIMG<T>* operator[](int k) { return owner[k].get(); }
  ScopedImg<PIMG<T>> owner[3];
};

// x0 and y0 are the source origin in the planes, dx and dy the destination origin in the buffer,
// and w and h the requested size before clipping.
struct Window {
  int x0, y0, dx, dy, w, h;
};

// Every pixel of the destination either holds the conversion of the planes' pixel it maps to, or its marker.
template <class T, class Write, class Reference>
void checkWrites(int W, int H, Planes<T>& p, const Window& win, int expectedColumns, int expectedRows, Write write,
                 Reference reference) {
  // The two buffers are built the same way, so untouched gives every pixel's initial value.
  ArgbBuffer<T> dst(W, H);
  const ArgbBuffer<T> untouched(W, H);
  ASSERT_EQ(write(dst, win), 1);
  EXPECT_TRUE(dst.untouchedOutsideColours());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // expectedColumns and expectedRows are the clipped size the caller works out, not w and h.
      const bool inside = x >= win.dx && x < win.dx + expectedColumns && y >= win.dy && y < win.dy + expectedRows;
      std::array<int, 3> e{untouched.at(x, y, 1), untouched.at(x, y, 2), untouched.at(x, y, 3)};
      if (inside) {
        // This maps a buffer pixel back to the planes. For window {3, 2, 5, 4}, buffer pixel (5,
        // 4) reads plane pixel (3, 2).
        const int px = win.x0 + x - win.dx, py = win.y0 + y - win.dy;
        e = reference(p[0]->row(py)[px], p[1]->row(py)[px], p[2]->row(py)[px]);
      }
      for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.at(x, y, c + 1), e[c]) << x << "," << y << " sample " << c + 1;
    }
}

TEST(PlanesToArgb, EightBitRegionsConvertAndClipToTheBuffer) {
  Planes<unsigned char> p(20, 16, 0, 255, 1);
  const auto write = [&](ArgbBuffer<unsigned char>& d, const Window& w) {
    return planesToARGB_8u(p[0], p[1], p[2], w.x0, w.y0, static_cast<unsigned char*>(d.data()), d.stride, d.width,
                           d.height, w.dx, w.dy, w.w, w.h, 1, nullptr);
  };
  const auto ref = [](int y, int cb, int cr) { return qvtest::rgb8(y, cb, cr); };
  checkWrites<unsigned char>(20, 16, p, {0, 0, 0, 0, 20, 16}, 20, 16, write, ref);
  // The 12-wide buffer minus dx 5 leaves 7 columns, and 9 rows minus dy 4 leaves 5, although 10x10
  // was asked for.
  checkWrites<unsigned char>(12, 9, p, {3, 2, 5, 4, 10, 10}, 7, 5, write, ref);  // dx + w > W: W - dx columns
  // The 20x16 planes minus origin (18, 14) leave only 2x2.
  checkWrites<unsigned char>(12, 9, p, {18, 14, 0, 0, 5, 5}, 2, 2, write, ref);  // clipped to the planes
  // The flag 0 makes the call copy the plane values into samples 1 to 3 unchanged, as the
  // reference lambda below expects.
  const auto copy = [&](ArgbBuffer<unsigned char>& d, const Window& w) {
    return planesToARGB_8u(p[0], p[1], p[2], w.x0, w.y0, static_cast<unsigned char*>(d.data()), d.stride, d.width,
                           d.height, w.dx, w.dy, w.w, w.h, 0, nullptr);
  };
  checkWrites<unsigned char>(12, 9, p, {1, 1, 2, 3, 6, 4}, 6, 4, copy, [](int y, int cb, int cr) {
    return std::array<int, 3>{y, cb, cr};
  });
}

TEST(PlanesToArgb, SixteenBitRegionsTruncateAndKeepNegativeResults) {
  Planes<short> p(14, 10, 0, 32767, 2);
  const auto write = [&](ArgbBuffer<short>& d, const Window& w) {
    return planesToARGB_16s(p[0], p[1], p[2], w.x0, w.y0, d.data(), d.stride, d.width, d.height, w.dx, w.dy, w.w, w.h,
                            1, nullptr);
  };
  const auto ref = [](int y, int cb, int cr) { return qvtest::rgb16(y, cb, cr); };
  checkWrites<short>(14, 10, p, {0, 0, 0, 0, 14, 10}, 14, 10, write, ref);
  checkWrites<short>(9, 8, p, {4, 1, 3, 2, 9, 9}, 6, 6, write, ref);
  // This makes sure the random data really drives the 16-bit red result below zero, so the check
  // that negatives are kept has something to test.
  bool negative = false;
  for (int y = 0; y < 10 && !negative; ++y)
    for (int x = 0; x < 14; ++x) negative = negative || ref(p[0]->row(y)[x], p[1]->row(y)[x], p[2]->row(y)[x])[0] < 0;
  EXPECT_TRUE(negative) << "random YCbCr should reach below 0 in RGB somewhere";
}

TEST(PlanesToArgb, AnOriginOutsideTheBufferWritesNothing) {
  Planes<unsigned char> p(8, 8, 0, 255, 3);
  // Each of these windows must be refused with 0. It starts at dx or dy 8, which equals the buffer
  // size, or has a negative destination or source origin, or has y0 at the plane height.
  for (const Window w : {Window{0, 0, 8, 0, 4, 4}, Window{0, 0, 0, 8, 4, 4}, Window{0, 0, -1, 0, 4, 4},
                         Window{0, 0, 0, -1, 4, 4}, Window{-1, 0, 0, 0, 4, 4}, Window{0, 8, 0, 0, 4, 4}}) {
    ArgbBuffer<unsigned char> d(8, 8);
    EXPECT_EQ(planesToARGB_8u(p[0], p[1], p[2], w.x0, w.y0, static_cast<unsigned char*>(d.data()), d.stride, 8, 8, w.dx,
                              w.dy, w.w, w.h, 1, nullptr),
              0);
    EXPECT_TRUE(d.untouched());
  }
  ArgbBuffer<unsigned char> d(8, 8);
  auto* px = static_cast<unsigned char*>(d.data());
  // A null buffer, a stride of 31 (less than 8 pixels of 4 bytes), a missing plane and a plane of
  // another width are all refused. A zero-width region succeeds with 1.
  EXPECT_EQ(planesToARGB_8u(p[0], p[1], p[2], 0, 0, nullptr, d.stride, 8, 8, 0, 0, 8, 8, 1, nullptr), 0);
  EXPECT_EQ(planesToARGB_8u(p[0], p[1], p[2], 0, 0, px, 31, 8, 8, 0, 0, 8, 8, 1, nullptr), 0);
  EXPECT_EQ(planesToARGB_8u(p[0], p[1], nullptr, 0, 0, px, d.stride, 8, 8, 0, 0, 8, 8, 1, nullptr), 0);
  EXPECT_EQ(planesToARGB_8u(p[0], p[1], p[2], 0, 0, px, d.stride, 8, 8, 0, 0, 0, 8, 1, nullptr), 1);
  ScopedImg<PIMG<unsigned char>> wider;
  allocImg_8u(wider.get(), 40, 8);
  EXPECT_EQ(planesToARGB_8u(p[0], wider.get(), p[2], 0, 0, px, d.stride, 8, 8, 0, 0, 8, 8, 1, nullptr), 0);
  EXPECT_TRUE(d.untouched());
}

TEST(PlanesToArgb, FloatPlanesRoundAndSaturate) {
  ScopedImg<PIMG3<float>> f;
  allocImg3_32f(f.get(), 4, 2);
  // Plane k holds these values plus k. So plane 0 row 0 is 2.5, 3.5, -3, 40000, plane 1 at (0, 0)
  // is 3.5, and plane 2 at (3, 0) is 40002.
  const float values[8] = {2.5f, 3.5f, -3.f, 40000.f, 65535.6f, 32767.5f, 0.49f, 300.f};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 8; ++i) f->row(k, i / 4)[i % 4] = values[i] + static_cast<float>(k);
  ArgbBuffer<std::uint16_t> d16(4, 2);
  ASSERT_EQ(planesToARGB_32f16u(f.get(), 0, 0, d16.data(), d16.stride, 4, 2, 0, 0, 4, 2, nullptr), 1);
  EXPECT_TRUE(d16.untouchedOutsideColours());
  EXPECT_EQ(d16.at(0, 0, 1), 2);  // ties to even
  EXPECT_EQ(d16.at(1, 0, 1), 4);
  EXPECT_EQ(d16.at(2, 0, 1), 0);      // below 0
  EXPECT_EQ(d16.at(3, 0, 1), 32768);  // above 32768 clamped first
  EXPECT_EQ(d16.at(0, 1, 2), 32768);
  EXPECT_EQ(d16.at(1, 1, 1), 32768);  // 32767.5 to even
  EXPECT_EQ(d16.at(3, 0, 3), 32768);
  // 40000 in plane 0 was written back as 32768, which is why the 8-bit pass below sees 32768
  // there.
  EXPECT_EQ(f->row(0, 0)[3], 32768.f) << "the caller's planes are clamped in place";
  EXPECT_EQ(f->row(2, 0)[0], 4.5f) << "values at or below 32768 are left alone";

  // The call uses source origin x0 = 1 and buffer origin (1, 1), and asks for 9x9. The 4x2 buffer
  // leaves 3 columns and 1 row. Buffer (1, 1) reads plane (1, 0), which holds 3.5 in plane 0, 4.5
  // in plane 1 and 32768 (after clamping) at column 3.
  ArgbBuffer<unsigned char> d8(4, 2);
  ASSERT_EQ(
      planesToARGB_32f8u(f.get(), 1, 0, static_cast<unsigned char*>(d8.data()), d8.stride, 4, 2, 1, 1, 9, 9, nullptr),
      1);
  EXPECT_TRUE(d8.untouchedOutsideColours());
  EXPECT_EQ(d8.at(1, 1, 1), 4);  // 3.5 to even
  EXPECT_EQ(d8.at(2, 1, 1), 0);
  EXPECT_EQ(d8.at(3, 1, 1), 255);
  EXPECT_EQ(d8.at(1, 1, 2), 4);  // 4.5 to even
  const ArgbBuffer<unsigned char> fresh(4, 2);
  EXPECT_EQ(d8.at(0, 1, 1), fresh.at(0, 1, 1));  // column 0 is not in the region
  EXPECT_EQ(d8.at(2, 0, 1), fresh.at(2, 0, 1));  // nor row 0
  // dx equals the buffer width of 4, so the origin lies outside the buffer and the call must fail.
  EXPECT_EQ(
      planesToARGB_32f8u(f.get(), 0, 0, static_cast<unsigned char*>(d8.data()), d8.stride, 4, 2, 4, 0, 1, 1, nullptr),
      0);
}

}  // namespace
