// Fuzzes the auto-level previews: pixels, sizes, steps, targets and views as a host may pass them.
#include "fuzz/fuzz_host.h"
#include "qvrestore.h"

using namespace fuzzhost;

namespace {

constexpr long long kCap = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ycc = in.ConsumeBool();
  const int width = drawSize(in, 48);
  const int height = drawSize(in, 48);
  const int step = drawStride(in, 3LL * width);
  const int view = rarely(in, 8) ? in.ConsumeIntegral<int>()
                                                                : in.ConsumeIntegralInRange<int>(-1, 5);
  const float target = drawFloat(in, -10.0f, 300.0f);
  const int intTarget = in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-2, 300);
  const bool nullPixels = rarely(in, 16);

  const long long rowBytes = 3LL * width;
  // Negated in long long, because negating INT_MIN as an int overflows; INT_MIN gives 2147483648
  // here.
  const long long absStep = step < 0 ? -static_cast<long long>(step) : step;
  // Neither target value enters this condition, and the view counts only on the YCbCr path.
  const bool refused = nullPixels || width <= 0 || height <= 0 || absStep < rowBytes || rowBytes > INT_MAX ||
                       (ycc && (view < 0 || view > 4));
  HostImage image(in, rowBytes, height, step, kCap);
  if (!image.sensible() && !refused) return 0;  // a valid image too large to allocate here
  unsigned char* pixels = nullPixels ? nullptr : image.buffer.first();

  const int rc = ycc ? qvRGB2YCbCrAutoLevel(pixels, step, width, height, view, intTarget)
                     : qvPreviewAutoLevel(pixels, step, width, height, target);
  if (refused) {
    FUZZ_CHECK(rc == 0);
    FUZZ_CHECK(image.buffer.unchanged());
  } else {
    // An accepted call must report 1; the output pixels themselves are not checked.
    FUZZ_CHECK(rc == 1);
  }
  return 0;
}
