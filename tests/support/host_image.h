// Host-side images and band callbacks as a host of the denoise export would hand them over.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qvrestore.h"
#include "tests/support/random_image.h"

namespace qvtest {

// An interleaved RGB image of 8-bit (pixelType 1) or 16-bit (pixelType 3) samples, or of four samples per pixel
// whose last three are R, G, B (5: 8-bit, 6: 16-bit), with `pad` spare bytes per row; bottomUp stores the rows from
// the end of the buffer with a negative stride. Channels 0..2 are R, G, B.
struct HostImage {
  HostImage(int pixelType_, int width_, int height_, int pad = 10, bool bottomUp = false)
      : pixelType(pixelType_), width(width_), height(height_) {
    const int rowBytes = width * pixelBytes();
    const int s = rowBytes + pad;
    bytes.assign(static_cast<std::size_t>(s) * height, 0xcd);
    stride = bottomUp ? -s : s;
    origin = bottomUp ? bytes.data() + static_cast<std::size_t>(s) * (height - 1) : bytes.data();
  }
  int samplesPerRow() const { return width * 3; }
  bool wide() const { return pixelType == 3 || pixelType == 6; }
  int channels() const { return pixelType == 5 || pixelType == 6 ? 4 : 3; }
  int pixelBytes() const { return channels() * (wide() ? 2 : 1); }
  int sampleIndex(int x, int c) const { return x * channels() + c + channels() - 3; }
  std::uint8_t* row(int y) { return origin + static_cast<std::ptrdiff_t>(y) * stride; }
  const std::uint8_t* row(int y) const { return origin + static_cast<std::ptrdiff_t>(y) * stride; }
  int sample(int x, int y, int c) const {
    if (wide()) {
      std::uint16_t v;
      std::memcpy(&v, row(y) + sampleIndex(x, c) * 2, 2);
      return v;
    }
    return row(y)[sampleIndex(x, c)];
  }
  void setSample(int x, int y, int c, int v) {
    if (wide()) {
      const auto u = static_cast<std::uint16_t>(v);
      std::memcpy(row(y) + sampleIndex(x, c) * 2, &u, 2);
    } else {
      row(y)[sampleIndex(x, c)] = static_cast<std::uint8_t>(v);
    }
  }
  void fillRandom(std::uint64_t seed) {
    Rng rng(seed);
    const int top = wide() ? 65535 : 255;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) setSample(x, y, c, static_cast<int>(rng.next() % (top + 1)));
  }
  // The pixel bytes only (the padding excluded), row by row.
  bool samePixels(const HostImage& o) const {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes();
    for (int y = 0; y < height; ++y)
      if (std::memcmp(row(y), o.row(y), rowBytes) != 0) return false;
    return true;
  }

  int pixelType;
  int width;
  int height;
  int stride = 0;
  std::vector<std::uint8_t> bytes;
  std::uint8_t* origin = nullptr;
};

// Band callbacks that count their calls and check that the block they take back is the one they gave.
struct BandCallbacks {
  static void* alloc(int size, void* user) {
    auto* self = static_cast<BandCallbacks*>(user);
    ++self->allocCalls;
    self->requested = size;
    if (self->refuse) return nullptr;
    self->block = std::malloc(static_cast<std::size_t>(size));
    return self->block;
  }
  static void release(void* block, void* user) {
    auto* self = static_cast<BandCallbacks*>(user);
    ++self->freeCalls;
    if (block == self->block) self->returnedOwnBlock = true;
    std::free(block);
  }
  static int progress(int done, int total, void* user) {
    auto* self = static_cast<BandCallbacks*>(user);
    self->reports.push_back(done);
    self->total = total;
    return self->cancelAt > 0 && static_cast<int>(self->reports.size()) >= self->cancelAt ? 0 : 1;
  }

  bool refuse = false;
  int cancelAt = 0;
  int allocCalls = 0;
  int freeCalls = 0;
  int requested = 0;
  int total = 0;
  bool returnedOwnBlock = false;
  void* block = nullptr;
  std::vector<int> reports;
};

// The denoise export's request from src into dst, with the recording callbacks of `host`.
inline DenoiseRequest denoiseRequest(const HostImage& src, HostImage& dst, BandCallbacks& host) {
  DenoiseRequest r{};
  r.pixelType = src.pixelType;
  r.src = src.origin;
  r.srcStride = src.stride;
  r.dst = dst.origin;
  r.dstStride = dst.stride;
  r.width = src.width;
  r.height = src.height;
  r.bandAlloc = &BandCallbacks::alloc;
  r.bandFree = &BandCallbacks::release;
  r.progress = &BandCallbacks::progress;
  r.userData = &host;
  return r;
}

// A request for packed 8-bit RGB rows of w pixels, with malloc/free band callbacks and no progress callback.
inline void* mallocBand(int size, void*) { return std::malloc(static_cast<std::size_t>(size)); }
inline void freeBand(void* block, void*) { std::free(block); }
inline DenoiseRequest packedRequest(const std::uint8_t* src, std::uint8_t* dst, int w, int h) {
  DenoiseRequest r{};
  r.pixelType = 1;
  r.src = src;
  r.srcStride = w * 3;
  r.dst = dst;
  r.dstStride = w * 3;
  r.width = w;
  r.height = h;
  r.bandAlloc = &mallocBand;
  r.bandFree = &freeBand;
  return r;
}

}  // namespace qvtest
