// Status codes of the primitives layer. Every primitive returns one; negative means nothing was done. The type is
// [[nodiscard]]: every caller reads it.
#pragma once

namespace prim {

// The formatter cannot lay out an attribute on an enum.
// clang-format off
enum [[nodiscard]] Status : int {
  kOk = 0,
  kBadArg = -5,      // a parameter outside its domain (a mode, a divisor, a non-finite value)
  kSizeErr = -6,     // a width or height that is zero or negative
  kNullPtr = -8,     // a null pointer
  kMemErr = -9,      // scratch memory could not be had
  kStepErr = -14,    // a row step shorter than a row, or overflowing
  kChannelErr = -53  // a channel index or count the operation does not take
};
// clang-format on

}  // namespace prim
