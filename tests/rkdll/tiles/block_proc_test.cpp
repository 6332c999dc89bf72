/*
 * Tests BlockProcC3P3. It cuts a host image into overlapping tiles and hands each one to the
 * caller as float data: three planes when constructed with true, or one interleaved three-channel
 * image with false. On setBlock it writes the tile back, blending each overlap with blendRamp
 * weights. Calls go setupBlocks, then nextBlock or nextBlockC3 and setBlock in turn until null
 * comes back; advanceBlock moves to the next tile without a store. Rows are staged in a band taken
 * through the host's alloc and release callbacks, with library memory when the host refuses; the
 * band is given back on a second setup or on destruction.
 */
#include "rkdll/src/tiles/block_proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "prim/core/saturate.h"
#include "rkdll/src/tiles/blend_ramp.h"
#include "foundation/errors.h"
#include "tests/support/host_image.h"

using namespace rk;

namespace {

using qvtest::BandCallbacks;
using qvtest::HostImage;

constexpr float kOverlap = 0.08203125f;

// Writes v into every sample of one plane, using the plane's own width, height and row access.
void setPlane(GIMG<float>* p, float v) {
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) p->row(y)[x] = v;
}

// Runs a whole pass; `work` sees each tile's planes and origin. Returns the tile count.
int runPass(BlockProcC3P3& proc, const std::function<void(GIMG<float>**, int, int)>& work) {
  // Each tile must be stored with result 1 before the next one is asked for. Otherwise the loop
  // would not follow the required call order.
  int tiles = 0;
  while (GIMG<float>** planes = proc.nextBlock()) {
    work(planes, proc.tileX, proc.tileY);
    EXPECT_EQ(proc.setBlock(), 1);
    ++tiles;
  }
  return tiles;
}

// Square tiles of `tile` pixels with the shared overlap, and the host's callbacks with `host` as
// their context.
int setup(BlockProcC3P3& proc, const HostImage& src, HostImage& dst, BandCallbacks& host, int tile = 512,
          float overlap = kOverlap) {
  return proc.setupBlocks(src.pixelType, src.origin, src.stride, dst.origin, dst.stride, src.width, src.height,
                          tile, tile, overlap, &BandCallbacks::alloc, &BandCallbacks::release, &host);
}

TEST(BlockProc, SmallImageIsOneTileWithPaddedWidth) {
  HostImage src(1, 101, 60), dst(1, 101, 60);
  BandCallbacks host;
  BlockProcC3P3 proc(true);
  ASSERT_EQ(setup(proc, src, dst, host), 1);
  // 101 pixels are padded to 104 in the tile; the height of 60 is kept.
  EXPECT_EQ(proc.tileWidth, 104);
  EXPECT_EQ(proc.tileHeight, 60);
  // 101 × 3 = 303 bytes round down to 296, and 8 more make 304.
  EXPECT_EQ(proc.bandRowBytes, 101 * 3 / 8 * 8 + 8);
  // 61 rows of 304 bytes, plus the one guard byte that BandBuffer adds.
  EXPECT_EQ(host.requested, proc.bandRowBytes * 61 + 1);
  EXPECT_EQ(proc.band->buffer[proc.band->size], 0x6d);
  ASSERT_NE(proc.nextBlock(), nullptr);
  proc.setBlock();
  EXPECT_EQ(proc.nextBlock(), nullptr);
  // After the last tile, nextBlock keeps returning null on further calls.
  EXPECT_EQ(proc.nextBlock(), nullptr);
}

// Load and store without processing give back every sample, for separate buffers, in place and bottom-up rows.
TEST(BlockProc, IdentityPassReturnsTheImageExactly) {
  // Sizes below, near and well beyond the 512 tile, including odd ones. They are run with type 1
  // and with type 3, which the saturation test shows to be 16-bit.
  const int sizes[][2] = {{101, 60}, {768, 767}, {1409, 1410}, {1522, 3000}, {3000, 2000}};
  for (int type : {1, 3})
    for (const auto& s : sizes) {
      SCOPED_TRACE(::testing::Message() << type << " " << s[0] << "x" << s[1]);
      HostImage src(type, s[0], s[1], type == 3 ? 6 : 5, type == 3);
      src.fillRandom(s[0] * 7 + type);
      HostImage dst(type, s[0], s[1], type == 3 ? 8 : 9);
      BandCallbacks host;
      BlockProcC3P3 proc(true);
      setup(proc, src, dst, host);
      runPass(proc, [](GIMG<float>**, int, int) {});
      EXPECT_TRUE(dst.samePixels(src));
      HostImage inPlace = src;
      // The copy's bytes sit at a new address, so origin is moved to the same offset inside them;
      // otherwise it would still point into src.
      inPlace.origin = inPlace.bytes.data() + (src.origin - src.bytes.data());
      BlockProcC3P3 again(true);
      setup(again, inPlace, inPlace, host);
      runPass(again, [](GIMG<float>**, int, int) {});
      EXPECT_TRUE(inPlace.samePixels(src));
    }
}

