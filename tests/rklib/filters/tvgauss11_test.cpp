/*
 * Tests the Gaussian filters from tvgauss11.h: gauss9 for 8u and 16s in caller-work, allocating
 * and three-plane forms, guassFilter and gaussVarLen_P3 on three float planes, gaussVarLen_32f,
 * gauss7_32f and gauss17_32f. separableReference convolves the vertical taps, then the horizontal
 * taps, with qvtest::convolveRegion, keeping samples a kernel cannot reach. The tests compare
 * against it with integer tap tables, check impulse responses, the sigma cutoff near 0.4, flat
 * images, small buffers, thread-count independence and return codes. They also check that neither
 * fresh work memory nor failed allocations change results.
 */
#include "rklib/src/filters/tvgauss11.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "tests/support/filter_reference.h"
#include "tests/support/pimg_samples.h"
#include "tests/support/random_image.h"
#include "tests/support/threads.h"

using namespace rklib;

namespace {

using qvtest::fillRandom;
using qvtest::fillRandom3;
using qvtest::pixels;
using qvtest::pixels3;
using qvtest::planeOf;

// The separable result the filters promise: the rows the vertical kernel cannot reach are the source rows,
// the columns the horizontal kernel cannot reach keep the image's values.
template <class T, class W>
std::vector<T> separableReference(const std::vector<T>& in, int w, int h, const std::vector<W>& ty, int dy,
                                  const std::vector<W>& tx, int dx) {
  // Row step in bytes for w tightly packed samples, shared by both vectors.
  const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(w) * sizeof(T);
  // Both start as copies, so rows and columns the kernels cannot reach keep the input values.
  std::vector<T> work = in, out = in;
  if (!ty.empty()) {
    // The anchor is half the tap count. Nine taps give a = 4, so rows 4 to h-5 (h - 8 rows) are
    // filtered.
    const int a = static_cast<int>(ty.size() / 2);
    qvtest::convolveRegion(in.data() + a * w, step, work.data() + a * w, step, prim::Size{w, h - 2 * a}, ty.data(),
                           static_cast<int>(ty.size()), a, dy, true);
  }
  // An empty horizontal tap list means a vertical-only result.
  if (tx.empty()) return work;
  const int a = static_cast<int>(tx.size() / 2);
  // The horizontal pass reads the vertically filtered work, covering all h rows and columns a to
  // w-a-1.
  qvtest::convolveRegion(work.data() + a, step, out.data() + a, step, prim::Size{w - 2 * a, h}, tx.data(),
                         static_cast<int>(tx.size()), a, dx, false);
  return out;
}

// Each divisor equals its tap sum, e.g. 2*(5+69+310)+512 = 1280 and 2*(69+166+310+451)+512 = 2504,
// so a flat image keeps its value.
const std::vector<int> kTaps1 = {0, 5, 69, 310, 512, 310, 69, 5, 0};          // sigma 1.0, divisor 1280
const std::vector<int> kTaps2 = {69, 166, 310, 451, 512, 451, 310, 166, 69};  // sigma 2.0, divisor 2504

template <class T>
void checkGauss9AgainstReference(int (*filter)(PIMG<T>*, float, float, PIMG<T>*), double lo, double hi) {
  // The second case has an empty ty, so no vertical pass runs at sigma 0.3. The third case's sx of
  // 0.4 is given its own taps below.
  const struct {
    float sx, sy;
    std::vector<int> tx, ty;
    int dx, dy;
  } cases[] = {
      {1.0f, 2.0f, kTaps1, kTaps2, 1280, 2504}, {2.0f, 0.3f, kTaps2, {}, 2504, 1}, {0.4f, 1.0f, {}, kTaps1, 1, 1280}};
  for (const auto& c : cases) {
    ScopedImg<PIMG<T>> img, work;
    allocImg(img.get(), makeSize(37, 23));
    allocImg(work.get(), makeSize(41, 30));  // larger than the image, used as it is
    fillRandom(*img, lo, hi, 7);
    // Work starts with random data, so a filter that read unwritten work samples would drift from
    // the reference.
    fillRandom(*work, lo, hi, 8);
    const auto in = pixels(*img);
    std::vector<int> tx = c.tx;
    // At exactly 0.4 the horizontal pass still runs, with nonzero taps 22, 512, 22, whose sum is
    // the 556 divisor.
    if (c.sx == 0.4f) tx = {0, 0, 0, 22, 512, 22, 0, 0, 0};
    const int dx = c.sx == 0.4f ? 556 : c.dx;
    ASSERT_EQ(filter(img.get(), c.sx, c.sy, work.get()), 1);
    EXPECT_EQ(pixels(*img), separableReference(in, 37, 23, c.ty, c.dy, tx, dx)) << c.sx << " " << c.sy;
  }
}

TEST(Gauss9, MatchesSeparableReferenceWithPrintedTaps) {
  checkGauss9AgainstReference<unsigned char>(gauss9_8u, 0, 256);
  checkGauss9AgainstReference<short>(gauss9_16s, -32768, 32768);
}

// The impulse amplitude equals the divisor, so each output is exactly a tap: 1280 * 310 / 1280 =
// 310.
TEST(Gauss9, ImpulseResponsesAreTheTaps) {
  const struct {
    float sigma;
    std::vector<int> taps;
    short amplitude;
  } cases[] = {{1.0f, kTaps1, 1280}, {2.0f, kTaps2, 2504}, {0.4f, {0, 0, 0, 22, 512, 22, 0, 0, 0}, 556}};
  for (const auto& c : cases) {
    for (bool vertical : {true, false}) {
      ScopedImg<PIMG<short>> img, work;
      allocImg_16s(img.get(), 21, 21);
      EXPECT_EQ(setImg_16s(0, img.get()), prim::kOk);
      initImg(work.get());
      img->row(10)[10] = c.amplitude;
      // Sigma 0.1 switches off the other axis, so the response spreads along one axis only.
      ASSERT_EQ(gauss9_16s(img.get(), vertical ? 0.1f : c.sigma, vertical ? c.sigma : 0.1f, work.get()), 1);
      for (int k = -4; k <= 4; ++k) {
        const short got = vertical ? img->row(10 + k)[10] : img->row(10)[10 + k];
        EXPECT_EQ(got, c.taps[k + 4]) << c.sigma << " offset " << k;
      }
    }
  }
}

TEST(Gauss9, ThreePlaneMembersFilterEachPlaneWithItsOwnSigmas) {
  // Plane 1's horizontal sigma of 0.2 turns off its horizontal pass, while plane 2's vertical
  // sigma of 0.3 turns off its vertical pass.
  const float sx[3] = {1.0f, 0.2f, 2.0f}, sy[3] = {2.0f, 1.5f, 0.3f};
  ScopedImg<PIMG3<short>> img;
  allocImg3_16s(img.get(), 30, 19);
  fillRandom3(*img, -30000, 30000, 3);
  std::vector<short> expected;
  for (int p = 0; p < 3; ++p) {
    ScopedImg<PIMG<short>> plane, work;
    allocImg_16s(plane.get(), 30, 19);
    initImg(work.get());
    // Each plane is filtered alone through gauss9_16s with its own sigmas to build the expected
    // result.
    EXPECT_EQ(prim::copy(img->data[p], img->step, plane->data, plane->step, prim::Size{30, 19}), prim::kOk);
    gauss9_16s(plane.get(), sx[p], sy[p], work.get());
    const auto v = pixels(*plane);
    expected.insert(expected.end(), v.begin(), v.end());
  }
  ScopedImg<PIMG<short>> work;
  initImg(work.get());
  ASSERT_EQ(gauss9_16sP3(img.get(), sx, sy, work.get()), 1);
  EXPECT_EQ(pixels3(*img), expected);
  EXPECT_EQ(work->width, 30);  // an empty work record was given the plane's size
}

TEST(Gauss9, SigmasAtPointFourSwitchTheFilterOff) {
  ScopedImg<PIMG<unsigned char>> img, work;
  allocImg_8u(img.get(), 12, 11);
  allocImg_8u(work.get(), 5, 5);
  fillRandom(*img, 0, 256, 1);
  fillRandom(*work, 0, 256, 2);
  const auto in = pixels(*img), workIn = pixels(*work);
  unsigned char* workData = work->data;
  // The largest float not above 0.4 (0.4f itself lies just above and runs).
  const float atMost = std::nextafter(0.4f, 0.0f);
  // The call must return 0 and leave the image, the work buffer pointer and the work contents
  // unchanged.
  EXPECT_EQ(gauss9_8u(img.get(), atMost, atMost, work.get()), 0);
  EXPECT_EQ(pixels(*img), in);
  EXPECT_EQ(work->data, workData);
  EXPECT_EQ(pixels(*work), workIn);

  // 0.396, 0 and -1, so both axes are off for every plane.
  const float off[3] = {0.4f * 0.99f, 0.0f, -1.0f};
  ScopedImg<PIMG3<short>> img3;
  allocImg3_16s(img3.get(), 10, 10);
  fillRandom3(*img3, -100, 100, 3);
  const auto in3 = pixels3(*img3);
  // A null work image is accepted when nothing is filtered.
  EXPECT_EQ(gauss9_16sP3(img3.get(), off, off, nullptr), 0);
  EXPECT_EQ(gauss9Alloc_16sP3(img3.get(), off, off), 0);
  ScopedImg<PIMG<short>> img16;
  allocImg_16s(img16.get(), 10, 10);
  prim::hooks::failAllocations(1);  // nothing may be allocated either
  EXPECT_EQ(gauss9Alloc_16s(img16.get(), 0.3f, 0.2f), 0);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(pixels3(*img3), in3);

  // The 8-bit three-plane member always goes on: each plane is copied out and back.
  ScopedImg<PIMG3<unsigned char>> img8;
  allocImg3_8u(img8.get(), 10, 9);
  fillRandom3(*img8, 0, 256, 4);
  const auto in8 = pixels3(*img8);
  ScopedImg<PIMG<unsigned char>> work8;
  allocImg_8u(work8.get(), 10, 9);
  EXPECT_EQ(gauss9_8uP3(img8.get(), off, off, work8.get()), 1);
  // The planes are unchanged, yet the call still reports 1.
  EXPECT_EQ(pixels3(*img8), in8);
  // The work image ends holding plane 2, the last plane copied through it.
  EXPECT_EQ(pixels(*work8), pixels(planeOf(*img8, 2)));
}

TEST(Gauss9, FlatImagesStayFlat) {
  // Includes both 16-bit extremes, so the weighted sum divided by the tap sum must return them
  // exactly without overflow.
  for (short value : {short{-32768}, short{-7}, short{0}, short{1234}, short{32767}}) {
    ScopedImg<PIMG<short>> img;
    allocImg_16s(img.get(), 19, 17);
    EXPECT_EQ(setImg_16s(value, img.get()), prim::kOk);
    EXPECT_EQ(gauss9Alloc_16s(img.get(), 1.7f, 0.9f), 1);
    for (short v : pixels(*img)) ASSERT_EQ(v, value);
  }
  ScopedImg<PIMG<unsigned char>> img, work;
  allocImg_8u(img.get(), 19, 17);
  initImg(work.get());
  EXPECT_EQ(setImg_8u(255, img.get()), prim::kOk);
  EXPECT_EQ(gauss9_8u(img.get(), 2.0f, 3.0f, work.get()), 1);
  for (unsigned char v : pixels(*img)) ASSERT_EQ(v, 255);
}

TEST(Gauss9, SmallImagesAndSmallWorkImagesStayInsideTheirBuffers) {
  // Narrower and shorter than the kernel: nothing is filtered along that axis.
  for (int size : {1, 3, 8, 9}) {
    ScopedImg<PIMG<short>> img, work;
    allocImg_16s(img.get(), size, size);
    allocImg_16s(work.get(), 2, 2);  // smaller than the image: reallocated
    fillRandom(*img, -1000, 1000, size);
    const auto in = pixels(*img);
    EXPECT_EQ(gauss9_16s(img.get(), 1.0f, 1.0f, work.get()), 1);
    // A work image smaller than the image is grown to at least the image's size.
    EXPECT_GE(work->width, size);
    // Below 9 samples the 9-tap kernel fits along neither axis. At 9, only the centre row and
    // column can change, so the test checks nothing there.
    if (size < 9) EXPECT_EQ(pixels(*img), in);
  }
}

// Each run allocates its work images afresh with new blocks filled by `fill`, so a result that reads a work
// sample it did not write differs between two fills.
using Member = std::function<std::vector<float>()>;

// Each entry returns its results widened to float, so one loop can compare every element type.
std::vector<std::pair<const char*, Member>> members() {
  const float sx[3] = {1.0f, 2.0f, 0.2f}, sy[3] = {1.3f, 0.3f, 2.5f};
  // Builds a closure for filters that take sigmas and a caller work image; `tag` only supplies the
  // element type T.
  auto oneWork = [](auto filter, auto tag, double lo, double hi, float x, float y) {
    using T = decltype(tag);
    return [=] {
      ScopedImg<PIMG<T>> img, work;
      allocImg(img.get(), makeSize(33, 21));
      fillRandom(*img, lo, hi, 5);
      allocImg(work.get(), makeSize(33, 21));
      filter(img.get(), x, y, work.get());
      const auto v = pixels(*img);
      return std::vector<float>(v.begin(), v.end());
    };
  };
  std::vector<std::pair<const char*, Member>> list = {
      {"gauss9_8u", oneWork(gauss9_8u, (unsigned char)0, 0, 256, 1.0f, 2.0f)},
      {"gauss9_16s", oneWork(gauss9_16s, short{0}, -30000, 30000, 1.0f, 2.0f)},
      {"gauss9_16s vertical only", oneWork(gauss9_16s, short{0}, -30000, 30000, 0.1f, 2.0f)},
      {"gauss9Alloc_16s",
       [] {
         ScopedImg<PIMG<short>> img;
         allocImg_16s(img.get(), 33, 21);
         fillRandom(*img, -30000, 30000, 5);
         gauss9Alloc_16s(img.get(), 0.2f, 1.5f);
         const auto v = pixels(*img);
         return std::vector<float>(v.begin(), v.end());
       }},
      {"gauss9_16sP3 and Alloc",
       [=] {
         ScopedImg<PIMG3<short>> img;
         allocImg3_16s(img.get(), 33, 21);
         fillRandom3(*img, -30000, 30000, 5);
         ScopedImg<PIMG<short>> work;
         allocImg_16s(work.get(), 33, 21);
         gauss9_16sP3(img.get(), sx, sy, work.get());
         // The allocating form runs second with the sigma arrays swapped, on the already filtered
         // planes.
         gauss9Alloc_16sP3(img.get(), sy, sx);
         const auto v = pixels3(*img);
         return std::vector<float>(v.begin(), v.end());
       }},
      {"gauss9_8uP3",
       [=] {
         ScopedImg<PIMG3<unsigned char>> img;
         allocImg3_8u(img.get(), 33, 21);
         fillRandom3(*img, 0, 256, 5);
         ScopedImg<PIMG<unsigned char>> work;
         allocImg_8u(work.get(), 33, 21);
         gauss9_8uP3(img.get(), sx, sy, work.get());
         const auto v = pixels3(*img);
         return std::vector<float>(v.begin(), v.end());
       }},
      {"guassFilter and gaussVarLen_P3",
       [] {
         ScopedImg<PIMG3<float>> src, dst;
         allocImg3_32f(src.get(), 33, 21);
         allocImg3_32f(dst.get(), 33, 21);
         fillRandom3(*src, -1, 1, 5);
         // dst is preset so that any samples the filter leaves alone hold a known value.
         EXPECT_EQ(setImg_32f_P3(0.5f, dst.get()), prim::kOk);
         guassFilter(src.get(), dst.get(), 1.4f);
         ScopedImg<PIMG<float>> work;
         allocImg_32f(work.get(), 33, 21);
         // Filters dst back into src, so both images are returned end to end.
         gaussVarLen_P3(dst.get(), src.get(), 2.0f, work.get());
         auto v = pixels3(*dst);
         const auto w = pixels3(*src);
         v.insert(v.end(), w.begin(), w.end());
         return v;
       }},
      {"gaussVarLen_32f",
       [] {
         ScopedImg<PIMG<float>> img;
         allocImg_32f(img.get(), 33, 21);
         fillRandom(*img, -40000, 40000, 5);
         gaussVarLen_32f(img.get(), 1.0f, 1.0f);
         return pixels(*img);
       }},
      {"gauss7_32f",
       [] {
         ScopedImg<PIMG<float>> img;
         allocImg_32f(img.get(), 33, 21);
         fillRandom(*img, -1, 1, 5);
         gauss7_32f(img.get(), 1.2f, 0.8f);
         return pixels(*img);
       }},
      {"gauss17_32f",
       [] {
         ScopedImg<PIMG<float>> src, dst, work;
         allocImg_32f(src.get(), 37, 29);
         allocImg_32f(dst.get(), 37, 29);
         allocImg_32f(work.get(), 37, 29);
         fillRandom(*src, -1, 1, 5);
         EXPECT_EQ(setImg_32f(3.0f, dst.get()), prim::kOk);
         // Type 3 with a work image the same size as the source.
         gauss17_32f(src.get(), dst.get(), 3, work.get());
         return pixels(*dst);
       }},
  };
  return list;
}

TEST(GaussFilters, ResultsDoNotDependOnWhatFreshWorkImagesHold) {
  for (const auto& [name, run] : members()) {
    prim::hooks::fillNewBlocks(0x00);
    const auto a = run();
    prim::hooks::fillNewBlocks(0xff);  // NaN in floats, -1 in 16-bit samples
    const auto b = run();
    prim::hooks::fillNewBlocks(-1);
    ASSERT_EQ(a.size(), b.size()) << name;
    // Compares bytes rather than values, because == never matches NaN and could hide a difference.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << name;
    // Also rejects NaN, which would appear if 0xff-filled float samples were read.
    for (float v : a) ASSERT_FALSE(std::isnan(v)) << name;
  }
}

TEST(GaussFilters, AllocatingMembersThrowMemoryExceptionBeforeWriting) {
  ScopedImg<PIMG<short>> img16;
  allocImg_16s(img16.get(), 20, 20);
  fillRandom(*img16, -100, 100, 1);
  ScopedImg<PIMG3<short>> img3;
  allocImg3_16s(img3.get(), 20, 20);
  fillRandom3(*img3, -100, 100, 2);
  ScopedImg<PIMG3<float>> f3;
  allocImg3_32f(f3.get(), 20, 20);
  fillRandom3(*f3, -1, 1, 3);
  ScopedImg<PIMG<float>> f;
  allocImg_32f(f.get(), 20, 20);
  fillRandom(*f, -1, 1, 4);
  const float s[3] = {1, 1, 1};
  const auto before16 = pixels(*img16);
  const auto before3 = pixels3(*img3);
  const auto beforeF3 = pixels3(*f3);
  const auto beforeF = pixels(*f);
  // Each call must throw on its first allocation.
  const std::function<void()> calls[] = {[&] { gauss9Alloc_16s(img16.get(), 1, 1); },
                                         [&] { gauss9Alloc_16sP3(img3.get(), s, s); },
                                         [&] { guassFilter(f3.get(), f3.get(), 1); },
                                         [&] { gaussVarLen_32f(f.get(), 1, 1); }, [&] { gauss7_32f(f.get(), 1, 1); }};
  for (const auto& call : calls) {
    prim::hooks::failAllocations(1);
    EXPECT_THROW(call(), MemoryException);
    prim::hooks::failAllocations(0);
  }
  prim::hooks::failAllocations(2);  // the second of the two 16-bit images
  EXPECT_THROW(gaussVarLen_32f(f.get(), 1, 1), MemoryException);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(pixels(*img16), before16);
  EXPECT_EQ(pixels3(*img3), before3);
  EXPECT_EQ(pixels3(*f3), beforeF3);
  EXPECT_EQ(pixels(*f), beforeF);
}

TEST(GuassFilter, MatchesReferenceLeavesSideColumnsAndEqualsSerialForm) {
  const int w = 40, h = 27;
  ScopedImg<PIMG3<float>> src, dst, dst2;
  allocImg3_32f(src.get(), w, h);
  allocImg3_32f(dst.get(), w + 3, h + 2);  // larger destination: only the source's area is written
  allocImg3_32f(dst2.get(), w, h);
  fillRandom3(*src, -1, 1, 9);
  EXPECT_EQ(setImg_32f_P3(-9.0f, dst.get()), prim::kOk);
  EXPECT_EQ(setImg_32f_P3(-9.0f, dst2.get()), prim::kOk);
  // The kernel's 7 taps come from the hand-built table below.
  const float sigma = 1.34f;  // 7 taps, anchor 3
  ASSERT_EQ(guassFilter(src.get(), dst.get(), sigma), 1);
  ScopedImg<PIMG<float>> work;
  initImg(work.get());
  ASSERT_EQ(gaussVarLen_P3(src.get(), dst2.get(), sigma, work.get()), 1);

  // Reference with a kernel built here from the definition.
  std::vector<float> taps(7);
  float sum = 0;
  const float s2 = sigma * sigma;
  // Taps exp(-i²/(2σ²)) for i = -3..3, divided by their sum so they total 1; the reference is then
  // passed divisor 1.
  for (int i = -3; i <= 3; ++i) sum += taps[i + 3] = static_cast<float>(std::exp(-0.5 * i * i / double(s2)));
  for (float& t : taps) t /= sum;
  for (int p = 0; p < 3; ++p) {
    const auto in = pixels(planeOf(*src, p));
    std::vector<float> base(in.size(), -9.0f);
    auto expected = separableReference(in, w, h, taps, 1, taps, 1);
    for (int y = 0; y < h; ++y)
      for (int x : {0, 1, 2, w - 3, w - 2, w - 1}) expected[static_cast<std::size_t>(y) * w + x] = -9.0f;
    PIMG<float> view = planeOf(*dst, p);
    // A view of the larger destination cut to the source's w x h.
    view.width = w;
    view.height = h;
    EXPECT_EQ(pixels(view), expected) << p;
    EXPECT_EQ(pixels(planeOf(*dst2, p)), expected) << p;
    // Column w+1 and row h+1 lie outside the source area and must keep -9.
    for (int y = 0; y < h + 2; ++y) EXPECT_EQ(planeOf(*dst, p).row(y)[w + 1], -9.0f);
    for (int x = 0; x < w + 3; ++x) EXPECT_EQ(planeOf(*dst, p).row(h + 1)[x], -9.0f);
  }
  // In place gives the same interior.
  ASSERT_EQ(guassFilter(src.get(), src.get(), sigma), 1);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < h; ++y)
      for (int x = 3; x < w - 3; ++x) ASSERT_EQ(planeOf(*src, p).row(y)[x], planeOf(*dst2, p).row(y)[x]);
}

