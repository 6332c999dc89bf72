#include "examples/y4m_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <sstream>
#include <utility>

#include "examples/option_values.h"

namespace example {

namespace {

// lround(v) clamped to 0..255, without the library call: the integer part, plus one when the fraction is at least
// a half (v less its integer part is exact). Values below -1 or above 256 clamp alike, so they are cut there first.
// Selects only, so that the pixel loops vectorise.
inline int clamp255(double v) {
  v = std::min(std::max(v, -1.0), 256.0);
  const int whole = static_cast<int>(v);
  const int rounded = whole + (v - whole >= 0.5 ? 1 : 0);
  return std::min(std::max(rounded, 0), 255);
}

// A pixel as one 32-bit word: A, R, G, B from its lowest byte up (the byte order of the frame in memory).
inline std::uint32_t loadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storePixel(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

// The coefficients of one colour range, each 1000 times its value (three decimals): the integer loops take them as
// they are, the double formulas as k / 1000, which is the double nearest the three-decimal number. The Cb and Cr rows
// each sum to 0, so that a grey gets chroma 128, which converts back to R = G = B.
struct RangeCoefficients {
  // R, G, B from l = lumaScale (Y - black) / 1000, cb = Cb - 128 and cr = Cr - 128.
  int lumaScale, black;
  int redCr, greenCr, greenCb, blueCb;
  // Y, Cb, Cr from R, G, B (in that order) plus yOffset, 128, 128.
  int y[3], yOffset;
  int cb[3], cr[3];
};
// BT.601 studio swing: Y from 16 to 235, chroma from 16 to 240.
constexpr RangeCoefficients kLimitedRange{1164, 16, 1596, -813, -392, 2017, {257, 504, 98}, 16, {-148, -291, 439},
                                          {439, -368, -71}};
// BT.601 full swing (JFIF): Y and chroma from 0 to 255.
constexpr RangeCoefficients kFullRange{1000, 0, 1402, -714, -344, 1772, {299, 587, 114}, 0, {-169, -331, 500},
                                       {500, -419, -81}};
const RangeCoefficients& coefficientsOf(bool fullRange) { return fullRange ? kFullRange : kLimitedRange; }

constexpr double decimal(int thousandths) { return thousandths / 1000.0; }

// The conversion formulas as written, in double: the values every converted sample is defined by. The terms are
// added in this order whatever the range, since it decides the samples whose exact value is a half.
double scaledLumaOf(const RangeCoefficients& k, int luma) { return decimal(k.lumaScale) * (luma - k.black); }
double channelOf(const RangeCoefficients& k, int channel, double l, double cb, double cr) {
  if (channel == 0) return l + decimal(k.redCr) * cr;
  if (channel == 1) return l + decimal(k.greenCr) * cr + decimal(k.greenCb) * cb;
  return l + decimal(k.blueCb) * cb;
}
double lumaOf(const RangeCoefficients& k, double red, double green, double blue) {
  return decimal(k.y[0]) * red + decimal(k.y[1]) * green + decimal(k.y[2]) * blue + k.yOffset;
}
double cbOf(const RangeCoefficients& k, double red, double green, double blue) {
  return decimal(k.cb[0]) * red + decimal(k.cb[1]) * green + decimal(k.cb[2]) * blue + 128;
}
double crOf(const RangeCoefficients& k, double red, double green, double blue) {
  return decimal(k.cr[0]) * red + decimal(k.cr[1]) * green + decimal(k.cr[2]) * blue + 128;
}

// Rounding in integers. Every formula is a sum of products of samples with coefficients of three decimals, so 1000
// times it (1000 n for the mean of n samples) is an integer, and the formula rounded half up is the floor of that
// integer plus d / 2, divided by d. The double formulas lie within 1e-12 of the exact value, which is a multiple of
// 1 / 4000: where it is not exactly a half they round alike. Where it is, the double's own rounding error decides,
// so such samples are marked and taken from the double formula afterwards (a few in a thousand), except halves above
// 255, which clamp to 255 either way: 255.5 is the Cb of a saturated blue in full range and the Cr of a saturated red,
// whose areas would otherwise go sample by sample down the slow path. The integer form runs in 32-bit lanes, twice
// as many a vector as doubles.
struct Quotient {
  int value;  // the rounded quotient, clamped to 0..255
  int half;   // 1 where the exact quotient is a half, other than one above 255
};

// m = n + d / 2 over d, for |m| < 2^23 and d a multiple of 1000 up to 8000 (inv = 1 / d): the float quotient lies
// within one of the floor, and the remainder settles it. The conversions of either range stay far below: |m| is at
// most 534855 to RGB and 2048000 for the weighted sum of a cosited chroma sample.
inline Quotient roundedQuotient(int n, int d, float inv) {
  // From 256 d up the quotient clamps to 255 whatever it is, so m is cut below there in place of clamping q: a half
  // beyond 255 then leaves a remainder and goes unmarked, for the price of the clamp it replaces.
  const int m = std::min(n + d / 2, 256 * d - 1);
  int q = static_cast<int>(static_cast<float>(m) * inv);
  int r = m - q * d;
  const bool under = r < 0, over = r >= d;
  q = under ? q - 1 : (over ? q + 1 : q);
  r = under ? r + d : (over ? r - d : r);
  return {q < 0 ? 0 : q, r == 0 ? 1 : 0};
}

// fix(x, flag) for every x of 0 .. n - 1 whose flag is not 0, skipping eight clear flags at a time.
template <class Fix>
void forMarked(const std::uint8_t* flags, int n, Fix fix) {
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, flags + x, sizeof eight);
    if (eight == 0) continue;
    for (int k = x; k < x + 8; ++k)
      if (flags[k] != 0) fix(k, flags[k]);
  }
  for (; x < n; ++x)
    if (flags[x] != 0) fix(x, flags[x]);
}

// How a line read ended.
enum class LineEnd {
  kNewline,  // whole
  kInput,    // the input ended (or failed) first
  kLimit,    // longer than the limit
};

// A line up to its newline (not kept), of at most `limit` bytes; `first` is its first byte, already read.
LineEnd readLine(ByteInput& in, int first, std::string& line, std::size_t limit) {
  line.clear();
  for (int c = first; c >= 0; c = in.get()) {
    if (c == '\n') return LineEnd::kNewline;
    if (line.size() >= limit) return LineEnd::kLimit;
    line.push_back(static_cast<char>(c));
  }
  return LineEnd::kInput;
}

bool readPlane(ByteInput& in, std::vector<std::uint8_t>& plane) {
  return in.read(plane.data(), plane.size()) == plane.size();
}

// A frame that could not be read: -1, with the input's failure as the reason where it failed, else `damage`.
int frameFailure(const ByteInput& in, const char* damage, std::string& error) {
  error = in.error() != 0 ? std::strerror(in.error()) : damage;
  return -1;
}

// A whole-number header tag (the text after its letter) from `min` to `max`.
bool tagNumber(const std::string& tag, const char* text, long long min, long long max, long long& value,
               std::string& error) {
  return parseIntOption(("header tag " + tag).c_str(), text, min, max, value, error);
}

// The two numbers of an F tag ("F30000:1001"), each from 0 to INT32_MAX.
bool frameRateOf(const std::string& tag, long long& num, long long& den, std::string& error) {
  const std::size_t colon = tag.find(':');
  if (colon == std::string::npos) {
    error = "header tag F: '" + tag.substr(1) + "' is not a frame rate num:den";
    return false;
  }
  return tagNumber("F", tag.substr(1, colon - 1).c_str(), 0, INT32_MAX, num, error) &&
         tagNumber("F", tag.c_str() + colon + 1, 0, INT32_MAX, den, error);
}

// Row y of a chroma plane brought to full height into `column` (cw samples, four times their value): row y lies a
// quarter sample above or below chroma row y / 2, and takes 3/4 of it and 1/4 of the neighbour on that side (the
// edge row repeats).
// Inlined into each copy of the conversion, so that the AVX2 one runs it in AVX2 too, as the two below.
[[gnu::always_inline]] inline void chromaColumnSums(const std::uint8_t* c, int cw, int ch, int y, int* column) {
  const int j = y / 2, k = std::clamp(y % 2 == 0 ? j - 1 : j + 1, 0, ch - 1);
  const std::uint8_t* near = c + static_cast<std::ptrdiff_t>(j) * cw;
  const std::uint8_t* far = c + static_cast<std::ptrdiff_t>(k) * cw;
  for (int x = 0; x < cw; ++x) column[x] = 3 * near[x] + far[x];
}

// Row y of a chroma plane of centred siting brought to full size into `full` (w samples), through `column` (cw
// samples): along each axis, output i lies a quarter sample before or after chroma sample i / 2, and takes 3/4 of it
// and 1/4 of the neighbour on that side (the edge sample repeats).
[[gnu::always_inline]] inline void upsampledChromaRow(const std::uint8_t* c, int cw, int ch, int y, int w, int* column,
                                                      int* full) {
  chromaColumnSums(c, cw, ch, y, column);
  // The edge samples repeat: the first output pair and the last one take their neighbour clamped, the rest run as
  // one loop without clamps.
  const auto pair = [&](int i) {
    const int centre = 3 * column[i];
    full[2 * i] = (centre + column[std::max(i - 1, 0)] + 8) / 16;
    if (2 * i + 1 < w) full[2 * i + 1] = (centre + column[std::min(i + 1, cw - 1)] + 8) / 16;
  };
  pair(0);
  const int* sums = column;
  int* out = full;
#pragma omp simd
  for (int i = 1; i < cw - 1; ++i) {
    const int centre = 3 * sums[i];
    out[2 * i] = (centre + sums[i - 1] + 8) / 16;
    out[2 * i + 1] = (centre + sums[i + 1] + 8) / 16;
  }
  if (cw > 1) pair(cw - 1);
}

// The same for cosited chroma: vertically as above; horizontally output 2i takes chroma sample i and output 2i + 1
// the mean of samples i and i + 1 (the edge sample repeats).
[[gnu::always_inline]] inline void upsampledCositedRow(const std::uint8_t* c, int cw, int ch, int y, int w, int* column,
                                                       int* full) {
  chromaColumnSums(c, cw, ch, y, column);
  const int* sums = column;
  int* out = full;
#pragma omp simd
  for (int i = 0; i < cw - 1; ++i) {
    out[2 * i] = (4 * sums[i] + 8) / 16;
    out[2 * i + 1] = (2 * sums[i] + 2 * sums[i + 1] + 8) / 16;
  }
  const int last = (4 * sums[cw - 1] + 8) / 16;
  out[2 * (cw - 1)] = last;
  if (2 * cw - 1 < w) out[2 * cw - 1] = last;
}

}  // namespace

