// Three float planes of one size, owned together, as the tile loaders and colour functions take them.
#pragma once

#include <array>
#include <memory>

#include "foundation/img.h"

using namespace rk;

namespace qvtest {

struct TilePlanes {
  TilePlanes(int w, int h) {
    for (int c = 0; c < 3; ++c) {
      store[c] = std::make_unique<GIMG<float>>(w, h);
      p[c] = store[c].get();
    }
  }
  float at(int c, int x, int y) const { return p[c]->row(y)[x]; }
  std::array<std::unique_ptr<GIMG<float>>, 3> store;
  GIMG<float>* p[3];
};

}  // namespace qvtest
