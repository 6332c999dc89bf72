/*
 * Checks pixel-type size helpers and pixelAddress against a table of type codes, including unknown
 * codes that report zero channels.
 */
#include "foundation/pixel_type.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace rk;

namespace {

TEST(PixelType, SizeHelpersByCode) {
  struct Case {
    int code, pixelBytes, sampleBytes, channels, addressBytes;
  } cases[] = {{1, 3, 1, 3, 3}, {3, 6, 2, 3, 6}, {5, 4, 1, 3, 4}, {6, 8, 2, 3, 8},
               {7, 0, 1, 1, 1}, {8, 0, 2, 1, 2}, {0, 0, 1, 0, 0}, {2, 0, 1, 0, 0}, {9, 0, 1, 0, 0}};
  alignas(8) static std::uint8_t base[1000];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(bytesPerPixel(c.code), c.pixelBytes);
    EXPECT_EQ(bytesPerSample(c.code), c.sampleBytes);
    EXPECT_EQ(channelsOf(c.code), c.channels);
    // With step -40, x 3 and y 2, the address is base - 80 + 3 times the address bytes. Codes with
    // 0 address bytes give nullptr.
    const void* p = pixelAddress(c.code, static_cast<const void*>(base + 500), -40, 3, 2);
    if (c.addressBytes == 0)
      EXPECT_EQ(p, nullptr);
    else
      EXPECT_EQ(p, base + 500 - 80 + 3 * c.addressBytes);
  }
}

}  // namespace
