/*
 * Median filters of one-channel 8- and 16-bit regions with odd-sided rectangular or square cross
 * masks. median checks the regions and the mask, then takes one of three paths. Masks of 3, 5, 9
 * or 25 samples run fixed min/max selection networks across each row. Other small masks, single
 * columns, very large masks and wider crosses gather each window into scratch and then use
 * insertion sort or std::nth_element. The remaining rectangles slide a histogram one column in and
 * one column out per step. medianInterior runs median on an inset sub-region so that each window
 * lies inside the region, and can copy the border samples unchanged.
 */
#include "prim/median/median.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "prim/core/alloc.h"
#include "prim/core/spans.h"
#include "prim/core/wide.h"

namespace prim {
namespace {

// Few samples: insertion sort of the gathered values, fastest below a dozen.
template <class T>
T middleOf(T* v, int n) {
  // Each v[i] is shifted left past the larger values before it, so v ends ascending and v[n / 2]
  // is the middle of the odd counts the callers pass: n = 13 gives v[6], with six values on each
  // side.
  for (int i = 1; i < n; ++i) {
    const T x = v[i];
    int j = i - 1;
    while (j >= 0 && v[j] > x) {
      v[j + 1] = v[j];
      --j;
    }
    v[j + 1] = x;
  }
  return v[n / 2];
}

template <class T>
T selectMiddle(T* v, int n) {
  // Both branches reorder v in place. Above 16 values, std::nth_element puts the value of rank n /
  // 2 at v[n / 2] without sorting the rest. A cross of radius 3 gathers 13 values and is sorted;
  // radius 4 gathers 17 and goes to nth_element.
  if (n <= 16) return middleOf(v, n);
  std::nth_element(v, v + n / 2, v + n);
  return v[n / 2];
}

// Selection networks for 3, 5 and 9 samples: min/max only, so the loop over a row vectorises. The min and max are
// std::min and std::max's selects written on values: the reference-returning forms left the compiler a compare and
// a blend for some of them instead of one min or max instruction.
template <class T>
inline T lesser(T a, T b) {
  // On a tie both lesser and greater return a.
  return b < a ? b : a;
}
template <class T>
inline T greater(T a, T b) {
  return a < b ? b : a;
}

template <class T>
inline void sortPair(T& a, T& b) {
  // lo is taken before b is overwritten, because greater must still see the old a; afterwards a
  // holds the smaller value and b the larger.
  const T lo = lesser(a, b);
  b = greater(a, b);
  a = lo;
}

template <class T>
inline T median3(T a, T b, T c) {
  // The smaller of the pair is a lower bound and lesser(larger of the pair, c) an upper one, and
  // the larger of the two is the middle: a = 5, b = 1, c = 3 gives greater(1, lesser(5, 3)) = 3.
  return greater(lesser(a, b), lesser(greater(a, b), c));
}

template <class T>
inline T median5(T p0, T p1, T p2, T p3, T p4) {
  // The first three swaps leave in p0 the smallest of p0, p1, p3, p4, which cannot be the middle
  // of five. The fourth leaves in p4 the largest of those four, likewise excluded. The last three
  // sort p1, p2, p3, so p2 is their middle.
  sortPair(p0, p1);
  sortPair(p3, p4);
  sortPair(p0, p3);
  sortPair(p1, p4);
  sortPair(p1, p2);
  sortPair(p2, p3);
  sortPair(p1, p2);
  return p2;
}

template <class T>
inline T median9(T p0, T p1, T p2, T p3, T p4, T p5, T p6, T p7, T p8) {
  // The first nine swaps sort each triple p0..p2, p3..p5 and p6..p8 ascending; these are the rows
  // of a 3 x 3 mask in the order smallRectMedian lists them. The rest narrows the candidates down
  // to p4.
  sortPair(p1, p2);
  sortPair(p4, p5);
  sortPair(p7, p8);
  sortPair(p0, p1);
  sortPair(p3, p4);
  sortPair(p6, p7);
  sortPair(p1, p2);
  sortPair(p4, p5);
  sortPair(p7, p8);
  sortPair(p0, p3);
  sortPair(p5, p8);
  sortPair(p4, p7);
  sortPair(p3, p6);
  sortPair(p1, p4);
  sortPair(p2, p5);
  sortPair(p4, p7);
  sortPair(p4, p2);
  sortPair(p6, p4);
  sortPair(p4, p2);
  return p4;
}

// The median of 25: Batcher's odd-even merge sort of 32 wires with the 7 extra wires at +infinity, pruned to the
// comparisons that reach output 12 (202 min/max; checked over all 2^25 inputs of 0 and 1, which suffices for a
// comparator network).
template <class T>
[[gnu::always_inline]] inline T median25(T (&p)[25]) {
  // clang-format off
  sortPair(p[0], p[1]); sortPair(p[2], p[3]); sortPair(p[0], p[2]); sortPair(p[1], p[3]); sortPair(p[1], p[2]);
  sortPair(p[4], p[5]); sortPair(p[6], p[7]); sortPair(p[4], p[6]); sortPair(p[5], p[7]); sortPair(p[5], p[6]);
  sortPair(p[0], p[4]); sortPair(p[2], p[6]); sortPair(p[2], p[4]); sortPair(p[1], p[5]); sortPair(p[3], p[7]);
  sortPair(p[3], p[5]); sortPair(p[1], p[2]); sortPair(p[3], p[4]); sortPair(p[5], p[6]); sortPair(p[8], p[9]);
  sortPair(p[10], p[11]); sortPair(p[8], p[10]); sortPair(p[9], p[11]); sortPair(p[9], p[10]);
  sortPair(p[12], p[13]); sortPair(p[14], p[15]); sortPair(p[12], p[14]); sortPair(p[13], p[15]);
  sortPair(p[13], p[14]); sortPair(p[8], p[12]); sortPair(p[10], p[14]); sortPair(p[10], p[12]);
  sortPair(p[9], p[13]); sortPair(p[11], p[15]); sortPair(p[11], p[13]); sortPair(p[9], p[10]);
  sortPair(p[11], p[12]); sortPair(p[13], p[14]); sortPair(p[0], p[8]); sortPair(p[4], p[12]); sortPair(p[4], p[8]);
  sortPair(p[2], p[10]); sortPair(p[6], p[14]); sortPair(p[6], p[10]); sortPair(p[2], p[4]); sortPair(p[6], p[8]);
  sortPair(p[10], p[12]); sortPair(p[1], p[9]); sortPair(p[5], p[13]); sortPair(p[5], p[9]); sortPair(p[3], p[11]);
  // Where only the smaller or the larger of a pair is kept, as here for p[7] and p[15], the other
  // side feeds no later comparison on the way to p[12].
  p[7] = lesser(p[7], p[15]); sortPair(p[7], p[11]); sortPair(p[3], p[5]); sortPair(p[7], p[9]);
  sortPair(p[11], p[13]); sortPair(p[1], p[2]); sortPair(p[3], p[4]); sortPair(p[5], p[6]); sortPair(p[7], p[8]);
  sortPair(p[9], p[10]); sortPair(p[11], p[12]); p[13] = lesser(p[13], p[14]); sortPair(p[16], p[17]);
  sortPair(p[18], p[19]); sortPair(p[16], p[18]); sortPair(p[17], p[19]); sortPair(p[17], p[18]);
  sortPair(p[20], p[21]); sortPair(p[22], p[23]); sortPair(p[20], p[22]); sortPair(p[21], p[23]);
  sortPair(p[21], p[22]); sortPair(p[16], p[20]); sortPair(p[18], p[22]); sortPair(p[18], p[20]);
  sortPair(p[17], p[21]); sortPair(p[19], p[23]); sortPair(p[19], p[21]); sortPair(p[17], p[18]);
  sortPair(p[19], p[20]); sortPair(p[21], p[22]); sortPair(p[16], p[24]); sortPair(p[20], p[24]);
  sortPair(p[18], p[20]); sortPair(p[22], p[24]); sortPair(p[19], p[21]); sortPair(p[17], p[18]);
  sortPair(p[19], p[20]); sortPair(p[21], p[22]); sortPair(p[23], p[24]); p[16] = greater(p[0], p[16]);
  p[8] = lesser(p[8], p[24]); p[16] = greater(p[8], p[16]); p[20] = greater(p[4], p[20]);
  p[12] = lesser(p[12], p[20]); p[12] = lesser(p[12], p[16]); p[18] = greater(p[2], p[18]);
  p[10] = lesser(p[10], p[18]); p[6] = lesser(p[6], p[22]); p[10] = greater(p[6], p[10]);
  p[12] = greater(p[10], p[12]); p[17] = greater(p[1], p[17]); p[17] = greater(p[9], p[17]);
  p[21] = greater(p[5], p[21]); p[13] = lesser(p[13], p[21]); p[13] = lesser(p[13], p[17]);
  p[19] = greater(p[3], p[19]); p[11] = lesser(p[11], p[19]); p[7] = lesser(p[7], p[23]);
  p[11] = greater(p[7], p[11]); p[11] = lesser(p[11], p[13]); p[12] = greater(p[11], p[12]);
  // clang-format on
  return p[12];
}

template <class T, int N>
inline T networkAt(const T* const (&s)[N], int x) {
  // Only the branch for N is compiled, and the static_assert in networkMedian restricts N to these
  // four values, so each instantiation returns.
  if constexpr (N == 3) return median3(s[0][x], s[1][x], s[2][x]);
  if constexpr (N == 5) return median5(s[0][x], s[1][x], s[2][x], s[3][x], s[4][x]);
  if constexpr (N == 9) return median9(s[0][x], s[1][x], s[2][x], s[3][x], s[4][x], s[5][x], s[6][x], s[7][x], s[8][x]);
  if constexpr (N == 25) {
    // The 25-sample network works on a local copy filled from column x of the row pointers;
    // median25 reorders this copy, not the source.
    T p[25];
#pragma GCC unroll 25
    for (int i = 0; i < 25; ++i) p[i] = s[i][x];
    return median25(p);
  }
}

// Masks of 3, 5, 9 or 25 samples given as offsets (dx, dy) from the centre.
template <class T, int N>
void networkMedian(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                   const int (&dx)[N], const int (&dy)[N]) {
  static_assert(N == 3 || N == 5 || N == 9 || N == 25);
  withWideKernels([&] {
    for (int y = 0; y < size.height; ++y) {
      const T* s[N];
      // s[i] points at the tap (dx[i], dy[i]) of the row's first output, so column x of each s[i]
      // is that tap of output x. Rows above and below the region are read as far as the mask
      // reaches.
      for (int i = 0; i < N; ++i) s[i] = rowAt(src, srcStep, y + dy[i]) + dx[i];
      T* const d = rowAt(dst, dstStep, y);
      // Each output in a span depends only on the source, so the inner loop can run in vector
      // lanes.
      forEachSpan<T>(size.width, [&](int x0, auto n) PRIM_SPAN_INLINE {
        T* __restrict out = d + x0;
#pragma omp simd
        for (int x = 0; x < n; ++x) out[x] = networkAt<T, N>(s, x0 + x);
      });
    }
  });
}

// The masks without a selection network gather their samples in scratch; these return false, nothing written,
// when it cannot be had.
template <class T>
bool crossMedian(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int r) {
  if (r == 1) {
    // Radius 1: the five-sample cross, with one sample above and one below the centre and the row
    // of three through it.
    const int dx[5] = {0, -1, 0, 1, 0};
    const int dy[5] = {-1, 0, 0, 0, 1};
    networkMedian(src, srcStep, dst, dstStep, size, dx, dy);
    return true;
  }
  if (r == 2) {
    // Radius 2: nine samples, the vertical arm at dy -2, -1, 1, 2 and the row of five at dy 0.
    const int dx[9] = {0, 0, -2, -1, 0, 1, 2, 0, 0};
    const int dy[9] = {-2, -1, 0, 0, 0, 0, 0, 1, 2};
    networkMedian(src, srcStep, dst, dstStep, size, dx, dy);
    return true;
  }
  // Larger crosses gather the row of 2r + 1 samples through the centre plus r samples above and r
  // below: r = 3 gives 13.
  const int n = 4 * r + 1;
  const auto v = alignedArray<T>(static_cast<std::size_t>(n));
  if (!v) return false;
  for (int y = 0; y < size.height; ++y) {
    const T* s = rowAt(src, srcStep, y);
    T* d = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x) {
      int k = 0;
      for (int i = -r; i <= r; ++i) v[k++] = s[x + i];
      for (int i = 1; i <= r; ++i) {
        // rowAt steps i rows up or down from the output row, reading the vertical arm in column x.
        v[k++] = rowAt(s, srcStep, -i)[x];
        v[k++] = rowAt(s, srcStep, i)[x];
      }
      d[x] = selectMiddle(v.get(), n);
    }
  }
  return true;
}

template <class T>
bool smallRectMedian(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int rw, int rh) {
  // rw + rh == 1 means a 3 x 1 or 1 x 3 mask, whose three taps lie along one axis with reach 1.
  if (rw + rh == 1) {
    const int dx[3] = {-rw, 0, rw};
    const int dy[3] = {-rh, 0, rh};
    networkMedian(src, srcStep, dst, dstStep, size, dx, dy);
    return true;
  }
  if (rw == 1 && rh == 1) {
    const int dx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    const int dy[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    networkMedian(src, srcStep, dst, dstStep, size, dx, dy);
    return true;
  }
  if (rw == 2 && rh == 2) {
    int dx[25], dy[25];
    for (int i = 0; i < 25; ++i) {
      dx[i] = i % 5 - 2;
      dy[i] = i / 5 - 2;
    }
    networkMedian(src, srcStep, dst, dstStep, size, dx, dy);
    return true;
  }
  // General path for the other rectangles sent here: 1 x 1 gathers one sample and copies it, 1 x 7
  // gathers 7 and sorts them, and masks of more than 65535 samples use nth_element.
  const int n = (2 * rw + 1) * (2 * rh + 1);
  const auto v = alignedArray<T>(static_cast<std::size_t>(n));
  if (!v) return false;
  for (int y = 0; y < size.height; ++y) {
    T* d = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x) {
      int k = 0;
      for (int j = -rh; j <= rh; ++j) {
        const T* s = rowAt(src, srcStep, y + j) + x;
        for (int i = -rw; i <= rw; ++i) v[k++] = s[i];
      }
      d[x] = selectMiddle(v.get(), n);
    }
  }
  return true;
}

// Huang's sliding histogram: per step along a row one column of the mask leaves and one enters the histogram,
// and the median's bin is tracked from the previous position. A coarse histogram of blocks of bins lets the
// search skip empty stretches of the 16-bit range.
template <class T>
class SlidingHistogram {
 public:
  // One bin per value: 256 bins for 8-bit samples, 65536 for 16-bit.
  static constexpr int kBins = 1 << (8 * sizeof(T));
  // Each coarse block covers 2^kShift fine bins: 16 blocks of 16 for 8-bit, 256 blocks of 256 for
  // 16-bit.
  static constexpr int kShift = sizeof(T) == 1 ? 4 : 8;

