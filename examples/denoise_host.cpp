// Example host of the denoise export: reads an 8- or 16-bit PNG, a JPEG or a binary PPM, denoises it and writes
// the result. Progress goes to standard error; Ctrl-C cancels the call through the progress callback.
//
//   qvdenoise_host input output [--noise LEVELS] [--strength S] [--detail D] [--smooth S] [--sharpen S]
//                               [--median R] [--chroma-reduction R] [--grain G]
//
// --noise gives the noise deviation in 8-bit levels; without it the noise is estimated from the image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "examples/denoise_run.h"
#include "examples/image_io.h"
#include "examples/progress_bar.h"
#include "qvrestore.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qvdenoise_host input output [--noise LEVELS] [--strength S] [--detail D] [--smooth S]\n"
               "                      [--sharpen S] [--median R] [--chroma-reduction R] [--grain G]\n"
               "  input: PNG (8/16-bit), JPEG or binary PPM; output: .png, .ppm or .jpg\n");
  return 2;
}

// Mean luma of the image in 0..1, for a profile made from a given noise level.
double meanLuma(const example::Image& image) {
  const double top = image.bits == 16 ? 65535.0 : 255.0;
  double sum = 0;
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < n; ++i) {
    double rgb[3];
    for (int c = 0; c < 3; ++c) {
      const std::size_t k = i * 3 + c;
      rgb[c] = image.bits == 16 ? reinterpret_cast<const std::uint16_t*>(image.pixels.data())[k]
                                : image.pixels[k];
    }
    sum += (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]) / top;
  }
  return sum / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 2 != 0) return usage();
  example::DenoiseOptions options;
  double noise = -1.0;
  for (int i = 3; i + 1 < argc; i += 2) {
    const float value = static_cast<float>(std::atof(argv[i + 1]));
    if (std::strcmp(argv[i], "--noise") == 0)
      noise = value;
    else if (std::strcmp(argv[i], "--strength") == 0)
      options.lumaStrength = value;
    else if (std::strcmp(argv[i], "--detail") == 0)
      options.detailSize = value;
    else if (std::strcmp(argv[i], "--smooth") == 0)
      options.lumaSmoothing = value;
    else if (std::strcmp(argv[i], "--sharpen") == 0)
      options.sharpening = value;
    else if (std::strcmp(argv[i], "--median") == 0)
      options.chromaMedianRadius = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--chroma-reduction") == 0)
      options.cbReduction = options.crReduction = value;
    else if (std::strcmp(argv[i], "--grain") == 0)
      options.addedGrain = value;
    else
      return usage();
  }

  example::Image image;
  std::string error;
  if (!example::readImage(argv[1], image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "%s: %d x %d, %d-bit\n", argv[1], image.width, image.height, image.bits);

  NoiseProfile profile{};
  if (noise >= 0) {
    profile = example::profileForNoise(noise, meanLuma(image));
  } else {
    std::fprintf(stderr, "no noise estimate in this build: give --noise\n");
    return 2;
  }
  std::fprintf(stderr, "noise profile: luma %.5f, half size %.5f, mean luma %.3f\n", profile.v[1], profile.v[4],
               profile.v[0]);

  example::installCancelHandler();
  DenoiseCache* cache = nullptr;
  const int result = example::denoiseImage(image, profile, options, &cache, &example::progressCallback, stderr);
  qvDenoiseFree(cache);
  std::fprintf(stderr, "\n");
  if (result == 0) {
    std::fprintf(stderr, "cancelled; nothing written\n");
    return 130;
  }
  if (result != 1) {
    std::fprintf(stderr, "denoise failed (%d)\n", result);
    return 1;
  }
  if (!example::writeImage(argv[2], image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "wrote %s\n", argv[2]);
  return 0;
}
