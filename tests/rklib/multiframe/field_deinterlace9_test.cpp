/*
 * Tests sr_DI9YFieldYCbCr, which deinterlaces a YCbCr centre field from nine fields, against
 * refDeinterlace, an int-image reference built step by step. NineFields builds the nine fields
 * from one textured scene, displaced per field time. The reference first takes the library's
 * phase-filtered line estimate. refSearch then finds the displacement. Missing-line and
 * existing-line candidates are formed and kept per pixel in cost-sorted Slots by refInsert, then
 * mixed with a prior by refBlend. The tests compare both outputs byte for byte, and also check the
 * rejection limits, the thresholds, the search, the logged candidates, flat input, independence
 * from fresh memory and the diagnostic Cr map.
 */
#include "rklib/src/multiframe/field_deinterlace9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/motion_reference.h"
#include "tests/support/moving_scene.h"
#include "tests/support/multiframe_images.h"

using namespace rklib;

namespace {

using qvtest::TestFrame;
namespace ref = qvtest::ref;
using u8 = unsigned char;
constexpr ref::Depth k8 = ref::Depth::k8;

// ---- Nine fields of a smooth textured scene (a misaligned block costs more the further it is off) moving by (gx, gy)
// per field step (gy in field rows): field t + k holds the scene's frame rows 2r + (k odd), displaced by k (gx, 2 gy);
// index 0 is the centre, 1 .. 4 are t-1 .. t-4 and 5 .. 8 are t+1 .. t+4, the kernel's argument order.
class NineFields : public qvtest::FrameSet<u8> {
 public:
  // With |k| ≤ 4, |gx| ≤ 4 and |gy| ≤ 2, a displaced read moves at most 16 columns and 17 frame
  // rows, so this pad keeps every read inside the texture.
  static constexpr int kPad = 24;

  NineFields(int W, int H, int gx, int gy, std::uint64_t seed, bool flat = false)
      : FrameSet<u8>(9, W, H,
                     [scene = qvtest::blobTexture(W + 2 * kPad, 2 * H + 2 * kPad, seed, 12), gx, gy, flat](
                         int i, int p, int x, int r) {
                       // Maps the kernel's argument index to field time: 0 → 0, 1..4 → -1..-4,
                       // 5..8 → +1..+4; for example i = 6 gives k = 2.
                       const int k = i == 0 ? 0 : i <= 4 ? -i : i - 4;
                       // (k & 1) is 1 for negative odd k as well, so every odd time reads the odd
                       // frame rows. A flat scene gives each plane the constant 60 + 50p.
                       return flat ? 60 + 50 * p : scene[p].at(x + kPad - k * gx, 2 * r + (k & 1) + kPad - 2 * k * gy);
                     }) {}
};

// e and f are the widths of the existing-line and missing-line weight tables, g and h scale the
// field and lines priors by 255, and count is the number of slots kept per pixel.
struct Params {
  int diagnostic = 0;
  float e = 2.f, f = 3.f, g = 1.f, h = 0.05f;
  int count = 4;
};

template <class Log>
int run(NineFields& s, PIMG3<u8>* field, PIMG3<u8>* lines, const Params& p, Log& log) {
  const auto& r = s.records;
  return sr_DI9YFieldYCbCr(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], field, lines, p.diagnostic,
                           p.e, p.f, p.g, p.h, p.count, log);
}
int run(NineFields& s, PIMG3<u8>* field, PIMG3<u8>* lines, const Params& p) {
  const auto& r = s.records;
  return sr_DI9YFieldYCbCr(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], field, lines, p.diagnostic,
                           p.e, p.f, p.g, p.h, p.count);
}

// ---- A reference, step by step from the definition, on int images.

