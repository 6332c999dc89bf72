/*
 * A two-tree, two-dimensional wavelet transform with four filter pairs (i, j), each split at every
 * level into a low band and three detail bands. forward analyses the padded image at level 0, and
 * the same pair's low band of the level above further down. It then mixes pairs (0,0) with (1,1)
 * and (0,1) with (1,0) into sums and differences. inverse unmixes the pairs, synthesizes from the
 * coarsest level down, adds the four pairs into image and scales the result by a quarter. band and
 * magnitude read the mixed detail bands as the real and imaginary parts of six orientations.
 */
#include "qvenhlib/wavelet/dtdwt2d.h"

#include <climits>
#include <cmath>

#include "prim/arith/arith.h"
#include "prim/multirate/multirate.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

constexpr float s1 = 0.03516384f, s2 = 0.08832942f, s3 = 0.23389032f, s4 = 0.7602724f, s5 = 0.5875183f,
                s6 = 0.11430184f;
constexpr float p1 = 0.011226792f, p2 = 0.088388346f, p3 = 0.69588f;
// kTaps is the length of every filter row; kBorder is the margin that checkBank requires of every
// band.
constexpr int kTaps = 10;
constexpr int kBorder = 5;
constexpr float kInvSqrt2 = 0.70710677f;

// Row groups of dtcwtFilters.
constexpr int kSynthesisFurther = 0, kSynthesisFirst = 4, kAnalysisFurther = 8, kAnalysisFirst = 12;

// Row of tree t (0: a, 1: b), low or high, within a group: tree b comes first.
const float* filterRow(int group, int tree, bool high) {
  // Tree a adds 2 rows and high adds 1; for example, the analysis filter for further levels, tree
  // a, high is row 8 + 2 + 1 = 11.
  return dtcwtFilters[group + (tree == 0 ? 2 : 0) + high];
}

bool selectFilters(int group, int i, int j, const float** rowLow, const float** rowHigh, const float** colLow,
                   const float** colHigh) {
  // i picks the tree of the row filters and j that of the column filters; other values give null
  // pointers and false.
  const bool ok = (i == 0 || i == 1) && (j == 0 || j == 1);
  *rowLow = ok ? filterRow(group, i, false) : nullptr;
  *rowHigh = ok ? filterRow(group, i, true) : nullptr;
  *colLow = ok ? filterRow(group, j, false) : nullptr;
  *colHigh = ok ? filterRow(group, j, true) : nullptr;
  return ok;
}

// The shape checks shared by both banks: `full` is the level input (or output), the sub-bands half its size.
int checkBank(const WaveletBand& full, const WaveletBand& c0, const WaveletBand& c1, const WaveletBand& c2,
              const WaveletBand& c3, int i, int j) {
  for (const WaveletBand* b : {&full, &c0, &c1, &c2, &c3})
    if (b->border != kBorder) return 2;
  const int w = full.regionWidth(), h = full.regionHeight();
  if (w != 2 * c0.regionWidth() || h != 2 * c0.regionHeight()) return 2;
  if (!c1.sameShape(c0) || !c2.sameShape(c0) || !c3.sameShape(c0)) return 2;
  // The level input must be a multiple of 4 both ways, so its half-size sub-bands are even.
  if (w % 4 != 0 || h % 4 != 0) return 2;
  if ((i != 0 && i != 1) || (j != 0 && j != 1)) return 4;
  return 0;
}

}  // namespace

// Each synthesis filter is its analysis filter reversed.
const float dtcwtFilters[16][10] = {
    // synthesis, further levels: tree b low, tree b high, tree a low, tree a high
    {s1, 0, -s2, s3, s4, s5, 0, -s6, 0, 0},
    {0, 0, -s6, 0, s5, -s4, s3, s2, 0, -s1},
    {0, 0, -s6, 0, s5, s4, s3, -s2, 0, s1},
    {-s1, 0, s2, s3, -s4, s5, 0, -s6, 0, 0},
    // synthesis, first level
    {0, 0, -p2, p2, p3, p3, p2, -p2, p1, p1},
    {-p1, p1, p2, p2, -p3, p3, -p2, -p2, 0, 0},
    {0, p1, p1, -p2, p2, p3, p3, p2, -p2, 0},
    {0, -p2, -p2, p3, -p3, p2, p2, p1, -p1, 0},
    // analysis, further levels
    {0, 0, -s6, 0, s5, s4, s3, -s2, 0, s1},
    {-s1, 0, s2, s3, -s4, s5, 0, -s6, 0, 0},
    {s1, 0, -s2, s3, s4, s5, 0, -s6, 0, 0},
    {0, 0, -s6, 0, s5, -s4, s3, s2, 0, -s1},
    // analysis, first level
    {p1, p1, -p2, p2, p3, p3, p2, -p2, 0, 0},
    {0, 0, -p2, -p2, p3, -p3, p2, p2, p1, -p1},
    {0, -p2, p2, p3, p3, p2, -p2, p1, p1, 0},
    {0, -p1, p1, p2, p2, -p3, p3, -p2, -p2, 0},
};