void YuvFrame::resize(int w, int h, bool full) {
  width = w;
  height = h;
  is444 = full;
  y.assign(static_cast<std::size_t>(w) * h, 16);
  u.assign(static_cast<std::size_t>(chromaWidth()) * chromaHeight(), 128);
  v.assign(u.size(), 128);
}

bool parseY4mHeader(const std::string& line, Y4mHeader& header, std::string& error) {
  std::istringstream words(line);
  std::string word;
  if (!(words >> word) || word != "YUV4MPEG2") {
    error = "not a YUV4MPEG2 stream";
    return false;
  }
  header = Y4mHeader{};
  long long value = 0;
  while (words >> word) {
    if (word[0] == 'W' || word[0] == 'H') {
      if (!tagNumber(word.substr(0, 1), word.c_str() + 1, 1, 16384, value, error)) return false;
      (word[0] == 'W' ? header.width : header.height) = static_cast<int>(value);
    } else if (word[0] == 'C') {
      header.chroma = word.substr(1);
    } else if (word.compare(0, 12, "XCOLORRANGE=") == 0) {
      // Kept with the other tags, so that the output says the range it is written in.
      const std::string range = word.substr(12);
      if (range != "FULL" && range != "LIMITED") {
        error = "header tag " + word + ": the colour range is FULL or LIMITED";
        return false;
      }
      header.fullRange = range == "FULL";
      header.tags.push_back(word);
    } else {
      // A frame rate must be two whole numbers: the deinterlacing modes double it.
      long long num = 0, den = 0;
      if (word[0] == 'F' && !frameRateOf(word, num, den, error)) return false;
      header.tags.push_back(word);
    }
  }
  if (header.width == 0 || header.height == 0) {
    error = "the header gives no frame size (W and H)";
    return false;
  }
  const std::string& c = header.chroma;
  if (c == "444") {
    header.is444 = true;
  } else if (c == "420mpeg2") {
    header.siting = ChromaSiting::kCosited;
  } else if (c == "420paldv") {
    error = "chroma format C420paldv (4:2:0 sited for PAL DV) is not supported: 420jpeg, 420mpeg2 and 444 are";
    return false;
  } else if (!(c.empty() || c == "420" || c == "420jpeg")) {
    error = "unsupported chroma format C" + c + " (8-bit 4:2:0 and 4:4:4 only)";
    return false;
  }
  return true;
}