std::pair<int, int> refSearch(const std::vector<ref::Frame>& F) {
  // The search block is the field inset by 20 columns and 12 rows on each side.
  const int W = F[0][0].w, H = F[0][0].h, x = 20, y = 12, w = W - 40, h = H - 24;
  const auto Y = [&](int i) -> const ref::Plane& { return F[i][0]; };
  // Each tried displacement (A, P) costs seven SADs, every field shifted by its time times (A, P).
  // The centre is compared with the same-parity fields t±2 and t±4, and odd-time fields only with
  // one another, since they sample other rows.
  return ref::gridSearch({-3, -1, 1, 3}, {-1, 1}, [&](int A, int P) {
    double s = ref::sad(Y(0), x, y, Y(2), x - 2 * A, y - 2 * P, w, h);
    s += ref::sad(Y(0), x, y, Y(6), x + 2 * A, y + 2 * P, w, h);
    s += ref::sad(Y(0), x, y, Y(4), x - 4 * A, y - 4 * P, w, h);
    s += ref::sad(Y(0), x, y, Y(8), x + 4 * A, y + 4 * P, w, h);
    s += ref::sad(Y(1), x - A, y - P, Y(5), x + A, y + P, w, h);
    s += ref::sad(Y(1), x - A, y - P, Y(7), x + 3 * A, y + 3 * P, w, h);
    s += ref::sad(Y(3), x - 3 * A, y - 3 * P, Y(5), x + A, y + P, w, h);
    return s;
  });
}

// Border pixels keep their input value; interior pixels take the 5th of their nine sorted
// neighbours.
ref::Plane median3x3(const ref::Plane& a) {
  ref::Plane out = a;
  for (int y = 1; y + 1 < a.h; ++y)
    for (int x = 1; x + 1 < a.w; ++x) {
      std::vector<int> v;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) v.push_back(a.at(x + i, y + j));
      std::sort(v.begin(), v.end());
      out.at(x, y) = v[4];
    }
  return out;
}

struct Slot {
  int cost;
  int v[3];
};
using Slots = std::vector<std::vector<Slot>>;

// For each pixel the candidate goes before the first slot of strictly greater cost and the last
// slot is dropped. The list stays sorted and keeps its length, ties keep the earlier candidate,
// and a cost not below any slot is discarded. For example, costs {10, 20, 255, 255} with a new 20
// become {10, 20, 20, 255}.
void refInsert(Slots& slots, const ref::Plane& cost, const ref::Frame& value) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto& s = slots[i];
    const Slot c{cost.v[i], {value[0].v[i], value[1].v[i], value[2].v[i]}};
    for (std::size_t k = 0; k < s.size(); ++k)
      if (c.cost < s[k].cost) {
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(k), c);
        s.pop_back();
        break;
      }
  }
}

// The work region of out = blend of the slots with the prior (a work-region frame); returns the totals.
std::vector<float> refBlend(const Slots& slots, const ref::Frame& prior, float s, float priorW, ref::Frame& out) {
  // Only entry 0 starts at 255, so when s is not positive (zero, negative or NaN) only a zero cost
  // weighs anything.
  int table[256] = {255};
  if (s > 0)  // an infinite s gives every entry 255
    for (int i = 0; i < 256; ++i) table[i] = static_cast<int>(255.0 * std::exp(-(i / double(s)) * (i / double(s))));
  table[255] = 0;  // a slot no candidate reached keeps the cost 255 and unset values: it must weigh nothing
  // Slot index i is the work-region pixel (i % w, i / w), written at frame offset (28, 18).
  const int w = prior[0].w;
  std::vector<float> totals;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // The sums start from the weighted prior, so a pixel whose slots all weigh nothing gets the
    // prior back after rounding.
    float total = priorW, a[3];
    for (int p = 0; p < 3; ++p) a[p] = priorW * static_cast<float>(prior[p].v[i]);
    for (const Slot& sl : slots[i]) {
      const float wk = static_cast<float>(table[sl.cost]);
      total += wk;
      for (int p = 0; p < 3; ++p) a[p] += wk * static_cast<float>(sl.v[p]);
    }
    const int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
    for (int p = 0; p < 3; ++p)
      out[p].at(28 + x, 18 + y) = ref::sat(static_cast<long long>(std::nearbyint(a[p] * (1.0f / total))), k8);
    totals.push_back(total);
  }
  // The per-pixel weight totals are returned for the diagnostic map.
  return totals;
}

