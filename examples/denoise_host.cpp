// Example host of the denoise export: reads an 8- or 16-bit PNG, a JPEG or a binary PPM, estimates its noise,
// denoises it and writes the result. --profile or --noise replace the estimate; --estimate only prints the profile
// the host would use, and takes no other option.
//
//   qvdenoise_host input output [--profile p0,p1,p2,p3,p4,p5 | --noise LEVELS] [--strength S] [--detail D]
//                               [--smooth S] [--sharpen S] [--median R] [--chroma-reduction R] [--grain G]
//   qvdenoise_host --estimate input
//   qvdenoise_host --help
//
// --noise gives the noise deviation of the R, G, B samples in 8-bit levels. Without --profile and --noise the
// profile is the library's estimate refined by the host (estimateImageNoise in examples/denoise_run.h), and without
// --median the chroma median radius follows the profile (chromaMedianRadiusFor). The other options are the
// export's arguments; their defaults are in examples/denoise_run.h. Every word that starts with "--" is an option,
// never a file name.
//
// The output never replaces what stood there unless it is whole (examples/output_file.h): it is written to a
// temporary file beside it, made before the work, and renamed over it at the end. What can be known about the
// output is checked before the denoise: its name's format, whether the format holds the input's samples (a JPEG
// holds 8 bits only), and that its folder takes a new file. Progress goes to standard error; Ctrl-C, SIGTERM or
// SIGHUP cancel the call through the progress callback, or stop the run before the output is replaced, and a second
// one ends the process at once; either way the temporary file is removed.
//
// Standard output carries the estimate and the usage alone: --estimate refuses a closed standard output, and a failed
// write to it fails the host. A signal ignored when the host starts (nohup) stays ignored.
//
// Exit status: 0 when the output is written (or the estimate printed); 1 when the input cannot be read, the output
// cannot be made, written or hold the input's samples, the image is too small to estimate its noise (under 4 x 4
// pixels without --profile), the standard output cannot be written, or memory runs short; 2 for a bad command line (an unknown option, a missing value, a
// value that is not a number in the option's range (kOptions), both --noise and --profile, other options with
// --estimate, an output name that is not .png, .ppm, .jpg or .jpeg); 128 + the signal when stopped.
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/denoise_run.h"
#include "examples/image_io.h"
#include "examples/option_values.h"
#include "examples/output_file.h"
#include "examples/progress_bar.h"
#include "examples/run_host.h"
#include "examples/standard_streams.h"
#include "examples/stop_signals.h"
#include "qvrestore.h"

namespace {

// What the command line sets: the export's arguments and the host's own choices.
struct Settings : example::DenoiseOptions {
  std::string profile;           // --profile as given
  double noise = -1.0;           // --noise; -1: the host's estimate
  int medianRadius = -1;         // --median; -1: chromaMedianRadiusFor(profile)
  float chromaReduction = 0.2f;  // --chroma-reduction: Cb and Cr alike
  bool estimate = false;
  bool help = false;
};

// The ranges are the export's own where it states one, else a margin around its useful range (see
// include/qvrestore.h). Profile values are plane units and take every value the estimate gives: a mean luma of up to
// 2 (full 16-bit samples), a luma noise of up to 2.17 (the top of the estimate's histogram, as a black-and-white scan
// reads), the half-resolution level a part of that.
constexpr double kMaxProfileValue = 4.0;
constexpr example::Option<Settings> kOptions[] = {
    {"--profile", "p0,...,p5", "the noise profile: six numbers, as --estimate prints them", &Settings::profile},
    {"--noise", "LEVELS", "noise deviation of the R, G and B samples in 8-bit levels (default: estimated)",
     &Settings::noise, 0, 255},
    {"--strength", "S", "threshold of the luma block matching", &Settings::lumaStrength, 0, 4},
    {"--detail", "D", "width of the frequency weighting (larger keeps more detail)", &Settings::detailSize, 0, 1},
    {"--smooth", "S", "bilateral smoothing of the luma", &Settings::lumaSmoothing, 0, 1},
    {"--sharpen", "S", "deconvolution sharpening of the luma", &Settings::sharpening, 0, 5},
    {"--median", "R", "chroma median radius (default: 1 above about 20 levels of noise, else 0)",
     &Settings::medianRadius, 0, 5},
    {"--chroma-reduction", "R", "how far the chroma noise is reduced (less: more)", &Settings::chromaReduction, 0, 1},
    {"--grain", "G", "film grain added back", &Settings::addedGrain, 0, 10},
    {"--estimate", "only print the noise profile the host would use", &Settings::estimate},
    {"--help", "print this usage", &Settings::help},
};

int usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: qvdenoise_host input output [options]\n"
               "       qvdenoise_host --estimate input\n"
               "  input: PNG (8/16-bit), JPEG or binary PPM; output: .png, .ppm or .jpg\n%s",
               example::optionUsage<Settings>(kOptions, Settings{}).c_str());
  return status;
}

