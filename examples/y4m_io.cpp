#include "examples/y4m_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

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

bool readLine(std::FILE* in, std::string& line, std::size_t limit) {
  line.clear();
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (c == '\n') return true;
    if (line.size() >= limit) return false;
    line.push_back(static_cast<char>(c));
  }
  return false;
}

bool readPlane(std::FILE* in, std::vector<std::uint8_t>& plane) {
  return std::fread(plane.data(), 1, plane.size(), in) == plane.size();
}

// Row y of a chroma plane brought to full size into `full` (w samples), through `column` (cw samples): along each
// axis, output i lies a quarter sample before or after chroma sample i / 2, and takes 3/4 of it and 1/4 of the
// neighbour on that side (the edge sample repeats).
void upsampledChromaRow(const std::uint8_t* c, int cw, int ch, int y, int w, int* column, int* full) {
  const int j = y / 2, k = std::clamp(y % 2 == 0 ? j - 1 : j + 1, 0, ch - 1);
  const std::uint8_t* near = c + static_cast<std::ptrdiff_t>(j) * cw;
  const std::uint8_t* far = c + static_cast<std::ptrdiff_t>(k) * cw;
  for (int x = 0; x < cw; ++x) column[x] = 3 * near[x] + far[x];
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
  while (words >> word) {
    if (word[0] == 'W')
      header.width = std::atoi(word.c_str() + 1);
    else if (word[0] == 'H')
      header.height = std::atoi(word.c_str() + 1);
    else if (word[0] == 'C')
      header.chroma = word.substr(1);
    else
      header.tags.push_back(word);
  }
  if (header.width <= 0 || header.height <= 0 || header.width > 16384 || header.height > 16384) {
    error = "missing or unusable frame size";
    return false;
  }
  const std::string& c = header.chroma;
  if (c == "444") {
    header.is444 = true;
  } else if (!(c.empty() || c == "420" || c == "420jpeg" || c == "420mpeg2" || c == "420paldv")) {
    error = "unsupported chroma format C" + c + " (8-bit 4:2:0 and 4:4:4 only)";
    return false;
  }
  return true;
}

std::string formatY4mHeader(const Y4mHeader& like, int width, int height) {
  std::string line = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height);
  for (const std::string& tag : like.tags) line += " " + tag;
  if (!like.chroma.empty()) line += " C" + like.chroma;
  return line + "\n";
}

bool readY4mHeader(std::FILE* in, Y4mHeader& header, std::string& error) {
  std::string line;
  if (!readLine(in, line, 4096)) {
    error = "no YUV4MPEG2 header";
    return false;
  }
  return parseY4mHeader(line, header, error);
}

int readY4mFrame(std::FILE* in, const Y4mHeader& header, YuvFrame& frame, std::string& error) {
  std::string line;
  const int first = std::fgetc(in);
  if (first == EOF) return 0;
  std::ungetc(first, in);
  if (!readLine(in, line, 4096) || line.compare(0, 5, "FRAME") != 0) {
    error = "bad frame header";
    return -1;
  }
  if (frame.width != header.width || frame.height != header.height || frame.is444 != header.is444)
    frame.resize(header.width, header.height, header.is444);
  if (!readPlane(in, frame.y) || !readPlane(in, frame.u) || !readPlane(in, frame.v)) {
    error = "truncated frame";
    return -1;
  }
  return 1;
}

bool writeY4mFrame(std::FILE* out, const YuvFrame& frame) {
  return std::fputs("FRAME\n", out) >= 0 && std::fwrite(frame.y.data(), 1, frame.y.size(), out) == frame.y.size() &&
         std::fwrite(frame.u.data(), 1, frame.u.size(), out) == frame.u.size() &&
         std::fwrite(frame.v.data(), 1, frame.v.size(), out) == frame.v.size();
}