// g stays (0, 0) when the thresholds skip the search.
struct RefOut {
  ref::Frame field, lines;
  std::pair<int, int> g;
};

RefOut refDeinterlace(NineFields& s, const Params& prm) {
  const auto F = s.refs();
  const ref::Frame& C = F[0];
  // The work region drops 28 columns and 18 rows on each side; for 64x44 it is 8x8 at (28, 18).
  const int W = C[0].w, H = C[0].h, w = W - 56, h = H - 36;
  RefOut out;
  // The field output starts as a copy of the centre and changes only if the existing-line stage
  // runs.
  out.field = C;
  // First estimate: the library's phase filter (tested on its own), the line average in its unwritten frame.
  {
    TestFrame<u8> lines(W, H);
    // The phase filter leaves a 3-pixel border, which gets the ref::rne mean of each centre sample
    // and the one below it; the last row pairs with itself.
    EXPECT_EQ(phaseFilter_8uC3(&s.records[0], &lines.view, 0, 1), 1);
    out.lines = lines.ref();
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (x < 3 || y < 3 || x >= W - 3 || y >= H - 3)
            out.lines[p].at(x, y) = ref::rne((C[p].at(x, y) + C[p].at(x, std::min(y + 1, H - 1))) / 2.0);
  }
  // NaN fails both comparisons. 0.51f widened to double is below 0.51, so e = f = 0.51f runs
  // nothing.
  if (!(double(prm.e) >= 0.51) && !(double(prm.f) >= 0.51)) return out;
  // The estimate is frozen here because refBlend later writes into out.lines.
  const ref::Frame D = out.lines;
  out.g = refSearch(F);
  const int gx = out.g.first, gy = out.g.second;
  // Cuts a w×h window at the work origin moved by (ox, oy).
  const auto win = [&](const ref::Plane& p, int ox, int oy) { return ref::at(p, 28 + ox, 18 + oy, w, h); };
  const ref::Plane Fc = win(C[0], 0, 0);
  // J mixes the centre's left and right differences with the centre and the row below it against
  // the estimate. J and its Gaussian K are later subtracted, clamped at zero, from the value and
  // partner costs.
  const ref::Plane J =
      ref::avg(ref::avg(ref::D(Fc, win(C[0], 1, 0), k8), ref::D(Fc, win(C[0], -1, 0), k8), k8),
               ref::add(ref::D(Fc, win(D[0], 0, 0), k8), ref::D(win(C[0], 0, 1), win(D[0], 0, 0), k8), k8), k8);
  const ref::Plane K = ref::gauss(J, 1.25f);
  // Maps field time to index: negative k → -k, positive k → 4 + k.
  const auto fieldOf = [&](int k) -> const ref::Frame& { return F[k < 0 ? -k : 4 + k]; };
  const auto sub0 = [](const ref::Plane& a, const ref::Plane& b) {
    return ref::map2(a, b, [](int x, int y) { return std::max(x - y, 0); });
  };
  const auto meanOf = [&](const ref::Frame& A, int ax, int ay, const ref::Frame& B, int bx, int by) {
    ref::Frame v;
    for (int p = 0; p < 3; ++p) v.push_back(ref::avg(win(A[p], ax, ay), win(B[p], bx, by), k8));
    return v;
  };
  // Each entry is a partner pair (dp, ap) and a value pair (dv, av). Eight entries times seven
  // velocities give the 56 missing-line candidates.
  const std::pair<int, int> missing[8][2] = {{{2, 2}, {1, 1}},   {{4, 3}, {2, 2}},  {{4, 1}, {2, 1}},
                                             {{2, 0}, {1, 0}},   {{4, -1}, {2, 0}}, {{4, -3}, {2, -1}},
                                             {{2, -2}, {1, -1}}, {{4, 0}, {3, 0}}};
  // The 1e-5 floor keeps each total above zero when g or h is 0.
  const float priorLines = std::max(1e-5f, 255.f * prm.h), priorField = std::max(1e-5f, 255.f * prm.g);
  // Empty slots cost 255, which the blend table maps to weight 0.
  Slots slots(static_cast<std::size_t>(w) * h, std::vector<Slot>(prm.count, Slot{255, {0, 0, 0}}));
  for (int z = -3; z <= 3; ++z)
    for (const auto& m : missing) {
      const int u = gx + z;
      // Partner pair: same parity as the centre, symmetric about the centre row.
      const int dp = m[0].first, ap = m[0].second;
      const ref::Frame &PA = fieldOf(-dp), &PB = fieldOf(dp);
      // The two same-parity fields at ±dp are compared with the centre, each shifted by its time
      // times (u, gy) and by ∓ap rows. For dp = 2, ap = 2, u = 1, gy = 1 the shifts are (2, 0) and
      // (-2, 0).
      ref::Plane cost = ref::add(ref::D(win(PB[0], dp * u, dp * gy - ap), Fc, k8),
                                 ref::D(win(PA[0], -dp * u, ap - dp * gy), Fc, k8), k8);
      const ref::Plane sum = cost;
      // Each row is averaged with the one below, so the cost covers both centre rows around the
      // missing line; the last row is kept as is.
      for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) cost.at(x, y) = ref::rne((sum.at(x, y) + sum.at(x, y + 1)) / 2.0);
      cost = sub0(cost, K);
      // Value pair: symmetric about the missing line.
      const int dv = m[1].first, av = m[1].second, bv = (dv % 2 == 0 ? 1 : 0) - av;
      const ref::Frame &VA = fieldOf(-dv), &VB = fieldOf(dv);
      const int vax = -dv * u, vay = av - dv * gy, vbx = dv * u, vby = dv * gy + bv;
      ref::Plane t2 = ref::avg(ref::D(win(VB[0], vbx, vby), win(D[0], 0, 0), k8),
                               ref::D(win(VA[0], vax, vay), win(D[0], 0, 0), k8), k8);
      t2 = sub0(t2, J);
      cost = ref::add(cost, t2, k8);
      // The cost is finally averaged with how far the two value reads differ from each other.
      cost = ref::avg(cost, ref::D(win(VB[0], vbx, vby), win(VA[0], vax, vay), k8), k8);
      // The smoothed cost ranks the candidate; its value is the per-plane mean of the pair.
      refInsert(slots, median3x3(cost), meanOf(VA, vax, vay, VB, vbx, vby));
    }
  ref::Frame prior;
  for (int p = 0; p < 3; ++p) prior.push_back(win(D[p], 0, 0));
  // Missing lines blend with the estimate as prior; the totals feed the diagnostic map.
  const std::vector<float> totals = refBlend(slots, prior, prm.f, priorLines, out.lines);
  // This gate compares in float, unlike the one above, so e = 0.51f still runs this stage when f
  // passes.
  if (prm.e >= 0.51f) {
    // Five pairs times seven velocities give 35 candidates. bOf sets the second field's row
    // offset, so each pair is symmetric about the centre row; for example d = 1, a = 0 reads rows
    // -gy + 0.5 and gy - 0.5.
    const std::pair<int, int> existing[5] = {{2, 1}, {1, 0}, {2, 0}, {1, -1}, {2, -1}};
    const int bOf[5] = {-1, -1, 0, 0, 1};
    Slots slots2(static_cast<std::size_t>(w) * h, std::vector<Slot>(prm.count, Slot{255, {0, 0, 0}}));
    for (int l = -3; l <= 3; ++l)
      for (int m = 0; m < 5; ++m) {
        const int u = gx + l, d = existing[m].first, a = existing[m].second;
        const ref::Frame &A = fieldOf(-d), &B = fieldOf(d);
        const int ax = -d * u, ay = a - d * gy, bx = d * u, by = d * gy + bOf[m];
        const ref::Plane cost = ref::add(ref::D(win(B[0], bx, by), Fc, k8), ref::D(win(A[0], ax, ay), Fc, k8), k8);
        refInsert(slots2, median3x3(cost), meanOf(A, ax, ay, B, bx, by));
      }
    ref::Frame own;
    for (int p = 0; p < 3; ++p) own.push_back(win(C[p], 0, 0));
    // The existing lines blend with the centre itself as prior, and their totals are unused.
    refBlend(slots2, own, prm.e, priorField, out.field);
  }
  if (prm.diagnostic != 0)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Half the missing-line total, rounded and saturated. One zero-cost slot with h = 0.05
        // gives (12.75 + 255) / 2 = 133.875, so 134.
        const int L = ref::sat(static_cast<long long>(std::nearbyint(0.5f * totals[y * w + x])), k8);
        out.field[2].at(28 + x, 18 + y) = L;
        out.lines[2].at(28 + x, 18 + y) = L;
      }
  return out;
}