// One factor per level 0..7, used by magnitude when normalise is set; index 7 is reached when
// level equals levels at 7 levels.
const float dtcwtLevelNorm[8] = {1.6085f, 1.5959f, 1.5962f, 1.5959f, 1.5944f, 1.5964f, 1.5957f, 1.5765f};

const float dtcwtBandWeight[8][2][2][3] = {};

// Each entry is {j, k}: the second pair index and the detail band 1..3 that band() reads; the
// first pair index comes from real or imaginary.
const DtcwtOrientation dtcwtOrientations[6] = {{0, 2}, {1, 3}, {0, 1}, {1, 1}, {0, 3}, {1, 2}};

bool selectAnalysisFilters(bool firstLevel, int i, int j, const float** rowLow, const float** rowHigh,
                           const float** colLow, const float** colHigh) {
  return selectFilters(firstLevel ? kAnalysisFirst : kAnalysisFurther, i, j, rowLow, rowHigh, colLow, colHigh);
}

bool selectSynthesisFilters(bool firstLevel, int i, int j, const float** rowLow, const float** rowHigh,
                            const float** colLow, const float** colHigh) {
  return selectFilters(firstLevel ? kSynthesisFirst : kSynthesisFurther, i, j, rowLow, rowHigh, colLow, colHigh);
}

// One analysis step of pair (i, j): rows are filtered and halved into the low and high scratch
// halves, then the columns of each half are halved, giving o0 and o1 from the low half and o2 and
// o3 from the high half. Returns the checkBank code on a bad shape, and 6 when the scratch or a
// primitive fails.
int analyzeLevel(bool firstLevel, int i, int j, WaveletBand& in, WaveletBand& o0, WaveletBand& o1, WaveletBand& o2,
                 WaveletBand& o3, WaveletScratch& scratch) {
  if (const int code = checkBank(in, o0, o1, o2, o3, i, j); code != 0) return code;
  const float *rowLow, *rowHigh, *colLow, *colHigh;
  selectAnalysisFilters(firstLevel, i, j, &rowLow, &rowHigh, &colLow, &colHigh);
  if (scratch.prepare(in) != 0) return 6;
  WaveletBand& lo = *scratch.halves[0];
  WaveletBand& hi = *scratch.halves[1];
  const int w = o0.regionWidth(), h = o0.regionHeight();
  // Output n reads input samples 2n-4 .. 2n+5, so the rows the column pass needs (-4 .. 2h+3) are filtered,
  // each from 4 samples left of the region.
  constexpr int kLead = kTaps / 2 - 1;
  prim::Status s =
      prim::decimatePairRows(in.at(-kLead, -kLead), in.step(), lo.at(0, -kLead), lo.step(), hi.at(0, -kLead), hi.step(),
                             prim::Size{w, 2 * h + 2 * kLead}, rowLow, rowHigh, kTaps);
  if (s == prim::kOk)
    s = prim::decimatePairColumns(lo.at(0, -kLead), lo.step(), o0.at(0, 0), o0.step(), o1.at(0, 0), o1.step(),
                                  prim::Size{w, h}, colLow, colHigh, kTaps);
  if (s == prim::kOk)
    s = prim::decimatePairColumns(hi.at(0, -kLead), hi.step(), o2.at(0, 0), o2.step(), o3.at(0, 0), o3.step(),
                                  prim::Size{w, h}, colLow, colHigh, kTaps);
  return s == prim::kOk ? 0 : 6;
}