bool doubleFrameRate(Y4mHeader& header, std::string& error) {
  // Every F tag is doubled into a copy, so that a refusal leaves the header as it was.
  std::vector<std::string> tags = header.tags;
  for (std::string& tag : tags) {
    if (tag.empty() || tag[0] != 'F') continue;
    long long num = 0, den = 0;
    if (!frameRateOf(tag, num, den, error)) return false;
    if (num == 0 || den == 0) continue;
    // Both below 2^32: exact in 64 bits. The reduced fraction is the one with the smallest numbers, so where its
    // numerator does not fit, none does.
    const long long divisor = std::gcd(2 * num, den), twiceNum = 2 * num / divisor, twiceDen = den / divisor;
    if (twiceNum > INT32_MAX) {
      error = "header tag " + tag + ": twice the frame rate, " + std::to_string(twiceNum) + ":" +
              std::to_string(twiceDen) + ", does not fit a YUV4MPEG2 header (numbers up to " +
              std::to_string(INT32_MAX) + ")";
      return false;
    }
    tag = "F" + std::to_string(twiceNum) + ":" + std::to_string(twiceDen);
  }
  header.tags = std::move(tags);
  return true;
}

std::string formatY4mHeader(const Y4mHeader& like, int width, int height) {
  std::string line = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height);
  for (const std::string& tag : like.tags) line += " " + tag;
  if (!like.chroma.empty()) line += " C" + like.chroma;
  return line + "\n";
}

