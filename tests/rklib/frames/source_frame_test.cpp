/*
 * Checks CFrameYUVfromARGB, which asks a host callback to fill a four-sample buffer for a frame
 * time, converts it into three planes and can median-filter the chroma planes. It also checks
 * CFrameP's plane allocation and medianFilterPlane. MockHost stands in for the host: it records
 * each fetch and paints colours that follow from position, time and channel, so the reference
 * conversions can recompute every pixel. The tests cover how fetch results become codes, the
 * allocation hooks from prim (failing, counting and filling new blocks) and the independence of
 * the output from what the allocator leaves in new blocks.
 */
#include "rklib/src/frames/source_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/median/median.h"
#include "tests/support/frame_reference.h"
#include "tests/support/random_image.h"

namespace {

using namespace rklib;

// A host that serves frames whose colours follow from (x, y, time), and records its calls.
template <class T>
struct MockHost {
  // One record per fetch. pixels only notes whether a buffer was passed.
  struct Call {
    void* user;
    int time, stride, width, height;
    bool pixels;
  };
  // A nonzero result is returned by fetch at once, before any pixel or the format is written.
  // format is copied to the caller only while writeFormat is set.
  int result = 0;
  int format = 1;
  bool writeFormat = true;
  std::vector<Call> calls;

  // The arithmetic is unsigned, so the product wraps instead of overflowing. Reducing modulo top +
  // 1 keeps each channel in 0 to 255 or 0 to 32767.
  static int colour(int x, int y, int time, int c) {
    const int top = sizeof(T) == 1 ? 255 : 32767;
    return static_cast<int>((static_cast<unsigned>(x * 73 + y * 151 + time * 17 + c * 89) * 2654435761u >> 7) %
                            static_cast<unsigned>(top + 1));
  }

  // The signature matches the callback the frame takes; user carries the MockHost. Sample 0 of
  // each pixel is set to T(-1) and samples 1 to 3 to colour channels 0 to 2.
  static int fetch(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
    auto* host = static_cast<MockHost*>(user);
    host->calls.push_back({user, time, stride, width, height, pixels != nullptr});
    if (host->result != 0) return host->result;
    for (int y = 0; y < height; ++y) {
      T* row = prim::rowAt(static_cast<T*>(pixels), stride, y);
      for (int x = 0; x < width; ++x) {
        row[4 * x] = T(-1);
        for (int c = 0; c < 3; ++c) row[4 * x + 1 + c] = static_cast<T>(colour(x, y, time, c));
      }
    }
    if (host->writeFormat) *format = host->format;
    return 0;
  }
};

template <class T>
struct Source {
  // host is declared before frame, so it is built first and &host points at a constructed object.
  Source(int w, int h) : frame(0, &MockHost<T>::fetch, &host) { frame.allocPlanes(w, h); }
  // The three planes are joined row by row, without stride padding, so whole contents can be
  // compared in one step.
  std::vector<T> planeSamples() const {
    std::vector<T> v;
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < frame.planes[k].height; ++y)
        v.insert(v.end(), frame.planes[k].row(y), frame.planes[k].row(y) + frame.planes[k].width);
    return v;
  }
  MockHost<T> host;
  CFrameYUVfromARGB<T> frame;
};

template <class T>
std::array<int, 3> expectedPixel(int x, int y, int time) {
  const int r = MockHost<T>::colour(x, y, time, 0), g = MockHost<T>::colour(x, y, time, 1),
            b = MockHost<T>::colour(x, y, time, 2);
  if constexpr (sizeof(T) == 1)
    return qvtest::ycbcr8(r, g, b);
  else
    return qvtest::ycbcr16(r, g, b);
}

