#include "prim/arith/accumulate.h"

#include <cstdint>

#include "prim/core/cpu.h"
#include "prim/core/rows.h"

namespace prim {

template <class S>
Status addProduct(const S* a, std::ptrdiff_t aStep, const S* b, std::ptrdiff_t bStep, float* acc,
                  std::ptrdiff_t accStep, Size size) {
  // a and b are checked as a pair against one size, and acc is checked only if that pair passes,
  // so the first failing status is the one returned.
  Status s = checkRegions(a, aStep, sizeof(S), b, bStep, sizeof(S), size);
  if (s == kOk) s = checkRegion(acc, accStep, size, sizeof(float));
  if (s != kOk) return s;
  // Read once, before the row loop, so every row of one call takes the same path.
  const bool reference = referenceKernels();
  for (int y = 0; y < size.height; ++y) {
    const S* ra = rowAt(a, aStep, y);
    const S* rb = rowAt(b, bStep, y);
    float* out = rowAt(acc, accStep, y);
    if (reference) {
      for (int x = 0; x < size.width; ++x) {
        // The product is rounded to a float of its own before the sum. For 8-bit samples it is
        // exact (255 × 255 = 65025), so only the addition rounds.
        const float product = static_cast<float>(ra[x]) * static_cast<float>(rb[x]);
        out[x] = out[x] + product;
      }
    } else {
#pragma omp simd
      for (int x = 0; x < size.width; ++x) out[x] += static_cast<float>(ra[x]) * static_cast<float>(rb[x]);
    }
  }
  return kOk;
}

// S is instantiated only for these two types; with any other S the header declaration has no
// definition to link against.
template Status addProduct<std::uint8_t>(const std::uint8_t*, std::ptrdiff_t, const std::uint8_t*, std::ptrdiff_t,
                                         float*, std::ptrdiff_t, Size);
template Status addProduct<float>(const float*, std::ptrdiff_t, const float*, std::ptrdiff_t, float*, std::ptrdiff_t,
                                  Size);

}  // namespace prim