std::uint64_t y4mFrameBytes(const Y4mHeader& header) {
  // Below 2^62 + 2^63 for sizes up to 2^31: no overflow.
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(header.width, 0));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(header.height, 0));
  const std::uint64_t chroma = header.is444 ? w * h : ((w + 1) / 2) * ((h + 1) / 2);
  return 6 + w * h + 2 * chroma;
}

bool checkY4mLength(ByteInput& in, const Y4mHeader& header, long long& frames, std::string& error) {
  frames = -1;
  const long long left = in.bytesLeft();
  if (left < 0) return true;
  const std::uint64_t frameBytes = y4mFrameBytes(header);
  if (static_cast<std::uint64_t>(left) < frameBytes) {
    error = "the header declares frames of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
            " (" + std::to_string(frameBytes) + " bytes each) but the file holds " + std::to_string(left) +
            " bytes after it";
    return false;
  }
  if (static_cast<std::uint64_t>(left) % frameBytes == 0)
    frames = static_cast<long long>(static_cast<std::uint64_t>(left) / frameBytes);
  return true;
}

bool readY4mHeader(ByteInput& in, Y4mHeader& header, std::string& error) {
  std::string line;
  switch (readLine(in, in.get(), line, kY4mHeaderLimit)) {
    case LineEnd::kNewline:
      return parseY4mHeader(line, header, error);
    case LineEnd::kLimit:
      error = "the header line is longer than " + std::to_string(kY4mHeaderLimit) + " bytes";
      return false;
    case LineEnd::kInput:
      break;
  }
  error = in.error() != 0 ? std::string("cannot read the header (") + std::strerror(in.error()) + ")"
                          : "no YUV4MPEG2 header";
  return false;
}

int readY4mFrame(ByteInput& in, const Y4mHeader& header, YuvFrame& frame, std::string& error) {
  std::string line;
  const int first = in.get();
  // No byte: the end of the stream, unless the input failed.
  if (first < 0) return in.error() != 0 ? frameFailure(in, "", error) : 0;
  if (readLine(in, first, line, kY4mHeaderLimit) != LineEnd::kNewline || line.compare(0, 5, "FRAME") != 0)
    return frameFailure(in, "bad frame header", error);
  if (frame.width != header.width || frame.height != header.height || frame.is444 != header.is444)
    frame.resize(header.width, header.height, header.is444);
  frame.siting = header.siting;
  frame.fullRange = header.fullRange;
  if (!readPlane(in, frame.y) || !readPlane(in, frame.u) || !readPlane(in, frame.v))
    return frameFailure(in, "truncated frame", error);
  return 1;
}

