// Writes a small YUV4MPEG2 test stream to standard output: a textured picture panning by a fraction of a pixel
// per frame, for trying the video example hosts without a video file at hand. With tff or bff the frames are
// interlaced: each field is taken half a frame apart, the top (even rows) or the bottom field first. 420mpeg2 marks
// the 4:2:0 chroma as sited on the even luma columns (the planes are the same).
//
//   y4m_pattern WIDTH HEIGHT FRAMES [420|420mpeg2|444] [tff|bff]
#include <cmath>
#include <cstdio>
#include <string>

#include "examples/option_values.h"
#include "examples/run_host.h"
#include "examples/y4m_io.h"

namespace {

struct Pattern {
  int width = 0;
  int height = 0;
  int frames = 0;
  int format = 0;  // 420, 420mpeg2, 444
  int order = -1;  // tff, bff; -1: progressive
  bool help = false;
};
constexpr example::Option<Pattern> kValues[] = {
    {"WIDTH", "W", "frame width", &Pattern::width, 1, 4096},
    {"HEIGHT", "H", "frame height", &Pattern::height, 1, 4096},
    {"FRAMES", "N", "frames to write", &Pattern::frames, 0, 1000000},
    {"format", "F", "chroma sampling and siting", &Pattern::format, 0, 0, "420|420mpeg2|444"},
    {"order", "O", "interlaced, this field first (default: progressive)", &Pattern::order, 0, 0, "tff|bff"},
};
constexpr example::Option<Pattern> kOptions[] = {
    {"--help", "print this usage", &Pattern::help},
};

int usage(std::FILE* out, int status) {
  std::fprintf(out, "usage: y4m_pattern WIDTH HEIGHT FRAMES [420|420mpeg2|444] [tff|bff]\n%s%s",
               example::optionUsage<Pattern>(kValues, Pattern{}).c_str(),
               example::optionUsage<Pattern>(kOptions, Pattern{}).c_str());
  return status;
}

int run(int argc, char** argv) {
  Pattern p;
  example::CommandLine line;
  std::string error;
  if (!example::parseCommandLine<Pattern>(argc, argv, kOptions, p, line, error)) {
    std::fprintf(stderr, "y4m_pattern: %s\n", error.c_str());
    return usage(stderr, 2);
  }
  if (p.help) return usage(stdout, 0);
  if (!example::checkPositionalWords(line, {"WIDTH", "HEIGHT", "FRAMES"}, 2, error) ||
      !example::setPositionalValues<Pattern>(kValues, line, 0, p, error)) {
    std::fprintf(stderr, "y4m_pattern: %s\n", error.c_str());
    return 2;
  }
  const int w = p.width, h = p.height;
  const bool full = p.format == 2, tff = p.order == 0, bff = p.order == 1;
  const char* chroma = p.format == 0 ? "420jpeg" : p.format == 1 ? "420mpeg2" : "444";
  std::printf("YUV4MPEG2 W%d H%d F25:1 %s A1:1 C%s\n", w, h, tff ? "It" : bff ? "Ib" : "Ip", chroma);
  example::YuvFrame f;
  f.resize(w, h, full);
  for (int n = 0; n < p.frames; ++n) {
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
      std::fprintf(stderr, "y4m_pattern: cannot write frame %d\n", n + 1);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return example::runHost(run, argc, argv); }
