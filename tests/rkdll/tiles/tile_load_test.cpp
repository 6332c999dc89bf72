/*
 * Tests loadBlockP3 and toFloatPlanes, which read host pixels into three float planes. 8-bit
 * samples become v/256 + 0.49/256 and 16-bit samples v/32768 + 0.49/32768. Edge tiles repeat the
 * last column and row, four-sample types drop sample 0, and types that are not accepted return 0
 * with nothing written. HostRows lets a band of saved rows stand in for the image's own rows.
 */
#include "rkdll/src/tiles/tile_load.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "tests/support/host_image.h"
#include "tests/support/tile_planes.h"

using namespace rk;

namespace {

using Planes = qvtest::TilePlanes;

TEST(TileLoad, SamplesMapToOffsetAndScale) {
  for (int type : {1, 3}) {
    qvtest::HostImage img(type, 5, 4, 6, true);
    img.fillRandom(3);
    img.setSample(0, 0, 0, 0);
    // Setting 0 and the largest sample checks both ends of the mapping.
    img.setSample(1, 0, 1, type == 1 ? 255 : 65535);
    Planes planes(5, 4);
    ASSERT_EQ(loadBlockP3(type, img.origin, img.stride, 5, 4, 0, 0, planes.p), 1);
    const float s = type == 1 ? 1.0f / 256 : 1.0f / 32768;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(planes.at(c, x, y), float(img.sample(x, y, c)) * s + 0.49f * s);
  }
}

TEST(TileLoad, TileBeyondTheImageRepeatsTheLastColumnAndRow) {
  qvtest::HostImage img(1, 101, 60);
  img.fillRandom(4);
  Planes planes(104, 64);
  ASSERT_EQ(loadBlockP3(1, img.origin, img.stride, 101, 60, 0, 0, planes.p), 1);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 60; ++y)
      for (int x = 101; x < 104; ++x) ASSERT_EQ(planes.at(c, x, y), planes.at(c, 100, y));
    // Rows below the image repeat row 59, with columns past 100 also clamped to column 100.
    for (int y = 60; y < 64; ++y)
      for (int x = 0; x < 104; ++x) ASSERT_EQ(planes.at(c, x, y), planes.at(c, std::min(x, 100), 59));
  }
}

TEST(TileLoad, OtherPixelTypesLeaveThePlanesUntouched) {
  std::vector<std::uint8_t> bytes(64, 1);
  Planes planes(2, 2);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 2; ++y) planes.p[c]->row(y)[0] = planes.p[c]->row(y)[1] = -5.0f;
  // The planes hold -5 as a marker, so a refused call can be seen to write nothing.
  for (int type : {0, 5, 6, 7, 8}) EXPECT_EQ(loadBlockP3(type, bytes.data(), 16, 2, 2, 0, 0, planes.p), 0);
  for (int type : {0, 7, 8}) EXPECT_EQ(toFloatPlanes(type, bytes.data(), 16, planes.p), 0);
  EXPECT_EQ(planes.at(0, 1, 1), -5.0f);
}

TEST(TileLoad, FourSamplePixelsSkipTheFirstSample) {
  const std::vector<std::uint8_t> argb = {9, 10, 20, 30, 9, 40, 50, 60};
  Planes planes(2, 1);
  // Step 8 is two 4-byte pixels here but one 8-byte pixel in the 16-bit case; the leading 9 of
  // each pixel is skipped.
  ASSERT_EQ(toFloatPlanes(5, argb.data(), 8, planes.p), 1);
  EXPECT_EQ(planes.at(0, 0, 0), 10.0f / 256 + 0.49f / 256);
  EXPECT_EQ(planes.at(2, 1, 0), 60.0f / 256 + 0.49f / 256);
  const std::vector<std::uint16_t> argb16 = {9, 1000, 2000, 3000};
  Planes one(1, 1);
  ASSERT_EQ(toFloatPlanes(6, argb16.data(), 8, one.p), 1);
  EXPECT_EQ(one.at(1, 0, 0), 2000.0f / 32768 + 0.49f / 32768);
}

TEST(TileLoad, SavedRowsReplaceTheImageRows) {
  qvtest::HostImage img(1, 4, 6);
  img.fillRandom(5);
  std::vector<std::uint8_t> saved(2 * 12, 77);
  HostRows rows;
  rows.base = img.origin;
  rows.stride = img.stride;
  rows.saved = saved.data();
  rows.savedStride = 12;
  // Image rows 2 and 3 come from saved (all 77), with 12-byte rows of 4 pixels of 3 bytes.
  rows.savedTop = 2;
  rows.savedRows = 2;
  Planes planes(4, 4);
  // Loading from row 1 puts image rows 1 to 4 in tile rows 0 to 3, so tile rows 1 and 2 show the
  // saved values.
  ASSERT_EQ(loadBlockP3(1, rows, 4, 6, 0, 1, planes.p), 1);
  EXPECT_EQ(planes.at(0, 0, 1), 77.0f / 256 + 0.49f / 256);
  EXPECT_EQ(planes.at(0, 3, 2), 77.0f / 256 + 0.49f / 256);
  EXPECT_EQ(planes.at(0, 0, 0), float(img.sample(0, 1, 0)) / 256 + 0.49f / 256);
  EXPECT_EQ(planes.at(0, 0, 3), float(img.sample(0, 4, 0)) / 256 + 0.49f / 256);
}

}  // namespace
