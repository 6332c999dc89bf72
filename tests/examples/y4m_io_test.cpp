#include "examples/y4m_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/examples/stream_files.h"

namespace {

using example::YuvFrame;
using example::Y4mHeader;

// The BT.601 formulas of each colour range as the header states them, with the terms added in the conversion's
// order (which decides a sample whose exact value is a half): R, G, B from l = scale (Y - black), cb = Cb - 128 and
// cr = Cr - 128, and Y, Cb, Cr from R, G, B.
struct Range {
  const char* name;
  bool full;
  double scale, black, redCr, greenCr, greenCb, blueCb;
  double y[3], yOffset, cb[3], cr[3];

  double l(int luma) const { return scale * (luma - black); }
  // Channel 0, 1, 2: R, G, B.
  double channel(int c, double lv, double cbv, double crv) const {
    if (c == 0) return lv + redCr * crv;
    if (c == 1) return lv + greenCr * crv + greenCb * cbv;
    return lv + blueCb * cbv;
  }
  double luma(const std::uint8_t* argb) const { return y[0] * argb[1] + y[1] * argb[2] + y[2] * argb[3] + yOffset; }
  double cbOf(const std::uint8_t* argb) const { return cb[0] * argb[1] + cb[1] * argb[2] + cb[2] * argb[3] + 128; }
  double crOf(const std::uint8_t* argb) const { return cr[0] * argb[1] + cr[1] * argb[2] + cr[2] * argb[3] + 128; }
};
const Range kRanges[] = {
    {"limited", false, 1.164, 16, 1.596, -0.813, -0.392, 2.017, {0.257, 0.504, 0.098}, 16, {-0.148, -0.291, 0.439},
     {0.439, -0.368, -0.071}},
    {"full", true, 1, 0, 1.402, -0.714, -0.344, 1.772, {0.299, 0.587, 0.114}, 0, {-0.169, -0.331, 0.5},
     {0.5, -0.419, -0.081}},
};

// lround clamped to 0..255: the formulas rounded half away from zero.
int rounded(double v) {
  return static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
}

TEST(Y4mHeader, AcceptsEightBit420And444AndRefusesTheRest) {
  using example::ChromaSiting;
  struct Case {
    const char* line;
    bool ok;
    int width, height;
    bool is444;
    ChromaSiting siting;
    bool fullRange;
  };
  const ChromaSiting centred = ChromaSiting::kCentred, cosited = ChromaSiting::kCosited;
  const Case cases[] = {
      {"YUV4MPEG2 W48 H40 F25:1 Ip A1:1 C420jpeg", true, 48, 40, false, centred, false},
      {"YUV4MPEG2 W7 H5", true, 7, 5, false, centred, false},  // no C tag: 4:2:0
      {"YUV4MPEG2 W30 H22 C420", true, 30, 22, false, centred, false},
      {"YUV4MPEG2 W30 H22 C444", true, 30, 22, true, centred, false},
      {"YUV4MPEG2 W30 H22 C420mpeg2 XYSCSS=420MPEG2", true, 30, 22, false, cosited, false},
      {"YUV4MPEG2 W16384 H1 F30000:1001", true, 16384, 1, false, centred, false},
      {"YUV4MPEG2 W30 H22 C420jpeg XCOLORRANGE=FULL", true, 30, 22, false, centred, true},
      {"YUV4MPEG2 W30 H22 XCOLORRANGE=FULL C444", true, 30, 22, true, centred, true},
      {"YUV4MPEG2 W30 H22 C420mpeg2 XCOLORRANGE=LIMITED", true, 30, 22, false, cosited, false},
      {"YUV4MPEG2 W30 H22 XCOLORRANGE=FULLER", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W30 H22 XCOLORRANGE=full", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W30 H22 XCOLORRANGE=", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W30 H22 C420paldv", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W30 H22 C422", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W30 H22 C420p10", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W0 H22", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W-4 H22", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 H22", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W20000 H22", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W12abc H22", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W4294967344 H22", false, 0, 0, false, centred, false},  // 48 once cut to 32 bits
      {"YUV4MPEG2 W30 H22 F25", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W30 H22 F25:x", false, 0, 0, false, centred, false},
      {"YUV4MPEG2 W30 H22 F9223372036854775807:1", false, 0, 0, false, centred, false},
      {"P6 30 22 255", false, 0, 0, false, centred, false},
      {"", false, 0, 0, false, centred, false},
  };
  for (const Case& c : cases) {
    Y4mHeader header;
    std::string error;
    EXPECT_EQ(example::parseY4mHeader(c.line, header, error), c.ok) << c.line;
    EXPECT_EQ(error.empty(), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(header.width, c.width) << c.line;
    EXPECT_EQ(header.height, c.height) << c.line;
    EXPECT_EQ(header.is444, c.is444) << c.line;
    EXPECT_EQ(header.siting, c.siting) << c.line;
    EXPECT_EQ(header.fullRange, c.fullRange) << c.line;
  }
}

TEST(Y4mHeader, RefusalsNameWhatIsWrong) {
  const struct {
    const char* line;
    const char* named;
  } cases[] = {
      {"YUV4MPEG2 W30 H22 C420paldv", "C420paldv"},
      {"YUV4MPEG2 W30 H0", "H: '0' is not a whole number from 1 to 16384"},
      {"YUV4MPEG2 W30", "no frame size"},
      {"YUV4MPEG2 W30 H22 F25", "F: '25' is not a frame rate"},
      {"YUV4MPEG2 W30 H22 XCOLORRANGE=xyz", "header tag XCOLORRANGE=xyz: the colour range is FULL or LIMITED"}};
  for (const auto& c : cases) {
    Y4mHeader header;
    std::string error;
    EXPECT_FALSE(example::parseY4mHeader(c.line, header, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << c.line << ": " << error;
  }
}

TEST(Y4mHeader, AHeaderLineOver4096BytesIsToldAsSuch) {
  // A line of 4096 bytes is still read; one byte more is refused for its length, not as a missing header.
  const std::string start = "YUV4MPEG2 W16 H12 XPAD=";
  for (const std::size_t length : {std::size_t{4096}, std::size_t{4097}}) {
    std::FILE* in = streamfiles::fileOf(start + std::string(length - start.size(), 'x') + "\n");
    Y4mHeader header;
    std::string error;
    const bool read = streamfiles::readHeader(in, header, error);
    EXPECT_EQ(read, length <= 4096) << length;
    EXPECT_EQ(error, read ? "" : "the header line is longer than 4096 bytes") << length;
    std::fclose(in);
  }
}

TEST(Y4mHeader, DoublingTheFrameRateGivesTheReducedFractionThatFitsOrRefusesTheHeader) {
  const struct {
    const char* rate;
    const char* doubled;  // null: refused
  } cases[] = {
      {"F25:1", "F50:1"},
      {"F30000:1001", "F60000:1001"},
      {"F24000:1001", "F48000:1001"},
      {"F25:2", "F25:1"},
      {"F30:4", "F15:1"},  // an unreduced rate comes out reduced
      {"F1:2147483646", "F1:1073741823"},
      {"F2147483647:2", "F2147483647:1"},
      {"F1073741823:1", "F2147483646:1"},
      {"F0:0", "F0:0"},            // unknown: kept
      {"F2147483647:1", nullptr},  // 4294967294:1 does not fit 32 signed bits
      {"F1073741824:1", nullptr},
      {"F2147483647:2147483647", "F2:1"},
      {"F25:1 F2147483647:1", nullptr},  // the first tag is not doubled either
  };
  for (const auto& c : cases) {
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(example::parseY4mHeader(std::string("YUV4MPEG2 W16 H12 ") + c.rate + " It", header, error)) << error;
    const Y4mHeader before = header;
    const bool doubled = example::doubleFrameRate(header, error);
    EXPECT_EQ(doubled, c.doubled != nullptr) << c.rate;
    if (!doubled) {
      const std::string refusedTag = std::string(c.rate).substr(std::string(c.rate).rfind(' ') + 1);
      EXPECT_NE(error.find("header tag " + refusedTag + ": twice the frame rate"), std::string::npos) << error;
      EXPECT_EQ(header.tags, before.tags) << "refused: the header is as it was";
      continue;
    }
    EXPECT_EQ(header.tags, (std::vector<std::string>{c.doubled, "It"})) << c.rate;
    // The doubled header is read back as any other.
    std::string line = example::formatY4mHeader(header, 16, 12);
    line.pop_back();
    Y4mHeader back;
    EXPECT_TRUE(example::parseY4mHeader(line, back, error)) << line << ": " << error;
  }
}

TEST(Y4mHeader, FrameBytesCountTheFrameLineAndThePlanes) {
  Y4mHeader header;
  std::string error;
  ASSERT_TRUE(example::parseY4mHeader("YUV4MPEG2 W5 H3 C420jpeg", header, error));
  EXPECT_EQ(example::y4mFrameBytes(header), 6u + 15 + 2 * 3 * 2);
  ASSERT_TRUE(example::parseY4mHeader("YUV4MPEG2 W16384 H16384 C444", header, error));
  EXPECT_EQ(example::y4mFrameBytes(header), 6u + 3ull * 16384 * 16384);
  // Beyond what a header may declare, still exact in 64 bits.
  header.width = header.height = INT32_MAX;
  EXPECT_EQ(example::y4mFrameBytes(header), 6u + 3ull * INT32_MAX * INT32_MAX);
}

TEST(Y4mHeader, TheOutputHeaderKeepsEveryOtherTag) {
  // The colour range among them: the output is written in the range the input was read in.
  for (const std::string range : {"LIMITED", "FULL"}) {
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(example::parseY4mHeader("YUV4MPEG2 W48 H40 F30000:1001 It A1:1 C420jpeg XCOLORRANGE=" + range, header,
                                        error));
    EXPECT_EQ(example::formatY4mHeader(header, 96, 80),
              "YUV4MPEG2 W96 H80 F30000:1001 It A1:1 XCOLORRANGE=" + range + " C420jpeg\n");
  }
}

TEST(Y4mFrame, WrittenFramesReadBackAndTheStreamEndsCleanlyOrAsTruncated) {
  for (bool is444 : {false, true}) {
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(example::parseY4mHeader(std::string("YUV4MPEG2 W5 H3") + (is444 ? " C444" : ""), header, error));
    YuvFrame frame;
    frame.resize(5, 3, is444);
    EXPECT_EQ(frame.u.size(), is444 ? 15u : 6u);  // odd sizes round the chroma planes up
    for (std::size_t i = 0; i < frame.y.size(); ++i) frame.y[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < frame.u.size(); ++i) {
      frame.u[i] = static_cast<std::uint8_t>(100 + i);
      frame.v[i] = static_cast<std::uint8_t>(200 - i);
    }
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(example::writeY4mFrame(out, frame));
    ASSERT_TRUE(example::writeY4mFrame(out, frame));
    const long size = std::ftell(out);
    std::rewind(out);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);

    std::FILE* in = streamfiles::fileOf(bytes);
    YuvFrame read;
    EXPECT_EQ(streamfiles::readFrame(in, header, read, error), 1);
    EXPECT_EQ(read.y, frame.y);
    EXPECT_EQ(read.u, frame.u);
    EXPECT_EQ(read.v, frame.v);
    EXPECT_EQ(streamfiles::readFrame(in, header, read, error), 1);
    EXPECT_EQ(streamfiles::readFrame(in, header, read, error), 0);
    std::fclose(in);

    in = streamfiles::fileOf(bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(streamfiles::readFrame(in, header, read, error), 1);
    EXPECT_EQ(streamfiles::readFrame(in, header, read, error), -1);
    EXPECT_EQ(error, "truncated frame");
    std::fclose(in);

    in = streamfiles::fileOf("FRAMX\n" + bytes.substr(6));
    EXPECT_EQ(streamfiles::readFrame(in, header, read, error), -1);
    EXPECT_EQ(error, "bad frame header");
    std::fclose(in);
  }
}

TEST(Y4mFrame, AFrameReadTakesTheColourRangeOfItsHeader) {
  // One frame object read from streams of either range in turn, as a host reusing it would: each read sets the
  // range anew, also where the frame keeps its size.
  const struct {
    const char* tags;
    bool fullRange;
  } cases[] = {{"XCOLORRANGE=FULL", true},      {"", false},
               {"XCOLORRANGE=FULL", true},      {"XCOLORRANGE=LIMITED", false},
               {"C444 XCOLORRANGE=FULL", true}, {"C444", false}};
  YuvFrame frame;
  for (const auto& c : cases) {
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(example::parseY4mHeader(std::string("YUV4MPEG2 W4 H2 ") + c.tags, header, error)) << error;
    std::FILE* in = streamfiles::fileOf("FRAME\n" + std::string(example::y4mFrameBytes(header) - 6, '\x80'));
    EXPECT_EQ(streamfiles::readFrame(in, header, frame, error), 1) << c.tags;
    EXPECT_EQ(frame.fullRange, c.fullRange) << c.tags;
    std::fclose(in);
  }
}

TEST(Y4mFrame, AReadErrorIsAFailureWithTheSystemsReasonNeverTheEndOfTheStream) {
  // A stream of one 5 x 3 frame, whose input fails (EIO) after `at` bytes: at the start of a frame, inside its FRAME
  // line, inside its planes. Only an input that ends without failing ends the stream.
  const std::string headerLine = "YUV4MPEG2 W5 H3 C420jpeg\n";
  YuvFrame frame;
  frame.resize(5, 3, false);
  std::FILE* out = std::tmpfile();
  std::fputs(headerLine.c_str(), out);
  example::writeY4mFrame(out, frame);
  const std::string stream = streamfiles::contentOf(out);
  std::fclose(out);
  const std::size_t frameStart = headerLine.size();
  const struct {
    const char* name;
    std::size_t at;
  } cases[] = {{"before the frame", frameStart}, {"inside FRAME", frameStart + 3}, {"inside the planes", frameStart + 9}};
  std::string error;
  Y4mHeader header;
  for (const auto& c : cases) {
    streamfiles::FailingInput in(stream.substr(0, c.at));
    ASSERT_TRUE(example::readY4mHeader(in, header, error));
    YuvFrame read;
    EXPECT_EQ(example::readY4mFrame(in, header, read, error), -1) << c.name;
    EXPECT_EQ(error, "Input/output error") << c.name;
  }
  streamfiles::FailingInput whole(stream + stream.substr(frameStart));
  ASSERT_TRUE(example::readY4mHeader(whole, header, error));
  EXPECT_EQ(example::readY4mFrame(whole, header, frame, error), 1);
  EXPECT_EQ(example::readY4mFrame(whole, header, frame, error), 1);
  EXPECT_EQ(example::readY4mFrame(whole, header, frame, error), -1) << "after the last frame, still a failure";

  // The header likewise.
  streamfiles::FailingInput failing(headerLine.substr(0, 12));
  EXPECT_FALSE(example::readY4mHeader(failing, header, error));
  EXPECT_EQ(error, "cannot read the header (Input/output error)");
}

TEST(Y4mColour, FlatColoursSurviveTheRoundTripThroughArgb) {
  // Flat planes: the chroma interpolation of 4:2:0 and the block means back give the same samples, so only the
  // rounding of the two conversions remains.
  const struct {
    bool fullRange;
    int y, u, v;
  } levels[] = {{false, 16, 128, 128}, {false, 235, 128, 128}, {false, 81, 90, 240},  {false, 145, 54, 34},
                {false, 41, 240, 110}, {true, 0, 128, 128},    {true, 255, 128, 128}, {true, 81, 90, 240},
                {true, 145, 54, 34},   {true, 41, 240, 110}};
  for (bool is444 : {false, true})
    for (const auto& l : levels) {
      SCOPED_TRACE(::testing::Message() << l.y << " " << l.u << " " << l.v << (l.fullRange ? " full" : " limited"));
      YuvFrame frame;
      frame.resize(7, 5, is444);
      frame.fullRange = l.fullRange;
      std::fill(frame.y.begin(), frame.y.end(), l.y);
      std::fill(frame.u.begin(), frame.u.end(), l.u);
      std::fill(frame.v.begin(), frame.v.end(), l.v);
      std::vector<std::uint8_t> argb(7 * 5 * 4 + 8, 0xA5);
      example::yuvToArgb(frame, argb.data(), 7 * 4);
      for (int i = 0; i < 7 * 5; ++i) EXPECT_EQ(argb[4 * i], 0xA5) << "alpha is left as it was";
      YuvFrame back;
      back.resize(7, 5, is444);
      back.fullRange = l.fullRange;
      example::argbToYuv(argb.data(), 7 * 4, back);
      for (std::size_t i = 0; i < back.y.size(); ++i) EXPECT_LE(std::abs(back.y[i] - l.y), 1);
      for (std::size_t i = 0; i < back.u.size(); ++i) {
        EXPECT_LE(std::abs(back.u[i] - l.u), 1);
        EXPECT_LE(std::abs(back.v[i] - l.v), 1);
      }
    }
}

TEST(Y4mColour, BlackAndWhiteAreRgb0And255BothWaysInEitherRange) {
  // Limited range has black at Y 16 and white at 235, full range at 0 and 255, chroma 128 in both; a mid grey too.
  // Through 4:2:0, so that the chroma interpolation and block means are on the way.
  const struct {
    bool fullRange;
    int luma, rgb;
  } cases[] = {{false, 16, 0}, {false, 235, 255}, {false, 126, 128}, {true, 0, 0}, {true, 255, 255}, {true, 128, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Y " << c.luma << (c.fullRange ? " full" : " limited"));
    YuvFrame frame;
    frame.resize(5, 3, false);
    frame.fullRange = c.fullRange;
    std::fill(frame.y.begin(), frame.y.end(), c.luma);
    std::vector<std::uint8_t> argb(5 * 3 * 4, 0x11);
    example::yuvToArgb(frame, argb.data(), 5 * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) EXPECT_EQ(argb[i], i % 4 == 0 ? 0x11 : c.rgb) << i;

    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = static_cast<std::uint8_t>(c.rgb);
    YuvFrame back;
    back.resize(5, 3, false);
    back.fullRange = c.fullRange;
    example::argbToYuv(argb.data(), 5 * 4, back);
    EXPECT_EQ(back.y, std::vector<std::uint8_t>(back.y.size(), static_cast<std::uint8_t>(c.luma)));
    EXPECT_EQ(back.u, std::vector<std::uint8_t>(back.u.size(), 128));
    EXPECT_EQ(back.v, std::vector<std::uint8_t>(back.v.size(), 128));
  }
  // In full range every grey is its own RGB: the luma coefficients sum to 1, the chroma ones to 0.
  YuvFrame frame;
  frame.resize(256, 1, true);
  frame.fullRange = true;
  for (int i = 0; i < 256; ++i) frame.y[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> argb(256 * 4);
  example::yuvToArgb(frame, argb.data(), 256 * 4);
  int wrong = 0;
  for (int i = 0; i < 256; ++i) wrong += argb[4 * i + 1] != i || argb[4 * i + 2] != i || argb[4 * i + 3] != i;
  EXPECT_EQ(wrong, 0);
  std::fill(frame.y.begin(), frame.y.end(), 77);
  example::argbToYuv(argb.data(), 256 * 4, frame);
  for (int i = 0; i < 256; ++i) wrong += frame.y[static_cast<std::size_t>(i)] != i;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(frame.u, std::vector<std::uint8_t>(256, 128));
  EXPECT_EQ(frame.v, std::vector<std::uint8_t>(256, 128));
}

TEST(Y4mColour, ChromaOf420IsInterpolatedBetweenItsSamples) {
  // Two chroma columns, Cr 128 and 208: full-size columns 0 and 3 keep them, 1 and 2 take 3/4 of the nearer.
  YuvFrame frame;
  frame.resize(4, 2, false);
  std::fill(frame.y.begin(), frame.y.end(), 90);
  frame.v = {128, 208};
  std::vector<std::uint8_t> argb(4 * 2 * 4);
  example::yuvToArgb(frame, argb.data(), 16);
  const double luma = 1.164 * (90 - 16);
  const int crs[] = {128, 148, 188, 208};
  for (int x = 0; x < 4; ++x) {
    const double red = luma + 1.596 * (crs[x] - 128);
    EXPECT_NEAR(argb[4 * x + 1], red, 0.5) << x;
    EXPECT_EQ(argb[16 + 4 * x + 1], argb[4 * x + 1]) << x;
  }
}

TEST(Y4mColour, Frames420OfEveryShapeAndSitingConvertSampleBySampleAsTheRulesSay) {
  // Random 4:2:0 planes of odd and even sizes, wide enough that rows run as vectors between their edge samples.
  // Vertically each chroma row lies between two luma rows: a full-size row takes 3/4 of the nearer chroma row and
  // 1/4 of the next one on that side (the edge repeating). Horizontally, centred: the same between columns; cosited:
  // luma column 2i takes chroma sample i, column 2i + 1 the mean of samples i and i + 1; in both, (sum + 8) / 16.
  // Back, each chroma sample is the rounded mean of the two rows about it over columns 2i, 2i + 1 (centred) or over
  // columns 2i - 1, 2i, 2i + 1 weighted 1, 2, 1 (cosited, the edge column repeating). Both colour ranges.
  unsigned seed = 12345;
  auto next = [&] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };
  for (const Range& range : kRanges)
    for (const example::ChromaSiting siting : {example::ChromaSiting::kCentred, example::ChromaSiting::kCosited}) {
      const bool cosited = siting == example::ChromaSiting::kCosited;
      for (const int w : {1, 2, 9, 12, 37}) {
        for (const int h : {1, 5, 6}) {
          SCOPED_TRACE(::testing::Message() << w << " x " << h << (cosited ? " cosited " : " centred ") << range.name);
          YuvFrame frame;
          frame.resize(w, h, false);
          frame.siting = siting;
          frame.fullRange = range.full;
          for (auto* plane : {&frame.y, &frame.u, &frame.v})
            for (auto& sample : *plane) sample = next();
          const int cw = frame.chromaWidth(), ch = frame.chromaHeight();
          auto full = [&](const std::vector<std::uint8_t>& c, int x, int y) {
            const int j = y / 2, k = std::clamp(y % 2 == 0 ? j - 1 : j + 1, 0, ch - 1);
            auto column = [&](int at) {
              return 3 * c[static_cast<std::size_t>(j * cw + at)] + c[static_cast<std::size_t>(k * cw + at)];
            };
            const int i = x / 2;
            if (cosited)
              return ((x % 2 == 0 ? 4 * column(i) : 2 * column(i) + 2 * column(std::min(i + 1, cw - 1))) + 8) / 16;
            const int m = std::clamp(x % 2 == 0 ? i - 1 : i + 1, 0, cw - 1);
            return (3 * column(i) + column(m) + 8) / 16;
          };
          std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4, 0x5A);
          example::yuvToArgb(frame, argb.data(), w * 4);
          int wrong = 0;
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const std::uint8_t* p = &argb[static_cast<std::size_t>(y * w + x) * 4];
              const double l = range.l(frame.y[static_cast<std::size_t>(y * w + x)]);
              const double cb = full(frame.u, x, y) - 128.0, cr = full(frame.v, x, y) - 128.0;
              wrong += p[0] != 0x5A;
              for (int c = 0; c < 3; ++c) wrong += p[1 + c] != rounded(range.channel(c, l, cb, cr));
            }
          EXPECT_EQ(wrong, 0);

          for (auto& b : argb) b = next();
          example::argbToYuv(argb.data(), w * 4, frame);
          wrong = 0;
          for (int j = 0; j < ch; ++j)
            for (int i = 0; i < cw; ++i) {
              // Summed row by row, then column by column, as the conversion's double formula does.
              double su = 0, sv = 0, n = 0;
              for (int y = 2 * j; y < std::min(h, 2 * j + 2); ++y)
                for (int k = cosited ? -1 : 0; k <= 1; ++k) {
                  const int x = cosited ? std::clamp(2 * i + k, 0, w - 1) : 2 * i + k;
                  if (x >= w) continue;
                  const int weight = cosited && k == 0 ? 2 : 1;
                  const std::uint8_t* p = &argb[static_cast<std::size_t>(y * w + x) * 4];
                  su += weight * range.cbOf(p);
                  sv += weight * range.crOf(p);
                  n += weight;
                }
              wrong += frame.u[static_cast<std::size_t>(j * cw + i)] != rounded(su / n);
              wrong += frame.v[static_cast<std::size_t>(j * cw + i)] != rounded(sv / n);
            }
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const std::uint8_t* p = &argb[static_cast<std::size_t>(y * w + x) * 4];
              wrong += frame.y[static_cast<std::size_t>(y * w + x)] != rounded(range.luma(p));
            }
          EXPECT_EQ(wrong, 0);
        }
      }
    }
}

TEST(Y4mColour, CositedChromaExactlyHalfwayIsRoundedAsTheDoubleFormulaGivesIt) {
  // Where the weighted mean of a cosited chroma sample is exactly a half (1000 x the weighted sum is 4000 modulo
  // 8000), the integer path hands the sample to the double formula; random frames meet the case a few times each,
  // in either colour range.
  const int w = 512, h = 64;
  unsigned seed = 777;
  auto next = [&] { return static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };
  // 1000 x a chroma formula, exact in integers.
  auto exact = [](const double(&row)[3], const std::uint8_t* p) {
    long long sum = 128000;
    for (int c = 0; c < 3; ++c) sum += std::lround(1000 * row[c]) * p[1 + c];
    return sum;
  };
  for (const Range& range : kRanges) {
    int halves = 0, wrong = 0;
    for (int round = 0; round < 8; ++round) {
      std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
      for (auto& b : argb) b = next();
      YuvFrame frame;
      frame.resize(w, h, false);
      frame.siting = example::ChromaSiting::kCosited;
      frame.fullRange = range.full;
      example::argbToYuv(argb.data(), w * 4, frame);
      for (int j = 0; j < h / 2; ++j)
        for (int i = 1; i < w / 2; ++i) {
          double su = 0, sv = 0;
          long long exactU = 0, exactV = 0;
          for (int y = 2 * j; y < 2 * j + 2; ++y)
            for (int k = -1; k <= 1; ++k) {
              const std::uint8_t* p = &argb[static_cast<std::size_t>(y * w + 2 * i + k) * 4];
              const int weight = k == 0 ? 2 : 1;
              su += weight * range.cbOf(p);
              sv += weight * range.crOf(p);
              exactU += weight * exact(range.cb, p);
              exactV += weight * exact(range.cr, p);
            }
          halves += (exactU % 8000 == 4000) + (exactV % 8000 == 4000);
          wrong += frame.u[static_cast<std::size_t>(j * (w / 2) + i)] != std::clamp(std::lround(su / 8), 0L, 255L);
          wrong += frame.v[static_cast<std::size_t>(j * (w / 2) + i)] != std::clamp(std::lround(sv / 8), 0L, 255L);
        }
    }
    EXPECT_EQ(wrong, 0) << range.name;
    EXPECT_GT(halves, 0) << range.name << ": the case is met";
  }
}

TEST(Y4mColour, EveryExactHalfConvertsToRgbAsTheDoubleFormulaRoundsIt) {
  // Every Y, Cb, Cr whose R, G or B is exactly a half, found in integers (1000 x the channel is 500 modulo 1000), as
  // one 4:4:4 row. Among them the halves next to the ends, 0.5 and 254.5, that the double formula rounds down: the
  // integer path, which leaves the halves above 255 to the clamp, must still hand these to it.
  for (const Range& range : kRanges) {
    const auto thousand = [](double coefficient) { return static_cast<int>(std::lround(1000 * coefficient)); };
    const int scale = thousand(range.scale), black = static_cast<int>(range.black), redCr = thousand(range.redCr),
              greenCr = thousand(range.greenCr), greenCb = thousand(range.greenCb), blueCb = thousand(range.blueCb);
    std::vector<int> halves;  // Y << 16 | Cb << 8 | Cr
    for (int luma = 0; luma < 256; ++luma)
      for (int cb = -128; cb < 128; ++cb)
        for (int cr = -128; cr < 128; ++cr) {
          const int l = scale * (luma - black);
          const int channels[] = {l + redCr * cr, l + greenCr * cr + greenCb * cb, l + blueCb * cb};
          for (const int c : channels)
            if ((c % 1000 + 1000) % 1000 == 500) {
              halves.push_back(luma << 16 | (cb + 128) << 8 | (cr + 128));
              break;
            }
        }
    const int n = static_cast<int>(halves.size());
    YuvFrame frame;
    frame.resize(n, 1, true);
    frame.fullRange = range.full;
    for (int i = 0; i < n; ++i) {
      frame.y[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(halves[static_cast<std::size_t>(i)] >> 16);
      frame.u[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(halves[static_cast<std::size_t>(i)] >> 8);
      frame.v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(halves[static_cast<std::size_t>(i)]);
    }
    std::vector<std::uint8_t> argb(4 * static_cast<std::size_t>(n));
    example::yuvToArgb(frame, argb.data(), 4 * n);
    int wrong = 0, endsRoundedDown = 0;
    for (int i = 0; i < n; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      const double l = range.l(frame.y[at]), cb = frame.u[at] - 128.0, cr = frame.v[at] - 128.0;
      for (int c = 0; c < 3; ++c) {
        const double exact = range.channel(c, l, cb, cr);
        wrong += argb[4 * at + 1 + c] != rounded(exact);
        endsRoundedDown += (std::abs(exact - 0.5) < 1e-6 && rounded(exact) == 0) ||
                           (std::abs(exact - 254.5) < 1e-6 && rounded(exact) == 254);
      }
    }
    EXPECT_EQ(wrong, 0) << range.name;
    EXPECT_GT(endsRoundedDown, 0) << range.name << ": the halves next to the ends are met";
  }
}

TEST(Y4mColour, EverySampleIsTheFormulaRoundedHalfAwayFromZeroAndClamped) {
  // 4:4:4 frames of 256 x 256 cover every pair of two channels for a few values of the third; the conversions must
  // give what the formulas of the frame's range give through lround.
  for (const Range& range : kRanges)
    for (int third : {0, 1, 37, 128, 200, 254, 255}) {
      SCOPED_TRACE(range.name);
      YuvFrame frame;
      frame.resize(256, 256, true);
      frame.fullRange = range.full;
      for (int i = 0; i < 256 * 256; ++i) {
        frame.y[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 256);
        frame.v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 256);
        frame.u[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(third);
      }
      std::vector<std::uint8_t> argb(256 * 256 * 4, 0);
      example::yuvToArgb(frame, argb.data(), 256 * 4);
      int wrong = 0;
      for (int i = 0; i < 256 * 256; ++i) {
        const double l = range.l(i % 256), cb = third - 128.0, cr = i / 256 - 128.0;
        for (int c = 0; c < 3; ++c) wrong += argb[4 * i + 1 + c] != rounded(range.channel(c, l, cb, cr));
      }
      EXPECT_EQ(wrong, 0) << "Cb " << third;

      for (int i = 0; i < 256 * 256; ++i) {
        argb[4 * i + 1] = static_cast<std::uint8_t>(i % 256);
        argb[4 * i + 2] = static_cast<std::uint8_t>(i / 256);
        argb[4 * i + 3] = static_cast<std::uint8_t>(third);
      }
      example::argbToYuv(argb.data(), 256 * 4, frame);
      wrong = 0;
      for (int i = 0; i < 256 * 256; ++i) {
        const std::uint8_t* p = &argb[4 * static_cast<std::size_t>(i)];
        wrong += frame.y[static_cast<std::size_t>(i)] != rounded(range.luma(p));
        wrong += frame.u[static_cast<std::size_t>(i)] != rounded(range.cbOf(p));
        wrong += frame.v[static_cast<std::size_t>(i)] != rounded(range.crOf(p));
      }
      EXPECT_EQ(wrong, 0) << "B " << third;
    }
}

TEST(Y4mColour, ChromaOf420IsTheRoundedMeanOfEachBlockAlsoAtOddEdges) {
  // 5 x 3: the last chroma column averages one luma column, the last chroma row one luma row.
  std::vector<std::uint8_t> argb(5 * 3 * 4);
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = static_cast<std::uint8_t>(i * 37 + 11);
  YuvFrame frame;
  frame.resize(5, 3, false);
  example::argbToYuv(argb.data(), 5 * 4, frame);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) {
      double su = 0;
      int n = 0;
      for (int y = 2 * j; y < std::min(3, 2 * j + 2); ++y)
        for (int x = 2 * i; x < std::min(5, 2 * i + 2); ++x, ++n) {
          const std::uint8_t* p = &argb[static_cast<std::size_t>(y * 5 + x) * 4];
          su += -0.148 * p[1] - 0.291 * p[2] + 0.439 * p[3] + 128;
        }
      EXPECT_EQ(frame.u[static_cast<std::size_t>(j * 3 + i)], std::clamp(std::lround(su / n), 0L, 255L)) << i << j;
    }
}

}  // namespace
