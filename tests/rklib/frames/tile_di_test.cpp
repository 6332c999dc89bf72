#include "rklib/src/frames/tile_di.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rklib/src/records/pimg_copy.h"
#include "tests/support/marked_planes.h"

namespace {

using namespace rklib;
using qvtest::MarkedPlane;
using u8 = unsigned char;

TEST(TileAxisDI, CountAndSizeByFrameSide) {
  struct Case {
    int n, count, size;
  };
  const Case columns[] = {{720, 5, 146}, {200, 2, 102}, {3, 2, 4}, {256, 2, 130}, {1920, 15, 130}, {129, 2, 66}};
  for (const Case& c : columns) {
    const TileAxisDI a = tileColumnsDI(c.n);
    EXPECT_EQ(a.count, c.count) << c.n;
    EXPECT_EQ(a.size, c.size) << c.n;
  }
  const Case rows[] = {{576, 4, 148}, {480, 3, 164}, {8, 2, 8}, {3538, 27, 136}, {1080, 8, 140}, {5, 2, 4}};
  for (const Case& c : rows) {
    const TileAxisDI a = tileRowsDI(c.n);
    EXPECT_EQ(a.count, c.count) << c.n;
    EXPECT_EQ(a.size, c.size) << c.n;
  }
  for (int n = 1; n < 2000; n += 7) {
    const TileAxisDI a = tileColumnsDI(n), b = tileRowsDI(n);
    EXPECT_EQ(a.size % 2, 0) << n;
    EXPECT_EQ(b.size % 4, 0) << n;
    EXPECT_GE(static_cast<long long>(a.count) * a.size, n) << n;  // the tiles cover the axis
    EXPECT_GE(static_cast<long long>(b.count) * b.size, n) << n;
  }
}

// Samples that encode their place: 100 x row + column.
void encodePlace(MarkedPlane<short>& p) {
  for (int y = 0; y < p.view.height; ++y)
    for (int x = 0; x < p.view.width; ++x) p.at(x, y) = static_cast<short>(100 * y + x);
}

// The field line i of a window at plane row y with row offset r: row y + r + 2i, not above row r (a window above
// the plane starts at row r) and not below the last row of that parity inside the plane.
int fieldRow(int y, int r, int i, int H) {
  const int first = y < 0 ? r : y + r;
  const int line0 = y < 0 ? -y / 2 : 0;
  int row = first + 2 * std::max(i - line0, 0);
  const int last = first + 2 * ((H - 1 - first) / 2);
  return std::min(row, last);
}

TEST(GetField, TakesEverySecondRowAndRepeatsTheNearestCopiedLineAndColumn) {
  const int W = 30, H = 23;
  MarkedPlane<short> plane(W, H);
  encodePlace(plane);
  struct Case {
    int x, y, r, fw, fh;
  };
  const Case cases[] = {{4, 2, 0, 10, 6},     {4, 2, 1, 10, 6},   {-6, -8, 0, 14, 12}, {-6, -8, 1, 14, 12},
                        {-6, -8, 2, 14, 12},  {20, 10, 0, 16, 9}, {20, 10, 1, 16, 9},  {20, 10, 2, 16, 9},
                        {-2, -76, 1, 40, 90}, {0, 0, 2, 30, 11}};
  for (const Case& c : cases) {
    MarkedPlane<short> field(c.fw, c.fh);
    ASSERT_EQ(getField_16s(plane.view.data, plane.view.step, W, H, c.x, c.y, c.r, &field.view), 1);
    for (int i = 0; i < c.fh; ++i)
      for (int j = 0; j < c.fw; ++j) {
        const int want = 100 * fieldRow(c.y, c.r, i, H) + std::clamp(c.x + j, 0, W - 1);
        ASSERT_EQ(field.at(j, i), want) << "window " << c.x << "," << c.y << " r " << c.r << " at " << j << "," << i;
      }
    EXPECT_TRUE(field.paddingIntact());
  }
}

TEST(GetField, EightBitFieldsMatchTheSixteenBitOnes) {
  const int W = 17, H = 13;
  MarkedPlane<u8> p8(W, H);
  MarkedPlane<short> p16(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p16.at(x, y) = p8.at(x, y) = static_cast<u8>(13 * y + x);
  MarkedPlane<u8> f8(21, 12);
  MarkedPlane<short> f16(21, 12);
  ASSERT_EQ(getField_8u(p8.view.data, p8.view.step, W, H, -3, -6, 1, &f8.view), 1);
  ASSERT_EQ(getField_16s(p16.view.data, p16.view.step, W, H, -3, -6, 1, &f16.view), 1);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 21; ++j) ASSERT_EQ(f8.at(j, i), f16.at(j, i));
}

// Rows written by putField, for a plane of height H.
std::vector<int> rowsWritten(int H, int y0, int th, int rowShift) {
  const int W = 12;
  MarkedPlane<short> out(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out.at(x, y) = -1;
  MarkedPlane<short> K(W + 10, th / 2 + 20), S(W + 10, th / 2 + 20);
  for (int y = 0; y < K.view.height; ++y)
    for (int x = 0; x < K.view.width; ++x) {
      K.at(x, y) = static_cast<short>(2 * y);
      S.at(x, y) = static_cast<short>(2 * y + 1);
    }
  EXPECT_EQ(putField_16s(&K.view, &S.view, 3, 5, out.view.data, out.view.step, W, H, 2, y0, 8, th, rowShift), 1);
  EXPECT_TRUE(out.paddingIntact());
  std::vector<int> rows;
  for (int y = 0; y < H; ++y) {
    if (out.at(2, y) == -1) continue;
    rows.push_back(y);
    // K's line i goes to row y0 + rowShift + 2i, S's line i to the row below it, from (offX, offY) = (3, 5).
    const int i = (y - y0 - rowShift) / 2;
    EXPECT_EQ(out.at(2, y), 2 * (i + 5) + (y - y0 - rowShift) % 2);
    EXPECT_EQ(out.at(1, y), -1);  // columns before x0 untouched
    EXPECT_EQ(out.at(9, y), out.at(2, y));
    EXPECT_EQ(out.at(10, y), -1);  // tw = 8 columns only
  }
  return rows;
}

TEST(PutField, WritesAlternateRowsAndNeverTheLastRow) {
  struct Case {
    int H, y0, th, rowShift, first, last;  // rows first .. last written (empty when last < first)
  };
  const Case cases[] = {
      {40, 8, 12, 0, 8, 19},        // an inner tile: th rows
      {40, 8, 12, 1, 9, 20},        // shifted by one: rows y0 + 1 .. y0 + th
      {40, 32, 12, 0, 32, 37},      // the bottom tile of an even height: the last two rows are left
      {40, 32, 12, 1, 33, 38},      // the last row is left
      {41, 32, 12, 0, 32, 39},      // odd height: the last row is left
      {41, 32, 12, 1, 33, 38},      // the last two rows are left
      {3538, 3536, 136, 0, 0, -1},  // a tile origin two rows above the end: nothing (truncation would write a line)
      {3538, 3536, 136, 1, 0, -1}, {3539, 3536, 136, 0, 3536, 3537},
  };
  for (const Case& c : cases) {
    const std::vector<int> rows = rowsWritten(c.H, c.y0, c.th, c.rowShift);
    std::vector<int> want;
    for (int y = c.first; y <= c.last; ++y) want.push_back(y);
    EXPECT_EQ(rows, want) << "H " << c.H << " y0 " << c.y0 << " shift " << c.rowShift;
  }
}

TEST(PutField, RefusesAnOriginOutsideThePlane) {
  MarkedPlane<u8> out(8, 8), K(20, 20), S(20, 20);
  EXPECT_EQ(putField_8u(&K.view, &S.view, 0, 0, out.view.data, out.view.step, 8, 8, 8, 0, 4, 4, 0), 0);
  EXPECT_EQ(putField_8u(&K.view, &S.view, 0, 0, out.view.data, out.view.step, 8, 8, 0, -2, 4, 4, 0), 0);
}

// ---- The tile worker, with the deinterlacer replaced by a recorder.

// Sources whose samples encode the source and the row: 1000 x source + row (the column in the 8-bit ones' place).
struct Recorded {
  std::vector<std::vector<int>> lines[9];  // per field in time order t-4 .. t+4: the rows of column 40, line by line
  int w = 0, h = 0;
};
Recorded gRecorded;

int recordingCore(const PIMG<short>* c, const PIMG<short>* m1, const PIMG<short>* m2, const PIMG<short>* m3,
                  const PIMG<short>* m4, const PIMG<short>* p1, const PIMG<short>* p2, const PIMG<short>* p3,
                  const PIMG<short>* p4, PIMG<short>* fieldOut, PIMG<short>* linesOut, float, float, int, float, int) {
  const PIMG<short>* inTime[9] = {m4, m3, m2, m1, c, p1, p2, p3, p4};
  gRecorded.w = c->width;
  gRecorded.h = c->height;
  for (int k = 0; k < 9; ++k) {
    std::vector<int> column;
    for (int i = 0; i < c->height; ++i) column.push_back(inTime[k]->row(i)[40]);
    gRecorded.lines[k].push_back(column);
  }
  // The field output a copy of the centre; the lines output marks each line: -(centre value) - 1.
  EXPECT_EQ(copyImg_16s(c, fieldOut), prim::kOk);
  for (int i = 0; i < c->height; ++i)
    for (int j = 0; j < c->width; ++j) linesOut->row(i)[j] = static_cast<short>(-c->row(i)[j] - 1);
  return 1;
}

TEST(DIBlock, GathersTheNineFieldsAroundTheCentreAndWritesBothFieldsBack) {
  const int W = 180, H = 150;
  std::vector<std::unique_ptr<MarkedPlane<short>>> planes;
  const PIMG<short>* sources[5];
  for (int s = 0; s < 5; ++s) {
    planes.push_back(std::make_unique<MarkedPlane<short>>(W, H));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) planes.back()->at(x, y) = static_cast<short>(1000 * s + y);
    sources[s] = &planes.back()->view;
  }
  hooks::FieldCoreScope scope(nullptr, recordingCore);
  for (const int centreEven : {1, 0})
    for (const int evenFirst : {1, 0})
      for (const int y0 : {0, 96}) {
        const std::string what = "centreEven " + std::to_string(centreEven) + " evenFirst " +
                                 std::to_string(evenFirst) + " y0 " + std::to_string(y0);
        MarkedPlane<short> out(W, H);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) out.at(x, y) = -30000;
        gRecorded = Recorded{};
        ASSERT_EQ(diBlock_16s(sources, 5, &out.view, 0, y0, 102, 96, centreEven, evenFirst, 4.f, 0.03f, 2, 0.65f), 1);
        const int th = std::min(96, H - y0);
        ASSERT_EQ(gRecorded.w, 102 + 76);
        ASSERT_EQ(gRecorded.h, (th / 2 + 76) + ((th / 2 + 76) & 1));
        const int c = centreEven ? 0 : 1;
        const bool firstField = centreEven == evenFirst;
        // (source, row offset) of t-4 .. t+4.
        const int src[2][9] = {{0, 1, 1, 2, 2, 3, 3, 4, 4}, {0, 0, 1, 1, 2, 2, 3, 3, 4}};
        const int off[9] = {c, c + 1, c, c + 1, c, c + 1, c, c + 1, c};
        for (int k = 0; k < 9; ++k) {
          ASSERT_EQ(gRecorded.lines[k].size(), 1u);
          const auto& col = gRecorded.lines[k][0];
          for (int i = 0; i < gRecorded.h; ++i) {
            const int row = fieldRow(y0 - 76, off[k], i, H);
            ASSERT_EQ(col[i], 1000 * src[firstField ? 1 : 0][k] + row) << what << " field " << k << " line " << i;
          }
        }
        // The centre's rows pass through, the other field's rows take the lines output; never the last row.
        for (int y = 0; y < H; ++y) {
          const bool centreRow = (y - c) % 2 == 0 && y >= c;
          const int v = out.at(50, y);
          if (v == -30000) continue;
          ASSERT_GE(y, y0 + c) << what;
          ASSERT_LT(y, H - 1) << what;
          if (centreRow)
            ASSERT_EQ(v, 2000 + y) << what << " row " << y;
          else
            ASSERT_EQ(v, -(2000 + y - 1) - 1) << what << " row " << y;  // the line below centre row y - 1
        }
        EXPECT_TRUE(out.paddingIntact());
      }
}

TEST(DIBlock, RefusesAWrongSourceCountOrAnOriginOutsideTheFrame) {
  MarkedPlane<u8> p(90, 90), out(90, 90);
  const PIMG<u8>* sources[5] = {&p.view, &p.view, &p.view, &p.view, &p.view};
  EXPECT_EQ(diBlock_8u(sources, 4, &out.view, 0, 0, 46, 48, 1, 1, 4.f, 0.03f, 2, 0.65f), 0);
  EXPECT_EQ(diBlock_8u(sources, 5, &out.view, 90, 0, 46, 48, 1, 1, 4.f, 0.03f, 2, 0.65f), 0);
  EXPECT_EQ(diBlock_8u(sources, 5, &out.view, 0, 96, 46, 48, 1, 1, 4.f, 0.03f, 2, 0.65f), 0);
}

}  // namespace