bool writeY4mFrame(std::FILE* out, const YuvFrame& frame) {
  return std::fputs("FRAME\n", out) >= 0 && std::fwrite(frame.y.data(), 1, frame.y.size(), out) == frame.y.size() &&
         std::fwrite(frame.u.data(), 1, frame.u.size(), out) == frame.u.size() &&
         std::fwrite(frame.v.data(), 1, frame.v.size(), out) == frame.v.size();
}

// The pixel loops round in integers (see roundedQuotient); an AVX2 copy of each conversion runs where the processor
// has it (the same arithmetic, lane for lane, so the same bytes).
[[gnu::target_clones("avx2", "default")]] void yuvToArgb(const YuvFrame& f, std::uint8_t* argb, std::ptrdiff_t stride) {
  const int w = f.width, h = f.height, cw = f.chromaWidth(), ch = f.chromaHeight();
  // The coefficients as locals, which no byte store of the loop can alias, so that they stay in registers.
  const RangeCoefficients& k = coefficientsOf(f.fullRange);
  const int lumaScale = k.lumaScale, black = k.black, redCr = k.redCr, greenCr = k.greenCr, greenCb = k.greenCb,
            blueCb = k.blueCb;
  std::vector<int> column(static_cast<std::size_t>(cw)), u(static_cast<std::size_t>(w)), v(u.size());
  std::vector<std::uint8_t> halves(static_cast<std::size_t>(w));  // per pixel, the channels the double formula gives
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* luma = f.y.data() + static_cast<std::ptrdiff_t>(y) * w;
    if (f.is444) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * w;
      std::copy(f.u.begin() + at, f.u.begin() + at + w, u.begin());
      std::copy(f.v.begin() + at, f.v.begin() + at + w, v.begin());
    } else if (f.siting == ChromaSiting::kCosited) {
      upsampledCositedRow(f.u.data(), cw, ch, y, w, column.data(), u.data());
      upsampledCositedRow(f.v.data(), cw, ch, y, w, column.data(), v.data());
    } else {
      upsampledChromaRow(f.u.data(), cw, ch, y, w, column.data(), u.data());
      upsampledChromaRow(f.v.data(), cw, ch, y, w, column.data(), v.data());
    }
    std::uint8_t* row = argb + y * stride;
    const int* cbRow = u.data();
    const int* crRow = v.data();
    std::uint8_t* flag = halves.data();
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const int l = lumaScale * (luma[x] - black), cb = cbRow[x] - 128, cr = crRow[x] - 128;
      const Quotient red = roundedQuotient(l + redCr * cr, 1000, 1e-3f);
      const Quotient green = roundedQuotient(l + greenCr * cr + greenCb * cb, 1000, 1e-3f);
      const Quotient blue = roundedQuotient(l + blueCb * cb, 1000, 1e-3f);
      std::uint8_t* pixel = row + 4 * static_cast<std::ptrdiff_t>(x);
      storePixel(pixel, (loadPixel(pixel) & 0xffu) | static_cast<std::uint32_t>(red.value) << 8 |
                            static_cast<std::uint32_t>(green.value) << 16 |
                            static_cast<std::uint32_t>(blue.value) << 24);
      flag[x] = static_cast<std::uint8_t>(red.half | green.half << 1 | blue.half << 2);
    }
    // The fix-ups take copies of the row pointers: a pointer whose address a lambda holds could be overwritten by the
    // byte stores above, which would keep that loop out of vector lanes.
    forMarked(flag, w, [&k, luma, cbRow, crRow, row](int x, std::uint8_t channels) {
      const double l = scaledLumaOf(k, luma[x]), cb = cbRow[x] - 128.0, cr = crRow[x] - 128.0;
      for (int c = 0; c < 3; ++c)
        if ((channels >> c & 1) != 0)
          row[4 * x + 1 + c] = static_cast<std::uint8_t>(clamp255(channelOf(k, c, l, cb, cr)));
    });
  }
}

