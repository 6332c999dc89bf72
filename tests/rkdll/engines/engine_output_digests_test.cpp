// Every engine kind's output bytes on a generated panning sequence, at the documented parameter defaults, pinned as
// digests recorded from the engines before any of their speed work: a faster kernel, a reused work image or a
// different split of the work over threads must leave every sample as it was. A mismatch means an output sample
// changed; find which with the engine's own tests, never by re-recording the digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "qvrestore.h"
#include "prim/core/cpu.h"
#include "tests/support/argb_buffer.h"
#include "tests/support/moving_scene.h"
#include "tests/support/threads.h"
#include "tests/support/video_host.h"

namespace {

using qvtest::ArgbBuffer;
using qvtest::VideoHost;

constexpr int kPeriod = 40;
// Two tiles across and two down at these sizes, so tile seams and frame borders both show up in the output.
constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr int kOutputFrames = 3;

enum class Kind { kRez2X, kDeint, kRezDI2X };

struct Case {
  const char* id;  // the test name's suffix
  const char* name;
  Kind kind;
  int depth;  // 1: 8-bit samples, 2: 16-bit
  std::uint64_t digest;
};

// The name in test listings, instead of the case's bytes.
[[maybe_unused]] void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// FNV-1a over the colour samples, 16-bit samples low byte first, so the digest does not depend on the byte order.
template <class T>
std::uint64_t fnv1a(const std::vector<T>& samples, std::uint64_t hash) {
  for (const T s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    for (int b = 0; b < static_cast<int>(sizeof(T)); ++b) {
      hash ^= (u >> (8 * b)) & 0xffu;
      hash *= 1099511628211ULL;
    }
  }
  return hash;
}

// The source frames: the panning texture of the multi-frame tests, moving 3 pixels right and 1 down a period. For
// the deinterlacing engines the odd rows (the earlier field at the default field order) show it at the frame's
// time, the even rows half a period later.
template <class T>
void panningSource(VideoHost<T>& host, bool interlaced) {
  host.colour = [interlaced](int x, int y, int time, int c) {
    const int t = interlaced && y % 2 == 0 ? time + kPeriod / 2 : time;
    const int dx = 3 * t / kPeriod, dy = t / kPeriod;
    const int v = qvtest::panTexture(c, 64 + x - dx, 64 + y - dy, 7);
    return sizeof(T) == 1 ? v : v * 128;
  };
}

// Runs one engine over kOutputFrames consecutive output frames and returns the digest of all of them.
template <class T>
std::uint64_t engineDigest(Kind kind) {
  VideoHost<T> host;
  panningSource(host, kind != Kind::kRez2X);
  const int depth = sizeof(T) == 1 ? 1 : 2;
  const int scale = kind == Kind::kDeint ? 1 : 2;
  EngineHandle* h = nullptr;
  int status = -1;
  switch (kind) {
    case Kind::kRez2X:
      h = qvRez2XInit(&VideoHost<T>::fetch, nullptr, &host, kPeriod, 0, kWidth, kHeight, depth);
      status = qvRez2XParam(h, kPeriod, 4.f, 0.f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0);
      break;
    case Kind::kDeint:
      h = qvDeintInit(&VideoHost<T>::fetch, nullptr, &host, kPeriod, 0, kWidth, kHeight, depth);
      status = qvDeintParam(h, 1, 2, 4.f, 0.03f, 0.65f, kPeriod);
      break;
    case Kind::kRezDI2X:
      h = qvRezDI2XInit(&VideoHost<T>::fetch, nullptr, &host, kPeriod, 0, kWidth, kHeight, depth);
      status = qvRezDI2XParam(h, kPeriod, 1, 2, 4.f, 0.03f, 0.65f, 4.f, 0.f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0);
      break;
  }
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(status, 0);
  if (h == nullptr) return 0;
  // The 2x engine steps a source period a frame; the deinterlacing engines give two output frames a source frame.
  const int step = kind == Kind::kRez2X ? kPeriod : kPeriod / 2;
  std::uint64_t hash = 14695981039346656037ULL;
  for (int f = 0; f < kOutputFrames; ++f) {
    ArgbBuffer<T> out(scale * kWidth, scale * kHeight);
    const int time = 4 * kPeriod + f * step;
    int result = -1;
    switch (kind) {
      case Kind::kRez2X:
        result = qvRez2XProc(h, &host, time, out.data(), out.stride, out.width, out.height);
        break;
      case Kind::kDeint:
        result = qvDeintProc(h, &host, time, out.data(), out.stride, out.width, out.height);
        break;
      case Kind::kRezDI2X:
        result = qvRezDI2XProc(h, &host, time, out.data(), out.stride, out.width, out.height);
        break;
    }
    EXPECT_EQ(result, 0) << "frame " << f;
    EXPECT_TRUE(out.untouchedOutsideColours()) << "frame " << f;
    hash = fnv1a(out.colours(), hash);
  }
  EXPECT_EQ(ObjFree(h), 1);
  return hash;
}

std::uint64_t digestOf(const Case& c) {
  return c.depth == 1 ? engineDigest<unsigned char>(c.kind) : engineDigest<short>(c.kind);
}

std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llxULL", static_cast<unsigned long long>(v));
  return text;
}

const Case kCases[] = {
    {"Rez2X8u", "2x, 8-bit", Kind::kRez2X, 1, 0x35a0fab3a5cba964ULL},
    {"Rez2X16s", "2x, 16-bit", Kind::kRez2X, 2, 0x0a0d3fb64104d52bULL},
    {"Deint8u", "deinterlace, 8-bit", Kind::kDeint, 1, 0xb2b1a8ba4985d45cULL},
    {"Deint16s", "deinterlace, 16-bit", Kind::kDeint, 2, 0x811043237d6c7055ULL},
    {"RezDI2X8u", "deinterlace then 2x, 8-bit", Kind::kRezDI2X, 1, 0x428cff1fdd4e4beaULL},
    {"RezDI2X16s", "deinterlace then 2x, 16-bit", Kind::kRezDI2X, 2, 0xfcca969423592ff8ULL},
};

// One test per engine kind and depth, so that ctest runs them side by side (they are slow in the sanitizer build).
class EngineOutputDigests : public ::testing::TestWithParam<Case> {};

TEST_P(EngineOutputDigests, WritesThePinnedBytesWithFourThreads) {
  const Case& c = GetParam();
  const std::uint64_t digest = qvtest::withThreads(4, [&] { return digestOf(c); });
  EXPECT_EQ(hex(digest), hex(c.digest)) << c.name;
}

TEST_P(EngineOutputDigests, OneThreadWritesTheSameBytesAsFour) {
  const Case& c = GetParam();
  const std::uint64_t digest = qvtest::withThreads(1, [&] { return digestOf(c); });
  EXPECT_EQ(hex(digest), hex(c.digest)) << c.name;
}

// The row loops with an AVX2 copy run their baseline copy here; on a processor without AVX2 both tests above do.
TEST_P(EngineOutputDigests, TheBaselineCopyOfTheRowLoopsWritesTheSameBytes) {
  const Case& c = GetParam();
  prim::hooks::BaselineKernelScope baseline(true);
  const std::uint64_t digest = qvtest::withThreads(4, [&] { return digestOf(c); });
  EXPECT_EQ(hex(digest), hex(c.digest)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(EveryEngineKind, EngineOutputDigests, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.id); });

}  // namespace
