/*
 * Tests the conversions between host pixel buffers and float tiles or planes. Loaders scale 8-bit
 * samples by 1/256 and 16-bit samples by 1/32768. The whole-image and interleaved loaders also add
 * 0.49 of a level, while the plane-tile and grey-tile loaders add nothing, and edge tiles repeat
 * the last inside column and row. Stores scale the float source in place, round ties to even and
 * clamp 16-bit output at 32768. Four-sample types read and write only samples 1 to 3, and each
 * function returns 0 for a pixel type it does not take.
 */
#include "rkdll/src/tiles/host_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/random_image.h"

using namespace rk;

namespace {

// A host image of w x h pixels of `samples` samples of T, rows padded by 3 pixels; random samples.
template <class T>
struct Host {
  // stride is in bytes, as the functions under test take it; at() divides it by sizeof(T) to index
  // elements.
  int w, h, samples, stride;
  std::vector<T> mem;
  // Each row holds width + 3 pixels, so 101 pixels of 3 bytes give a stride of 104 x 3 = 312 bytes
  // and rows are longer than the pixels they hold.
  Host(int width, int height, int n, int hi, std::uint64_t seed)
      : w(width),
        h(height),
        samples(n),
        stride((width + 3) * n * static_cast<int>(sizeof(T))),
        mem(static_cast<std::size_t>(stride / sizeof(T)) * height) {
    qvtest::Rng rng(seed);
    // Padding samples are randomised too; hi caps the values, and hi 0 gives an all-zero buffer.
    for (auto& v : mem) v = static_cast<T>(rng.uniformInt(0, hi));
  }
  T& at(int x, int y, int c) { return mem[static_cast<std::size_t>(y) * (stride / sizeof(T)) + x * samples + c]; }
  void* data() { return mem.data(); }
};

TEST(TileLayouts, InterleavedTileRepeatsTheLastColumnAndAddsTheOffset) {
  Host<std::uint8_t> host(101, 60, 3, 255, 1);
  // Forcing this sample to 0 makes its loaded value the bare offset 0.49/256.
  host.at(0, 0, 1) = 0;
  // The tile is 104 wide for a 101-pixel image, so columns 101 to 103 are padding that must repeat
  // column 100, offset included.
  IMG3<float> tile(104, 60);
  ASSERT_EQ(loadBlockC3(1, host.data(), host.stride, 101, 60, 0, 0, &tile), 1);
  EXPECT_EQ(tile.row(0)[1], 0.49f * (1.0f / 256.0f));
  for (int y = 0; y < 60; ++y)
    for (int c = 0; c < 3; ++c) {
      const float v = static_cast<float>(host.at(100, y, c)) * (1.0f / 256.0f) + 0.49f * (1.0f / 256.0f);
      EXPECT_EQ(tile.row(y)[300 + c], v);
      for (int x = 101; x < 104; ++x) EXPECT_EQ(tile.row(y)[3 * x + c], v);
    }
  // Type 5 is refused by this loader with 0.
  EXPECT_EQ(loadBlockC3(5, host.data(), host.stride, 101, 60, 0, 0, &tile), 0);
}

TEST(TileLayouts, PlaneTileLoadsWithoutOffsetAndStoresBackTheSamples) {
  Host<std::uint8_t> host(13, 9, 3, 255, 2);
  // 255 loads as 255/256 = 0.99609375 and 0 as 0, which shows that this loader adds no offset.
  host.at(0, 0, 0) = 255;
  host.at(1, 0, 0) = 0;
  GIMG<float> p0(13, 9), p1(13, 9), p2(13, 9);
  GIMG<float>* planes[3] = {&p0, &p1, &p2};
  ASSERT_EQ(toFloatPlanesTile(1, host.data(), host.stride, 13, 9, 0, 0, planes), 1);
  EXPECT_EQ(p0.row(0)[0], 0.99609375f);
  EXPECT_EQ(p0.row(0)[1], 0.f);
  // out starts all zero (hi 0), so matching host shows that every sample was written.
  Host<std::uint8_t> out(13, 9, 3, 0, 3);
  // The store multiplies the planes by 256 in place before rounding, so 0.99609375 becomes 255.
  ASSERT_EQ(fromFloatPlanes(planes, 1, out.data(), out.stride), 1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out.at(x, y, c), host.at(x, y, c));
  // The planes keep the scaled values.
  EXPECT_EQ(p0.row(0)[0], 255.f);
}

TEST(TileLayouts, PaddedCornerHoldsTheLastInsidePixel) {
  for (int type : {3, 6}) {
    // Type 3 is three 16-bit samples; type 6 is four with sample 0 skipped, so first shifts the
    // expected channel.
    const int samples = type == 3 ? 3 : 4, first = type == 3 ? 0 : 1;
    Host<std::uint16_t> host(20, 10, samples, 40000, 4);
    GIMG<float> p0(8, 6), p1(8, 6), p2(8, 6);
    GIMG<float>* planes[3] = {&p0, &p1, &p2};
    // Tile at (15, 6): 5 x 4 inside, padRight 3, padBottom 2.
    ASSERT_EQ(toFloatPlanesTile(type, host.data(), host.stride, 20, 10, 15, 6, planes), 1);
    for (int c = 0; c < 3; ++c) {
      const float last = static_cast<float>(host.at(19, 9, first + c)) * (1.0f / 32768.0f);
      // Rows 3 to 5 and columns 4 to 7 cover the last inside pixel (tile 4,3 = image 19,9) and the
      // padding to its right, below it and diagonal to it, all equal to it with no offset.
      for (int y = 3; y < 6; ++y)
        for (int x = 4; x < 8; ++x) EXPECT_EQ(planes[c]->row(y)[x], last) << type;
      EXPECT_EQ(planes[c]->row(0)[0], static_cast<float>(host.at(15, 6, first + c)) * (1.0f / 32768.0f));
    }
  }
}

TEST(TileLayouts, FourSampleTypesNeverReadOrWriteSampleZero) {
  // b copies a, and only sample 0 then differs (0 against 255), so equal results show that sample
  // 0 is never read.
  Host<std::uint8_t> a(6, 4, 4, 255, 5), b = a;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) a.at(x, y, 0) = 0, b.at(x, y, 0) = 255;
  IMG3<float> fa(6, 4), fb(6, 4);
  ASSERT_EQ(toFloatC3(5, a.data(), a.stride, 0, 0, &fa), 1);
  ASSERT_EQ(toFloatC3(5, b.data(), b.stride, 0, 0, &fb), 1);
  GIMG<float> q0(6, 4), q1(6, 4), q2(6, 4);
  GIMG<float>* planes[3] = {&q0, &q1, &q2};
  ASSERT_EQ(toFloatPlanesTile(5, b.data(), b.stride, 6, 4, 0, 0, planes), 1);
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 18; ++i) {
      EXPECT_EQ(fa.row(y)[i], fb.row(y)[i]);
      // Float index i is pixel i/3, channel i%3, taken from host sample 1 + i%3.
      EXPECT_EQ(fa.row(y)[i], static_cast<float>(a.at(i / 3, y, 1 + i % 3)) / 256.0f + 0.49f / 256.0f);
    }
  Host<std::uint8_t> out(6, 4, 4, 255, 6);
  // out's initial random bytes; sample 0 must still match them after both stores.
  const std::vector<std::uint8_t> before = out.mem;
  ASSERT_EQ(fromFloatC3(&fa, 5, out.data(), out.stride), 1);
  ASSERT_EQ(fromFloatPlanes(planes, 5, out.data(), out.stride), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(out.at(x, y, 0), before[static_cast<std::size_t>(y) * (out.stride) + 4 * x]);
      // fromFloatPlanes wrote last, from offset-free planes of b, so samples 1 to 3 equal b
      // exactly.
      for (int c = 1; c < 4; ++c) EXPECT_EQ(out.at(x, y, c), b.at(x, y, c));
    }

  Host<std::uint16_t> wide(3, 2, 4, 65535, 7);
  const std::vector<std::uint16_t> wideBefore = wide.mem;
  IMG3<float> f16(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) f16.row(y)[i] = 1.2f;
  // 1.2 x 32768 = 39321.6 exceeds the 16-bit ceiling and stores as 32768.
  ASSERT_EQ(fromFloatC3(&f16, 6, wide.data(), wide.stride), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(wide.at(x, y, 0), wideBefore[static_cast<std::size_t>(y) * (wide.stride / 2) + 4 * x]);
      for (int c = 1; c < 4; ++c) EXPECT_EQ(wide.at(x, y, c), 32768);
    }
  EXPECT_EQ(f16.row(1)[8], 1.2f * 32768.0f);
}

