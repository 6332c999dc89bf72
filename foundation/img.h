// Guarded image containers: IMG<T,n> owns `height` rows of `width` pixels of n interleaved samples, followed by
// one guard row whose first `width` elements hold imgGuard<T>. The guard is verified on release and on
// destruction, so a write past the last row is caught.
//
// release() and checkGuard() throw 103 on a changed guard. The destructor never throws: it records a changed
// guard as a deferred error (errors.h) and frees the memory all the same.
#pragma once

#include <cstdint>

namespace rk {

template <class T>
struct ImgGuard;
template <>
struct ImgGuard<std::uint8_t> {
  static constexpr std::uint8_t value = 0x6d;
};
template <>
struct ImgGuard<std::uint16_t> {
  static constexpr std::uint16_t value = 0x6d6f;
};
template <>
struct ImgGuard<std::int16_t> {
  static constexpr std::int16_t value = 0x6d6e;
};
// Floats are compared by bit pattern.
template <>
struct ImgGuard<float> {
  static constexpr std::uint32_t value = 0x6d676effu;
};

template <class T, int n>
class IMG {
 public:
  static_assert(n == 1 || n == 3);
  using Sample = T;
  static constexpr int channels = n;

  // Throws 112 (width > 3000), 113 (height > 3000) or 102 when the pixel memory cannot be had.
  IMG(int width, int height);
  IMG(const IMG&) = delete;
  IMG& operator=(const IMG&) = delete;

  // Moves the region origin by dx pixels and dy rows and shrinks the region by as much. Nothing is checked.
  virtual void moveOrigin(int dx, int dy);
  virtual void resetRoi();
  virtual ~IMG();

  bool guardIntact() const;
  // Throws 103 when the guard row was changed.
  void checkGuard() const;
  // Checks the guard and frees the pixel memory; throws 103 (after freeing) when the guard was changed.
  void release();

  T* row(int y) { return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(data) + std::ptrdiff_t(y) * step); }
  const T* row(int y) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(data) + std::ptrdiff_t(y) * step);
  }
  T* roiRow(int y) { return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(roi) + std::ptrdiff_t(y) * step); }

  T* data = nullptr;
  bool ippAlloc = false;
  T* roi = nullptr;
  int step = 0;
  int width = 0;
  int height = 0;
  int roiWidth = 0;
  int roiHeight = 0;

 private:
  void freePixels() noexcept;
};

template <class T>
class GIMG : public IMG<T, 1> {
 public:
  using IMG<T, 1>::IMG;
};

template <class T>
class IMG3 : public IMG<T, 3> {
 public:
  using IMG<T, 3>::IMG;
};

extern template class IMG<float, 3>;
extern template class IMG<float, 1>;
extern template class IMG<std::uint8_t, 1>;
extern template class IMG<std::uint16_t, 1>;
extern template class IMG<std::int16_t, 1>;
extern template class IMG<std::uint8_t, 3>;
extern template class IMG<std::int16_t, 3>;
extern template class IMG<std::uint16_t, 3>;

}  // namespace rk