void expectFrame(const PIMG3<u8>& got, const ref::Frame& want, const std::string& what) {
  const auto g = ref::fromRecord(got);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g[k].v, want[k].v) << what << " plane " << k;
}

// ---- Tests.

TEST(FieldDeinterlace9, MatchesTheStepByStepReference) {
  struct Case {
    int W, H, gx, gy;
    Params p;
  };
  // The third case keeps the existing-line stage off (e = 0.3); the fourth has g = h = 0, so both
  // priors sit at the floor.
  const Case cases[] = {{64, 44, 1, 1, {0, 2.f, 3.f, 1.f, 0.05f, 4}},
                        {70, 40, -2, 0, {1, 6.f, 1.5f, 0.5f, 0.2f, 8}},
                        {60, 42, 3, -1, {0, 0.3f, 5.f, 1.f, 0.05f, 1}},
                        {62, 38, 0, 2, {1, 4.f, 0.3f, 0.f, 0.f, 3}}};
  for (const Case& c : cases) {
    NineFields s(c.W, c.H, c.gx, c.gy, 115 + c.W);
    const RefOut want = refDeinterlace(s, c.p);
    // The reference search must recover the scene's own motion.
    EXPECT_EQ(want.g, std::make_pair(c.gx, c.gy));
    TestFrame<u8> field(c.W, c.H), lines(c.W, c.H);
    ASSERT_EQ(run(s, &field.view, &lines.view, c.p), 1);
    const std::string what = std::to_string(c.W) + "x" + std::to_string(c.H);
    expectFrame(field.view, want.field, what + " field");
    expectFrame(lines.view, want.lines, what + " lines");
    EXPECT_TRUE(field.marginIntact());
    EXPECT_TRUE(lines.marginIntact());
  }
}

