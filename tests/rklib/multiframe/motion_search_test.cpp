/*
 * Tests the block motion searches in rklib against smooth textures cropped at known shifts and
 * against a brute-force reference search. Each test builds integer luma planes, loads them through
 * Frames into PIMG or PIMG3 records of the chosen sample type, and calls the library through the
 * eight, sequence and each wrappers. The expected answers come from reachable(), the step-2 coarse
 * grid plus the diagonal neighbours of its points, or from referenceSearch, which repeats the
 * search's tie-breaking order. Further tests cover constant content, empty ranges, degenerate
 * frame counts and reads outside the frame in debug builds.
 */
#include "rklib/src/multiframe/motion_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using Displacement = std::pair<int, int>;

// A luma plane as plain integers.
struct Plane {
  // Samples are stored row-major in v, which must hold width * height values.
  int width = 0, height = 0;
  std::vector<int> v;
  // No bounds check: callers keep x in [0, width) and y in [0, height).
  int at(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
  // Copies a w x h window whose top-left is (x0, y0); the window must lie inside this plane.
  Plane crop(int x0, int y0, int w, int h) const {
    Plane p{w, h, std::vector<int>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.v[static_cast<std::size_t>(y) * w + x] = at(x0 + x, y0 + y);
    return p;
  }
};

// Random texture smoothed by two box passes of radius 2 on each axis and stretched to 0..255: the cost of a
// displacement then grows with its distance from the true one, so the coarse grid lands next to it.
Plane smoothTexture(int w, int h, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  std::vector<double> a(static_cast<std::size_t>(w) * h), b(a.size());
  for (auto& s : a) s = rng.uniform();
  const auto box = [&](const std::vector<double>& in, std::vector<double>& out, bool rows) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int t = -2; t <= 2; ++t) {
          // A pass along rows moves only x and a pass along columns moves only y; clamping repeats
          // the edge sample so border pixels still average five values.
          const int xx = rows ? std::clamp(x + t, 0, w - 1) : x, yy = rows ? y : std::clamp(y + t, 0, h - 1);
          sum += in[static_cast<std::size_t>(yy) * w + xx];
        }
        out[static_cast<std::size_t>(y) * w + x] = sum / 5;
      }
  };
  for (int pass = 0; pass < 2; ++pass) {
    box(a, b, true);
    box(b, a, false);
  }
  const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
  Plane p{w, h, std::vector<int>(a.size())};
  // Rescales linearly so the smallest sample maps to 0 and the largest to 255, rounding to
  // nearest.
  for (std::size_t i = 0; i < a.size(); ++i) p.v[i] = static_cast<int>((a[i] - *lo) / (*hi - *lo) * 255 + 0.5);
  return p;
}

// Independent uniform noise from rng.uniformInt(lo, hi), the same for the same seed.
Plane randomPlane(int w, int h, int lo, int hi, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  Plane p{w, h, std::vector<int>(static_cast<std::size_t>(w) * h)};
  for (auto& s : p.v) s = rng.uniformInt(lo, hi);
  return p;
}

// Frames as records of one sample type and layout; sample values are the plane's times `scale` plus `offset`
// (16-bit content may be negative). Three-plane frames get unrelated noise in planes 1 and 2.
template <class Record>
class Frames {
 public:
  // records_ receives a copy of each loaded record, so data() yields one contiguous array in lumas
  // order for the sequence and each searches.
  explicit Frames(const std::vector<Plane>& lumas, int scale = 1, int offset = 0)
      : owners_(lumas.size()), records_(lumas.size()) {
    for (std::size_t i = 0; i < lumas.size(); ++i) {
      // Overload resolution on the owner's pointer type picks the one-plane or three-plane loader;
      // seed 100 + i gives each frame its own deterministic noise in planes 1 and 2.
      load(owners_[i].get(), lumas[i], scale, offset, 100 + i);
      records_[i] = *owners_[i];
    }
  }
  const Record* data() const { return records_.data(); }
  const Record* operator[](std::size_t i) const { return &records_[i]; }