template <class T>
void checkConversion() {
  const int w = 21, h = 13;
  Source<T> s(w, h);
  // One setFrameTime must cause exactly one fetch, made with the host pointer, the time and the
  // plane size.
  ASSERT_EQ(s.frame.setFrameTime(40), 0);
  ASSERT_EQ(s.host.calls.size(), 1u);
  const auto& call = s.host.calls[0];
  EXPECT_EQ(call.user, &s.host);
  EXPECT_EQ(call.time, 40);
  EXPECT_EQ(call.width, w);
  EXPECT_EQ(call.height, h);
  // The buffer the frame hands over must hold 4 samples per pixel and have a stride that is a
  // multiple of 32 bytes.
  EXPECT_GE(call.stride, w * 4 * static_cast<int>(sizeof(T)));
  EXPECT_EQ(call.stride % 32, 0);
  EXPECT_EQ(s.frame.time, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto e = expectedPixel<T>(x, y, 40);
      for (int k = 0; k < 3; ++k) ASSERT_EQ(s.frame.planes[k].row(y)[x], e[k]) << x << "," << y << " plane " << k;
    }
}

TEST(SourceFrame, EightBitFramesHoldTheFixedPointConversion) {
  checkConversion<unsigned char>();
}
TEST(SourceFrame, SixteenBitFramesHoldTheTruncatedFloatConversion) {
  checkConversion<short>();
}

TEST(SourceFrame, FetchResultsBecomeCodesAndLeaveThePlanes) {
  struct Case {
    int result;
    int format;
    bool writeFormat;
    int expected;
  };
  // Result 9901 maps to absent and 517 to refused, and any other nonzero value (42, -1) maps to
  // failed. With result 0, format 0 or 3, or a format never written, the frame is rejected; format
  // 2 is accepted here and format 1 in checkConversion.
  const Case cases[] = {{9901, 1, true, kFrameAbsent},    {517, 1, true, kFrameFetchRefused},
                        {42, 1, true, kFrameFetchFailed}, {-1, 1, true, kFrameFetchFailed},
                        {0, 3, true, kFrameBadFormat},    {0, 0, true, kFrameBadFormat},
                        {0, 1, false, kFrameBadFormat},   {0, 2, true, kFrameOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "result " << c.result << " format " << c.format);
    Source<unsigned char> s(8, 6);
    // The median is turned on so that the failing paths are also shown to leave the planes
    // untouched after filtering would have run.
    s.frame.chromaMedian = 1;
    const auto before = s.planeSamples();
    s.host.result = c.result;
    s.host.format = c.format;
    s.host.writeFormat = c.writeFormat;
    s.frame.time = 30;
    EXPECT_EQ(s.frame.computeFrame(), c.expected);
    if (c.expected != kFrameOk) EXPECT_EQ(s.planeSamples(), before);
  }
}

TEST(SourceFrame, AnAbsentFrameLeavesTheSourceEmptyWithoutAFailure) {
  Source<short> s(5, 4);
  // Result 9901 gives setFrameTime a return of 0 but leaves time at NoTime. Result 517 returns its
  // code and also leaves NoTime.
  s.host.result = 9901;
  EXPECT_EQ(s.frame.setFrameTime(7), 0);
  EXPECT_EQ(s.frame.time, NoTime);
  s.host.result = 517;
  EXPECT_EQ(s.frame.setFrameTime(7), kFrameFetchRefused);
  EXPECT_EQ(s.frame.time, NoTime);
}

TEST(SourceFrame, WithoutACallbackNothingIsAllocated) {
  CFrameYUVfromARGB<unsigned char> frame;
  frame.allocPlanes(4, 4);
  // A budget of 1000 never triggers failure here, so allocationCalls simply counts how many
  // allocations are made.
  prim::hooks::failAllocations(1000);  // counts the calls
  frame.time = 3;
  EXPECT_EQ(frame.computeFrame(), kFrameNoFetch);
  EXPECT_EQ(prim::hooks::allocationCalls(), 0);
  prim::hooks::failAllocations(0);
}

TEST(SourceFrame, AFailedAllocationThrowsBeforeTheHostIsCalled) {
  Source<unsigned char> s(6, 5);
  prim::hooks::failAllocations(1);
  s.frame.time = 1;
  EXPECT_THROW(s.frame.computeFrame(), MemoryException);
  prim::hooks::failAllocations(0);
  EXPECT_TRUE(s.host.calls.empty());
  // The hook is reset inside the catch before rethrowing, so that no later allocation fails. After
  // the throw, time must be NoTime, not 9.
  EXPECT_THROW(
      {
        prim::hooks::failAllocations(1);
        try {
          s.frame.setFrameTime(9);
        } catch (...) {
          prim::hooks::failAllocations(0);
          throw;
        }
      },
      MemoryException);
  EXPECT_EQ(s.frame.time, NoTime);
}

