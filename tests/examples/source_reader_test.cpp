#include "examples/source_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using example::ArgbFrame;
using example::SourceReader;
using example::YuvFrame;

struct Stream {
  example::Y4mHeader header;
  std::vector<YuvFrame> frames;
  std::FILE* file = nullptr;  // positioned after the header line
};

// `frames` frames of 6 x 4 (4:2:0), frame n with luma 20 + 10 n; `cut` bytes are left off the end.
Stream smallStream(int frames, long cut) {
  Stream s;
  std::string error;
  EXPECT_TRUE(example::parseY4mHeader("YUV4MPEG2 W6 H4 C420jpeg", s.header, error));
  s.file = std::tmpfile();
  std::fputs("YUV4MPEG2 W6 H4 C420jpeg\n", s.file);
  for (int n = 0; n < frames; ++n) {
    YuvFrame f;
    f.resize(6, 4, false);
    for (std::size_t i = 0; i < f.y.size(); ++i) f.y[i] = static_cast<std::uint8_t>(20 + 10 * n + i);
    example::writeY4mFrame(s.file, f);
    s.frames.push_back(f);
  }
  std::fflush(s.file);
  const long size = std::ftell(s.file);
  if (cut > 0) EXPECT_EQ(::ftruncate(fileno(s.file), size - cut), 0);
  std::rewind(s.file);
  example::Y4mHeader read;
  EXPECT_TRUE(example::readY4mHeader(s.file, read, error));
  return s;
}

std::vector<std::uint8_t> argbOf(const YuvFrame& f) {
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(f.width) * f.height * 4, 255);
  example::yuvToArgb(f, argb.data(), static_cast<std::ptrdiff_t>(f.width) * 4);
  return argb;
}

TEST(SourceReader, ServesEveryFrameConvertedThenNothingAtTheEnd) {
  Stream s = smallStream(5, 0);
  {
    SourceReader reader(s.file, s.header, 2);
    for (int n = 0; n < 5; ++n) {
      const ArgbFrame* f = reader.await(n);
      ASSERT_NE(f, nullptr) << n;
      EXPECT_EQ(f->width, 6);
      EXPECT_EQ(f->height, 4);
      EXPECT_EQ(f->pixels, argbOf(s.frames[static_cast<std::size_t>(n)])) << n;
      // A ring of two: the reader goes on only once the frame before this one is given up.
      reader.keepFrom(n);
    }
    EXPECT_EQ(reader.await(5), nullptr);
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(reader.count(), 5);
    EXPECT_EQ(reader.await(3), nullptr) << "given up";
  }
  std::fclose(s.file);
}

TEST(SourceReader, StopsAtAReadErrorAndTellsIt) {
  Stream s = smallStream(4, 5);  // the last frame is cut short
  {
    SourceReader reader(s.file, s.header, 8);
    EXPECT_NE(reader.await(2), nullptr);
    EXPECT_EQ(reader.await(3), nullptr);
    EXPECT_EQ(reader.error(), "truncated frame");
    EXPECT_EQ(reader.count(), 3);
    EXPECT_NE(reader.await(0), nullptr) << "the frames read stay";
  }
  std::fclose(s.file);
}

TEST(SourceReader, EndsWhileTheRingIsFull) {
  // The reader waits for room that never comes; ending the reader must not wait for it.
  Stream s = smallStream(6, 0);
  {
    SourceReader reader(s.file, s.header, 2);
    EXPECT_NE(reader.await(1), nullptr);
  }
  std::fclose(s.file);
}

}  // namespace