TEST(FieldDeinterlace9, RejectsAtItsLimitsWithExactCentreCopiesAndUntouchedFields) {
  struct Case {
    int W, H, count, smallField, smallOutput, result;
  };
  // 58x38 leaves a 2x2 work region and is accepted, while one column or row less is refused.
  // Counts 1..8 are accepted, and a shorter field or a smaller output is refused.
  const Case cases[] = {{58, 38, 4, -1, -1, 1}, {57, 38, 4, -1, -1, 0}, {58, 37, 4, -1, -1, 0}, {60, 40, 0, -1, -1, 0},
                        {60, 40, 8, -1, -1, 1}, {60, 40, 9, -1, -1, 0}, {60, 40, 1, -1, -1, 1}, {60, 40, 4, 3, -1, 0},
                        {60, 40, 4, 8, -1, 0},  {60, 40, 4, -1, 0, 0},  {60, 40, 4, -1, 1, 0}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.W) + "x" + std::to_string(c.H) + " count " + std::to_string(c.count) +
                             " small field " + std::to_string(c.smallField) + " output " +
                             std::to_string(c.smallOutput);
    NineFields s(c.W, c.H, 1, 1, 7);
    TestFrame<u8> small(c.W, c.H - 1);
    if (c.smallField >= 0) s.records[c.smallField] = small.view;
    const auto before = s.refs();
    ScopedImg<PIMG3<u8>> field, lines;
    // smallOutput 0 shortens the field output by a row, and 1 narrows the lines output by a
    // column.
    allocImg3(field.get(), makeSize(c.W, c.smallOutput == 0 ? c.H - 1 : c.H));
    allocImg3(lines.get(), makeSize(c.smallOutput == 1 ? c.W - 1 : c.W, c.H));
    Params p;
    p.count = c.count;
    EXPECT_EQ(run(s, field.get(), lines.get(), p), c.result) << what;
    // A refusal must leave centre copies in both outputs and every full-size input as it was.
    if (c.result == 1) continue;
    expectFrame(*field, before[0], what + " field");
    expectFrame(*lines, before[0], what + " lines");
    for (int i = 0; i < 9; ++i)
      if (i != c.smallField) expectFrame(s.records[i], before[i], what + " input " + std::to_string(i));
  }
}