TEST(SourceFrame, NewPlanesHoldBlackAtTheLoadersLevels) {
  CFrameP<unsigned char> f8;
  f8.allocPlanes(3, 2);
  // The 8-bit planes start at 16, 128 and 128. Only three planes are allocated, so planes[3] stays
  // null.
  EXPECT_EQ(f8.planes[0].row(1)[2], 16);
  EXPECT_EQ(f8.planes[1].row(0)[0], 128);
  EXPECT_EQ(f8.planes[2].row(1)[1], 128);
  EXPECT_EQ(f8.planes[3].data, nullptr);
  CFrameP<short> f16;
  f16.allocPlanes(3, 2);
  const auto black = qvtest::ycbcr16(0, 0, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f16.planes[k].row(1)[2], black[k]);
  EXPECT_EQ(black[0], 2055);
  // The same size keeps the planes and their content; another size replaces them.
  f16.planes[0].row(0)[0] = 5;
  short* kept = f16.planes[0].data;
  f16.allocPlanes(3, 2);
  EXPECT_EQ(f16.planes[0].data, kept);
  EXPECT_EQ(f16.planes[0].row(0)[0], 5);
  // A zero width leaves no data, but the height of 7 is still stored.
  f16.allocPlanes(0, 7);
  EXPECT_EQ(f16.planes[0].data, nullptr);
  EXPECT_EQ(f16.planes[0].height, 7);
}

// Reference for the chroma median: the prim median over the interior of a copy.
template <class T>
std::vector<T> medianReference(const PIMG<T>& plane, int sizeType) {
  const prim::MedianMask masks[3] = {
      {prim::MedianShape::kCross, 3, 3}, {prim::MedianShape::kCross, 5, 5}, {prim::MedianShape::kRect, 7, 7}};
  std::vector<T> in, out;
  for (int y = 0; y < plane.height; ++y) in.insert(in.end(), plane.row(y), plane.row(y) + plane.width);
  out = in;
  EXPECT_EQ(prim::medianInterior(in.data(), plane.width * sizeof(T), out.data(), plane.width * sizeof(T),
                                 {plane.width, plane.height}, masks[sizeType - 1], prim::MedianBorder::kLeave),
            prim::kOk);
  return out;
}

// A setting of 7 must be stored as 3 and give exactly the result of 3, which is the 7x7 rectangle
// median of the unfiltered chroma.
TEST(SourceFrame, ChromaMedianSevenActsAndIsStoredAsThree) {
  Source<unsigned char> seven(16, 12), three(16, 12), none(16, 12);
  seven.frame.chromaMedian = 7;
  three.frame.chromaMedian = 3;
  ASSERT_EQ(seven.frame.setFrameTime(5), 0);
  ASSERT_EQ(three.frame.setFrameTime(5), 0);
  ASSERT_EQ(none.frame.setFrameTime(5), 0);
  EXPECT_EQ(seven.frame.chromaMedian, 3);
  EXPECT_EQ(seven.planeSamples(), three.planeSamples());
  for (int k = 1; k < 3; ++k) {
    const auto ref = medianReference(none.frame.planes[k], 3);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(seven.frame.planes[k].row(y)[x], ref[y * 16 + x]);
  }
  for (int y = 0; y < 12; ++y)  // luma is never median-filtered
    for (int x = 0; x < 16; ++x) ASSERT_EQ(seven.frame.planes[0].row(y)[x], none.frame.planes[0].row(y)[x]);
}

template <class T>
void fillRandom(CFrameP<T>& f, int w, int h, int top) {
  f.allocPlanes(w, h);
  qvtest::Rng rng(w * 7 + h);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f.planes[k].row(y)[x] = static_cast<T>(rng.uniformInt(0, top));
}