TEST(TileLayouts, StoresRoundTiesToEvenAndClampSixteenBitAt32768) {
  GIMG<float> g(4, 1);
  const float v[4] = {1.2f, 0.5f / 256, 1.5f / 256, 0.f};
  for (int i = 0; i < 4; ++i) g.row(0)[i] = v[i];
  std::uint8_t out8[4] = {9, 9, 9, 9};
  // At scale 256, 1.2 gives 307.2, which clamps to 255; 0.5 ties down to even 0 and 1.5 ties up to
  // even 2.
  ASSERT_EQ(fromFloatGrey(&g, 7, out8, 4), 1);
  EXPECT_EQ(out8[0], 255);
  EXPECT_EQ(out8[1], 0);
  EXPECT_EQ(out8[2], 2);
  // The inputs are reloaded because the previous store scaled g in place.
  for (int i = 0; i < 4; ++i) g.row(0)[i] = v[i];
  std::uint16_t out16[4] = {};
  ASSERT_EQ(fromFloatGrey(&g, 8, out16, 8), 1);
  EXPECT_EQ(out16[0], 32768);
  EXPECT_EQ(fromFloatGrey(&g, 1, out16, 8), 0);

  // Three planes by pointer with their own row steps.
  std::vector<float> a(2 * 4, 0.5f), b(2 * 6, 1.5f), c(2 * 2, 2.f);
  float* planes[3] = {a.data(), b.data(), c.data()};
  // Row steps in bytes: 16, 24 and 8 are 4, 6 and 2 floats, so each plane has its own row length.
  const int steps[3] = {16, 24, 8};
  const ImgSize size{2, 2};
  std::vector<std::uint16_t> px(2 * 6, 1);
  // px rows are 12 bytes, 2 pixels of 3 samples; 0.5, 1.5 and 2.0 times 32768 give 16384, 49152
  // and 65536, and the last two clamp.
  ASSERT_EQ(fromFloatPlanePtrs(planes, steps, &size, 3, px.data(), 12), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(px[3 * i], 16384);
    EXPECT_EQ(px[3 * i + 1], 32768);  // 49152 clamped
    EXPECT_EQ(px[3 * i + 2], 32768);
  }
  // a[4] is the first pixel of row 1 of plane a, left scaled.
  EXPECT_EQ(a[4], 0.5f * 32768.0f);
  EXPECT_EQ(fromFloatPlanePtrs(planes, steps, &size, 7, px.data(), 12), 0);
}