// The pixel loops convert in double lanes; an AVX2 copy of each conversion runs where the processor has it (the same
// arithmetic, lane for lane, so the same bytes).
[[gnu::target_clones("avx2", "default")]] void yuvToArgb(const YuvFrame& f, std::uint8_t* argb, std::ptrdiff_t stride) {
  const int w = f.width, h = f.height, cw = f.chromaWidth(), ch = f.chromaHeight();
  std::vector<int> column(static_cast<std::size_t>(cw)), u(static_cast<std::size_t>(w)), v(u.size());
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* luma = f.y.data() + static_cast<std::ptrdiff_t>(y) * w;
    if (f.is444) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * w;
      std::copy(f.u.begin() + at, f.u.begin() + at + w, u.begin());
      std::copy(f.v.begin() + at, f.v.begin() + at + w, v.begin());
    } else {
      upsampledChromaRow(f.u.data(), cw, ch, y, w, column.data(), u.data());
      upsampledChromaRow(f.v.data(), cw, ch, y, w, column.data(), v.data());
    }
    std::uint8_t* row = argb + y * stride;
    const int* cbRow = u.data();
    const int* crRow = v.data();
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const double l = 1.164 * (luma[x] - 16), cb = cbRow[x] - 128.0, cr = crRow[x] - 128.0;
      const auto red = static_cast<std::uint32_t>(clamp255(l + 1.596 * cr));
      const auto green = static_cast<std::uint32_t>(clamp255(l - 0.813 * cr - 0.392 * cb));
      const auto blue = static_cast<std::uint32_t>(clamp255(l + 2.017 * cb));
      std::uint8_t* pixel = row + 4 * static_cast<std::ptrdiff_t>(x);
      storePixel(pixel, (loadPixel(pixel) & 0xffu) | red << 8 | green << 16 | blue << 24);
    }
  }
}

[[gnu::target_clones("avx2", "default")]] void argbToYuv(const std::uint8_t* argb, std::ptrdiff_t stride, YuvFrame& f) {
  const int w = f.width, h = f.height, cw = f.chromaWidth(), ch = f.chromaHeight(), step = f.is444 ? 1 : 2;
  // Cb and Cr of the rows that one chroma row averages.
  std::vector<double> cb(static_cast<std::size_t>(step) * w), cr(cb.size());
  for (int j = 0; j < ch; ++j) {
    const int rows = std::min(step, h - j * step);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = argb + (j * step + r) * stride;
      std::uint8_t* luma = f.y.data() + static_cast<std::ptrdiff_t>(j * step + r) * w;
      double* rowCb = cb.data() + static_cast<std::ptrdiff_t>(r) * w;
      double* rowCr = cr.data() + static_cast<std::ptrdiff_t>(r) * w;
#pragma omp simd
      for (int x = 0; x < w; ++x) {
        const std::uint32_t pixel = loadPixel(row + 4 * static_cast<std::ptrdiff_t>(x));
        const double red = (pixel >> 8) & 0xffu, green = (pixel >> 16) & 0xffu, blue = pixel >> 24;
        luma[x] = static_cast<std::uint8_t>(clamp255(0.257 * red + 0.504 * green + 0.098 * blue + 16));
        rowCb[x] = -0.148 * red - 0.291 * green + 0.439 * blue + 128;
        rowCr[x] = 0.439 * red - 0.368 * green - 0.071 * blue + 128;
      }
    }
    // The mean of each block, summed row by row as they lie in the frame.
    std::uint8_t* outU = f.u.data() + static_cast<std::ptrdiff_t>(j) * cw;
    std::uint8_t* outV = f.v.data() + static_cast<std::ptrdiff_t>(j) * cw;
    // Whole 2 x 2 blocks first, summed in the same order as below (so to the same doubles): every block but an odd
    // last column or row.
    const int whole = step == 2 && rows == 2 ? w / 2 : 0;
    const double* cb0 = cb.data();
    const double* cb1 = cb0 + w;
    const double* cr0 = cr.data();
    const double* cr1 = cr0 + w;
#pragma omp simd
    for (int i = 0; i < whole; ++i) {
      outU[i] = static_cast<std::uint8_t>(clamp255((((cb0[2 * i] + cb0[2 * i + 1]) + cb1[2 * i]) + cb1[2 * i + 1]) / 4));
      outV[i] = static_cast<std::uint8_t>(clamp255((((cr0[2 * i] + cr0[2 * i + 1]) + cr1[2 * i]) + cr1[2 * i + 1]) / 4));
    }
    for (int i = whole; i < cw; ++i) {
      const int x0 = i * step, x1 = std::min(w, x0 + step);
      double su = 0, sv = 0;
      for (int r = 0; r < rows; ++r)
        for (int x = x0; x < x1; ++x) {
          su += cb[static_cast<std::size_t>(r) * w + x];
          sv += cr[static_cast<std::size_t>(r) * w + x];
        }
      const int n = rows * (x1 - x0);
      outU[i] = static_cast<std::uint8_t>(clamp255(su / n));
      outV[i] = static_cast<std::uint8_t>(clamp255(sv / n));
    }
  }
}

}  // namespace example
