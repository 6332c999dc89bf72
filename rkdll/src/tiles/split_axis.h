// Division of one image axis into overlapping tiles of equal length.
#pragma once

namespace rk {

// Returns the tile count along an axis of `length` pixels for tiles of about `tile` pixels overlapping by the
// fraction `overlap`; writes the tile length (a multiple of 4, possibly up to 3 pixels beyond a short axis) and
// the distance between neighbouring tile origins. Any positive int length is split without overflow.
int splitAxis(int length, int tile, float overlap, int* tileLength, int* step);

// The tiles of a width x height image, across times down, in 64 bits: a caller that keeps the count in an int
// refuses images whose count does not fit one.
long long tileCount(int width, int height, int tileWidth, int tileHeight, float overlap);

// Origin of the tile after the one at `origin`, or -1 when the tile at `origin` reaches the end of the axis.
// The last tile is placed flush with the end; no origin is negative.
int nextTileOrigin(int origin, int tileLength, int step, int length);

}  // namespace rk