// The reverse of analyzeLevel: the columns of c0/c1 and of c2/c3 are interpolated into the low and
// high halves, then the rows of both halves go into out, which is overwritten or, with accumulate,
// added to. Example: 64 x 32 sub-bands give a 68 x 64 column pass and a 128 x 64 output.
int synthesizeLevel(bool firstLevel, int i, int j, WaveletBand& c0, WaveletBand& c1, WaveletBand& c2, WaveletBand& c3,
                    WaveletBand& out, WaveletScratch& scratch, bool accumulate) {
  if (const int code = checkBank(out, c0, c1, c2, c3, i, j); code != 0) return code;
  const float *rowLow, *rowHigh, *colLow, *colHigh;
  selectSynthesisFilters(firstLevel, i, j, &rowLow, &rowHigh, &colLow, &colHigh);
  if (scratch.prepare(out) != 0) return 6;
  WaveletBand& lo = *scratch.halves[0];
  WaveletBand& hi = *scratch.halves[1];
  const int w = c0.regionWidth(), h = c0.regionHeight();
  // Outputs 2m and 2m+1 read coefficients m-2 .. m+2; the column pass therefore also covers the 2 margin
  // columns on each side that the row pass reads.
  constexpr int kLead = kTaps / 4;
  const prim::Size columns{w + 2 * kLead, 2 * h};
  prim::Status s = prim::interpolatePairColumns(c0.at(-kLead, -kLead), c0.step(), c1.at(-kLead, -kLead), c1.step(),
                                                lo.at(-kLead, 0), lo.step(), columns, colLow, colHigh, kTaps, false);
  if (s == prim::kOk)
    s = prim::interpolatePairColumns(c2.at(-kLead, -kLead), c2.step(), c3.at(-kLead, -kLead), c3.step(),
                                     hi.at(-kLead, 0), hi.step(), columns, colLow, colHigh, kTaps, false);
  if (s == prim::kOk)
    s = prim::interpolatePairRows(hi.at(-kLead, 0), hi.step(), lo.at(-kLead, 0), lo.step(), out.at(0, 0), out.step(),
                                  prim::Size{2 * w, 2 * h}, rowHigh, rowLow, kTaps, accumulate);
  return s == prim::kOk ? 0 : 6;
}

// The map (a + b) / sqrt 2, (a - b) / sqrt 2 is its own inverse: a = 3, b = 1 becomes about 2.828,
// 1.414 and then returns to 3, 1. This lets inverse undo the mixing by calling combineLevels
// again. Bands of different shape are left alone and give false.
bool combinePair(WaveletBand& a, WaveletBand& b) {
  if (!a.sameShape(b)) return false;
  const int w = a.regionWidth(), h = a.regionHeight();
  for (int y = 0; y < h; ++y) {
    float* ra = a.at(0, y);
    float* rb = b.at(0, y);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const float t = ra[x] - rb[x];
      ra[x] = (ra[x] + rb[x]) * kInvSqrt2;
      rb[x] = t * kInvSqrt2;
    }
  }
  return true;
}

// Throws 5 for a level count outside 0..7 and 2 for an empty size. The plane is padded up to a
// multiple of m = 2^(levels + 1): 1000 wide with 3 levels gives m = 16 and a width of 1008, which
// halves evenly at each level.
CDTDWT2d::CDTDWT2d(const ImgSize& size, int levelCount) {
  if (levelCount < 0 || levelCount > 7) throw 5;
  if (size.width <= 0 || size.height <= 0) throw 2;
  levels = levelCount;
  const long long m = 1LL << (levels + 1);
  const long long w0 = (size.width + m - 1) / m * m, h0 = (size.height + m - 1) / m * m;
  // The padded sizes are checked before they are narrowed to int.
  if (w0 > INT_MAX / 8) throw static_cast<int>(kErrImageAllocWide);
  if (h0 > INT_MAX / 8) throw static_cast<int>(kErrImageAllocTall);
  ImgSize levelSize{static_cast<int>(w0), static_cast<int>(h0)};
  image = std::make_unique<WaveletBand>(levelSize, 0, kBorder);
  for (int l = 0; l < levels; ++l) {
    scratch[l] = std::make_unique<WaveletScratch>();
    for (auto& tree : bands[l])
      for (auto& pair : tree)
        for (int k = 0; k < 4; ++k) pair[k] = std::make_unique<WaveletBand>(levelSize, k + 1, kBorder);
    levelSize = ImgSize{levelSize.width / 2, levelSize.height / 2};
  }
}

// Frees all eight level slots whatever levels is. A band whose release throws is still dropped and
// the rest are freed; a single kErrGuard follows, with levels already 0.
void CDTDWT2d::release() {
  bool damaged = false;
  const auto drop = [&](std::unique_ptr<WaveletBand>& b) {
    if (!b) return;
    try {
      b->release();
    } catch (int) {
      damaged = true;
    }
    b.reset();
  };
  drop(image);
  for (int l = 0; l < 8; ++l) {
    for (auto& tree : bands[l])
      for (auto& pair : tree)
        for (auto& b : pair) drop(b);
    if (scratch[l])
      for (auto& half : scratch[l]->halves) drop(half);
    scratch[l].reset();
  }
  levels = 0;
  if (damaged) throw static_cast<int>(kErrGuard);
}

