#include "examples/y4m_io.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace example {

namespace {

int clamp255(double v) {
  return static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
}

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

// One chroma plane brought to full size: along each axis, output i lies a quarter sample before or after chroma
// sample i / 2, and takes 3/4 of it and 1/4 of the neighbour on that side (the edge sample repeats).
std::vector<int> upsampledChroma(const std::vector<std::uint8_t>& c, int cw, int ch, int w, int h) {
  std::vector<int> rows(static_cast<std::size_t>(cw) * h);
  for (int y = 0; y < h; ++y) {
    const int j = y / 2, k = std::clamp(y % 2 == 0 ? j - 1 : j + 1, 0, ch - 1);
    for (int x = 0; x < cw; ++x)
      rows[static_cast<std::size_t>(y) * cw + x] =
          3 * c[static_cast<std::size_t>(j) * cw + x] + c[static_cast<std::size_t>(k) * cw + x];
  }
  std::vector<int> full(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = x / 2, k = std::clamp(x % 2 == 0 ? i - 1 : i + 1, 0, cw - 1);
      const int sum = 3 * rows[static_cast<std::size_t>(y) * cw + i] + rows[static_cast<std::size_t>(y) * cw + k];
      full[static_cast<std::size_t>(y) * w + x] = (sum + 8) / 16;
    }
  return full;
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

void yuvToArgb(const YuvFrame& f, std::uint8_t* argb, std::ptrdiff_t stride) {
  const int w = f.width, h = f.height;
  std::vector<int> u, v;
  if (f.is444) {
    u.assign(f.u.begin(), f.u.end());
    v.assign(f.v.begin(), f.v.end());
  } else {
    u = upsampledChroma(f.u, f.chromaWidth(), f.chromaHeight(), w, h);
    v = upsampledChroma(f.v, f.chromaWidth(), f.chromaHeight(), w, h);
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = argb + y * stride;
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const double l = 1.164 * (f.y[i] - 16), cb = u[i] - 128.0, cr = v[i] - 128.0;
      row[4 * x + 1] = static_cast<std::uint8_t>(clamp255(l + 1.596 * cr));
      row[4 * x + 2] = static_cast<std::uint8_t>(clamp255(l - 0.813 * cr - 0.392 * cb));
      row[4 * x + 3] = static_cast<std::uint8_t>(clamp255(l + 2.017 * cb));
    }
  }
}

void argbToYuv(const std::uint8_t* argb, std::ptrdiff_t stride, YuvFrame& f) {
  const int w = f.width, h = f.height;
  std::vector<double> cb(static_cast<std::size_t>(w) * h), cr(cb.size());
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = argb + y * stride;
    for (int x = 0; x < w; ++x) {
      const double r = row[4 * x + 1], g = row[4 * x + 2], b = row[4 * x + 3];
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      f.y[i] = static_cast<std::uint8_t>(clamp255(0.257 * r + 0.504 * g + 0.098 * b + 16));
      cb[i] = -0.148 * r - 0.291 * g + 0.439 * b + 128;
      cr[i] = 0.439 * r - 0.368 * g - 0.071 * b + 128;
    }
  }
  const int cw = f.chromaWidth(), ch = f.chromaHeight(), step = f.is444 ? 1 : 2;
  for (int j = 0; j < ch; ++j)
    for (int i = 0; i < cw; ++i) {
      double su = 0, sv = 0;
      int n = 0;
      for (int y = j * step; y < std::min(h, j * step + step); ++y)
        for (int x = i * step; x < std::min(w, i * step + step); ++x) {
          su += cb[static_cast<std::size_t>(y) * w + x];
          sv += cr[static_cast<std::size_t>(y) * w + x];
          ++n;
        }
      f.u[static_cast<std::size_t>(j) * cw + i] = static_cast<std::uint8_t>(clamp255(su / n));
      f.v[static_cast<std::size_t>(j) * cw + i] = static_cast<std::uint8_t>(clamp255(sv / n));
    }
}

}  // namespace example