  // rank is the zero-based rank of the wanted sample in the window. The tracked bin starts at 0
  // with nothing below it.
  explicit SlidingHistogram(int rank)
      : fine_(alignedArray<std::uint16_t>(kBins)), coarse_(alignedArray<std::uint16_t>(kBins >> kShift)), rank_(rank) {
    // If allocation fails the bins stay unset, so ready() must be checked before any other call.
    if (!ready()) return;
    std::fill(fine_.get(), fine_.get() + kBins, std::uint16_t{0});
    std::fill(coarse_.get(), coarse_.get() + (kBins >> kShift), std::uint16_t{0});
  }

  // False when the bins could not be allocated.
  bool ready() const { return fine_ && coarse_; }

  // Offsets by the type's lowest value: for int16, -32768 goes to bin 0 and 0 to bin 32768.
  static int index(T v) { return static_cast<int>(v) - static_cast<int>(std::numeric_limits<T>::lowest()); }

  void add(int i) {
    // The counts are 16-bit, so a window may hold at most 65535 samples; median routes larger
    // masks elsewhere.
    ++fine_[i];
    ++coarse_[i >> kShift];
    // below_ counts the samples in bins under median_, and each insert or removal below the
    // tracked bin keeps that count current without a rescan.
    below_ += i < median_ ? 1 : 0;
  }
  void remove(int i) {
    --fine_[i];
    --coarse_[i >> kShift];
    below_ -= i < median_ ? 1 : 0;
  }