TEST(TileLayouts, GreyLoadersTakeOnlyGreyTypes) {
  Host<std::uint16_t> host(9, 5, 1, 65535, 8);
  GIMG<float> plane(9, 5), tile(4, 4);
  // Type 8 is one 16-bit sample; the whole-plane loader adds 0.49/32768 and the tile loader below
  // does not.
  ASSERT_EQ(toFloatGrey(8, host.data(), host.stride, &plane), 1);
  EXPECT_EQ(plane.row(4)[8], static_cast<float>(host.at(8, 4, 0)) / 32768.0f + 0.49f / 32768.0f);
  // A tile at (6,2) of a 9 x 5 image holds 3 x 3 inside pixels, so tile (3,3) is padding that
  // repeats image pixel (8,4).
  ASSERT_EQ(toFloatGreyTile(8, host.data(), host.stride, 9, 5, 6, 2, &tile), 1);
  EXPECT_EQ(tile.row(3)[3], static_cast<float>(host.at(8, 4, 0)) / 32768.0f);  // padded corner
  EXPECT_EQ(toFloatGrey(1, host.data(), host.stride, &plane), 0);
  EXPECT_EQ(toFloatGreyTile(3, host.data(), host.stride, 9, 5, 0, 0, &tile), 0);
  GIMG<float>* planes[3] = {&plane, &plane, &plane};
  EXPECT_EQ(toFloatPlanesTile(7, host.data(), host.stride, 9, 5, 0, 0, planes), 0);
}

TEST(TileLayouts, ProbeCreatesAtMostEightImagesAndReportsShortMemory) {
  // With the hook at 0 allocations succeed, and probing for 0 images allocates nothing.
  prim::hooks::failAllocations(0);
  EXPECT_EQ(probeTileMemory(64, 64, 0), 1);
  EXPECT_EQ(prim::hooks::allocationCalls(), 0);
  EXPECT_EQ(probeTileMemory(64, 64, 20), 1);
  EXPECT_EQ(prim::hooks::allocationCalls(), 8);
  prim::hooks::failAllocations(3, 1000);
  // When the hook makes allocations fail, the probe reports 0.
  EXPECT_EQ(probeTileMemory(64, 64, 5), 0);
  // Resets the hook so later tests allocate normally.
  prim::hooks::failAllocations(0);
}

}  // namespace