[[gnu::target_clones("avx2", "default")]] void argbToYuv(const std::uint8_t* argb, std::ptrdiff_t stride, YuvFrame& f) {
  const int w = f.width, h = f.height, cw = f.chromaWidth(), ch = f.chromaHeight(), step = f.is444 ? 1 : 2;
  // The coefficients as locals, which no byte store of the loop can alias, so that they stay in registers.
  const RangeCoefficients& k = coefficientsOf(f.fullRange);
  const int yRed = k.y[0], yGreen = k.y[1], yBlue = k.y[2], yOffset = 1000 * k.yOffset, cbRed = k.cb[0],
            cbGreen = k.cb[1], cbBlue = k.cb[2], crRed = k.cr[0], crGreen = k.cr[1], crBlue = k.cr[2];
  // 1000 Cb and 1000 Cr of the rows that one chroma row averages, and the samples of a row whose rounding the double
  // formula decides.
  std::vector<int> cb(static_cast<std::size_t>(step) * w), cr(cb.size());
  std::vector<std::uint8_t> halves(static_cast<std::size_t>(w));
  // The mean of a chroma formula over the block of columns x0 .. x1 - 1 and `rows` rows from y0, in double, summed
  // row by row as the block lies in the frame.
  using Formula = double (*)(const RangeCoefficients&, double, double, double);
  const auto blockMean = [&](Formula formula, int x0, int x1, int y0, int rows) {
    double sum = 0;
    for (int y = y0; y < y0 + rows; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t p = loadPixel(argb + y * stride + 4 * static_cast<std::ptrdiff_t>(x));
        sum += formula(k, (p >> 8) & 0xffu, (p >> 16) & 0xffu, p >> 24);
      }
    return clamp255(sum / (rows * (x1 - x0)));
  };
  // The same for cosited chroma sample i: columns 2i - 1, 2i and 2i + 1 weighted 1, 2 and 1 (the edge column
  // repeating), summed row by row and column by column in that order.
  const auto cositedMean = [&](Formula formula, int i, int y0, int rows) {
    double sum = 0;
    for (int y = y0; y < y0 + rows; ++y)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = std::clamp(2 * i + dx, 0, w - 1);
        const std::uint32_t p = loadPixel(argb + y * stride + 4 * static_cast<std::ptrdiff_t>(x));
        sum += (dx == 0 ? 2 : 1) * formula(k, (p >> 8) & 0xffu, (p >> 16) & 0xffu, p >> 24);
      }
    return clamp255(sum / (4 * rows));
  };
  for (int j = 0; j < ch; ++j) {
    const int rows = std::min(step, h - j * step);
    for (int r = 0; r < rows; ++r) {
      const int y = j * step + r;
      const std::uint8_t* row = argb + y * stride;
      std::uint8_t* luma = f.y.data() + static_cast<std::ptrdiff_t>(y) * w;
      int* rowCb = cb.data() + static_cast<std::ptrdiff_t>(r) * w;
      int* rowCr = cr.data() + static_cast<std::ptrdiff_t>(r) * w;
      std::uint8_t* flag = halves.data();
#pragma omp simd
      for (int x = 0; x < w; ++x) {
        const std::uint32_t pixel = loadPixel(row + 4 * static_cast<std::ptrdiff_t>(x));
        const int red = static_cast<int>((pixel >> 8) & 0xffu), green = static_cast<int>((pixel >> 16) & 0xffu),
                  blue = static_cast<int>(pixel >> 24);
        const Quotient l = roundedQuotient(yRed * red + yGreen * green + yBlue * blue + yOffset, 1000, 1e-3f);
        luma[x] = static_cast<std::uint8_t>(l.value);
        flag[x] = static_cast<std::uint8_t>(l.half);
        rowCb[x] = cbRed * red + cbGreen * green + cbBlue * blue + 128000;
        rowCr[x] = crRed * red + crGreen * green + crBlue * blue + 128000;
      }
      forMarked(flag, w, [&k, luma, row](int x, std::uint8_t) {
        const std::uint32_t p = loadPixel(row + 4 * static_cast<std::ptrdiff_t>(x));
        luma[x] = static_cast<std::uint8_t>(clamp255(lumaOf(k, (p >> 8) & 0xffu, (p >> 16) & 0xffu, p >> 24)));
      });
    }
    // The mean of each block: whole blocks (of step x step samples) in integers, an odd last column or row in double.
    std::uint8_t* outU = f.u.data() + static_cast<std::ptrdiff_t>(j) * cw;
    std::uint8_t* outV = f.v.data() + static_cast<std::ptrdiff_t>(j) * cw;
    const int whole = rows == step ? w / step : 0;
    const int* cb0 = cb.data();
    const int* cb1 = cb0 + (step - 1) * w;
    const int* cr0 = cr.data();
    const int* cr1 = cr0 + (step - 1) * w;
    std::uint8_t* flag = halves.data();
    // Each block's sums into the quotients and the marks; one loop per block width, so that its loads have a
    // constant stride.
    const auto store = [outU, outV, flag](int i, int su, int sv, int d, float inv) {
      const Quotient u = roundedQuotient(su, d, inv), v = roundedQuotient(sv, d, inv);
      outU[i] = static_cast<std::uint8_t>(u.value);
      outV[i] = static_cast<std::uint8_t>(v.value);
      flag[i] = static_cast<std::uint8_t>(u.half | v.half << 1);
    };
    const int y0 = j * step;
    if (step == 2 && f.siting == ChromaSiting::kCosited) {
      // Samples 1 .. inner - 1 of a row pair have all three columns; the first, a last one on the last column and
      // those of a single last row are taken in double.
      const int inner = rows == 2 ? w / 2 : 0;
#pragma omp simd
      for (int i = 1; i < inner; ++i)
        store(i, cb0[2 * i - 1] + 2 * cb0[2 * i] + cb0[2 * i + 1] + cb1[2 * i - 1] + 2 * cb1[2 * i] + cb1[2 * i + 1],
              cr0[2 * i - 1] + 2 * cr0[2 * i] + cr0[2 * i + 1] + cr1[2 * i - 1] + 2 * cr1[2 * i] + cr1[2 * i + 1], 8000,
              1.f / 8000.f);
      flag[0] = 0;
      forMarked(flag, inner, [&cositedMean, outU, outV, y0, rows](int i, std::uint8_t planes) {
        if ((planes & 1) != 0) outU[i] = static_cast<std::uint8_t>(cositedMean(cbOf, i, y0, rows));
        if ((planes & 2) != 0) outV[i] = static_cast<std::uint8_t>(cositedMean(crOf, i, y0, rows));
      });
      for (int i = 0; i < cw; i = i == 0 ? std::max(inner, 1) : i + 1) {
        outU[i] = static_cast<std::uint8_t>(cositedMean(cbOf, i, y0, rows));
        outV[i] = static_cast<std::uint8_t>(cositedMean(crOf, i, y0, rows));
      }
      continue;
    }
    if (step == 2) {
#pragma omp simd
      for (int i = 0; i < whole; ++i)
        store(i, cb0[2 * i] + cb0[2 * i + 1] + cb1[2 * i] + cb1[2 * i + 1],
              cr0[2 * i] + cr0[2 * i + 1] + cr1[2 * i] + cr1[2 * i + 1], 4000, 1.f / 4000.f);
    } else {
#pragma omp simd
      for (int i = 0; i < whole; ++i) store(i, cb0[i], cr0[i], 1000, 1e-3f);
    }
    forMarked(flag, whole, [&blockMean, outU, outV, step, y0, rows](int i, std::uint8_t planes) {
      if ((planes & 1) != 0) outU[i] = static_cast<std::uint8_t>(blockMean(cbOf, step * i, step * i + step, y0, rows));
      if ((planes & 2) != 0) outV[i] = static_cast<std::uint8_t>(blockMean(crOf, step * i, step * i + step, y0, rows));
    });
    for (int i = whole; i < cw; ++i) {
      const int x0 = i * step, x1 = std::min(w, x0 + step);
      outU[i] = static_cast<std::uint8_t>(blockMean(cbOf, x0, x1, y0, rows));
      outV[i] = static_cast<std::uint8_t>(blockMean(crOf, x0, x1, y0, rows));
    }
  }
}

}  // namespace example