// Each pixel is processed once also in place: the rows that the next band re-reads come from before the write.
TEST(BlockProc, InPlaceProcessesEveryPixelOnce) {
  HostImage src(1, 800, 900);
  src.fillRandom(11);
  // Samples are capped at 199, so adding one level can never saturate and hide a pixel that was
  // processed twice.
  for (auto& b : src.bytes) b = static_cast<std::uint8_t>(b % 200);
  HostImage separate(1, 800, 900);
  HostImage inPlace = src;
  inPlace.origin = inPlace.bytes.data();
  const auto addOneLevel = [](GIMG<float>** planes, int, int) {
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < planes[c]->height; ++y)
        for (int x = 0; x < planes[c]->width; ++x) planes[c]->row(y)[x] += 1.0f / 256;
  };
  BandCallbacks host;
  BlockProcC3P3 a(true), b(true);
  setup(a, src, separate, host);
  EXPECT_EQ(runPass(a, addOneLevel), 4);
  setup(b, inPlace, inPlace, host);
  runPass(b, addOneLevel);
  EXPECT_TRUE(inPlace.samePixels(separate));
  // A pixel well inside the image gained exactly one level.
  EXPECT_EQ(separate.sample(500, 400, 1), src.sample(500, 400, 1) + 1);
}

// Tiles of distinct constants: the overlap fades from the older tile to the newer one.
TEST(BlockProc, SeamsRampFromOlderToNewerData) {
  HostImage src(1, 768, 768), dst(1, 768, 768);
  BandCallbacks host;
  BlockProcC3P3 proc(true);
  setup(proc, src, dst, host);
  int k = 0;
  // Tile k is filled with 10k, i.e. 10, 20, 30 and 40, in the order the pass hands them out.
  runPass(proc, [&](GIMG<float>** planes, int, int) {
    ++k;
    for (int c = 0; c < 3; ++c) setPlane(planes[c], float(10 * k) / 256);
  });
  ASSERT_EQ(k, 4);  // tiles of 420 at 0 and 348 in both directions: overlap 72
  const auto w = blendRamp(72);
  for (int j = 0; j < 72; ++j) {
    // Band 0 columns blend 10 into 20 rounded; rows below the overlap keep the band values.
    const auto col = prim::saturate<std::uint8_t>(10.0f * (1.0f - w[j]) + 20.0f * w[j]);
    EXPECT_EQ(dst.sample(348 + j, 100, 0), col);
    // Rows blend band 0 (10) into band 1 (30), truncated.
    EXPECT_EQ(dst.sample(100, 348 + j, 2), prim::truncate<std::uint8_t>(10.0f + w[j] * (30.0f - 10.0f)));
  }
  // At the start of the overlap the weight is 0, so the older value is kept; at its end the weight
  // is 1, so the newer value is taken.
  EXPECT_EQ(dst.sample(348, 100, 0), 10);
  EXPECT_EQ(dst.sample(419, 100, 0), 20);
  EXPECT_EQ(dst.sample(100, 348, 0), 10);
  EXPECT_EQ(dst.sample(100, 419, 0), 30);
  // The bottom-right pixel belongs only to the last tile.
  EXPECT_EQ(dst.sample(767, 767, 0), 40);
}

// One column and one row of overlap mix evenly: rounding to even in the columns, truncation in the rows.
TEST(BlockProc, EvenMixRoundsColumnsAndTruncatesRows) {
  HostImage src(1, 15, 15), dst(1, 15, 15);
  BandCallbacks host;
  BlockProcC3P3 proc(true);
  // 8-pixel tiles on 15 pixels, at origins 0 and 7, share exactly one column and one row, so
  // blendRamp(1) gives each side 0.5.
  setup(proc, src, dst, host, 8, 0.01f);
  ASSERT_EQ(proc.tilesX, 2);
  const int values[] = {10, 11, 11, 12};
  int k = 0;
  runPass(proc, [&](GIMG<float>** planes, int x, int y) {
    EXPECT_EQ(x, k % 2 == 0 ? 0 : 7);
    EXPECT_EQ(y, k < 2 ? 0 : 7);
    for (int c = 0; c < 3; ++c) setPlane(planes[c], float(values[k]) / 256);
    ++k;
  });
  EXPECT_EQ(dst.sample(7, 0, 0), 10);   // 10.5 rounds to the even 10
  EXPECT_EQ(dst.sample(7, 14, 0), 12);  // 11.5 rounds to 12
  EXPECT_EQ(dst.sample(0, 7, 0), 10);   // rows: 10 + 0.5 x (11 - 10) truncates to 10
  EXPECT_EQ(dst.sample(7, 7, 0), 11);   // 10 + 0.5 x (12 - 10)
  EXPECT_EQ(dst.sample(10, 7, 0), 11);  // 11 + 0.5 x (12 - 11) truncates to 11
  EXPECT_EQ(dst.sample(10, 10, 0), 12);
}

