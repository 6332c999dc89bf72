#include "prim/compare/compare.h"

#include "prim/core/rows.h"

namespace prim {

namespace {

template <class T, class Pred>
Status compareWith(const T* src, std::ptrdiff_t srcStep, std::uint8_t* mask, std::ptrdiff_t maskStep, Size size,
                   Pred pred) {
  return mapRows(src, srcStep, mask, maskStep, size, 1,
                 [=](T v) { return static_cast<std::uint8_t>(pred(v) ? 255 : 0); });
}

}  // namespace

template <class T>
Status compareC(const T* src, std::ptrdiff_t srcStep, T value, std::uint8_t* mask, std::ptrdiff_t maskStep, Size size,
                CmpOp op) {
  switch (op) {
    case CmpOp::kLess:
      return compareWith(src, srcStep, mask, maskStep, size, [=](T v) { return v < value; });
    case CmpOp::kLessEq:
      return compareWith(src, srcStep, mask, maskStep, size, [=](T v) { return v <= value; });
    case CmpOp::kEq:
      return compareWith(src, srcStep, mask, maskStep, size, [=](T v) { return v == value; });
    case CmpOp::kGreaterEq:
      return compareWith(src, srcStep, mask, maskStep, size, [=](T v) { return v >= value; });
    case CmpOp::kGreater:
      return compareWith(src, srcStep, mask, maskStep, size, [=](T v) { return v > value; });
  }
  return kBadArg;
}

template <class T>
Status setMasked(T value, T* dst, std::ptrdiff_t dstStep, Size size, const std::uint8_t* mask,
                 std::ptrdiff_t maskStep) {
  const Status s = checkRegions(mask, maskStep, 1, dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* m = rowAt(mask, maskStep, y);
    T* d = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x) d[x] = m[x] != 0 ? value : d[x];
  }
  return kOk;
}

#define PRIM_INSTANTIATE(T)                                                                             \
  template Status compareC<T>(const T*, std::ptrdiff_t, T, std::uint8_t*, std::ptrdiff_t, Size, CmpOp); \
  template Status setMasked<T>(T, T*, std::ptrdiff_t, Size, const std::uint8_t*, std::ptrdiff_t);
PRIM_INSTANTIATE(std::uint8_t)
PRIM_INSTANTIATE(std::int16_t)
PRIM_INSTANTIATE(std::uint16_t)
PRIM_INSTANTIATE(float)
#undef PRIM_INSTANTIATE

}  // namespace prim
