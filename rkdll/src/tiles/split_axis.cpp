#include "rkdll/src/tiles/split_axis.h"

#include <algorithm>

namespace rk {

namespace {

int roundUp4(int v) { return v % 4 == 0 ? v : v / 4 * 4 + 4; }

}  // namespace

int splitAxis(int length, int tile, float overlap, int* tileLength, int* step) {
  if (length < static_cast<int>(static_cast<float>(tile) * 1.5f)) {
    *tileLength = *step = roundUp4(length);
    return 1;
  }
  const float x = 1.0f - overlap;
  const float twoTiles = static_cast<float>(2 * tile) * x;
  if (length < static_cast<int>(static_cast<double>(twoTiles) * 1.5)) {
    *tileLength = roundUp4(static_cast<int>(static_cast<double>(length) * 0.5 / static_cast<double>(x)));
    *step = roundUp4(length / 2);
    return 2;
  }
  const int t = roundUp4(tile);
  const float span = static_cast<float>(length - t) / (static_cast<float>(t) * x);
  const int count = std::max(2, static_cast<int>(static_cast<double>(span) + 0.85) + 1);
  const int base = (length - t) / (count - 1);
  const int rest = (length - t) - (count - 1) * (base + 1);
  int s = rest > 0 ? rest / count + base + 2 : base + 1;
  if (s >= t) s = static_cast<int>(static_cast<float>(t) * x);
  *tileLength = t;
  *step = s;
  return count;
}

int nextTileOrigin(int origin, int tileLength, int step, int length) {
  if (origin + tileLength >= length) return -1;
  const int next = origin + tileLength + step > length ? length - tileLength : origin + step;
  return std::max(next, 0);
}

}  // namespace rk