// Plane values are scaled so that 1.0 stores as 32768. 2.5 saturates to 65535, and -0.1 to 0.
TEST(BlockProc, SixteenBitStoreSaturates) {
  HostImage src(3, 101, 60), dst(3, 101, 60);
  BandCallbacks host;
  BlockProcC3P3 proc(true);
  setup(proc, src, dst, host);
  runPass(proc, [](GIMG<float>** planes, int, int) {
    setPlane(planes[0], 2.5f);
    setPlane(planes[1], -0.1f);
    setPlane(planes[2], 1.0f);
  });
  EXPECT_EQ(dst.sample(50, 30, 0), 65535);
  EXPECT_EQ(dst.sample(50, 30, 1), 0);
  EXPECT_EQ(dst.sample(100, 59, 2), 32768);
}

// Pixel type 5 passes setup, but no tile is ever handed out and setBlock returns 0. A proc built
// for interleaved tiles returns null from the planar nextBlock.
TEST(BlockProc, UnsupportedPixelTypeSetsUpButLoadsNothing) {
  std::vector<std::uint8_t> bytes(64 * 64 * 4, 1);
  BandCallbacks host;
  BlockProcC3P3 proc(true);
  ASSERT_EQ(proc.setupBlocks(5, bytes.data(), 256, bytes.data(), 256, 64, 64, 512, 512, kOverlap,
                             &BandCallbacks::alloc, &BandCallbacks::release, &host),
            1);
  EXPECT_EQ(proc.nextBlock(), nullptr);
  EXPECT_EQ(proc.setBlock(), 0);
  BlockProcC3P3 interleaved(false);
  interleaved.setupBlocks(1, bytes.data(), 256, bytes.data(), 256, 64, 64, 512, 512, kOverlap,
                          &BandCallbacks::alloc, &BandCallbacks::release, &host);
  EXPECT_EQ(interleaved.nextBlock(), nullptr);
}

TEST(BlockProc, ZeroWidthEndsThePass) {
  std::vector<std::uint8_t> bytes(64, 1);
  BandCallbacks host;
  BlockProcC3P3 proc(true);
  proc.setupBlocks(1, bytes.data(), 0, bytes.data(), 0, 0, 10, 512, 512, kOverlap, &BandCallbacks::alloc,
                   &BandCallbacks::release, &host);
  int calls = 0;
  // calls < 5 stops the loop if nextBlock never returns null. The expectation allows at most one
  // tile.
  while (proc.nextBlock() != nullptr && calls < 5) {
    proc.setBlock();
    ++calls;
  }
  EXPECT_LE(calls, 1);
}

TEST(BlockProc, BandGoesBackThroughTheHostOnDestructionAndSecondSetUp) {
  HostImage src(1, 40, 40), dst(1, 40, 40);
  BandCallbacks host;
  {
    BlockProcC3P3 proc(true);
    setup(proc, src, dst, host);
    // The second setup gives the first band back through the host before it takes a new one.
    setup(proc, src, dst, host);
    EXPECT_EQ(host.freeCalls, 1);
  }
  EXPECT_EQ(host.allocCalls, 2);
  EXPECT_EQ(host.freeCalls, 2);
  BandCallbacks refusing;
  refusing.refuse = true;
  {
    BlockProcC3P3 proc(true);
    setup(proc, src, dst, refusing);
    runPass(proc, [](GIMG<float>**, int, int) {});
  }
  // A band the library allocated after the host refused is never handed to the host's free.
  EXPECT_EQ(refusing.freeCalls, 0);
}