 private:
  template <class T>
  static void load(PIMG<T>* img, const Plane& p, int scale, int offset, std::uint64_t) {
    // Plane 0 takes the luma scaled and offset; the cast to T is unchecked, so scale and offset
    // must keep values inside T's range.
    allocImg(img, makeSize(p.width, p.height));
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) img->row(y)[x] = static_cast<T>(p.at(x, y) * scale + offset);
  }
  template <class T>
  static void load(PIMG3<T>* img, const Plane& p, int scale, int offset, std::uint64_t seed) {
    allocImg3(img, makeSize(p.width, p.height));
    qvtest::Rng rng(seed);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        img->row(0, y)[x] = static_cast<T>(p.at(x, y) * scale + offset);
        // Planes 1 and 2 are noise unrelated to the luma, so a search that used them would miss
        // the expected displacement.
        img->row(1, y)[x] = static_cast<T>(rng.uniformInt(0, 255));
        img->row(2, y)[x] = static_cast<T>(rng.uniformInt(0, 255));
      }
  }
  std::vector<ScopedImg<Record>> owners_;
  std::vector<Record> records_;
};

// ---- the members, by record type

Displacement eight(const Frames<PIMG<unsigned char>>& f, int x, int y, ImgSize s, int rx, int ry) {
  // 99 lies outside every range tested, so an output the call never writes shows up as a mismatch.
  int dx = 99, dy = 99;
  // The ten frames are passed in record order: A, B, F-1 to F-4, F+1 to F+4.
  EXPECT_EQ(searchMotion8_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], x, y, &s, rx, ry, &dx, &dy),
            1);
  return {dx, dy};
}
Displacement eight(const Frames<PIMG<short>>& f, int x, int y, ImgSize s, int rx, int ry) {
  int dx = 99, dy = 99;
  EXPECT_EQ(searchMotion8_16s(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], x, y, &s, rx, ry, &dx, &dy),
            1);
  return {dx, dy};
}
Displacement eight(const Frames<PIMG3<unsigned char>>& f, int x, int y, ImgSize s, int rx, int ry) {
  int dx = 99, dy = 99;
  EXPECT_EQ(searchMotion8_8uP3(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], x, y, &s, rx, ry, &dx, &dy),
            1);
  return {dx, dy};
}

template <class Record>
Displacement sequence(const Frames<Record>& f, int n, int x, int y, ImgSize s, int rx, int ry) {
  int dx = 99, dy = 99;
  // Stays 0 when Record matches none of the four types, so the EXPECT_EQ below fails and the test
  // does not pass silently.
  int r = 0;
  if constexpr (std::is_same_v<Record, PIMG<unsigned char>>)
    r = searchMotionSeq_8u(f.data(), n, x, y, &s, rx, ry, &dx, &dy);
  if constexpr (std::is_same_v<Record, PIMG<short>>) r = searchMotionSeq_16s(f.data(), n, x, y, &s, rx, ry, &dx, &dy);
  if constexpr (std::is_same_v<Record, PIMG3<unsigned char>>)
    r = searchMotionSeq_8uP3(f.data(), n, x, y, &s, rx, ry, &dx, &dy);
  if constexpr (std::is_same_v<Record, PIMG3<short>>)
    r = searchMotionSeq_16sP3(f.data(), n, x, y, &s, rx, ry, &dx, &dy);
  EXPECT_EQ(r, 1);
  return {dx, dy};
}

template <class Record>
std::vector<Displacement> each(const Frames<Record>& f, int n, int x, int y, ImgSize s, int rx, int ry) {
  // One output per frame of the 2n + 1 sequence, including the reference frame at index n.
  std::vector<int> dx(2 * n + 1, 99), dy(2 * n + 1, 99);
  int r = 0;
  if constexpr (std::is_same_v<Record, PIMG3<unsigned char>>)
    r = searchMotionEach_8uP3(f.data(), n, x, y, &s, rx, ry, dx.data(), dy.data());
  if constexpr (std::is_same_v<Record, PIMG3<short>>)
    r = searchMotionEach_16sP3(f.data(), n, x, y, &s, rx, ry, dx.data(), dy.data());
  EXPECT_EQ(r, 1);
  std::vector<Displacement> out;
  for (int e = 0; e <= 2 * n; ++e) out.emplace_back(dx[e], dy[e]);
  return out;
}

// ---- the reachable displacements: the step-2 grid and the diagonal neighbours of its points

std::vector<int> gridOf(int range) {
  std::vector<int> g;
  // Odd offsets from the top of the range: range 4 gives -3, -1, 1, 3, range 3 gives -2, 0, 2,
  // range 1 gives 0, and a range of 0 or below gives an empty grid.
  for (int v = 1 - range; v < range; v += 2) g.push_back(v);
  return g;
}