TEST(GuassFilter, OneAndEightThreadsGiveTheSameBytes) {
  ScopedImg<PIMG3<float>> src, a, b;
  allocImg3_32f(src.get(), 64, 48);
  allocImg3_32f(a.get(), 64, 48);
  allocImg3_32f(b.get(), 64, 48);
  fillRandom3(*src, -1e-36, 1e-36, 4);  // denormal territory: flush-to-zero must hold on every thread
  EXPECT_EQ(setImg_32f_P3(0, a.get()), prim::kOk);
  EXPECT_EQ(setImg_32f_P3(0, b.get()), prim::kOk);
  qvtest::withThreads(1, [&] { return guassFilter(src.get(), a.get(), 2.2f); });
  qvtest::withThreads(8, [&] { return guassFilter(src.get(), b.get(), 2.2f); });
  const auto va = pixels3(*a), vb = pixels3(*b);
  // A bytewise comparison, so even a sign difference in a zero between thread counts would fail.
  EXPECT_EQ(0, std::memcmp(va.data(), vb.data(), va.size() * sizeof(float)));
}

TEST(GaussFilters, ReturnCodesPerMember) {
  ScopedImg<PIMG3<float>> f3, small3;
  allocImg3_32f(f3.get(), 20, 20);
  allocImg3_32f(small3.get(), 19, 20);
  EXPECT_EQ(setImg_32f_P3(1, f3.get()), prim::kOk);
  ScopedImg<PIMG<float>> f, g, work;
  allocImg_32f(f.get(), 20, 20);
  allocImg_32f(g.get(), 20, 20);
  allocImg_32f(work.get(), 20, 20);
  EXPECT_EQ(setImg_32f(2, f.get()), prim::kOk);
  EXPECT_EQ(setImg_32f(5, g.get()), prim::kOk);
  // Sigma just below 0.4, a destination 19 wide against a 20-wide source, and a negative sigma
  // each give 0.
  EXPECT_EQ(guassFilter(f3.get(), f3.get(), std::nextafter(0.4f, 0.0f)), 0);
  EXPECT_EQ(guassFilter(f3.get(), small3.get(), 1.0f), 0);
  EXPECT_EQ(gaussVarLen_P3(f3.get(), f3.get(), -1.0f, work.get()), 0);
  EXPECT_EQ(gaussVarLen_32f(f.get(), std::nextafter(0.4f, 0.0f), 0.3f), 0);
  // These pin the code per sigma pair. The 17-tap case elsewhere in this file also returns 8, its
  // anchor.
  EXPECT_EQ(gaussVarLen_32f(f.get(), 1.0f, 1.0f), 3);
  EXPECT_EQ(gaussVarLen_32f(f.get(), 1.0f, 0.3f), 2);
  EXPECT_EQ(gaussVarLen_32f(f.get(), 0.3f, 100.0f), 8);
  // gauss7_32f reports 1 with both sigmas small and leaves every sample at 2.
  EXPECT_EQ(gauss7_32f(f.get(), 0.1f, 0.2f), 1);
  for (float v : pixels(*f)) ASSERT_EQ(v, 2.0f);
  // Type 0 gives -1 and type 6 gives 5, with the destination left at 5. Type 2 succeeds with 0,
  // unlike the other members, which report 1.
  EXPECT_EQ(gauss17_32f(f.get(), g.get(), 0, work.get()), -1);
  EXPECT_EQ(gauss17_32f(f.get(), g.get(), 6, work.get()), 5);
  for (float v : pixels(*g)) ASSERT_EQ(v, 5.0f);
  EXPECT_EQ(gauss17_32f(f.get(), g.get(), 2, work.get()), 0);
  ScopedImg<PIMG<float>> tiny;
  allocImg_32f(tiny.get(), 16, 30);
  // A 16-wide image is refused both as the source and as the work image.
  EXPECT_LT(gauss17_32f(tiny.get(), g.get(), 2, work.get()), 0);
  EXPECT_LT(gauss17_32f(f.get(), g.get(), 2, tiny.get()), 0);
}

