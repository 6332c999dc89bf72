#include "examples/source_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/examples/stream_files.h"

namespace {

using example::ArgbFrame;
using example::DescriptorInput;
using example::SourceReader;
using example::YuvFrame;
using streamfiles::StalledPipe;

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
  EXPECT_TRUE(streamfiles::readHeader(s.file, read, error));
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
    streamfiles::FileInput input(s.file);
    SourceReader reader(input, s.header, 2);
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
    streamfiles::FileInput input(s.file);
    SourceReader reader(input, s.header, 8);
    EXPECT_NE(reader.await(2), nullptr);
    EXPECT_EQ(reader.await(3), nullptr);
    EXPECT_EQ(reader.error(), "truncated frame");
    EXPECT_EQ(reader.count(), 3);
    EXPECT_NE(reader.await(0), nullptr) << "the frames read stay";
  }
  std::fclose(s.file);
}

TEST(SourceReader, TellsAFailingInputAndADamagedFrameFromTheEnd) {
  // Four frames, then: nothing (the end), a frame cut short, an input that fails (EIO) inside a frame, and one that
  // fails where the next frame would start.
  Stream s = smallStream(5, 0);
  const std::string stream = streamfiles::contentOf(s.file);
  std::fclose(s.file);
  const std::size_t fifth = stream.size() - (stream.size() - stream.find('\n') - 1) / 5;
  const struct {
    const char* name;
    std::string bytes;
    bool fails;  // the input fails where `bytes` end
    example::ReadFailure failure;
    const char* error;
  } cases[] = {
      {"the end", stream.substr(0, fifth), false, example::ReadFailure::kNone, ""},
      {"cut inside frame 4", stream.substr(0, fifth + 20), false, example::ReadFailure::kDamaged, "truncated frame"},
      {"failing inside frame 4", stream.substr(0, fifth + 20), true, example::ReadFailure::kUnreadable,
       "Input/output error"},
      {"failing before frame 4", stream.substr(0, fifth), true, example::ReadFailure::kUnreadable,
       "Input/output error"},
  };
  for (const auto& c : cases) {
    streamfiles::FailingInput failing(c.bytes);
    std::FILE* file = streamfiles::fileOf(c.bytes);
    streamfiles::FileInput ending(file);
    example::ByteInput& in = c.fails ? static_cast<example::ByteInput&>(failing) : ending;
    example::Y4mHeader header;
    std::string error;
    ASSERT_TRUE(example::readY4mHeader(in, header, error));
    {
      SourceReader reader(in, header, 8);
      EXPECT_NE(reader.await(3), nullptr) << c.name;
      EXPECT_EQ(reader.await(4), nullptr) << c.name;
      EXPECT_EQ(reader.count(), 4) << c.name;
      EXPECT_EQ(reader.failure(), c.failure) << c.name;
      EXPECT_EQ(reader.error(), c.error) << c.name;
    }
    std::fclose(file);
  }
}

TEST(SourceReader, EndsWhileTheRingIsFull) {
  // The reader waits for room that never comes; ending the reader must not wait for it.
  Stream s = smallStream(6, 0);
  {
    streamfiles::FileInput input(s.file);
    SourceReader reader(input, s.header, 2);
    EXPECT_NE(reader.await(1), nullptr);
  }
  std::fclose(s.file);
}

TEST(DescriptorInput, AReadThatWaitsForDataEndsOnStopOrCancel) {
  for (const bool byCancel : {false, true}) {
    StalledPipe pipe("0123456789");
    std::atomic<int> cancel{0};
    DescriptorInput input(pipe.fds[0], &cancel);
    std::uint8_t data[100] = {};
    ASSERT_EQ(input.read(data, 4), 4u);
    EXPECT_EQ(input.get(), '4');
    EXPECT_EQ(input.bytesLeft(), -1) << "a pipe's length is not known";
    std::size_t got = 0;
    std::thread waiting([&] { got = input.read(data, sizeof data); });
    if (byCancel)
      cancel = 1;
    else
      input.stop();
    waiting.join();
    EXPECT_EQ(got, 5u) << "what was there is read";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "56789");
    EXPECT_TRUE(input.stopped());
    EXPECT_EQ(input.get(), -1);
  }
}

TEST(DescriptorInput, TellsAReadErrorFromTheEnd) {
  // A pipe whose writer is gone ends; a directory cannot be read (EISDIR), and a failed read is no end.
  StalledPipe ended("ab");
  ::close(ended.fds[1]);
  ended.fds[1] = -1;
  DescriptorInput pipe(ended.fds[0]);
  std::uint8_t data[8] = {};
  EXPECT_EQ(pipe.read(data, sizeof data), 2u);
  EXPECT_EQ(pipe.get(), -1);
  EXPECT_EQ(pipe.error(), 0) << "the end of the stream";

  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  DescriptorInput directory(folder);
  EXPECT_EQ(directory.get(), -1);
  EXPECT_EQ(directory.error(), EISDIR);
  EXPECT_FALSE(directory.stopped());
  ::close(folder);
}

TEST(DescriptorInput, ReadsAFileWholeAndKnowsWhatIsLeft) {
  std::FILE* f = std::tmpfile();
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  DescriptorInput input(fileno(f));
  EXPECT_EQ(input.bytesLeft(), 200000);
  std::string read(bytes.size(), '\0');
  auto* at = reinterpret_cast<std::uint8_t*>(read.data());
  // A byte, a short read from the buffer, a read longer than the buffer, and the rest.
  at[0] = static_cast<std::uint8_t>(input.get());
  EXPECT_EQ(input.read(at + 1, 99), 99u);
  EXPECT_EQ(input.bytesLeft(), 200000 - 100);
  EXPECT_EQ(input.read(at + 100, 150000), 150000u);
  EXPECT_EQ(input.read(at + 150100, 60000), 49900u);
  EXPECT_TRUE(read == bytes);
  EXPECT_EQ(input.bytesLeft(), 0);
  EXPECT_FALSE(input.stopped());
  std::fclose(f);
}

TEST(SourceReader, CtrlCWhileTheInputStallsEndsTheWaitAndTheReader) {
  // Two whole frames, then the writer holds the pipe open: frame 2 never comes.
  Stream s = smallStream(2, 0);
  StalledPipe pipe(streamfiles::contentOf(s.file));
  std::fclose(s.file);
  std::atomic<int> cancel{0};
  DescriptorInput input(pipe.fds[0], &cancel);
  example::Y4mHeader header;
  std::string error;
  ASSERT_TRUE(example::readY4mHeader(input, header, error));
  {
    SourceReader reader(input, header, 8, &cancel);
    EXPECT_NE(reader.await(1), nullptr);
    cancel = 1;
    EXPECT_EQ(reader.await(2), nullptr);
    EXPECT_EQ(reader.error(), "") << "a read cut short by Ctrl-C is no read error";
  }  // and the reader, waiting for frame 2, ends
}

}  // namespace