std::vector<Displacement> reachable(int rx, int ry) {
  std::vector<Displacement> out;
  for (int gy : gridOf(ry))
    for (int gx : gridOf(rx)) {
      // The diagonals of neighbouring grid points overlap, which sort and unique remove below; an
      // empty grid gives an empty set.
      out.emplace_back(gx, gy);
      for (int sy : {-1, 1})
        for (int sx : {-1, 1}) out.emplace_back(gx + sx, gy + sy);
    }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// ---- every reachable displacement is found on shifted crops of a smooth texture

constexpr int kBlock = 32;

// With range 4 the search reaches exactly the 41 displacements of equal parity within 4: a scene moving by one of
// them gives it, and no scene moving by any displacement within 4 gives a displacement outside them.
TEST(MotionSearch, RangeFourReachesEveryPairOfEqualParityAndNoOther) {
  const auto r = reachable(4, 4);
  // For range 4: 16 grid points with both coordinates odd, plus 25 diagonals with both coordinates
  // even in -4..4, giving 41.
  EXPECT_EQ(r.size(), 41u);
  for (const auto& [dx, dy] : r) {
    EXPECT_LE(std::abs(dx), 4);
    EXPECT_LE(std::abs(dy), 4);
    EXPECT_EQ((dx + dy) % 2, 0);
  }
  // frame = 42 and texture = 54; with k and d each in -4..4 the crop origin 6 - k d stays in
  // 2..10, inside 54 - 42.
  const int n = 1, margin = 5, frame = kBlock + 2 * margin, origin = 6, texture = frame + 2 * origin;
  const Plane t = smoothTexture(texture, texture, 5);
  std::vector<Displacement> found;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      std::vector<Plane> lumas;
      // Frame k is the crop at origin - k d, so the reference block at (margin, margin) appears at
      // (margin + k dx, margin + k dy) in frame k.
      for (int k = -n; k <= n; ++k) lumas.push_back(t.crop(origin - k * dx, origin - k * dy, frame, frame));
      const Frames<PIMG<unsigned char>> f(lumas);
      const Displacement got = sequence(f, n, margin, margin, makeSize(kBlock, kBlock), 4, 4);
      // Mixed-parity shifts are not reachable, so only their presence among the reachable set is
      // checked, through found.
      if ((dx + dy) % 2 == 0) EXPECT_EQ(got, Displacement(dx, dy));
      found.push_back(got);
    }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // found equals r: every reachable shift was returned for itself, and no shift ever produced a
  // result outside r.
  EXPECT_EQ(found, r);
}

// Frame k steps later is the crop at origin - k d, so its block at (x + k dx, y + k dy) is the reference block.
template <class Record>
void checkEightNeighbour(int scale, int offset) {
  // A margin of 17 covers the largest reach, 4 frames times a component of 4 = 16; an origin of 24
  // keeps every crop inside the texture.
  const int margin = 17, frame = kBlock + 2 * margin, origin = 24, texture = frame + 2 * origin;
  const Plane even = smoothTexture(texture, texture, 1), odd = smoothTexture(texture, texture, 2);
  for (const auto& d : reachable(4, 4)) {
    const auto at = [&](int k) {
      return ((k % 2) ? odd : even).crop(origin - k * d.first, origin - k * d.second, frame, frame);
    };
    // A, B, F-1 .. F-4, F+1 .. F+4: odd distances match B, even ones A.
    const Frames<Record> f(
        {at(0), odd.crop(origin, origin, frame, frame), at(-1), at(-2), at(-3), at(-4), at(1), at(2), at(3), at(4)},
        scale, offset);
    // Two unrelated textures make a search that compared odd distances against A, or even ones
    // against B, give the wrong displacement.
    EXPECT_EQ(eight(f, margin, margin, makeSize(kBlock, kBlock), 4, 4), d);
  }
}

TEST(MotionSearch, EightNeighbourFindsEveryReachableDisplacement) {
  checkEightNeighbour<PIMG<unsigned char>>(1, 0);
  checkEightNeighbour<PIMG<short>>(1, 0);
  // Maps 0..255 to -25000..26000, which exercises negative and large 16-bit samples.
  checkEightNeighbour<PIMG<short>>(200, -25000);
  checkEightNeighbour<PIMG3<unsigned char>>(1, 0);
}

