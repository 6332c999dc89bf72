// Fuzzes the JPEG artefact remover: sample size, pixel and row steps, sizes, quality, mode and shift step.
#include <algorithm>

#include "fuzz/fuzz_host.h"
#include "qvrestore.h"

using namespace fuzzhost;

namespace {

constexpr long long kCap = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int is16bit = rarely(in, 8) ? in.ConsumeIntegral<int>() : in.ConsumeBool();
  const int width = drawSize(in, 40);
  const int height = drawSize(in, 40);
  const int pixelStep = rarely(in, 8) ? drawSize(in, 8) : in.ConsumeIntegralInRange(3, 5);
  const int rowStep = drawStride(in, static_cast<long long>(width) * pixelStep);
  const int quality = rarely(in, 4) ? in.ConsumeIntegral<int>()
                                                                : in.ConsumeIntegralInRange<int>(-1, 101);
  const int mode = in.ConsumeIntegral<std::uint8_t>();
  const int shiftStep = rarely(in, 8) ? drawSize(in, 9)
                                                                  : in.ConsumeIntegralInRange<int>(2, 9);
  const bool odd = rarely(in, 8);
  const bool nullPixels = rarely(in, 16);

  const long long sample = is16bit != 0 ? 2 : 1;
  const long long absRow = rowStep < 0 ? -static_cast<long long>(rowStep) : rowStep;
  const bool empty = width == 0 || height == 0;
  const bool refused = nullPixels || width < 0 || height < 0 || pixelStep < 3 || shiftStep < 1 ||
                       (is16bit != 0 && odd) ||
                       (!empty && absRow < static_cast<long long>(width) * pixelStep);
  // The last pixel of a row ends at its third sample; a spare sample in front lets the pixels start at an odd
  // address.
  const long long rowSamples = empty || pixelStep < 0 ? 1 : (static_cast<long long>(width) - 1) * pixelStep + 3;
  const long long lastRow = std::min(rowSamples, kCap + 1) * sample;  // beyond the cap: not allocated
  HostImage image(in, lastRow + (odd ? 1 : 0), empty ? 1 : height, empty ? lastRow + 1 : rowStep * sample, kCap);
  if (!image.sensible() && !refused) return 0;
  std::uint8_t* pixels = nullPixels ? nullptr : image.buffer.first() + (odd ? 1 : 0);

  const int rc = qvUnblock(is16bit, pixels, pixelStep, rowStep, width, height, quality, mode, shiftStep, 0);
  if (refused) {
    FUZZ_CHECK(rc == 0);
    FUZZ_CHECK(image.buffer.unchanged());
    return 0;
  }
  const int perAxis = static_cast<int>((static_cast<long long>(shiftStep) + 7) / shiftStep);
  FUZZ_CHECK(rc == perAxis * perAxis);
  if (empty) FUZZ_CHECK(image.buffer.unchanged());
  if (is16bit != 0 && !empty) {
    // 16-bit output is 128 times an 8-bit average.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          std::uint16_t v;
          std::memcpy(&v, pixels + ((static_cast<long long>(y) * rowStep) + static_cast<long long>(x) * pixelStep + c) * 2,
                      2);
          FUZZ_CHECK(v <= 32640);
        }
  }
  return 0;
}