// A source the vertical pass refuses (a row step shorter than its rows) is reported, and the horizontal pass does
// not turn the work rows that pass never wrote into the destination.
TEST(Gauss17, RefusedVerticalPassIsReportedAndWritesNothing) {
  ScopedImg<PIMG<float>> src, dst, work;
  allocImg_32f(src.get(), 40, 40);
  allocImg_32f(dst.get(), 40, 40);
  allocImg_32f(work.get(), 40, 40);
  EXPECT_EQ(setImg_32f(1.0f, src.get()), prim::kOk);
  EXPECT_EQ(setImg_32f(-3.0f, dst.get()), prim::kOk);
  EXPECT_EQ(setImg_32f(7.0f, work.get()), prim::kOk);
  // The row step is 8, shorter than a row of 40 floats.
  const PIMG<float> shortRows{src->data, 8, 40, 40};
  EXPECT_EQ(gauss17_32f(&shortRows, dst.get(), 2, work.get()), prim::kStepErr);
  // The destination keeps -3, so none of the work image's 7.0 values reach it.
  for (float v : pixels(*dst)) ASSERT_EQ(v, -3.0f);
}

TEST(GaussVarLen32f, RoundsAndSaturatesEverySample) {
  ScopedImg<PIMG<float>> img;
  allocImg_32f(img.get(), 12, 9);
  fillRandom(*img, -50000, 50000, 6);
  const auto in = pixels(*img);
  EXPECT_EQ(gaussVarLen_32f(img.get(), 1.0f, 0.1f), 2);  // horizontal only: columns 0, 1, 10, 11 untouched
  const auto out = pixels(*img);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Every output sample is an integer.
    ASSERT_EQ(out[i], std::nearbyint(out[i]));
    const int x = static_cast<int>(i % 12);
    // The unreached columns are still rounded and clamped to the 16-bit range, e.g. an input of
    // 40000.3 becomes 32767.
    if (x < 2 || x > 9) EXPECT_EQ(out[i], std::fmin(32767.0f, std::fmax(-32768.0f, std::nearbyint(in[i]))));
  }
}

