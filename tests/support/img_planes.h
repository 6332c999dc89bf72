// Filling and reading one-channel float images, and the fixture, of the enhancement library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "prim/core/alloc.h"
#include "foundation/errors.h"
#include "foundation/img.h"
#include "tests/support/random_image.h"

using namespace rk;

namespace qvtest {

// Fixture that undoes the allocator hooks and clears the deferred error after every test.
class HookedAllocTest : public ::testing::Test {
 protected:
  void TearDown() override {
    prim::hooks::failAllocations(0);
    prim::hooks::fillNewBlocks(-1);
    rk::takeDeferredError();
  }
};

inline void fillPlane(GIMG<float>& img, const std::function<float(int x, int y)>& value) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.row(y)[x] = value(x, y);
}

inline void fillRandom(GIMG<float>& img, float lo, float hi, std::uint64_t seed) {
  Rng rng(seed);
  fillPlane(img, [&](int, int) { return static_cast<float>(lo + (hi - lo) * rng.uniform()); });
}

inline void copyPlane(const GIMG<float>& from, GIMG<float>& to) {
  fillPlane(to, [&](int x, int y) { return from.row(y)[x]; });
}

inline bool samePlane(const GIMG<float>& a, const GIMG<float>& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.row(y)[x] != b.row(y)[x]) return false;
  return true;
}

}  // namespace qvtest
