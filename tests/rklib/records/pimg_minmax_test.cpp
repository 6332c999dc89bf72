/*
 * Checks per-pixel order statistics kept across frames. insertKMin_* treats k records as a
 * per-pixel list sorted ascending, inserts the new value behind equal values, drops the largest,
 * and marks in the mask where the value became the new first entry; a sort-based oracle checks
 * this over many frames. accumMin_* and accumMax_* compare a frame region at an offset with an
 * accumulator, keep the smaller or larger value and mark changed pixels with 255. The three-plane
 * members decide on plane 0 and move all planes together.
 */
#include "rklib/src/records/pimg_minmax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "tests/support/pimg_view.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::subView;

// k list records of w x h as sub-views of larger records, filled with the type's largest value.
template <class T>
struct Slots {
  std::vector<ScopedImg<PIMG<T>>> owners;
  std::vector<PIMG<T>> list;
  // Each slot is a w x h view at (2,1) of a (w + 3) x (h + 1) record filled with the type's
  // maximum, so an unused slot reads as the largest value and stray writes show up in the padding.
  Slots(int k, int w, int h) : owners(k) {
    for (auto& o : owners) {
      allocImg(o.get(), makeSize(w + 3, h + 1));
      qvtest::fillRecord(*o, 1, [](int, int, int) { return std::numeric_limits<T>::max(); });
      list.push_back(subView(*o, 2, 1, w, h));
    }
  }
};

TEST(InsertKMin, InsertsBehindEqualValuesAndDropsTheLargest) {
  struct Case {
    int value;
    int expected[3];
  } cases[] = {{15, {10, 15, 20}}, {20, {10, 20, 20}}, {30, {10, 20, 30}}, {31, {10, 20, 30}}, {5, {5, 10, 20}}};
  // With the list 10 20 30, the value 20 goes behind the existing 20, giving 10 20 20, and 30
  // drops out. The value 31 is larger than every slot and changes nothing. Only 5 becomes the new
  // first entry, so only it sets the mask.
  for (const auto& c : cases) {
    Slots<unsigned char> s(3, 1, 1);
    for (int i = 0; i < 3; ++i) s.list[i].data[0] = static_cast<unsigned char>(10 * (i + 1));
    ScopedImg<PIMG<unsigned char>> image, mask;
    allocImg_8u(image.get(), 1, 1);
    allocImg_8u(mask.get(), 1, 1);
    image->data[0] = static_cast<unsigned char>(c.value);
    EXPECT_EQ(insertKMin_8u(image.get(), s.list.data(), 3, mask.get()), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.list[i].data[0], c.expected[i]) << c.value << " slot " << i;
    EXPECT_EQ(mask->data[0], c.value < 10 ? 255 : 0);
  }
}

// Through the overloads on the element type, which reach the 8-bit and 16-bit members.
template <class T>
int insertKMin(const PIMG<T>& img, Slots<T>& s, int k, ScopedImg<PIMG<unsigned char>>& m) {
  return rklib::insertKMin(&img, s.list.data(), k, m.get());
}

template <class T>
void checkAgainstSortOracle(int k, double lo, double hi) {
  const int w = 13, h = 5, frames = 9;
  Slots<T> s(k, w, h);
  ScopedImg<PIMG<T>> bigImage;
  allocImg(bigImage.get(), makeSize(w + 5, h + 2));
  const PIMG<T> image = subView(*bigImage, 4, 2, w, h);
  ScopedImg<PIMG<unsigned char>> mask;
  allocImg_8u(mask.get(), w, h);
  std::vector<std::vector<T>> seen(static_cast<std::size_t>(w) * h);
  qvtest::Rng rng(1234 + k);
  for (int f = 0; f < frames; ++f) {
    // Few distinct values, so equal values are common.
    qvtest::fillRecord(image, 1, [&](int, int, int) { return lo + (hi - lo) * rng.uniformInt(0, 6) / 6; });
    ASSERT_EQ(insertKMin(image, s, k, mask), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto& v = seen[static_cast<std::size_t>(y) * w + x];
        v.push_back(image.row(y)[x]);
        std::vector<T> sorted = v;
        while (static_cast<int>(sorted.size()) < k) sorted.push_back(std::numeric_limits<T>::max());
        // Slots start at the maximum, so until k frames have been seen the missing oracle entries
        // are that maximum.
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < k; ++i) ASSERT_EQ(s.list[i].row(y)[x], sorted[i]) << "frame " << f << " slot " << i;
      }
  }
  // The slots' padding was never written.
  for (auto& o : s.owners)
    for (int x = 0; x < w + 3; ++x) EXPECT_EQ(o->row(0)[x], std::numeric_limits<T>::max());
}

TEST(InsertKMin, KeepsTheKSmallestValuesSeenSoFarInOrder) {
  for (int k : {1, 3, 5}) {
    checkAgainstSortOracle<unsigned char>(k, 0, 240);
    checkAgainstSortOracle<short>(k, -30000, 30000);
  }
}