template <class Record>
void checkSequence(int n, int rx, int ry) {
  // n * 4 is the largest shift, n frames times a component of 4; with n = 3 the margin is 13 and
  // the origin 14.
  const int margin = n * 4 + 1, frame = kBlock + 2 * margin, origin = n * 4 + 2, texture = frame + 2 * origin;
  const Plane t = smoothTexture(texture, texture, 3);
  for (const auto& d : reachable(rx, ry)) {
    std::vector<Plane> lumas;
    for (int k = -n; k <= n; ++k) lumas.push_back(t.crop(origin - k * d.first, origin - k * d.second, frame, frame));
    const Frames<Record> f(lumas);
    EXPECT_EQ(sequence(f, n, margin, margin, makeSize(kBlock, kBlock), rx, ry), d) << "n " << n;
  }
}

TEST(MotionSearch, SequenceFindsEveryReachableDisplacement) {
  checkSequence<PIMG<unsigned char>>(3, 4, 4);
  checkSequence<PIMG<short>>(3, 4, 4);
  checkSequence<PIMG3<unsigned char>>(2, 4, 4);
  checkSequence<PIMG3<short>>(1, 4, 4);
  checkSequence<PIMG3<unsigned char>>(3, 4, 3);  // grid {-2, 0, 2} vertically
}

template <class Record>
void checkEach() {
  // Each frame is shifted once by its own displacement and not by k times it, since the searches
  // are independent.
  const int n = 2, margin = 5, frame = kBlock + 2 * margin, origin = 6, texture = frame + 2 * origin;
  const Plane t = smoothTexture(texture, texture, 4);
  const auto all = reachable(4, 4);
  // Successive batches begin 4 entries apart in the reachable list; the modulo wraps the last
  // batch back to the start.
  for (std::size_t first = 0; first < all.size(); first += 4) {
    std::vector<Plane> lumas;
    std::vector<Displacement> expected;
    for (int e = 0; e <= 2 * n; ++e) {
      // The reference frame in the middle is expected to report (0, 0) and is not searched.
      const Displacement d = e == n ? Displacement{0, 0} : all[(first + e) % all.size()];
      expected.push_back(d);
      lumas.push_back(t.crop(origin - d.first, origin - d.second, frame, frame));
    }
    const Frames<Record> f(lumas);
    EXPECT_EQ(each(f, n, margin, margin, makeSize(kBlock, kBlock), 4, 4), expected);
  }
}

TEST(MotionSearch, IndependentMembersFindEveryFramesDisplacement) {
  checkEach<PIMG3<unsigned char>>();
  checkEach<PIMG3<short>>();
}

// ---- ties, empty ranges and degenerate sequences

TEST(MotionSearch, ConstantBlockGivesTheFirstGridPoint) {
  const int frame = 44;  // a margin of 18 around the 8 x 6 block at (18, 18)
  const Plane flat{frame, frame, std::vector<int>(frame * frame, 77)};
  const Frames<PIMG<unsigned char>> f8(std::vector<Plane>(10, flat));
  const Frames<PIMG<short>> f16(std::vector<Plane>(10, flat));
  // Seven frames make a sequence with n = 3.
  const Frames<PIMG3<unsigned char>> f3(std::vector<Plane>(7, flat));
  const ImgSize block = makeSize(8, 6);
  const int ranges[][2] = {{4, 4}, {3, 2}, {1, 4}, {2, 1}};
  for (const auto& r : ranges) {
    // With every cost equal the first grid point wins. For ranges (3, 2) it is (-2, -1), and for
    // (1, 4) it is (0, -3).
    const Displacement first{1 - r[0], 1 - r[1]};
    EXPECT_EQ(eight(f8, 18, 18, block, r[0], r[1]), first);
    EXPECT_EQ(eight(f16, 18, 18, block, r[0], r[1]), first);
    EXPECT_EQ(sequence(f3, 3, 18, 18, block, r[0], r[1]), first);
    const auto e = each(f3, 3, 18, 18, block, r[0], r[1]);
    // Index 3 is the reference frame, which reports (0, 0).
    for (int i = 0; i < 7; ++i) EXPECT_EQ(e[i], i == 3 ? Displacement(0, 0) : first);
  }
}