// Reads the input and says what it is. False with `error` set (the run then ends through endWithoutOutput, which
// tells a stop signal from a failure).
bool readInput(const char* path, example::Image& image, std::string& error) {
  if (!example::readImage(path, image, error, &example::gStopSignal)) return false;
  std::fprintf(stderr, "%s: %d x %d, %d-bit\n", path, image.width, image.height, image.bits);
  if (image.alphaDropped) std::fprintf(stderr, "note: %s: the alpha channel is dropped\n", path);
  return true;
}

// Whether the library can estimate the image's noise; else says why, before the estimate is tried.
bool largeEnoughToEstimate(const char* path, const example::Image& image) {
  if (image.width >= example::kLeastEstimateSide && image.height >= example::kLeastEstimateSide) return true;
  std::fprintf(stderr,
               "%s: %d x %d pixels is too small to estimate its noise: the least is %d x %d (or give the noise with "
               "--profile)\n",
               path, image.width, image.height, example::kLeastEstimateSide, example::kLeastEstimateSide);
  return false;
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

int run(int argc, char** argv) {
  Settings settings;
  example::CommandLine line;
  std::string error;
  if (!example::parseCommandLine<Settings>(argc, argv, kOptions, settings, line, error)) {
    std::fprintf(stderr, "%s (qvdenoise_host --help lists the options)\n", error.c_str());
    return 2;
  }
  if (settings.help) return usage(stdout, 0);
  // --estimate prints the profile of the input alone: an option that would change the output has nothing to act on.
  if (settings.estimate && line.given.size() > 1) {
    const std::string& other = line.given[0] == "--estimate" ? line.given[1] : line.given[0];
    std::fprintf(stderr, "--estimate only prints the noise profile: %s has no effect with it\n", other.c_str());
    return 2;
  }
  if (line.has("--noise") && line.has("--profile")) {
    std::fprintf(stderr, "--noise and --profile both give the noise: give one of them\n");
    return 2;
  }
  NoiseProfile profile{};
  if (line.has("--profile") && !parseProfile(settings.profile.c_str(), profile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (argc == 1) return usage(stderr, 2);
  const bool filesGiven = settings.estimate ? example::checkPositionalWords(line, {"input"}, 0, error)
                                            : example::checkPositionalWords(line, {"input", "output"}, 0, error);
  if (!filesGiven) {
    std::fprintf(stderr, "%s (qvdenoise_host --help lists the options)\n", error.c_str());
    return 2;
  }
  const char* input = line.positional[0].c_str();
  example::installStopSignals();
  if (settings.estimate) {
    // The estimate is the host's result: with nowhere to go, it is not worth making.
    if (example::standardOutputWasClosed()) {
      std::fprintf(stderr, "the standard output is closed\n");
      return 1;
    }
    example::Image image;
    if (!readInput(input, image, error)) return example::endWithoutOutput(error);
    if (!largeEnoughToEstimate(input, image) || !estimateProfile(image, profile, true)) return 1;
    if (example::gStopSignal != 0) return example::endWithoutOutput("");
    printProfile(stdout, profile);
    return 0;
  }
  const char* output = line.positional[1].c_str();
  example::ImageFormat format{};
  if (!example::outputFormatOf(output, format, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  example::DenoiseOptions options = settings;
  if (line.has("--chroma-reduction")) options.cbReduction = options.crReduction = settings.chromaReduction;

  example::OutputFile file;
  if (!file.open(output, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  example::Image image;
  if (!readInput(input, image, error)) return example::endWithoutOutput(error);
  if (!example::formatHoldsSamples(output, format, image.bits, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const bool estimated = !line.has("--profile");
  if (estimated && !largeEnoughToEstimate(input, image)) return 1;
  if (example::gStopSignal != 0) return example::endWithoutOutput("");
  if (estimated) {
    if (line.has("--noise")) {
      NoiseProfile estimate{};
      if (!estimateProfile(image, estimate, false)) return 1;
      // The signal level is the image's; the noise is the one given.
      profile = example::profileForNoise(settings.noise, estimate.v[0]);
    } else if (!estimateProfile(image, profile, true)) {
      return 1;
    }
  }
  printProfile(stderr, profile);
  options.chromaMedianRadius =
      line.has("--median") ? settings.medianRadius : example::chromaMedianRadiusFor(profile);

  DenoiseCache* cache = nullptr;
  const int result = example::denoiseImage(image, profile, options, &cache, &example::progressCallback, stderr);
  qvDenoiseFree(cache);
  std::fprintf(stderr, "\n");
  if (result != 1 || example::gStopSignal != 0)
    return example::endWithoutOutput("denoise failed (" + std::to_string(result) + ")");
  if (!example::writeImage(file, format, image, error)) return example::endWithoutOutput(error);
  std::fprintf(stderr, "wrote %s\n", output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return example::runHost(run, argc, argv); }
