// What every fuzz target does as a host: draws sizes, strides and floats from the input (small ones mostly, the
// boundary values now and then), allocates exactly the bytes the arguments describe so that AddressSanitizer sees
// any access outside them, and checks that a refused call left the buffers byte-identical.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace fuzzhost {

// A failed expectation: reported and turned into a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                          \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

// Draws return the first value of their range once the input is used up (FuzzedDataProvider's rule), so the
// plain case is put there: a used-up input describes a valid call rather than a refused one.

// True once in `oneIn` draws (never once the input is used up).
inline bool rarely(FuzzedDataProvider& in, int oneIn) { return in.ConsumeIntegralInRange<int>(1, oneIn) == oneIn; }

// A size: mostly in [-2, small] (`small` first), sometimes one of the values where checks tend to be off by one or
// overflow.
inline int drawSize(FuzzedDataProvider& in, int small) {
  static constexpr int kBoundary[] = {0, -1, 1, 2, 3, 4, 7, 8, 9, 511, 512, 513, 1024, 2048, 2049, 65535, 65536,
                                      1 << 20, INT_MAX / 3, INT_MAX / 3 + 1, INT_MAX / 6 + 1, INT_MAX - 1,
                                      INT_MAX, INT_MIN, INT_MIN + 1};
  if (!rarely(in, 8)) return small - in.ConsumeIntegralInRange<int>(0, small + 2);
  return in.PickValueInArray(kBoundary);
}

// A stride for rows of `rowBytes`: mostly the row itself plus a little padding, either sign, sometimes short.
inline int drawStride(FuzzedDataProvider& in, long long rowBytes) {
  const int choice = in.ConsumeIntegralInRange<int>(0, 15);
  if (choice == 15) return drawSize(in, 64);
  const long long pad = in.ConsumeIntegralInRange<int>(0, 9);
  long long stride = rowBytes + pad;
  if (choice == 14) stride = rowBytes - 1 - pad;
  if (choice >= 11) stride = -stride;
  if (stride > INT_MAX || stride < INT_MIN) return INT_MAX;
  return static_cast<int>(stride);
}

// A float as a host may pass it: in a plausible range mostly, else NaN, infinities, huge, tiny or negative.
inline float drawFloat(FuzzedDataProvider& in, float lo, float hi) {
  static constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                                   -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                                   -1.0f, 0.0f, 1e-4f, 1e-30f, 1e30f, 100.0f};
  if (!rarely(in, 6)) return in.ConsumeFloatingPointInRange<float>(lo, hi);
  return in.PickValueInArray(kOdd);
}

// The bytes a host image spans: `rows` rows of `rowBytes`, `stride` apart (either sign). -1 when it is not a
// sensible image (non-positive sizes, a stride shorter than a row) or when it is larger than `cap`.
inline long long spanBytes(long long rowBytes, long long rows, long long stride, long long cap) {
  const long long step = stride < 0 ? -stride : stride;
  if (rowBytes <= 0 || rows <= 0 || step < rowBytes) return -1;
  if (rows - 1 > cap / (step > 0 ? step : 1)) return -1;
  const long long span = (rows - 1) * step + rowBytes;
  return span > cap ? -1 : span;
}

// A host buffer of exactly `bytes` bytes filled from the input; `first` is where the host's first row starts
// (the last row of the block for a negative stride).
class HostBuffer {
 public:
  HostBuffer(FuzzedDataProvider& in, std::size_t bytes, long long firstOffset)
      : bytes_(bytes), block_(new std::uint8_t[bytes > 0 ? bytes : 1]) {
    for (std::size_t i = 0; i < bytes_; ++i) block_[i] = static_cast<std::uint8_t>(i * 131u + 7u);
    const std::vector<std::uint8_t> fill = in.ConsumeBytes<std::uint8_t>(bytes_);
    if (!fill.empty()) std::memcpy(block_.get(), fill.data(), fill.size());
    first_ = block_.get() + firstOffset;
    saved_.assign(block_.get(), block_.get() + bytes_);
  }
  std::uint8_t* first() const { return first_; }
  std::uint8_t* block() const { return block_.get(); }
  std::size_t bytes() const { return bytes_; }
  // Whether the bytes are those of the last snapshot (the fill, at first).
  bool unchanged() const { return std::memcmp(saved_.data(), block_.get(), bytes_) == 0; }
  void snapshot() { saved_.assign(block_.get(), block_.get() + bytes_); }
  const std::uint8_t* saved() const { return saved_.data(); }

 private:
  std::size_t bytes_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::uint8_t* first_ = nullptr;
  std::vector<std::uint8_t> saved_;
};

// The host buffer for an image of `rows` rows of `rowBytes`, `stride` apart: exactly its span when the geometry is
// sensible and at most `cap` bytes, else a small block standing for whatever the host would pass (the call must
// refuse such an image without touching it, or the target skips the call; see `sensible`).
struct HostImage {
  HostImage(FuzzedDataProvider& in, long long rowBytes, long long rows, long long stride, long long cap)
      : span(spanBytes(rowBytes, rows, stride, cap)),
        buffer(in, span > 0 ? static_cast<std::size_t>(span) : 64,
               span > 0 && stride < 0 ? (rows - 1) * -stride : 0) {}
  bool sensible() const { return span > 0; }
  // Whether the bytes between the rows (the stride's padding) are as they were: a call writes rows, not gaps.
  bool gapsUnchanged(long long rowBytes, long long rows, long long stride) const {
    const long long step = stride < 0 ? -stride : stride;
    for (long long r = 0; r + 1 < rows; ++r)
      for (long long at = r * step + rowBytes; at < (r + 1) * step; ++at)
        if (buffer.block()[at] != buffer.saved()[at]) return false;
    return true;
  }
  long long span;
  HostBuffer buffer;
};

}  // namespace fuzzhost