TEST(FieldDeinterlace9, WithoutACentreOrOutputsNothingIsWritten) {
  NineFields s(60, 40, 0, 0, 8);
  // Outputs are filled with 7, so any write shows.
  TestFrame<u8> field(60, 40, 7), lines(60, 40, 7);
  const auto before = field.ref();
  const auto& r = s.records;
  EXPECT_EQ(sr_DI9YFieldYCbCr(nullptr, &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &field.view, &lines.view,
                              0, 2.f, 2.f, 1.f, 0.05f, 4),
            0);
  expectFrame(field.view, before, "field");
  expectFrame(lines.view, before, "lines");
  // A missing field or output: the output there is copied into, the fields are not touched.
  EXPECT_EQ(sr_DI9YFieldYCbCr(&r[0], &r[1], nullptr, &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &field.view, &lines.view,
                              0, 2.f, 2.f, 1.f, 0.05f, 4),
            0);
  // With a field missing, the call still copies the centre into the field output.
  expectFrame(field.view, s.refs()[0], "field");
  EXPECT_EQ(sr_DI9YFieldYCbCr(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], nullptr, &lines.view, 0,
                              2.f, 2.f, 1.f, 0.05f, 4),
            0);
}

TEST(FieldDeinterlace9, ThresholdsDecideWhichPartsRun) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float e, f;
    bool lines, field;  // whether the missing lines / existing lines may differ from the first estimate / centre
  };
  // NaN behaves like a value below the threshold.
  const Case cases[] = {{0.3f, 0.3f, false, false},  {0.3f, 2.f, true, false}, {2.f, 0.3f, true, true},
                        {0.51f, 0.3f, false, false},  // 0.51f is below 0.51 in double: nothing runs
                        {0.51f, 2.f, true, true},     // ... but not below 0.51f: the existing lines run
                        {nan, nan, false, false},    {nan, 2.f, true, false},  {2.f, nan, true, true}};
  for (const Case& c : cases) {
    NineFields s(60, 40, 1, 1, 9);
    Params p;
    p.e = c.e;
    p.f = c.f;
    const RefOut want = refDeinterlace(s, p);
    TestFrame<u8> field(60, 40), lines(60, 40);
    EXPECT_EQ(run(s, &field.view, &lines.view, p), 1);
    const std::string what = "e " + std::to_string(c.e) + " f " + std::to_string(c.f);
    expectFrame(field.view, want.field, what + " field");
    expectFrame(lines.view, want.lines, what + " lines");
    Params off;
    off.e = off.f = 0.f;
    // With both thresholds off, the reference gives the centre and the first estimate.
    const RefOut plain = refDeinterlace(s, off);
    if (!c.field) expectFrame(field.view, plain.field, what + " field is the centre");
    if (!c.lines) expectFrame(lines.view, plain.lines, what + " lines are the first estimate");
  }
}

TEST(FieldDeinterlace9, TheSearchFindsEveryDisplacementItCanReturn) {
  for (int gy = -2; gy <= 2; ++gy)
    for (int gx = -4; gx <= 4; ++gx) {
      if ((gx - gy) % 2 != 0) continue;  // the grid and its diagonals give two odd or two even components
      NineFields s(72, 44, gx, gy, 300 + 10 * gy + gx);
      const auto& r = s.records;
      // The block is the same as refSearch's inset.
      const ImgSize size = makeSize(72 - 40, 44 - 24);
      int fx = 99, fy = 99;
      EXPECT_EQ(searchMotionFields9_8uP3(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], 20, 12, &size,
                                         &fx, &fy),
                1);
      EXPECT_EQ(std::make_pair(fx, fy), std::make_pair(gx, gy));
      EXPECT_EQ(refSearch(s.refs()), std::make_pair(gx, gy));
    }
  // In a flat scene all costs tie, and the result must be (-3, -1), the grid's first entries.
  NineFields flat(72, 44, 0, 0, 1, true);
  const auto& r = flat.records;
  const ImgSize size = makeSize(72 - 40, 44 - 24);
  int fx = 99, fy = 99;
  searchMotionFields9_8uP3(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], 20, 12, &size, &fx, &fy);
  EXPECT_EQ(std::make_pair(fx, fy), std::make_pair(-3, -1));
}

