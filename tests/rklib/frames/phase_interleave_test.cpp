/*
 * Checks that interleavePhases_8u and interleavePhases_16s place four phase planes into the 2x2
 * blocks of an output twice their size, with phase k going to column offset k % 2 and row offset k
 * / 2. The tests also check that these functions refuse outputs or phases that are too small and
 * write nothing when they do. deinterleavePhases_8u is checked the same way: it must split a plane
 * into phases that interleave back to it. MarkedPlane's padding checks catch any write past a
 * plane's view.
 */
#include "rklib/src/frames/phase_interleave.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "tests/support/marked_planes.h"
#include "tests/support/random_image.h"

namespace {

using namespace rklib;
using qvtest::MarkedPlane;

// Each plane gets its own seed, so the four phases differ. The top value keeps samples
// non-negative and inside the type: 255 for bytes, 32767 for short.
template <class T>
void fillRandom(MarkedPlane<T>* p, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  const int top = sizeof(T) == 1 ? 255 : 32767;
  for (int y = 0; y < p->view.height; ++y)
    for (int x = 0; x < p->view.width; ++x) p->at(x, y) = static_cast<T>(rng.uniformInt(0, top));
}

// Chooses the 8u or 16s entry point from the size of T and passes phases 0 to 3 in order. It
// returns the library's code, which the tests expect to be 1 on success and 0 on refusal.
template <class T>
int interleave(std::deque<MarkedPlane<T>>& ph, PIMG<T>* out) {
  if constexpr (sizeof(T) == 1)
    return interleavePhases_8u(&ph[0].view, &ph[1].view, &ph[2].view, &ph[3].view, out);
  else
    return interleavePhases_16s(&ph[0].view, &ph[1].view, &ph[2].view, &ph[3].view, out);
}

template <class T>
void checkInterleave() {
  const int w = 13, h = 7;
  // A deque is used because emplace_back on a deque keeps references to earlier elements valid, so
  // the views taken later point at live planes.
  std::deque<MarkedPlane<T>> phases;
  for (int k = 0; k < 4; ++k) {
    phases.emplace_back(w, h);
    fillRandom(&phases[k], 10 + k);
  }
  MarkedPlane<T> out(2 * w, 2 * h);
  ASSERT_EQ(interleave(phases, &out.view), 1);
  // With j = 2, i = 1, phase 3 must sit at output (5, 3), and phase 0 at (4, 2).
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j)
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(out.at(2 * j + k % 2, 2 * i + k / 2), phases[k].at(j, i)) << "phase " << k << " at " << j << "," << i;
  EXPECT_TRUE(out.paddingIntact());
}

TEST(InterleavePhases, EachPhaseGoesToItsPositionOfEveryTwoByTwoBlock) {
  checkInterleave<unsigned char>();
  checkInterleave<short>();
}

TEST(InterleavePhases, RefusesAnOutputOnePixelTooSmallAndWritesOnlyTwiceTheSizeIntoALargerOne) {
  const int w = 5, h = 4;
  std::deque<MarkedPlane<short>> phases;
  for (int k = 0; k < 4; ++k) {
    phases.emplace_back(w, h);
    fillRandom(&phases[k], 20 + k);
  }
  // With w = 5 and h = 4 the outputs are 9x8 and 10x7, each one pixel short in a single dimension,
  // and both must stay unchanged.
  for (auto [ow, oh] : {std::pair{2 * w - 1, 2 * h}, std::pair{2 * w, 2 * h - 1}}) {
    MarkedPlane<short> out(ow, oh);
    const auto before = out.all();
    EXPECT_EQ(interleave(phases, &out.view), 0);
    EXPECT_EQ(out.all(), before);
  }
  // This output is 13x10 and every pixel is -5. Only the top-left 10x8 may change.
  MarkedPlane<short> larger(2 * w + 3, 2 * h + 2);
  for (int y = 0; y < larger.view.height; ++y)
    for (int x = 0; x < larger.view.width; ++x) larger.at(x, y) = -5;
  ASSERT_EQ(interleave(phases, &larger.view), 1);
  for (int y = 0; y < larger.view.height; ++y)
    for (int x = 0; x < larger.view.width; ++x)
      if (x >= 2 * w || y >= 2 * h) ASSERT_EQ(larger.at(x, y), -5) << x << "," << y;
  // A phase smaller than P00 is refused too.
  MarkedPlane<short> small(w - 1, h), out(2 * w, 2 * h);
  EXPECT_EQ(interleavePhases_16s(&phases[0].view, &small.view, &phases[2].view, &phases[3].view, &out.view), 0);
  // An empty P00 is done at once.
  PIMG<short> empty{};
  // A default PIMG has no size, so all four inputs count as empty. The call still succeeds, even
  // though out does not match them.
  EXPECT_EQ(interleavePhases_16s(&empty, &empty, &empty, &empty, &out.view), 1);
}

TEST(DeinterleavePhases, SplitsAPlaneIntoThePhasesThatInterleaveBackToIt) {
  const int w = 17, h = 9;
  MarkedPlane<unsigned char> src(2 * w, 2 * h), back(2 * w, 2 * h);
  fillRandom(&src, 3);
  std::deque<MarkedPlane<unsigned char>> phases;
  for (int k = 0; k < 4; ++k) phases.emplace_back(w, h);
  ASSERT_EQ(deinterleavePhases_8u(&src.view, &phases[0].view, &phases[1].view, &phases[2].view, &phases[3].view), 1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(phases[k].paddingIntact());
    // At phase position (3, 2), phase k must equal src at (6 + k % 2, 4 + k / 2).
    EXPECT_EQ(phases[k].at(3, 2), src.at(2 * 3 + k % 2, 2 * 2 + k / 2));
  }
  ASSERT_EQ(interleave(phases, &back.view), 1);
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x) ASSERT_EQ(back.at(x, y), src.at(x, y));

  // Only a source of exactly twice the size is split.
  MarkedPlane<unsigned char> wide(2 * w + 1, 2 * h);
  // Phase 0 is recorded here so the refused split below can be shown to leave it untouched.
  const auto before = phases[0].all();
  EXPECT_EQ(deinterleavePhases_8u(&wide.view, &phases[0].view, &phases[1].view, &phases[2].view, &phases[3].view), 0);
  EXPECT_EQ(phases[0].all(), before);
}

}  // namespace
