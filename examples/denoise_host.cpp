// Example host of the denoise export: reads an 8- or 16-bit PNG, a JPEG or a binary PPM, estimates its noise,
// denoises it and writes the result. Progress goes to standard error; Ctrl-C cancels the call through the progress
// callback. --profile or --noise replace the estimate; --estimate only prints the profile the host would use.
//
//   qvdenoise_host input output [--profile p0,p1,p2,p3,p4,p5 | --noise LEVELS] [--strength S] [--detail D]
//                               [--smooth S] [--sharpen S] [--median R] [--chroma-reduction R] [--grain G]
//   qvdenoise_host --estimate input
//
// --noise gives the noise deviation of the R, G, B samples in 8-bit levels. Without --profile and --noise the
// profile is the library's estimate refined by the host (estimateImageNoise in examples/denoise_run.h), and without
// --median the chroma median radius follows the profile (chromaMedianRadiusFor). The other options are the
// export's arguments; their defaults are in examples/denoise_run.h.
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
               "usage: qvdenoise_host input output [--profile p0,p1,p2,p3,p4,p5 | --noise LEVELS] [--strength S]\n"
               "                      [--detail D] [--smooth S] [--sharpen S] [--median R] [--chroma-reduction R]\n"
               "                      [--grain G]\n"
               "       qvdenoise_host --estimate input\n"
               "  input: PNG (8/16-bit), JPEG or binary PPM; output: .png, .ppm or .jpg\n");
  return 2;
}

bool readInput(const char* path, example::Image& image) {
  std::string error;
  if (!example::readImage(path, image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::fprintf(stderr, "%s: %d x %d, %d-bit\n", path, image.width, image.height, image.bits);
  return true;
}

// The host's profile of the image (refined = true) or the library's plain estimate.
bool estimateProfile(const example::Image& image, NoiseProfile& profile, bool refined) {
  const int result = refined ? example::estimateImageNoise(image, profile) : example::estimateNoise(image, profile);
  if (result != 1) std::fprintf(stderr, "noise estimate failed (%d)\n", result);
  return result == 1;
}

void printProfile(std::FILE* out, const NoiseProfile& p) {
  std::fprintf(out, "noise profile: %.6g,%.6g,%.6g,%.6g,%.6g,%.6g (signal %.4f, luma noise %.5f)\n", p.v[0], p.v[1],
               p.v[2], p.v[3], p.v[4], p.v[5], p.v[0], p.v[1]);
}

bool parseProfile(const char* text, NoiseProfile& p) {
  return std::sscanf(text, "%f,%f,%f,%f,%f,%f", &p.v[0], &p.v[1], &p.v[2], &p.v[3], &p.v[4], &p.v[5]) == 6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--estimate") == 0) {
    example::Image image;
    NoiseProfile profile{};
    if (!readInput(argv[2], image) || !estimateProfile(image, profile, true)) return 1;
    printProfile(stdout, profile);
    return 0;
  }
  if (argc < 3 || (argc - 3) % 2 != 0) return usage();
  example::DenoiseOptions options;
  NoiseProfile profile{};
  bool profileGiven = false;
  bool medianGiven = false;
  double noise = -1.0;
  for (int i = 3; i + 1 < argc; i += 2) {
    const float value = static_cast<float>(std::atof(argv[i + 1]));
    if (std::strcmp(argv[i], "--profile") == 0 && parseProfile(argv[i + 1], profile))
      profileGiven = true;
    else if (std::strcmp(argv[i], "--noise") == 0)
      noise = value;
    else if (std::strcmp(argv[i], "--strength") == 0)
      options.lumaStrength = value;
    else if (std::strcmp(argv[i], "--detail") == 0)
      options.detailSize = value;
    else if (std::strcmp(argv[i], "--smooth") == 0)
      options.lumaSmoothing = value;
    else if (std::strcmp(argv[i], "--sharpen") == 0)
      options.sharpening = value;
    else if (std::strcmp(argv[i], "--median") == 0) {
      options.chromaMedianRadius = std::atoi(argv[i + 1]);
      medianGiven = true;
    } else if (std::strcmp(argv[i], "--chroma-reduction") == 0)
      options.cbReduction = options.crReduction = value;
    else if (std::strcmp(argv[i], "--grain") == 0)
      options.addedGrain = value;
    else
      return usage();
  }

  example::Image image;
  if (!readInput(argv[1], image)) return 1;
  if (!profileGiven) {
    if (noise >= 0) {
      NoiseProfile estimate{};
      if (!estimateProfile(image, estimate, false)) return 1;
      // The signal level is the image's; the noise is the one given.
      profile = example::profileForNoise(noise, estimate.v[0]);
    } else if (!estimateProfile(image, profile, true)) {
      return 1;
    }
  }
  printProfile(stderr, profile);
  if (!medianGiven) options.chromaMedianRadius = example::chromaMedianRadiusFor(profile);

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
  std::string error;
  if (!example::writeImage(argv[2], image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "wrote %s\n", argv[2]);
  return 0;
}