TEST(FieldDeinterlace9, FiftySixAndThirtyFiveCandidatesSymmetricAboutTheirSample) {
  NineFields s(64, 40, 3, 1, 11);
  for (const float e : {2.f, 0.4f}) {
    CandidateRecorder log;
    TestFrame<u8> field(64, 40), lines(64, 40);
    Params p;
    p.e = e;
    ASSERT_EQ(run(s, &field.view, &lines.view, p, log), 1);
    const auto& cands = log.candidates();
    // The 35 existing-line candidates appear only when e reaches 0.51f.
    ASSERT_EQ(cands.size(), e >= 0.51f ? 56u + 35u : 56u);
    const auto index = [&](const CandidateRead& read) { return frameIndex(read, s.records.data(), 9); };
    const auto time = [](int i) { return i == 0 ? 0 : i <= 4 ? -i : i - 4; };
    for (std::size_t n = 0; n < cands.size(); ++n) {
      const LoggedCandidate& c = cands[n];
      const bool missing = n < 56;
      EXPECT_EQ(c.lo, 0);
      EXPECT_EQ(c.hi, p.count - 1);
      ASSERT_EQ(c.formers.size(), missing ? 2u : 1u);
      ASSERT_EQ(c.reads.size(), missing ? 6u : 3u);
      // The horizontal velocity: gx - 3 .. gx + 3 in the outer loop.
      const int u = 3 + static_cast<int>(missing ? n / 8 : (n - 56) / 5) - 3;
      for (std::size_t pair = 0; pair < c.reads.size() / 3; ++pair) {
        // Reads come in triples: the work origin of the compared image, then the earlier and the
        // later field.
        const CandidateRead &M = c.reads[3 * pair], &A = c.reads[3 * pair + 1], &B = c.reads[3 * pair + 2];
        EXPECT_EQ(M.x, 28);
        EXPECT_EQ(M.y, 18);
        const int ta = time(index(A)), tb = time(index(B));
        EXPECT_EQ(ta, -tb) << n;
        EXPECT_LT(ta, 0);
        const int ax = A.x - 28, ay = A.y - 18, bx = B.x - 28, by = B.y - 18;
        EXPECT_EQ(ax, ta * u) << n;
        EXPECT_EQ(ax + bx, 0) << n;
        // Rows: fields of the centre's parity lie on its rows, the others half a row below; the partner pair and the
        // existing-line pairs are symmetric about the centre row, the value pair about the missing line below it.
        const bool sameParity = ta % 2 == 0;
        const double rowA = ay + (sameParity ? 0.0 : 0.5), rowB = by + (sameParity ? 0.0 : 0.5);
        const bool aboutMissingLine = missing && pair == 1;
        EXPECT_EQ(rowA + rowB, aboutMissingLine ? 1.0 : 0.0) << n << " pair " << pair;
      }
      if (missing) {
        EXPECT_EQ(index(c.reads[0]), 0);
        EXPECT_EQ(std::string(c.formers[0]), "pairCostRows_8u");
        EXPECT_EQ(std::string(c.formers[1]), "pairCandidateAdd_8uP3");
        // The estimate is read from the lines output buffer itself.
        EXPECT_EQ(c.reads[3].image, lines.view.data[0]);  // the value pair is compared with the first estimate
      } else {
        EXPECT_EQ(std::string(c.formers[0]), "pairCandidate_8uP3");
        EXPECT_EQ(index(c.reads[0]), 0);
      }
    }
  }
}