TEST(MotionSearch, RangeZeroEvaluatesOnlyTheDiagonalsOfTheOrigin) {
  const int frame = 30;
  const Plane flat{frame, frame, std::vector<int>(frame * frame, 5)};
  const Frames<PIMG<unsigned char>> f(std::vector<Plane>(10, flat));
  const ImgSize block = makeSize(6, 6);
  // Range 0 gives an empty grid, so only the diagonals of the origin are costed, and on flat
  // content the first of them, (-1, -1), wins.
  EXPECT_EQ(eight(f, 12, 12, block, 0, 0), Displacement(-1, -1));
  EXPECT_EQ(eight(f, 12, 12, block, 0, 4), Displacement(-1, -1));
  // A negative range also gives an empty grid, in each axis independently.
  EXPECT_EQ(eight(f, 12, 12, block, -2, 3), Displacement(-1, -1));
  // A cheaper diagonal is taken, never the origin itself.
  const Plane t = smoothTexture(60, 60, 5);
  const Displacement d{1, -1};
  std::vector<Plane> lumas;
  // The three crops move the scene by (1, -1) per frame; 10 + k d stays in 9..11, inside 60 - 30.
  for (int k = -1; k <= 1; ++k) lumas.push_back(t.crop(10 - k * d.first, 10 - k * d.second, frame, frame));
  const Frames<PIMG<unsigned char>> moving(lumas);
  EXPECT_EQ(sequence(moving, 1, 8, 8, makeSize(14, 14), 0, 0), d);
}

TEST(MotionSearch, SequenceOfOneFrameGivesTheFirstGridPoint) {
  const Plane noise = randomPlane(20, 20, 0, 255, 6);
  const Frames<PIMG<short>> f({noise});
  // With no pairs every cost is zero, so the first grid point is returned: gridOf(4) begins at -3
  // and gridOf(3) at -2.
  EXPECT_EQ(sequence(f, 0, 5, 5, makeSize(10, 10), 4, 3), Displacement(-3, -2));
  const Frames<PIMG3<unsigned char>> f3({noise});
  const auto e = each(f3, 0, 5, 5, makeSize(10, 10), 4, 4);
  EXPECT_EQ(e, std::vector<Displacement>{Displacement(0, 0)});
  int untouched = 42;
  // With n = -1 the call returns 1 and writes nothing, even with a null size pointer.
  EXPECT_EQ(searchMotionEach_8uP3(f3.data(), -1, 5, 5, nullptr, 4, 4, &untouched, &untouched), 1);
  EXPECT_EQ(untouched, 42);
}

// ---- a reference search over random content with many equal costs

std::int64_t sad(const Plane& a, int ax, int ay, const Plane& b, int bx, int by, ImgSize s) {
  // Accumulates in 64 bits; both windows must lie inside their planes.
  std::int64_t sum = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) sum += std::abs(a.at(ax + x, ay + y) - b.at(bx + x, by + y));
  return sum;
}

template <class Cost>
Displacement referenceSearch(int rx, int ry, Cost cost) {
  std::int64_t best = INT64_MAX;
  Displacement found{0, 0};
  // Row-major over the grid, y outer and x inner; a strict < keeps the earliest of equal costs.
  for (int gy : gridOf(ry))
    for (int gx : gridOf(rx))
      if (cost(gx, gy) < best) {
        // An empty grid leaves best at INT64_MAX and found at (0, 0), so the first diagonal of the
        // origin is then always taken.
        best = cost(gx, gy);
        found = {gx, gy};
      }
  const Displacement centre = found;
  // Only the winner's four diagonals are tried, in this order; a strict < lets the grid point keep
  // a tie against its diagonals.
  for (const auto& [sx, sy] : {Displacement{-1, -1}, Displacement{1, -1}, Displacement{-1, 1}, Displacement{1, 1}})
    if (cost(centre.first + sx, centre.second + sy) < best) {
      best = cost(centre.first + sx, centre.second + sy);
      found = {centre.first + sx, centre.second + sy};
    }
  return found;
}