TEST(MedianFilterPlane, FieldModeFiltersEachFieldApart) {
  // Height 10, 3x3 cross: field rows 1 and 2 of each field, i.e. rows 2 and 4 and rows 3 and 5.
  CFrameP<short> f;
  fillRandom(f, 12, 10, 30000);
  std::vector<short> in;
  for (int y = 0; y < 10; ++y) in.insert(in.end(), f.planes[1].row(y), f.planes[1].row(y) + 12);
  ASSERT_EQ(f.medianFilterPlane(1, 1, 1), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool filtered = (y >= 2 && y <= 5) && x >= 1 && x <= 10;
      short expected = in[y * 12 + x];
      if (filtered) {
        // The vertical neighbours are two rows away because each field holds rows of one parity.
        // At y = 3 the cross uses rows 1, 3 and 5.
        short v[5] = {in[(y - 2) * 12 + x], in[y * 12 + x - 1], in[y * 12 + x], in[y * 12 + x + 1],
                      in[(y + 2) * 12 + x]};
        std::sort(v, v + 5);
        expected = v[2];
      }
      ASSERT_EQ(f.planes[1].row(y)[x], expected) << x << "," << y;
    }
  // Without field mode the rows 1 to 8.
  CFrameP<short> g;
  fillRandom(g, 12, 10, 30000);
  // Without field mode, the 3x3 cross must match the prim median over the whole plane, so it is
  // not split into fields.
  const auto ref = medianReference(g.planes[2], 1);
  ASSERT_EQ(g.medianFilterPlane(2, 1, 0), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(g.planes[2].row(y)[x], ref[y * 12 + x]);
}

TEST(MedianFilterPlane, RefusesBadArgumentsAndSkipsPlanesTooSmall) {
  CFrameP<unsigned char> f;
  fillRandom(f, 6, 6, 255);
  std::vector<unsigned char> before[3];
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 6; ++y) before[k].insert(before[k].end(), f.planes[k].row(y), f.planes[k].row(y) + 6);
  // A plane index outside 0 to 2 or a size outside 0 to 3 is refused. Size 0 returns 0 and changes
  // nothing.
  EXPECT_EQ(f.medianFilterPlane(3, 1, 0), kFrameBadPlanes);
  EXPECT_EQ(f.medianFilterPlane(-1, 1, 0), kFrameBadPlanes);
  EXPECT_EQ(f.medianFilterPlane(1, 4, 0), kFrameBadPlanes);
  EXPECT_EQ(f.medianFilterPlane(1, -1, 0), kFrameBadPlanes);
  EXPECT_EQ(f.medianFilterPlane(1, 0, 0), 0);
  EXPECT_EQ(f.medianFilterPlane(1, 3, 0), 0);  // 6 x 6 has no 7x7 interior
  EXPECT_EQ(f.medianFilterPlane(2, 2, 1), 0);  // fields of 6 rows have no 5x5 interior
  // With planeCount 1, plane 1 lies outside the frame and the call is refused even though its data
  // exists.
  f.planeCount = 1;
  EXPECT_EQ(f.medianFilterPlane(1, 1, 0), kFrameBadPlanes);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(f.planes[k].row(y)[x], before[k][y * 6 + x]);
  CFrameP<unsigned char> empty;
  // A frame with no allocated planes has nothing to filter and returns 0.
  EXPECT_EQ(empty.medianFilterPlane(0, 2, 0), 0);
}

TEST(SourceFrame, OutputIsIndependentOfAllocatorContents) {
  std::vector<short> first;
  // New blocks are filled first with 0x00 and then with 0xff. Both runs must give identical
  // planes, so no result may depend on the allocator's leftover bytes; field mode and a 5x5 median
  // are included.
  for (int fill : {0x00, 0xff}) {
    prim::hooks::fillNewBlocks(fill);
    Source<short> s(11, 10);
    s.frame.chromaMedian = 2;
    s.frame.fieldMode = 1;
    ASSERT_EQ(s.frame.setFrameTime(3), 0);
    if (first.empty())
      first = s.planeSamples();
    else
      EXPECT_EQ(s.planeSamples(), first);
  }
  prim::hooks::fillNewBlocks(-1);
}

}  // namespace