// Only detail bands k = 1..3 are mixed; the low band k = 0 stays per pair, as forward and inverse
// read and write it.
int CDTDWT2d::combineLevels() {
  for (int l = 0; l < levels; ++l) {
    auto& b = bands[l];
    for (int k = 1; k < 4; ++k) {
      combinePair(*b[0][0][k], *b[1][1][k]);
      combinePair(*b[0][1][k], *b[1][0][k]);
    }
  }
  return 0;
}

// Levels run in order because each level above 0 reads the low band that the level before it
// wrote. A nonzero code stops the run at once. With zero levels, nothing is analysed.
int CDTDWT2d::forward() {
  for (int l = 0; l < levels; ++l) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        WaveletBand* in = image.get();
        if (l > 0) {
          in = bands[l - 1][i][j][0].get();
          // The analysis reads outside the region, so the margins of that low band are refilled
          // first.
          in->extendPeriodic();
        }
        auto& o = bands[l][i][j];
        if (const int code = analyzeLevel(l == 0, i, j, *in, *o[0], *o[1], *o[2], *o[3], *scratch[l]); code != 0)
          return code;
      }
    }
  }
  return combineLevels();
}

// Zero levels leave image untouched. Level l writes into the low band of level l - 1, overwriting
// what forward left there, so the levels must run from coarse to fine.
int CDTDWT2d::inverse(bool recombine) {
  if (levels == 0) return 0;
  combineLevels();
  for (int l = levels - 1; l >= 0; --l) {
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        auto& c = bands[l][i][j];
        // The synthesis reads 2 samples beyond each sub-band, so the margins are refilled first.
        for (auto& b : c) b->extendPeriodic();
        // The finest level adds the four tree pairs' reconstructions into the plane; each alone is the plane.
        WaveletBand& out = l > 0 ? *bands[l - 1][i][j][0] : *image;
        const bool accumulate = l == 0 && (i != 0 || j != 0);
        if (const int code = synthesizeLevel(l == 0, i, j, *c[0], *c[1], *c[2], *c[3], out, *scratch[l], accumulate);
            code != 0)
          return code;
      }
    }
  }
  // Averaging the pairs keeps the transform shift-invariant when coefficients were changed.
  checkStatus(prim::mulC(image->at(0, 0), image->step(), 0.25f, image->at(0, 0), image->step(),
                         prim::Size{image->regionWidth(), image->regionHeight()}),
              kErrImageAlloc);
  // Re-mixing puts the detail bands back into the sum and difference form that band() reads.
  if (recombine) combineLevels();
  return 0;
}

// Levels below levels give detail orientations 0..5; level == levels gives the coarsest low band
// of pair (o / 2, o % 2) for o = 0..3; anything else gives null.
GIMG<float>* CDTDWT2d::band(int level, int orientation, bool real) const {
  if (level >= 0 && level < levels && orientation >= 0 && orientation < 6) {
    const DtcwtOrientation& o = dtcwtOrientations[orientation];
    return bands[level][real ? 0 : 1][o.j][o.k]->image.get();
  }
  if (level == levels && levels > 0 && orientation >= 0 && orientation < 4)
    return bands[levels - 1][orientation / 2][orientation % 2][0]->image.get();
  return nullptr;
}

// Returns 1 after writing the per-sample complex magnitude. Returns 0 without writing when the
// band is missing, out has no region or the sizes differ.
int CDTDWT2d::magnitude(int level, int orientation, bool normalise, GIMG<float>& out) const {
  const GIMG<float>* re = band(level, orientation, true);
  const GIMG<float>* im = band(level, orientation, false);
  // At level == levels both parts are the low band.
  if (re == nullptr || out.roi == nullptr) return 0;
  if (out.roiWidth != re->roiWidth || out.roiHeight != re->roiHeight) return 0;
  const prim::Size size{out.roiWidth, out.roiHeight};
  for (int y = 0; y < size.height; ++y) {
    const float* a = prim::rowAt(re->roi, re->step, y);
    const float* b = prim::rowAt(im->roi, im->step, y);
    float* d = out.roiRow(y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) d[x] = complexMagnitude(a[x], b[x]);
  }
  if (normalise)
    checkStatus(prim::mulC(out.roi, out.step, dtcwtLevelNorm[level], out.roi, out.step, size), kErrImageAlloc);
  return 1;
}

// A level outside 0..levels-1 gives 1 and a bad orientation gives 0; otherwise the entry is
// indexed by level, flag (true picks 0), pair index j and band k - 1.
float CDTDWT2d::bandWeight(int level, int orientation, bool flag) const {
  if (level < 0 || level >= levels) return 1.f;
  if (orientation < 0 || orientation > 5) return 0.f;
  const DtcwtOrientation& o = dtcwtOrientations[orientation];
  return dtcwtBandWeight[level][flag ? 0 : 1][o.j][o.k - 1];
}

}  // namespace qvenh
