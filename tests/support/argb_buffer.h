// Host frame buffers of four-sample pixels (8-bit or 16-bit samples) for the frame tests: padded rows, optional
// bottom-up order, and a marker in sample 0 of every pixel and in the row padding, so that writes the library
// must never make show up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtest {

template <class T>
class ArgbBuffer {
 public:
  static constexpr int kPad = 3;  // spare pixels at the end of every row

  ArgbBuffer(int width, int height, bool bottomUp = false)
      : width(width),
        height(height),
        rowSamples_((width + kPad) * 4),
        samples_(static_cast<std::size_t>(rowSamples_) * (height > 0 ? height : 1)) {
    for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i] = marker(i);
    stride = rowSamples_ * static_cast<int>(sizeof(T)) * (bottomUp ? -1 : 1);
    origin_ = bottomUp ? samples_.data() + static_cast<std::size_t>(rowSamples_) * (height - 1) : samples_.data();
  }

  void* data() { return origin_; }
  T& at(int x, int y, int c) {
    return origin_[static_cast<std::ptrdiff_t>(y) * stride / static_cast<int>(sizeof(T)) + x * 4 + c];
  }
  T at(int x, int y, int c) const {
    return origin_[static_cast<std::ptrdiff_t>(y) * stride / static_cast<int>(sizeof(T)) + x * 4 + c];
  }

  // Samples 1..3 of the pixels, row by row.
  std::vector<T> colours() const {
    std::vector<T> v;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 1; c < 4; ++c) v.push_back(at(x, y, c));
    return v;
  }

  // Whether sample 0 of every pixel and the row padding still hold their markers.
  bool untouchedOutsideColours() const {
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      const std::size_t inRow = i % static_cast<std::size_t>(rowSamples_);
      const bool colour = inRow < static_cast<std::size_t>(width) * 4 && inRow % 4 != 0;
      if (!colour && samples_[i] != marker(i)) return false;
    }
    return true;
  }
  // Whether no sample at all changed since construction.
  bool untouched() const {
    for (std::size_t i = 0; i < samples_.size(); ++i)
      if (samples_[i] != marker(i)) return false;
    return true;
  }

  int width;
  int height;
  int stride = 0;  // bytes

 private:
  static T marker(std::size_t i) { return static_cast<T>(0x5a + 7 * static_cast<int>(i % 23)); }

  int rowSamples_;
  std::vector<T> samples_;
  T* origin_ = nullptr;
};

}  // namespace qvtest