TEST(BlockProc, MissingFreeCallbackRaises100WithoutCallingAlloc) {
  HostImage src(1, 40, 40), dst(1, 40, 40);
  BandCallbacks host;
  BlockProcC3P3 proc(true);
  try {
    proc.setupBlocks(1, src.origin, src.stride, dst.origin, dst.stride, 40, 40, 512, 512, kOverlap,
                     &BandCallbacks::alloc, nullptr, &host);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, rk::kErrBandBuffer);
  }
  EXPECT_EQ(host.allocCalls, 0);
  // After a failed setup, no tile is handed out.
  EXPECT_EQ(proc.nextBlock(), nullptr);
}

TEST(BlockProcInterleaved, WalksTilesAndStepsOriginsLikeThePlanarPass) {
  std::vector<std::uint8_t> img(3000 * 3 * 2, 1);
  // Plain malloc and free with a null context, so these setups use no BandCallbacks counters.
  const auto alloc = [](int size, void*) -> void* { return std::malloc(static_cast<std::size_t>(size)); };
  const auto release = [](void* block, void*) { std::free(block); };
  BlockProcC3P3 planar(true);
  planar.setupBlocks(1, img.data(), 9000, img.data(), 9000, 3000, 2, 512, 512, 0.08203125f, alloc, release, nullptr);
  // A proc built for planes returns no interleaved tile, yet advanceBlock still moves the origin
  // from 0 to 415.
  EXPECT_EQ(planar.nextBlockC3(), nullptr);
  EXPECT_EQ(planar.tileX, 0);
  EXPECT_EQ(planar.advanceBlock(), 1);
  EXPECT_EQ(planar.tileX, 415);

  BlockProcC3P3 proc(false);
  proc.setupBlocks(1, img.data(), 9000, img.data(), 9000, 3000, 2, 512, 512, 0.08203125f, alloc, release, nullptr);
  int tiles = 0;
  while (IMG3<float>* t = proc.nextBlockC3()) {
    // A stored byte of 1 loads as (1 + 0.49) / 256, so an offset of 0.49 is added on load.
    EXPECT_EQ(t->row(0)[0], (1.0f + 0.49f) / 256.0f);
    ++tiles;
  }
  EXPECT_EQ(tiles, 7);
  // The last origin is 2488 = 3000 − 512, so the final tile ends at the right edge.
  EXPECT_EQ(proc.tileX, 2488);

  BlockProcC3P3 one(false);
  one.setupBlocks(1, img.data(), 9000, img.data(), 9000, 300, 2, 512, 512, 0.08203125f, alloc, release, nullptr);
  // A 300-wide image fits in one tile, so there is no next tile to advance to.
  EXPECT_EQ(one.advanceBlock(), 0);
  BlockProcC3P3 four(false);
  four.setupBlocks(5, img.data(), 9000, img.data(), 9000, 300, 2, 512, 512, 0.08203125f, alloc, release, nullptr);
  EXPECT_EQ(four.nextBlockC3(), nullptr);
}

}  // namespace

// The interleaved walk stores and blends exactly as the planar one: the same work on both gives the same bytes.
TEST(BlockProc, InterleavedPassStoresLikeThePlanarPass) {
  for (int type : {1, 3}) {
    SCOPED_TRACE(type);
    HostImage src(type, 700, 600, type == 3 ? 6 : 5, type == 3);
    src.fillRandom(23 + type);
    HostImage planarOut(type, 700, 600), interleavedOut(type, 700, 600);
    // A position-dependent change, so that the blended overlaps differ from both neighbours.
    const auto change = [](float v, int x, int y) { return v * 0.75f + 0.001f * static_cast<float>((x + 3 * y) % 7); };
    BandCallbacks host;
    BlockProcC3P3 planarProc(true);
    setup(planarProc, src, planarOut, host, 256);
    runPass(planarProc, [&](GIMG<float>** planes, int, int) {
      for (int c = 0; c < 3; ++c)
        for (int y = 0; y < planes[c]->height; ++y)
          for (int x = 0; x < planes[c]->width; ++x) planes[c]->row(y)[x] = change(planes[c]->row(y)[x], x, y);
    });
    BlockProcC3P3 interleavedProc(false);
    setup(interleavedProc, src, interleavedOut, host, 256);
    int tiles = 0;
    while (IMG3<float>* tile = interleavedProc.nextBlockC3()) {
      for (int y = 0; y < tile->height; ++y)
        for (int x = 0; x < tile->width * 3; ++x) tile->row(y)[x] = change(tile->row(y)[x], x / 3, y);
      ASSERT_EQ(interleavedProc.setBlock(), 1);
      ++tiles;
    }
    // 700 × 600 with tiles of 256 gives overlaps in both directions, so the blending in both is
    // compared.
    EXPECT_GE(tiles, 4);  // overlaps in both directions
    EXPECT_TRUE(interleavedOut.samePixels(planarOut));
  }
}