  // Moves the tracked bin until `rank` samples lie below it and the bin holds the sample of that rank.
  int median() {
    // Too many samples lie below the tracked bin, so the bin moves down.
    while (below_ > rank_) {
      // Whole blocks below the current one are skipped while they hold no more than the excess.
      int block = median_ >> kShift;
      // At a block's first bin, lower blocks are dropped whole while below_ would still exceed
      // rank_ without them. median_ then moves to the start of the block reached, and single-bin
      // steps finish in the block below it.
      if ((median_ & ((1 << kShift) - 1)) == 0) {
        while (block > 0 && below_ - coarse_[block - 1] > rank_) below_ -= coarse_[--block];
        median_ = block << kShift;
        if (below_ <= rank_) break;
      }
      --median_;
      below_ -= fine_[median_];
    }
    // The wanted rank lies past this bin, so the bin moves up. Example: rank_ 10, below_ 8 at bin
    // 50 holding 2 gives 10 <= 10, so the bin moves to 51 with below_ 10; 3 samples there make 13,
    // so bin 51 holds ranks 10..12. The loop ends because the window holds more than rank_
    // samples.
    while (below_ + fine_[median_] <= rank_) {
      below_ += fine_[median_];
      ++median_;
      if ((median_ & ((1 << kShift) - 1)) == 0) {
        int block = median_ >> kShift;
        while (below_ + coarse_[block] <= rank_) below_ += coarse_[block++];
        median_ = block << kShift;
      }
    }
    return median_;
  }