TEST(InsertKMin, RefusesListsSmallerThanTheImage) {
  Slots<unsigned char> s(2, 2, 2);
  ScopedImg<PIMG<unsigned char>> image, mask;
  allocImg_8u(image.get(), 3, 2);
  allocImg_8u(mask.get(), 3, 2);
  EXPECT_EQ(setImg_8u(0, image.get()), prim::kOk);
  // The 2 x 2 slots do not cover the 3 x 2 image, so the call is refused and slot 0 keeps its
  // initial 255; k = 0 is refused as well.
  EXPECT_LT(insertKMin_8u(image.get(), s.list.data(), 2, mask.get()), 0);
  EXPECT_EQ(s.list[0].data[0], 255);
  EXPECT_LT(insertKMin_8u(image.get(), s.list.data(), 0, mask.get()), 0);
}

template <class T, class Accum, class Pick>
void checkAccum(Accum accum, Pick pick, double lo, double hi) {
  // The accumulator is a w x h view compared against the frame region that starts at (x0, y0).
  const int fw = 11, fh = 8, w = 6, h = 4, x0 = 3, y0 = 2;
  ScopedImg<PIMG<T>> frame, bigAcc;
  allocImg(frame.get(), makeSize(fw, fh));
  allocImg(bigAcc.get(), makeSize(w + 2, h + 2));
  ScopedImg<PIMG<unsigned char>> m;
  allocImg_8u(m.get(), w, h);
  qvtest::Rng rng(77);
  qvtest::fillRecord(*frame, 1, [&](int, int, int) { return lo + (hi - lo) * rng.uniform(); });
  qvtest::fillRecord(*bigAcc, 1, [&](int, int, int) { return lo + (hi - lo) * rng.uniform(); });
  PIMG<T> acc = subView(*bigAcc, 1, 1, w, h);
  std::vector<T> before;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) before.push_back(acc.row(y)[x]);
  acc.row(0)[0] = frame->row(y0)[x0];  // an equal pair: no move, mask 0
  before[0] = acc.row(0)[0];
  ASSERT_EQ(accum(frame.get(), x0, y0, &acc, m.get()), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const T f = frame->row(y0 + y)[x0 + x], a = before[static_cast<std::size_t>(y) * w + x];
      EXPECT_EQ(acc.row(y)[x], pick(f, a));
      // The mask is 255 exactly where the picked value differs from the old accumulator value, so
      // ties stay 0.
      EXPECT_EQ(m->row(y)[x], pick(f, a) != a ? 255 : 0);
    }
  // x0 = 11 - 6 + 1 = 6 would need columns 6..11 of an 11-wide frame, and x0 = -1 starts outside
  // it; both calls return a negative result.
  EXPECT_LT(accum(frame.get(), fw - w + 1, y0, &acc, m.get()), 0);
  EXPECT_LT(accum(frame.get(), -1, y0, &acc, m.get()), 0);
}

TEST(AccumMinMax, MatchStdMinAndMaxOverTheFrameRegion) {
  const auto lo = [](auto a, auto b) { return std::min(a, b); };
  const auto hi = [](auto a, auto b) { return std::max(a, b); };
  checkAccum<unsigned char>(accumMin_8u, lo, 0, 255);
  checkAccum<unsigned char>(accumMax_8u, hi, 0, 255);
  checkAccum<short>(accumMin_16s, lo, -32768, 32767);
  checkAccum<short>(accumMax_16s, hi, -32768, 32767);
}

TEST(AccumMinMax, ThreePlaneMembersDecideOnPlaneZeroAndMoveAllPlanes) {
  ScopedImg<PIMG3<unsigned char>> frame, acc;
  ScopedImg<PIMG<unsigned char>> mask;
  allocImg3_8u(frame.get(), 3, 1);
  allocImg3_8u(acc.get(), 2, 1);
  allocImg_8u(mask.get(), 2, 1);
  // frame pixel 1 and 2 against acc pixel 0 and 1 (x = 1).
  const unsigned char f[3][3] = {{0, 20, 5}, {0, 1, 2}, {0, 3, 4}};
  const unsigned char a[3][2] = {{10, 10}, {50, 60}, {70, 80}};
  for (int k = 0; k < 3; ++k) {
    for (int x = 0; x < 3; ++x) frame->row(k, 0)[x] = f[k][x];
    for (int x = 0; x < 2; ++x) acc->row(k, 0)[x] = a[k][x];
  }
  EXPECT_EQ(accumMax_8u_P3(frame.get(), 1, 0, acc.get(), mask.get()), 0);
  // For max, pixel 0 has 20 > 10 on plane 0, so all planes take 20, 1 and 3 even though 1 and 3
  // are below 50 and 70; pixel 1 has 5 < 10 and keeps 10, 60 and 80.
  const unsigned char afterMax[3][2] = {{20, 10}, {1, 60}, {3, 80}};
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(acc->row(k, 0)[x], afterMax[k][x]);
  EXPECT_EQ(accumMin_8u_P3(frame.get(), 1, 0, acc.get(), mask.get()), 0);
  // For min, pixel 0 keeps 20, 1 and 3 because 20 equals 20; pixel 1 has 5 < 10 and takes 5, 2 and
  // 4.
  const unsigned char afterMin[3][2] = {{20, 5}, {1, 2}, {3, 4}};
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(acc->row(k, 0)[x], afterMin[k][x]);
}

}  // namespace
