/*
 * Splits one image axis into overlapping tiles. splitAxis picks the tile count, a tile length
 * rounded up to a multiple of 4 and the step between origins. nextTileOrigin walks the origins
 * from 0 and pulls the last tile flush with the axis end. tileCount multiplies the counts of the
 * two axes.
 */
#include "rkdll/src/tiles/split_axis.h"

#include <algorithm>

namespace rk {

namespace {

// Lengths, origins and counts are worked out in 64 bits: near INT_MAX the sums and products below overflow an
// int, while every result they lead to fits one.
using Wide = long long;

// For example, 10 becomes 12, and 12 stays 12.
Wide roundUp4(Wide v) { return v % 4 == 0 ? v : v / 4 * 4 + 4; }

}  // namespace

int splitAxis(int length, int tile, float overlap, int* tileLength, int* step) {
  // Below 1.5 tiles there is one tile covering the axis; for example, length 150 with tile 128
  // gives tile length and step 152.
  if (length < static_cast<int>(static_cast<float>(tile) * 1.5f)) {
    *tileLength = *step = static_cast<int>(roundUp4(length));
    return 1;
  }
  const float x = 1.0f - overlap;
  const float twoTiles = static_cast<float>(2 * tile) * x;
  if (length < static_cast<int>(static_cast<double>(twoTiles) * 1.5)) {
    *tileLength = static_cast<int>(roundUp4(static_cast<Wide>(static_cast<double>(length) * 0.5 / static_cast<double>(x))));
    *step = static_cast<int>(roundUp4(length / 2));
    return 2;
  }
  const Wide t = roundUp4(tile);
  const float span = static_cast<float>(length - t) / (static_cast<float>(t) * x);
  // Example: length 1000, tile 256, overlap 0.25 gives span 744 / 192 = 3.875, so count 5, base
  // 186, rest -4, and step 187.
  const Wide count = std::max<Wide>(2, static_cast<Wide>(static_cast<double>(span) + 0.85) + 1);
  const Wide base = (length - t) / (count - 1);
  const Wide rest = (length - t) - (count - 1) * (base + 1);
  Wide s = rest > 0 ? rest / count + base + 2 : base + 1;
  // A step of at least the tile length would leave no overlap, so it falls back to t x (1 -
  // overlap).
  if (s >= t) s = static_cast<Wide>(static_cast<float>(t) * x);
  *tileLength = static_cast<int>(t);
  *step = static_cast<int>(s);
  return static_cast<int>(count);
}

int nextTileOrigin(int origin, int tileLength, int step, int length) {
  if (static_cast<Wide>(origin) + tileLength >= length) return -1;
  // In the example above, origin 561 would step to 748, and 748 + 256 > 1000, so the last tile
  // starts at 744 instead.
  const Wide next = static_cast<Wide>(origin) + tileLength + step > length ? static_cast<Wide>(length) - tileLength
                                                                           : static_cast<Wide>(origin) + step;
  return static_cast<int>(std::max<Wide>(next, 0));
}

long long tileCount(int width, int height, int tileWidth, int tileHeight, float overlap) {
  int length = 0;
  int step = 0;
  // Both calls overwrite length and step; only the counts are used.
  const Wide across = splitAxis(width, tileWidth, overlap, &length, &step);
  const Wide down = splitAxis(height, tileHeight, overlap, &length, &step);
  return across * down;
}

}  // namespace rk
