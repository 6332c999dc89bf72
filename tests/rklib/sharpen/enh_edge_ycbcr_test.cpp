/*
 * Tests procYCbCr, which works on three same-size planes in place: it sharpens Y with the object's
 * sharpener, blurs Cb and Cr, shifts them with repeated edges, and replaces chroma from the window
 * offset whose smoothed luma best matches each luma sample. QuietStage switches every step off, so
 * each test enables just the step it checks. Planes holds filled Y, Cb and Cr records, and a
 * second Planes built with the same size keeps an untouched copy to compare with. The chroma
 * filter is checked against referenceChromaFilter, a hand-worked row and the tie rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rklib/src/sharpen/enh_edge.h"
#include "rklib/src/filters/tvgauss11.h"
#include "tests/support/pimg_plane.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::PlaneRecord;

float lumaPattern(int x, int y) {
  // The luma is a checkerboard of 3 x 5 blocks at 0.3 and 0.8, with small steps of 0.01 added so
  // that neighbours rarely tie.
  return ((x / 3 + y / 5) % 2 ? 0.8f : 0.3f) + 0.01f * static_cast<float>((x * 7 + y * 3) % 5);
}
float cbPattern(int x, int y) {
  return 0.1f * static_cast<float>(x) - 0.05f * static_cast<float>(y);
}
float crPattern(int x, int y) {
  // Values fall from -0.5 up to about 0.44 in an uneven order, so a moved chroma sample is easy to
  // tell apart.
  return static_cast<float>((x * 13 + y * 29) % 17) / 17.f - 0.5f;
}

struct Planes {
  Planes(int w, int h) : y(w, h, lumaPattern), cb(w, h, cbPattern), cr(w, h, crPattern) {}
  int procYCbCr(EnhEdge& e) { return e.procYCbCr(&y.view, &cb.view, &cr.view); }
  bool marginsIntact() const { return y.marginIntact() && cb.marginIntact() && cr.marginIntact(); }
  PlaneRecord y, cb, cr;
};

// An object with every step of the stage switched off.
struct QuietStage : EnhEdge {
  QuietStage() : EnhEdge(1.5f, 1.5f, 0.01f, 1.0, 1.0) {
    // 0.45f is just below 0.45, so as sigmas these are still below their threshold and count as
    // off.
    sigmaRow = sigmaCol = 0.45f;
    amount = 1.f;
    // With 0.35 in X and 0 in Y, the chroma blur counts as off, as the planes left unchanged in
    // the first test confirm.
    chromaBlurX = 0.35f;
    chromaBlurY = 0.f;
    chromaRadiusX = chromaRadiusY = 0.4f;  // on, but with a window of radius 0
  }
};

TEST(EnhEdgeStage, QuietSettingsLeaveAllThreePlanes) {
  QuietStage e;
  Planes p(20, 15), before(20, 15);
  ASSERT_EQ(p.procYCbCr(e), 1);
  EXPECT_EQ(p.y.samples(), before.y.samples());
  EXPECT_EQ(p.cb.samples(), before.cb.samples());
  EXPECT_EQ(p.cr.samples(), before.cr.samples());
  // workWidth stays 0 until the luma sharpener sizes its working image, so 0 shows that the luma
  // step never ran.
  EXPECT_EQ(e.workWidth, 0);
  EXPECT_TRUE(p.marginsIntact());
}

// Gains compare in single precision, sigmas in double: 0.45f is just below 0.45, 0.46f above.
TEST(EnhEdgeStage, LumaStepRunsOnlyAboveItsThresholds) {
  struct Case {
    float offset, amount, sigmaRow, sigmaCol;
    bool runs;
  } cases[] = {
      {1.f, 1.f, 0.45f, 0.45f, false}, {1.f, 1.01f, 0.45f, 0.45f, true}, {1.f, 0.f, 0.45f, 0.45f, false},
      {1.f, 0.f, 0.46f, 0.45f, true},  {1.f, 0.f, 0.45f, 0.46f, true},   {1.0001f, 0.f, 0.3f, 0.3f, true},
  };
  for (const Case& c : cases) {
    QuietStage e;
    e.offset = c.offset;
    e.amount = c.amount;
    e.sigmaRow = c.sigmaRow;
    e.sigmaCol = c.sigmaCol;
    Planes p(18, 16);
    ASSERT_EQ(p.procYCbCr(e), 1);
    EXPECT_EQ(e.workWidth != 0, c.runs) << c.offset << " " << c.amount << " " << c.sigmaRow << " " << c.sigmaCol;
  }
}

TEST(EnhEdgeStage, LumaStepIsTheSharpenerOnY) {
  QuietStage e;
  e.sigmaRow = e.sigmaCol = 1.5f;
  e.amount = 3.f;
  e.offset = 1.2f;
  Planes p(24, 17), before(24, 17);
  ASSERT_EQ(p.procYCbCr(e), 1);
  // The same settings as a standalone sharpener, run on an unchanged copy of Y, must give the same
  // Y bytes as the stage.
  EnhEdge alone(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  alone.amount = 3.f;
  alone.offset = 1.2f;
  ScopedImg<PIMG<float>> expected;
  alone.proc(&before.y.view, expected.get());
  EXPECT_EQ(p.y.samples(), PlaneRecord::samplesOf(*expected));
  EXPECT_EQ(p.cb.samples(), before.cb.samples());
  EXPECT_TRUE(p.marginsIntact());
}

TEST(EnhEdgeStage, ChromaBlurIsTheTabulatedGaussianOnBothChromaPlanes) {
  for (const auto& [bx, by] : {std::pair{1.2f, 0.f}, std::pair{0.f, 2.f}, std::pair{0.9f, 1.6f}}) {
    QuietStage e;
    e.chromaBlurX = bx;
    e.chromaBlurY = by;
    Planes p(21, 14), expected(21, 14);
    ASSERT_EQ(p.procYCbCr(e), 1);
    // The expected result is gauss7_32f applied in place to each chroma plane with the same two
    // sigmas. One of them may be 0, as the first two cases show.
    gauss7_32f(&expected.cb.view, bx, by);
    gauss7_32f(&expected.cr.view, bx, by);
    EXPECT_EQ(p.cb.samples(), expected.cb.samples());
    EXPECT_EQ(p.cr.samples(), expected.cr.samples());
    EXPECT_EQ(p.y.samples(), expected.y.samples());
    EXPECT_TRUE(p.marginsIntact());
  }
}

TEST(EnhEdgeStage, ChromaShiftMovesContentAndRepeatsTheEdges) {
  struct Case {
    int shiftX, shiftY, storedX, storedY;
  } cases[] = {{20, 0, 7, 0}, {-3, 0, -3, 0}, {2, -5, 2, -5}, {-9, 30, -7, 7}, {0, 1, 0, 1}};
  const int w = 16, h = 12;
  for (const Case& c : cases) {
    QuietStage e;
    e.chromaShiftX = c.shiftX;
    e.chromaShiftY = c.shiftY;
    Planes p(w, h);
    ASSERT_EQ(p.procYCbCr(e), 1);
    EXPECT_EQ(e.chromaShiftX, c.storedX);
    EXPECT_EQ(e.chromaShiftY, c.storedY);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The output at x takes the input at x minus the stored shift, clamped to the plane. With
        // a shift of 2, x = 0 and 1 both read column 0 and x = 5 reads column 3, so content moves
        // right or down and the edge repeats.
        const int sx = std::clamp(x - c.storedX, 0, w - 1), sy = std::clamp(y - c.storedY, 0, h - 1);
        ASSERT_EQ(p.cb.at(x, y), cbPattern(sx, sy)) << c.shiftX << "," << c.shiftY << " at " << x << "," << y;
        ASSERT_EQ(p.cr.at(x, y), crPattern(sx, sy));
        ASSERT_EQ(p.y.at(x, y), lumaPattern(x, y));
      }
    EXPECT_TRUE(p.marginsIntact());
  }
}

// The chroma filter written as whole-plane steps per window offset: S, the best score and the masked copies.
void referenceChromaFilter(const EnhEdge& e, const PlaneRecord& y, const PlaneRecord& cb, const PlaneRecord& cr,
                           std::vector<float>& newCb, std::vector<float>& newCr) {
  // G is Y smoothed by the tabulated Gaussian with the radii used as sigmas. The score compares G
  // at a neighbour with the unsmoothed Y at the centre.
  const int w = y.view.width, h = y.view.height;
  PlaneRecord g(w, h, [&](int x, int r) { return y.at(x, r); });
  gauss7_32f(&g.view, e.chromaRadiusX, e.chromaRadiusY);
  // The window half-size is the radius plus 0.4, truncated and capped at 6. For example, 0.3 gives
  // 0, 1.6 gives 2, 2.6 gives 3 and 7.5 gives 6.
  const int wr = std::min(static_cast<int>(static_cast<double>(e.chromaRadiusX) + 0.4), 6);
  const int hr = std::min(static_cast<int>(static_cast<double>(e.chromaRadiusY) + 0.4), 6);
  newCb = cb.samples();
  newCr = cr.samples();
  std::vector<float> best(newCb.size(), 1e9f);
  const auto i = [&](int x, int r) { return static_cast<std::size_t>(r) * w + x; };
  for (int dy = -hr; dy <= hr; ++dy)
    for (int dx = -wr; dx <= wr; ++dx) {
      // The weight grows from 1 at the centre to 1.3 at the farthest corner, so a distant offset
      // needs a clearly lower luma difference to win.
      const float weight = static_cast<float>(1.0 + 0.3 * static_cast<double>(std::abs(dx) + std::abs(dy)) / (wr + hr));
      // Samples closer to the edge than the window keep their chroma, because the window would
      // leave the plane there.
      for (int r = hr; r < h - hr; ++r)
        for (int x = wr; x < w - wr; ++x) {
          const float s = std::fabs(g.at(x + dx, r + dy) - y.at(x, r)) * weight;
          // The comparison is strict, so a tie keeps the earlier offset in scan order: dy outer,
          // dx inner, both from negative to positive.
          if (s < best[i(x, r)]) {
            best[i(x, r)] = s;
            newCb[i(x, r)] = cb.at(x + dx, r + dy);
            newCr[i(x, r)] = cr.at(x + dx, r + dy);
          }
        }
    }
  // Where the luma is already within the threshold of its own smoothed value, the original chroma
  // is restored. A threshold of 0 never restores, and 1e9 restores every sample.
  for (int r = hr; r < h - hr; ++r)
    for (int x = wr; x < w - wr; ++x)
      if (std::fabs(g.at(x, r) - y.at(x, r)) < e.chromaThreshold) {
        newCb[i(x, r)] = cb.at(x, r);
        newCr[i(x, r)] = cr.at(x, r);
      }
}

TEST(EnhEdgeStage, ChromaFilterMatchesTheWholePlaneFormulation) {
  struct Case {
    float rx, ry, t;
  } cases[] = {{2.f, 2.f, 0.01f}, {1.f, 0.3f, 0.f}, {0.3f, 3.3f, 0.05f}, {7.5f, 1.6f, 0.02f}, {2.6f, 2.6f, 1e9f}};
  const int w = 27, h = 23;
  for (const Case& c : cases) {
    QuietStage e;
    e.chromaRadiusX = c.rx;
    e.chromaRadiusY = c.ry;
    e.chromaThreshold = c.t;
    Planes p(w, h), before(w, h);
    ASSERT_EQ(p.procYCbCr(e), 1);
    std::vector<float> cb, cr;
    referenceChromaFilter(e, before.y, before.cb, before.cr, cb, cr);
    EXPECT_EQ(p.cb.samples(), cb) << c.rx << " " << c.ry << " " << c.t;
    EXPECT_EQ(p.cr.samples(), cr);
    EXPECT_EQ(p.y.samples(), before.y.samples());
    EXPECT_TRUE(p.marginsIntact());
  }
}

// Worked by hand: Y = 0 0 0 1 1, window radius 1 along the row (too short to blur, so G = Y), threshold 0.
//   x = 1: offset -1 scores |0 - 0| x 1.3 = 0 first; nothing later is strictly lower -> Cb(0) = 10
//   x = 2: likewise -> Cb(1) = 20
//   x = 3: offset -1 scores 1.3, offset 0 scores 0 and wins, offset +1 ties at 0 and loses -> Cb(3) = 40
TEST(EnhEdgeStage, ChromaFilterHandWorkedRow) {
  const float luma[5] = {0, 0, 0, 1, 1};
  PlaneRecord y(5, 1, [&](int x, int) { return luma[x]; });
  PlaneRecord cb(5, 1, [](int x, int) { return 10.f * static_cast<float>(x + 1); });
  PlaneRecord cr(5, 1, [](int x, int) { return -static_cast<float>(x + 1); });
  QuietStage e;
  e.chromaRadiusX = 1.f;
  e.chromaRadiusY = 0.3f;
  e.chromaThreshold = 0.f;
  ScopedImg<PIMG<float>> newCb, newCr;
  // chromaFilter writes new planes into separate output records and leaves its inputs alone. x = 0
  // and x = 4 are within the window of the row ends, so they keep 10 and 50.
  ASSERT_EQ(e.chromaFilter(&y.view, &cb.view, &cr.view, newCb.get(), newCr.get()), 1);
  EXPECT_EQ(PlaneRecord::samplesOf(*newCb), (std::vector<float>{10, 10, 20, 40, 50}));
  EXPECT_EQ(PlaneRecord::samplesOf(*newCr), (std::vector<float>{-1, -1, -2, -4, -5}));
  // Every luma sample within 0.5 of its (unblurred) smoothed value keeps its chroma.
  e.chromaThreshold = 0.5f;
  ASSERT_EQ(e.chromaFilter(&y.view, &cb.view, &cr.view, newCb.get(), newCr.get()), 1);
  EXPECT_EQ(PlaneRecord::samplesOf(*newCb), cb.samples());
}

// On a constant luma of 0 every candidate scores 0: the first offset of the scan, (-wr, -hr), wins.
TEST(EnhEdgeStage, ChromaFilterTiesGoToTheFirstOffsetOfTheScan) {
  const int w = 20, h = 11;
  // A radius of 2 gives a half-width of 2, and 7.5 gives 6 by the cap. The vertical half-size is 2
  // in both cases.
  for (const auto& [rx, wr] : {std::pair{2.f, 2}, std::pair{7.5f, 6}}) {
    PlaneRecord y(w, h, [](int, int) { return 0.f; });
    PlaneRecord cb(w, h, cbPattern), cr(w, h, crPattern);
    QuietStage e;
    e.chromaRadiusX = rx;
    e.chromaRadiusY = 2.f;
    e.chromaThreshold = 0.f;
    ASSERT_EQ(e.procYCbCr(&y.view, &cb.view, &cr.view), 1);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) {
        // Inside the window margin, the winning offset (-wr, -2) pulls chroma from wr columns left
        // and two rows up.
        const bool inside = x >= wr && x < w - wr && r >= 2 && r < h - 2;
        EXPECT_EQ(cb.at(x, r), inside ? cbPattern(x - wr, r - 2) : cbPattern(x, r)) << rx << " at " << x << "," << r;
        EXPECT_EQ(cr.at(x, r), inside ? crPattern(x - wr, r - 2) : crPattern(x, r));
      }
    // With a positive threshold nothing differs from its smoothed luma enough to change.
    PlaneRecord cb2(w, h, cbPattern), cr2(w, h, crPattern);
    e.chromaThreshold = 1e-6f;
    ASSERT_EQ(e.procYCbCr(&y.view, &cb2.view, &cr2.view), 1);
    EXPECT_EQ(cb2.samples(), PlaneRecord(w, h, cbPattern).samples());
  }
}

TEST(EnhEdgeStage, ChromaFilterWithoutAWindowReturnsTheChroma) {
  Planes p(15, 9);
  QuietStage e;
  e.chromaRadiusX = e.chromaRadiusY = 0.f;
  // Both radii give a window of 0 x 0. The result is the input chroma even though the negative
  // threshold never restores a sample.
  e.chromaThreshold = -1.f;  // would replace everywhere if any candidate existed
  ScopedImg<PIMG<float>> newCb, newCr;
  ASSERT_EQ(e.chromaFilter(&p.y.view, &p.cb.view, &p.cr.view, newCb.get(), newCr.get()), 1);
  EXPECT_EQ(PlaneRecord::samplesOf(*newCb), p.cb.samples());
  EXPECT_EQ(PlaneRecord::samplesOf(*newCr), p.cr.samples());
}

TEST(EnhEdgeStage, RefusesPlanesOfDifferentSizesAndResizingObjects) {
  PlaneRecord y(12, 10, lumaPattern), cb(12, 9, cbPattern), cr(12, 10, crPattern);
  QuietStage e;
  e.chromaShiftX = 3;
  // The Cb plane has 9 rows against 10, so the stage returns 0.
  EXPECT_EQ(e.procYCbCr(&y.view, &cb.view, &cr.view), 0);
  ScopedImg<PIMG<float>> newCb, newCr;
  e.chromaRadiusX = 2.f;
  EXPECT_EQ(e.chromaFilter(&y.view, &cb.view, &cr.view, newCb.get(), newCr.get()), 0);
  // After the refused chromaFilter call, Cb still holds its pattern.
  EXPECT_EQ(cb.samples(), PlaneRecord(12, 9, cbPattern).samples());
  Planes p(12, 10);
  EnhEdge resizing(1.5f, 1.5f, 0.01f, 2.0, 1.0);
  resizing.amount = 3.f;
  resizing.chromaShiftX = 1;
  // An object with a width factor of 2 that would sharpen Y is refused with 0, and Y is left as it
  // was.
  EXPECT_EQ(resizing.procYCbCr(&p.y.view, &p.cb.view, &p.cr.view), 0);
  EXPECT_EQ(p.y.samples(), Planes(12, 10).y.samples());
}

}  // namespace
