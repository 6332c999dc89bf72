// Removes JPEG blocking from a decoded JPEG image: an 8-bit PNG, a JPEG or a binary PPM in, the result written as
// .png, .ppm or .jpg (by the output name's extension).
//
//   qvunblock <in> <out> [quality=30] [shiftStep=1] [mode=2]
//   qvunblock --help
//
// A word that starts with "--" is an option, never taken for a file; --help, which prints the usage, is the only one.
//
// quality (1..100) and mode (0..255, decimal; bits 4..7 set: coded in RGB; bits 0..3: 0 = 4:4:4, 1 = 4:2:2,
// 2 = 4:2:0) should be those the image was compressed with; shiftStep (1..8) 1 averages 64 re-compressions, 2 gives
// 16, 4 gives 4.
//
// The output never replaces what stood there unless it is whole (examples/output_file.h): it is written to a
// temporary file beside it, made before the work, so that a folder that cannot take it is refused at once, and
// renamed over it at the end. Ctrl-C, SIGTERM or SIGHUP stop the run before the output is replaced (the export
// cannot be cancelled, so a signal during it is seen when it returns), and a second one ends the process at once;
// either way the temporary file is removed. A signal ignored when the host starts (nohup) stays ignored.
//
// Exit status: 0 when the output is written (or the usage printed); 1 when the input cannot be read or is not 8-bit,
// the output cannot be made or written, the standard output cannot be written, or memory runs short; 2 for a bad
// command line (a value that is not a whole number in its range, an unknown option, an output name that is not .png,
// .ppm, .jpg or .jpeg); 128 + the signal when stopped.
#include <cstdio>
#include <iterator>
#include <string>

#include "examples/image_io.h"
#include "examples/option_values.h"
#include "examples/output_file.h"
#include "examples/run_host.h"
#include "examples/stop_signals.h"
#include "qvrestore.h"

namespace {

// The positional numbers after the two files, and the one option.
struct Settings {
  int quality = 30;
  int shiftStep = 1;
  int mode = 2;
  bool help = false;
};
constexpr example::Option<Settings> kNumbers[] = {
    {"quality", "Q", "the JPEG quality the image was compressed with", &Settings::quality, 1, 100},
    {"shiftStep", "S", "1 averages 64 re-compressions, 2 gives 16, 4 gives 4", &Settings::shiftStep, 1, 8},
    {"mode", "M", "0, 1, 2: 4:4:4, 4:2:2, 4:2:0 coded in YCbCr; add 16 for coded in RGB", &Settings::mode, 0, 255},
};
constexpr example::Option<Settings> kOptions[] = {
    {"--help", "print this usage", &Settings::help},
};

int usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: qvunblock <in> <out> [quality] [shiftStep] [mode]\n"
               "       qvunblock --help\n"
               "  in: 8-bit PNG, JPEG or binary PPM; out: .png, .ppm or .jpg\n%s%s",
               example::optionUsage<Settings>(kNumbers, Settings{}).c_str(),
               example::optionUsage<Settings>(kOptions, Settings{}).c_str());
  return status;
}

int run(int argc, char** argv) {
  Settings settings;
  example::CommandLine line;
  std::string error;
  if (!example::parseCommandLine<Settings>(argc, argv, kOptions, settings, line, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return usage(stderr, 2);
  }
  if (settings.help) return usage(stdout, 0);
  if (!example::checkPositionalWords(line, {"input", "output"}, std::size(kNumbers), error)) {
    if (argc > 1) std::fprintf(stderr, "%s\n", error.c_str());
    return usage(stderr, 2);
  }
  if (!example::setPositionalValues<Settings>(kNumbers, line, 2, settings, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::string& input = line.positional[0];
  const std::string& output = line.positional[1];
  example::ImageFormat format{};
  if (!example::outputFormatOf(output, format, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // The stop signals are in place before the temporary file exists, so that none can leave it behind.
  example::installStopSignals();
  example::OutputFile file;
  if (!file.open(output, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  example::Image img;
  if (!example::readImage(input, img, error, &example::gStopSignal)) return example::endWithoutOutput(error);
  if (img.alphaDropped) std::fprintf(stderr, "note: %s: the alpha channel is dropped\n", input.c_str());
  if (img.bits != 8) {
    std::fprintf(stderr, "%s: %d-bit samples; qvunblock takes 8-bit images\n", input.c_str(), img.bits);
    return 1;
  }
  if (example::gStopSignal != 0) return example::endWithoutOutput("");
  const int copies =
      qvUnblock(0, img.pixels.data(), 3, img.stride(), img.width, img.height, settings.quality, settings.mode,
                settings.shiftStep, 0);
  // The export takes no progress callback: a stop signal that came during it is seen here.
  if (copies == 0 || example::gStopSignal != 0)
    return example::endWithoutOutput("qvUnblock refused the image or ran out of memory");
  if (!example::writeImage(file, format, img, error)) return example::endWithoutOutput(error);
  std::printf("averaged %d re-compressions of %dx%d pixels\n", copies, img.width, img.height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return example::runHost(run, argc, argv); }