TEST(GaussFilters, FlatPlanesStayFlatInEveryMember) {
  for (float sigma : {0.5f, 1.34f, 3.0f, 6.0f}) {
    ScopedImg<PIMG3<float>> planes;
    allocImg3_32f(planes.get(), 41, 37);
    EXPECT_EQ(setImg_32f_P3(0.625f, planes.get()), prim::kOk);
    ASSERT_EQ(guassFilter(planes.get(), planes.get(), sigma), 1);
    for (int p = 0; p < 3; ++p)
      for (float v : pixels(planeOf(*planes, p))) ASSERT_NEAR(v, 0.625f, 1e-6f) << sigma;
  }
  ScopedImg<PIMG<float>> img;
  allocImg_32f(img.get(), 40, 35);
  EXPECT_EQ(setImg_32f(-1234.0f, img.get()), prim::kOk);
  EXPECT_EQ(gaussVarLen_32f(img.get(), 2.5f, 3.5f), 8);  // 17 taps down, 11 across
  for (float v : pixels(*img)) ASSERT_EQ(v, -1234.0f);
  ScopedImg<PIMG3<unsigned char>> bytes;
  ScopedImg<PIMG<unsigned char>> work;
  allocImg3_8u(bytes.get(), 20, 18);
  initImg(work.get());
  for (int p = 0; p < 3; ++p) {
    PIMG<unsigned char> plane = planeOf(*bytes, p);
    // The planes hold 1, 128 and 255.
    EXPECT_EQ(setImg_8u(static_cast<unsigned char>(1 + 127 * p), &plane), prim::kOk);
  }
  const float sx[3] = {1.0f, 2.0f, 3.0f}, sy[3] = {4.0f, 0.5f, 1.0f};
  EXPECT_EQ(gauss9_8uP3(bytes.get(), sx, sy, work.get()), 1);
  for (int p = 0; p < 3; ++p)
    for (unsigned char v : pixels(planeOf(*bytes, p))) ASSERT_EQ(v, 1 + 127 * p);
}