 private:
  AlignedArray<std::uint16_t> fine_;
  AlignedArray<std::uint16_t> coarse_;
  int rank_;
  int median_ = 0;
  int below_ = 0;
};

template <class T>
bool slidingRectMedian(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int rw,
                       int rh) {
  const int h = 2 * rh + 1;
  const int w = 2 * rw + 1;
  // w x h / 2 is the middle of the odd count: a 7 x 3 mask gives rank 10 of 21.
  SlidingHistogram<T> hist(w * h / 2);
  if (!hist.ready()) return false;
  // Inverse of index: turns a bin back into its sample value.
  const auto value = [](int i) { return static_cast<T>(i + static_cast<int>(std::numeric_limits<T>::lowest())); };
  for (int y = 0; y < size.height; ++y) {
    const T* top = rowAt(src, srcStep, y - rh);
    // Applies op to the h samples in column x of the window, starting rh rows above the output
    // row.
    auto column = [&](int x, auto op) {
      const T* s = top + x;
      for (int j = 0; j < h; ++j) op(SlidingHistogram<T>::index(*rowAt(s, srcStep, j)));
    };
    const auto add = [&](int i) { hist.add(i); };
    const auto remove = [&](int i) { hist.remove(i); };
    // Fills the window of the row's first output, columns -rw..rw.
    for (int x = -rw; x <= rw; ++x) column(x, add);
    T* d = rowAt(dst, dstStep, y);
    d[0] = value(hist.median());
    // Each step drops the column leaving at the left and adds the one entering at the right.
    for (int x = 1; x < size.width; ++x) {
      column(x - rw - 1, remove);
      column(x + rw, add);
      d[x] = value(hist.median());
    }
    // Removes the last window so the next row starts from empty counts. median_ keeps its bin, so
    // the next row's search starts near the last median.
    for (int x = size.width - 1 - rw; x <= size.width - 1 + rw; ++x) column(x, remove);
  }
  return true;
}

bool validMask(MedianMask m) {
  // Sides must be positive and odd so the mask has a centre; a cross must be square because
  // crossMedian takes a single radius.
  if (m.width <= 0 || m.height <= 0 || m.width % 2 == 0 || m.height % 2 == 0) return false;
  return m.shape == MedianShape::kRect || (m.shape == MedianShape::kCross && m.width == m.height);
}

}  // namespace

