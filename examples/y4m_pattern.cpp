// Writes a small YUV4MPEG2 test stream to standard output: a textured picture panning by a fraction of a pixel
// per frame, for trying the video example hosts without a video file at hand.
//
//   y4m_pattern WIDTH HEIGHT FRAMES [420|444]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "examples/y4m_io.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: y4m_pattern WIDTH HEIGHT FRAMES [420|444]\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), frames = std::atoi(argv[3]);
  const bool full = argc > 4 && std::strcmp(argv[4], "444") == 0;
  if (w <= 0 || h <= 0 || frames < 0 || w > 4096 || h > 4096) return 2;
  std::printf("YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C%s\n", w, h, full ? "444" : "420jpeg");
  example::YuvFrame f;
  f.resize(w, h, full);
  for (int n = 0; n < frames; ++n) {
    const double dx = 0.7 * n, dy = 0.3 * n;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double u = x + dx, v = y + dy;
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
    if (!example::writeY4mFrame(stdout, f)) return 1;
  }
  return 0;
}