TEST(GaussFloatFilters, FlatPlanesStayFlatUpToTheKernelSum) {
  ScopedImg<PIMG<float>> img;
  allocImg_32f(img.get(), 15, 13);
  EXPECT_EQ(setImg_32f(1.0f, img.get()), prim::kOk);
  gauss7_32f(img.get(), 0.6f, 0.3f);  // one pass with row 0, which sums to 1.0002
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 15; ++x) ASSERT_NEAR(img->row(y)[x], x < 3 || x > 11 ? 1.0f : 1.0002f, 1e-6f);
  EXPECT_EQ(setImg_32f(1.0f, img.get()), prim::kOk);
  gauss7_32f(img.get(), 0.6f, 0.6f);
  // Two passes multiply the sums: 1.0002 squared is about 1.0004.
  EXPECT_NEAR(img->row(6)[7], 1.0004f, 1e-6f);
  // Vertical sigma 0.6 also runs its pass, so row 0 takes its value from the horizontal pass, not
  // the original 1.
  EXPECT_NEAR(img->row(0)[7], 1.0002f, 1e-6f);  // the unfiltered top rows come from the image

  ScopedImg<PIMG<float>> dst, work;
  allocImg_32f(dst.get(), 40, 40);
  allocImg_32f(work.get(), 40, 40);
  ScopedImg<PIMG<float>> src;
  allocImg_32f(src.get(), 40, 40);
  EXPECT_EQ(setImg_32f(0.75f, src.get()), prim::kOk);
  EXPECT_EQ(setImg_32f(-1.0f, dst.get()), prim::kOk);
  for (int type = 1; type <= 5; ++type) {
    // Types 1 to 5 return 0 and write only the 24x24 region from 8 to 31, the 17-tap anchor 8 from
    // every edge; the rest keeps -1.
    ASSERT_EQ(gauss17_32f(src.get(), dst.get(), type, work.get()), 0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 8 && x < 32 && y >= 8 && y < 32;
        if (inside)
          ASSERT_NEAR(dst->row(y)[x], 0.75f, 2e-6f);
        else
          ASSERT_EQ(dst->row(y)[x], -1.0f);
      }
  }
}

}  // namespace