TEST(FieldDeinterlace9, FlatFieldsComeOutFlat) {
  NineFields s(60, 40, 0, 0, 12, true);
  TestFrame<u8> field(60, 40), lines(60, 40);
  ASSERT_EQ(run(s, &field.view, &lines.view, Params{}), 1);
  for (const auto* out : {&field, &lines}) {
    const auto got = out->ref();
    for (int p = 0; p < 3; ++p)
      for (const int v : got[p].v) ASSERT_EQ(v, 60 + 50 * p);
  }
}

TEST(FieldDeinterlace9, ResultsDoNotDependOnWhatFreshMemoryHeld) {
  ref::Frame results[2][2];
  for (int run_ = 0; run_ < 2; ++run_) {
    // New blocks are filled with 0x00 in the first run and 0xff in the second, so any unset value
    // read changes the output.
    prim::hooks::fillNewBlocks(run_ == 0 ? 0x00 : 0xff);
    NineFields s(62, 40, -1, 1, 13);
    ScopedImg<PIMG3<u8>> field, lines;
    allocImg3(field.get(), makeSize(62, 40));
    allocImg3(lines.get(), makeSize(62, 40));
    Params p;
    p.count = 8;
    p.diagnostic = 1;
    p.e = p.f = 200.f;  // wide tables: an empty slot would weigh if its value mattered
    ASSERT_EQ(run(s, field.get(), lines.get(), p), 1);
    results[run_][0] = ref::fromRecord(*field);
    results[run_][1] = ref::fromRecord(*lines);
  }
  // -1 turns the filling off again.
  prim::hooks::fillNewBlocks(-1);
  for (int o = 0; o < 2; ++o)
    for (int p = 0; p < 3; ++p) EXPECT_EQ(results[0][o][p].v, results[1][o][p].v) << o << " " << p;
}

TEST(FieldDeinterlace9, TheConfidenceMapGoesIntoCrOfTheWorkRegionOfBothOutputs) {
  NineFields s(64, 42, 1, -1, 14);
  TestFrame<u8> f0(64, 42), l0(64, 42), f1(64, 42), l1(64, 42);
  Params p;
  ASSERT_EQ(run(s, &f0.view, &l0.view, p), 1);
  p.diagnostic = 1;
  ASSERT_EQ(run(s, &f1.view, &l1.view, p), 1);
  const RefOut want = refDeinterlace(s, p);
  for (const auto& pr : {std::pair{&f0, &f1}, std::pair{&l0, &l1}}) {
    const auto a = pr.first->ref(), b = pr.second->ref();
    EXPECT_EQ(a[0].v, b[0].v);
    EXPECT_EQ(a[1].v, b[1].v);
    for (int y = 0; y < 42; ++y)
      for (int x = 0; x < 64; ++x) {
        // The work region of a 64x42 frame is columns 28..35 and rows 18..23.
        const bool inside = x >= 28 && y >= 18 && x < 36 && y < 24;
        if (!inside)
          EXPECT_EQ(a[2].at(x, y), b[2].at(x, y));
        else
          EXPECT_EQ(b[2].at(x, y), want.lines[2].at(x, y));
      }
  }
}

TEST(FieldDeinterlace9, OutsideTheWorkRegionTheFirstEstimateAndTheCentreRemain) {
  NineFields s(64, 42, 1, 0, 15);
  TestFrame<u8> field(64, 42), lines(64, 42);
  ASSERT_EQ(run(s, &field.view, &lines.view, Params{}), 1);
  Params off;
  off.e = off.f = 0.f;
  const RefOut plain = refDeinterlace(s, off);
  const auto f = field.ref(), l = lines.ref();
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < 42; ++y)
      for (int x = 0; x < 64; ++x)
        if (x < 28 || y < 18 || x >= 36 || y >= 24) {
          ASSERT_EQ(f[p].at(x, y), plain.field[p].at(x, y));
          ASSERT_EQ(l[p].at(x, y), plain.lines[p].at(x, y));
        }
}

}  // namespace