template <class T>
Status median(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, MedianMask mask) {
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  if (!validMask(mask)) return kBadArg;
  const int rw = mask.width / 2;
  const int rh = mask.height / 2;
  bool done;
  // Rectangles go to the networks or the gather path when the area is up to 9 or the mask is 5 x
  // 5, when the mask is one column wide (each step would replace the whole window), or when it
  // exceeds 65535 samples, which the 16-bit histogram counts cannot hold.
  if (mask.shape == MedianShape::kCross)
    done = crossMedian(src, srcStep, dst, dstStep, size, rw);
  else if (mask.width * mask.height <= 9 || (mask.width == 5 && mask.height == 5) || mask.width == 1 ||
           mask.width * mask.height > 65535)
    done = smallRectMedian(src, srcStep, dst, dstStep, size, rw, rh);
  else
    done = slidingRectMedian(src, srcStep, dst, dstStep, size, rw, rh);
  // kMemErr only when scratch or histogram bins could not be allocated.
  return done ? kOk : kMemErr;
}

template <class T>
Status medianInterior(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                      MedianMask mask, MedianBorder border, int firstRow, int rowCount) {
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  if (!validMask(mask)) return kBadArg;
  // A negative rowCount means every row from firstRow to the end. The bound is tested as firstRow
  // > height - rowCount so that no sum can overflow.
  if (rowCount < 0) rowCount = size.height - firstRow;
  if (firstRow < 0 || rowCount < 0 || firstRow > size.height - rowCount) return kBadArg;
  const int rw = mask.width / 2;
  const int rh = mask.height / 2;
  const int endRow = firstRow + rowCount;
  // interior is false when no output has its whole mask inside the region.
  const bool interior = size.width > 2 * rw && size.height > 2 * rh;
  // Example: a 5 x 5 mask on 20 x 10 with all rows gives rw = rh = 2, top 2 and bottom 8, so
  // median filters the 16 x 6 block at (2, 2) and each read stays inside the region.
  const int top = std::max(firstRow, rh);
  const int bottom = std::min(endRow, size.height - rh);
  if (interior && top < bottom) {
    const Status filtered = median(rowAt(src, srcStep, top) + rw, srcStep, rowAt(dst, dstStep, top) + rw, dstStep,
                                   {size.width - 2 * rw, bottom - top}, mask);
    // A failure from median returns before any border copy.
    if (filtered != kOk) return filtered;
  }
  if (border == MedianBorder::kCopy) {
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * sizeof(T);
    for (int y = firstRow; y < endRow; ++y) {
      const T* s0 = rowAt(src, srcStep, y);
      T* d0 = rowAt(dst, dstStep, y);
      // Rows within rh of the top or bottom, or every row when nothing is interior, are copied
      // whole; inner rows copy only rw samples at each end.
      if (!interior || y < rh || y >= size.height - rh) {
        std::memcpy(d0, s0, rowBytes);
      } else {
        std::copy(s0, s0 + rw, d0);
        std::copy(s0 + size.width - rw, s0 + size.width, d0 + size.width - rw);
      }
    }
  }
  return kOk;
}

// Explicit instantiations of both entry points for the three sample types.
#define PRIM_MEDIAN_TYPES(X) X(std::uint8_t) X(std::int16_t) X(std::uint16_t)
#define PRIM_INSTANTIATE(T)                                                                       \
  template Status median<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, MedianMask);     \
  template Status medianInterior<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, MedianMask, MedianBorder, int, \
                                    int);
PRIM_MEDIAN_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_MEDIAN_TYPES

}  // namespace prim
