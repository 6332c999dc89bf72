// Fuzzes the noise estimate: pixel types, sizes, strides and alignment as a host may pass them.
#include "fuzz/fuzz_host.h"
#include "qvrestore.h"

using namespace fuzzhost;

namespace {

constexpr long long kCap = 1 << 18;

long long pixelBytes(int pixelType) {
  switch (pixelType) {
    case 1: return 3;
    case 3: return 6;
    case 5: return 4;
    case 6: return 8;
    default: return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static constexpr int kTypes[] = {1, 3, 5, 6, 0, 2, 4, 7, -1, INT_MAX};
  const int pixelType = in.PickValueInArray(kTypes);
  const int width = drawSize(in, 80);
  const int height = drawSize(in, 80);
  const long long bpp = pixelBytes(pixelType);
  const int stride = drawStride(in, bpp * width);
  const bool odd = rarely(in, 8);  // an odd address (refused for 16-bit types)
  const bool nullPixels = rarely(in, 16);
  const bool nullProfile = rarely(in, 16);

  const long long rowBytes = bpp * width;
  const long long absStride = stride < 0 ? -static_cast<long long>(stride) : stride;
  const bool wide = pixelType == 3 || pixelType == 6;
  const bool refused = nullPixels || nullProfile || bpp == 0 || width < 4 || height < 4 || absStride < rowBytes ||
                       (wide && (odd || (stride & 1) != 0));
  // One spare byte in front lets the first pixel sit at an odd address.
  HostImage image(in, rowBytes + (odd ? 1 : 0), height, stride, kCap);
  if (!image.sensible() && !refused) return 0;
  const std::uint8_t* pixels = nullPixels ? nullptr : image.buffer.first() + (odd ? 1 : 0);

  NoiseProfile profile;
  for (float& v : profile.v) v = -7.0f;
  const int rc = qvDenoiseEstNoise(pixels, pixelType, stride, width, height, nullProfile ? nullptr : &profile);
  FUZZ_CHECK(image.buffer.unchanged());
  if (refused) {
    FUZZ_CHECK(rc == -2);
    for (float v : profile.v) FUZZ_CHECK(v == -7.0f);
  } else {
    FUZZ_CHECK(rc == 1);
    for (float v : profile.v) FUZZ_CHECK(std::isfinite(v) && v >= 0.0f);
  }
  return 0;
}
