// Row loops run as whole vectors. The engines' work rows are a few vectors long (170 samples of a 2x tile), and a
// vectorised loop finishes a row's last w mod 32 samples one at a time: with per-sample work of a dozen operations
// that tail took longer than the vectors before it. Here a row runs as spans of one AVX2 vector's samples, each a
// loop of constant trip count, and the last span is moved back to end at the row's end; a row narrower than one
// span runs as it is.
#pragma once

#include <type_traits>

// Marks a span body (a lambda, after its parameter list) to be inlined wherever it is called: the AVX2 copy of a
// row loop is its caller flattened, and GCC does not always inline a generic lambda handed down to forEachSpan
// there, which left the body out of line in the baseline instruction set. scripts/lint.sh refuses unmarked ones.
#define PRIM_SPAN_INLINE __attribute__((always_inline))

namespace prim {

// Samples of T in one 32-byte vector.
template <class T>
inline constexpr int kSpanLanes = static_cast<int>(32 / sizeof(T));

// Calls span(x0, n) over a row of w samples: n is std::integral_constant<int, kSpanLanes<T>> for whole spans and an
// int for a row narrower than one span. The last span overlaps the one before it unless w is a whole number of
// spans, so its first samples are computed twice: only for loops whose outputs are none of their inputs.
template <class T, class Span>
[[gnu::always_inline]] inline void forEachSpan(int w, Span&& span) {
  constexpr int kLanes = kSpanLanes<T>;
  if (w < kLanes) {
    if (w > 0) span(0, w);
    return;
  }
  const std::integral_constant<int, kLanes> lanes;
  const int last = w - kLanes;
  for (int x0 = 0; x0 < last; x0 += kLanes) span(x0, lanes);
  span(last, lanes);
}

// As forEachSpan for loops that update their outputs in place, where no sample may be computed twice: span(x0, n,
// from) is to leave the samples before `from` as they are (a moved-back last span starts before `from`).
template <class T, class Span>
[[gnu::always_inline]] inline void forEachSpanOnce(int w, Span&& span) {
  constexpr int kLanes = kSpanLanes<T>;
  if (w < kLanes) {
    if (w > 0) span(0, w, 0);
    return;
  }
  const std::integral_constant<int, kLanes> lanes;
  const int whole = w - w % kLanes;
  for (int x0 = 0; x0 < whole; x0 += kLanes) span(x0, lanes, x0);
  if (whole < w) span(w - kLanes, lanes, whole);
}

}  // namespace prim