TEST(MotionSearch, MembersAgreeWithAReferenceSearchAndSixteenBitsWithEightBits) {
  // At range 4 the reach is 16, so windows run from x - 16 = 4 to x + 16 + 7 = 43, inside 48; the
  // same holds for y.
  const int frame = 48, x = 20, y = 21;
  const ImgSize block = makeSize(7, 5);
  int trial = 0;
  // 6 x 4 = 24 trials; rx of -1 and 0 and ry of 0 give empty grids along that axis.
  for (const int rx : {-1, 0, 1, 2, 3, 4})
    for (const int ry : {0, 1, 3, 4}) {
      ++trial;
      // Three levels only, so that many candidates cost the same.
      std::vector<Plane> p;
      // Values come from uniformInt(0, 2); the seed depends on trial and frame, so every plane
      // differs.
      for (int i = 0; i < 10; ++i) p.push_back(randomPlane(frame, frame, 0, 2, 1000 * trial + i));
      const Frames<PIMG<unsigned char>> f8(p);
      const Frames<PIMG<short>> f16(p);
      const Frames<PIMG3<unsigned char>> f3(p);
      const Frames<PIMG3<short>> f3s(p);
      // Eight-neighbour: frames 2..5 are F-1..F-4, 6..9 are F+1..F+4; odd distances against B (1), even against A (0).
      const auto eightCost = [&](int dx, int dy) {
        std::int64_t c = 0;
        for (int k = 1; k <= 4; ++k) {
          // k odd selects B (p[1]), k even selects A (p[0]).
          const Plane& ref = p[k % 2];
          // Frames before the reference are searched in the opposite direction, at x - k dx.
          c += sad(ref, x, y, p[1 + k], x - k * dx, y - k * dy, block);
          c += sad(ref, x, y, p[5 + k], x + k * dx, y + k * dy, block);
        }
        return c;
      };
      const Displacement e = referenceSearch(rx, ry, eightCost);
      EXPECT_EQ(eight(f8, x, y, block, rx, ry), e) << rx << " " << ry;
      // Same planes and same expected displacement, so 8-bit, 16-bit and three-plane records must
      // tie-break identically.
      EXPECT_EQ(eight(f16, x, y, block, rx, ry), e);
      EXPECT_EQ(eight(f3, x, y, block, rx, ry), e);
      // Sequence of 2n + 1 = 7 frames: n - k before n + k.
      const int n = 3;
      const auto seqCost = [&](int dx, int dy) {
        std::int64_t c = 0;
        for (int k = 1; k <= n; ++k) {
          // p[n] is the reference; p[n - k] lies k frames before it and p[n + k] k frames after.
          c += sad(p[n], x, y, p[n - k], x - k * dx, y - k * dy, block);
          c += sad(p[n], x, y, p[n + k], x + k * dx, y + k * dy, block);
        }
        return c;
      };
      const Displacement s = referenceSearch(rx, ry, seqCost);
      EXPECT_EQ(sequence(f8, n, x, y, block, rx, ry), s);
      EXPECT_EQ(sequence(f16, n, x, y, block, rx, ry), s);
      EXPECT_EQ(sequence(f3, n, x, y, block, rx, ry), s);
      EXPECT_EQ(sequence(f3s, n, x, y, block, rx, ry), s);
      // Independent, n = 4 over the first nine frames.
      const auto e8 = each(f3, 4, x, y, block, rx, ry);
      const auto e16 = each(f3s, 4, x, y, block, rx, ry);
      for (int i = 0; i < 9; ++i) {
        // Each frame is compared directly with p[4] at one step of its own displacement.
        const Displacement expected = i == 4 ? Displacement{0, 0} : referenceSearch(rx, ry, [&](int dx, int dy) {
          return sad(p[4], x, y, p[i], x + dx, y + dy, block);
        });
        EXPECT_EQ(e8[i], expected) << "frame " << i;
        EXPECT_EQ(e16[i], expected) << "frame " << i;
      }
    }
}

#ifndef NDEBUG
TEST(MotionSearchDeathTest, ReadWindowOutsideItsFrameIsCaughtInDebugBuilds) {
  // The threadsafe style runs the death statement in a fresh process re-executing the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Plane flat{20, 20, std::vector<int>(400, 1)};
  const Frames<PIMG<unsigned char>> f(std::vector<Plane>(3, flat));
  const ImgSize block = makeSize(10, 10);
  int dx = 0, dy = 0;
  // A margin of 4 is enough for range 4 with one frame on each side; with range 5 the first grid point (-4, -4)
  // wins on flat content and its diagonal (-5, -5) reaches outside.
  EXPECT_EQ(searchMotionSeq_8u(f.data(), 1, 4, 4, &block, 4, 4, &dx, &dy), 1);
  // The child process must die with output containing "windowInside".
  EXPECT_DEATH(searchMotionSeq_8u(f.data(), 1, 4, 4, &block, 5, 5, &dx, &dy), "windowInside");
}
#endif

}  // namespace
