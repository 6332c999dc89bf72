// Writes a small YUV4MPEG2 test stream to standard output: a textured picture panning by a fraction of a pixel
// per frame, for trying the video example hosts without a video file at hand. With tff or bff the frames are
// interlaced: each field is taken half a frame apart, the top (even rows) or the bottom field first. 420mpeg2 marks
// the 4:2:0 chroma as sited on the even luma columns (the planes are the same).
//
//   y4m_pattern WIDTH HEIGHT FRAMES [420|420mpeg2|444] [tff|bff]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "examples/option_values.h"
#include "examples/y4m_io.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: y4m_pattern WIDTH HEIGHT FRAMES [420|420mpeg2|444] [tff|bff]\n");
  return 2;
}

// The index of `word` in `words`, or -1.
int wordIndex(const char* word, std::initializer_list<const char*> words) {
  int i = 0;
  for (const char* w : words) {
    if (std::strcmp(word, w) == 0) return i;
    ++i;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) return usage();
  int w = 0, h = 0, frames = 0;
  std::string error;
  if (!example::parseIntOption("WIDTH", argv[1], 1, 4096, w, error) ||
      !example::parseIntOption("HEIGHT", argv[2], 1, 4096, h, error) ||
      !example::parseIntOption("FRAMES", argv[3], 0, 1000000, frames, error)) {
    std::fprintf(stderr, "y4m_pattern: %s\n", error.c_str());
    return 2;
  }
  const int format = argc > 4 ? wordIndex(argv[4], {"420", "420mpeg2", "444"}) : 0;
  const int order = argc > 5 ? wordIndex(argv[5], {"tff", "bff"}) : 2;  // 2: progressive
  if (format < 0 || order < 0) {
    std::fprintf(stderr, "y4m_pattern: unknown %s '%s' (formats 420, 420mpeg2, 444; field orders tff, bff)\n",
                 format < 0 ? "format" : "field order", format < 0 ? argv[4] : argv[5]);
    return 2;
  }
  const bool full = format == 2, tff = order == 0, bff = order == 1;
  const char* chroma = format == 0 ? "420jpeg" : format == 1 ? "420mpeg2" : "444";
  std::printf("YUV4MPEG2 W%d H%d F25:1 %s A1:1 C%s\n", w, h, tff ? "It" : bff ? "Ib" : "Ip", chroma);
  example::YuvFrame f;
  f.resize(w, h, full);
  for (int n = 0; n < frames; ++n) {
    const double dx = 0.7 * n, dy = 0.3 * n;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The later field of an interlaced frame half a frame on.
        const bool later = (tff && y % 2 == 1) || (bff && y % 2 == 0);
        const double u = x + dx + (later ? 0.35 : 0), v = y + dy + (later ? 0.15 : 0);
        const double s = 0.5 + 0.25 * std::sin(u * 0.31) * std::cos(v * 0.23) +
                         0.15 * (std::fmod(std::floor(u / 9) + std::floor(v / 7), 2.0) - 0.5);
        f.y[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>(16 + 219 * s);
      }
    for (int j = 0; j < f.chromaHeight(); ++j)
      for (int i = 0; i < f.chromaWidth(); ++i) {
        const double u = i * (full ? 1 : 2) + dx;
        f.u[static_cast<std::size_t>(j) * f.chromaWidth() + i] =
            static_cast<unsigned char>(128 + 40 * std::sin(u * 0.05));
        f.v[static_cast<std::size_t>(j) * f.chromaWidth() + i] =
            static_cast<unsigned char>(128 + 40 * std::cos(j * 0.07));
      }
    if (!example::writeY4mFrame(stdout, f)) {
      std::fprintf(stderr, "y4m_pattern: cannot write frame %d\n", n);
      return 1;
    }
  }
  return 0;
}
