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
// export's arguments; their defaults are in examples/denoise_run.h. A value that is not a number in the option's
// range (see usage()) is refused (exit 2); an input that cannot be read or memory that runs short ends the run with
// a message (exit 1).
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/denoise_run.h"
#include "examples/image_io.h"
#include "examples/option_values.h"
#include "examples/progress_bar.h"
#include "examples/run_host.h"
#include "qvrestore.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qvdenoise_host input output [--profile p0,p1,p2,p3,p4,p5 | --noise LEVELS] [--strength S]\n"
               "                      [--detail D] [--smooth S] [--sharpen S] [--median R] [--chroma-reduction R]\n"
               "                      [--grain G]\n"
               "       qvdenoise_host --estimate input\n"
               "  input: PNG (8/16-bit), JPEG or binary PPM; output: .png, .ppm or .jpg\n"
               "  --profile: six numbers from 0 to 2, as --estimate prints them; --noise 0..255 (8-bit levels);\n"
               "  --strength 0..4; --detail 0..1; --smooth 0..1; --sharpen 0..5; --median 0..5 (a whole number);\n"
               "  --chroma-reduction 0..1; --grain 0..10\n");
  return 2;
}

// The options that fill the export's float arguments, with the ranges the host takes: the export's own where it
// states one, else a margin around its useful range (see include/qvrestore.h).
struct RoleOption {
  const char* name;
  double min;
  double max;
  float example::DenoiseOptions::*field;
  float example::DenoiseOptions::*alsoField;  // a second argument the value fills, or null
};
constexpr RoleOption kRoleOptions[] = {
    {"--strength", 0.0, 4.0, &example::DenoiseOptions::lumaStrength, nullptr},
    {"--detail", 0.0, 1.0, &example::DenoiseOptions::detailSize, nullptr},
    {"--smooth", 0.0, 1.0, &example::DenoiseOptions::lumaSmoothing, nullptr},
    {"--sharpen", 0.0, 5.0, &example::DenoiseOptions::sharpening, nullptr},
    {"--chroma-reduction", 0.0, 1.0, &example::DenoiseOptions::cbReduction, &example::DenoiseOptions::crReduction},
    {"--grain", 0.0, 10.0, &example::DenoiseOptions::addedGrain, nullptr},
};
constexpr double kMaxNoiseLevels = 255.0;
constexpr int kMaxMedianRadius = 5;  // 5 and more all give the 11 x 11 square
// Profile values are plane units: a mean luma reaches 2 for full 16-bit samples, a noise level beyond 1 is noise
// larger than the whole range.
constexpr double kMaxProfileValue = 2.0;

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

// Six numbers separated by commas, each from 0 to kMaxProfileValue.
bool parseProfile(const char* text, NoiseProfile& p, std::string& error) {
  const std::string all = text;
  std::size_t start = 0;
  for (int k = 0; k < 6; ++k) {
    const std::size_t comma = all.find(',', start);
    if ((comma == std::string::npos) != (k == 5)) {
      error = "--profile: '" + all + "' is not six numbers separated by commas";
      return false;
    }
    const std::string value = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::string option = "--profile value " + std::to_string(k + 1);
    if (!example::parseFloatOption(option.c_str(), value.c_str(), 0.0, kMaxProfileValue, p.v[k], error)) return false;
    start = comma + 1;
  }
  return true;
}

// Reads one option's value into its place. False with a message when the option takes no such value, with none
// when there is no such option.
bool parseOption(const char* name, const char* text, example::DenoiseOptions& options, NoiseProfile& profile,
                 double& noise, std::string& error) {
  for (const RoleOption& role : kRoleOptions) {
    if (std::strcmp(name, role.name) != 0) continue;
    float value = 0.0f;
    if (!example::parseFloatOption(name, text, role.min, role.max, value, error)) return false;
    options.*role.field = value;
    if (role.alsoField != nullptr) options.*role.alsoField = value;
    return true;
  }
  if (std::strcmp(name, "--noise") == 0)
    return example::parseFloatOption(name, text, 0.0, kMaxNoiseLevels, noise, error);
  if (std::strcmp(name, "--median") == 0)
    return example::parseIntOption(name, text, 0, kMaxMedianRadius, options.chromaMedianRadius, error);
  if (std::strcmp(name, "--profile") == 0) return parseProfile(text, profile, error);
  error.clear();
  return false;
}

int run(int argc, char** argv) {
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
    std::string error;
    if (!parseOption(argv[i], argv[i + 1], options, profile, noise, error)) {
      if (error.empty()) return usage();
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    profileGiven = profileGiven || std::strcmp(argv[i], "--profile") == 0;
    medianGiven = medianGiven || std::strcmp(argv[i], "--median") == 0;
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

}  // namespace

int main(int argc, char** argv) { return example::runHost(run, argc, argv); }
