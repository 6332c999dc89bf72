// Example host of the video engines: enlarges a YUV4MPEG2 stream (8-bit 4:2:0 or 4:4:4) to twice its width and
// height, or deinterlaces an interlaced one into progressive frames at twice the frame rate (--deinterlace), or both
// (--deinterlace-2x). Input and output are files or "-" for standard input and output, so that ffmpeg can be piped
// in and out:
//
//   ffmpeg -i in.mp4 -f yuv4mpegpipe -pix_fmt yuv420p - | qvrez2x_host - - | ffmpeg -i - -c:v libx264 out.mp4
//   ffmpeg -i interlaced.ts -f yuv4mpegpipe -pix_fmt yuv420p - | qvrez2x_host - - --deinterlace | ffplay -
//
// The field order of an interlaced stream comes from its header (It top field first, Ib bottom field first; a
// stream that does not say is taken as top field first) unless --field-order says otherwise.
//
// Progress goes to standard error. Ctrl-C ends the run within a fraction of a second, also while the input stalls,
// with the frames written before it; a second Ctrl-C ends the program at once, after the frame being written (a
// third, for an output that stalls inside a frame, there).
// The output file is created only once the input's header is accepted, and never over the input itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/option_values.h"
#include "examples/progress_bar.h"
#include "examples/rez2x_run.h"
#include "examples/run_host.h"
#include "examples/source_reader.h"

namespace {

using example::Rez2XOptions;

// An option with a number: its range, and the field it sets (a whole number or a decimal one).
struct ValueOption {
  const char* flag;
  const char* help;
  double min, max;
  int Rez2XOptions::*whole;
  float Rez2XOptions::*decimal;
};

// The ranges are those the engines take and that make sense: strengths in 8-bit levels, gains up to the 8 where the
// library's sharpening stops growing, balances from 0 to 1.
const ValueOption kValueOptions[] = {
    {"--field-candidates N", "candidates kept per missing sample", 1, 6, &Rez2XOptions::fieldCandidates, nullptr},
    {"--field-strength S", "blend strength of the missing lines (0.5 or less: line average only)", 0, 255, nullptr,
     &Rez2XOptions::fieldStrength},
    {"--field-prior W", "weight of the line average", 0, 10, nullptr, &Rez2XOptions::fieldPrior},
    {"--field-balance B", "0 the field itself .. 1 its neighbours in time", 0, 1, nullptr, &Rez2XOptions::fieldBalance},
    {"--strength S", "blend strength of the new samples (p0, raised to 0.5)", 0, 255, nullptr, &Rez2XOptions::strength},
    {"--grid-strength S", "blend strength on the source samples (p1; below 0.51 they pass)", 0, 255, nullptr,
     &Rez2XOptions::gridStrength},
    {"--balance B", "0 the frame itself .. 1 its neighbours in time (p2)", 0, 1, nullptr, &Rez2XOptions::balance},
    {"--presharpen G", "unsharp gain before matching (p3, acts above 1.05)", 0, 8, nullptr, &Rez2XOptions::presharpen},
    {"--sharpen G", "sharpening of the result (p4, acts above 1.05)", 0, 8, nullptr, &Rez2XOptions::sharpen},
    {"--candidates N", "candidates kept of each kind (p5)", 1, 6, &Rez2XOptions::candidates, nullptr},
    {"--chroma-median N", "chroma median of the sources: 0 off, 1..3 (p6)", 0, 3, &Rez2XOptions::chromaMedian, nullptr},
    {"--chroma-source N", "0 middle frame, 1 median of three, 2 of five (p7)", 0, 2, &Rez2XOptions::chromaSource,
     nullptr},
    {"--noise N", "output noise deviation in levels (p8)", 0, 255, &Rez2XOptions::noise, nullptr},
};

int usage() {
  const Rez2XOptions d;
  std::fprintf(stderr,
               "usage: qvrez2x_host input.y4m|- output.y4m|- [options]\n"
               "  --deinterlace         deinterlace: one progressive frame per field, at the source size\n"
               "  --deinterlace-2x      deinterlace, then enlarge 2x\n"
               "  --field-order O       tff or bff (default: the stream's I tag, else tff)\n");
  for (const ValueOption& v : kValueOptions) {
    const double value = v.whole != nullptr ? d.*v.whole : d.*v.decimal;
    std::fprintf(stderr, "  %-21s %s; %g to %g, default %g\n", v.flag, v.help, v.min, v.max, value);
  }
  std::fprintf(stderr,
               "  --frames N            stop after N frames\n"
               "  --quiet               no progress bar\n");
  return 2;
}

// The option flag without its value name ("--candidates N" names "--candidates").
std::string flagOf(const ValueOption& v) {
  const std::string text = v.flag;
  return text.substr(0, text.find(' '));
}

// The option with a number named `flag`, or null.
const ValueOption* valueOption(const std::string& flag) {
  for (const ValueOption& v : kValueOptions)
    if (flagOf(v) == flag) return &v;
  return nullptr;
}

// Sets the option `flag`, which takes a value, from `value`; false with a message that names the option and its
// range.
bool setOption(const std::string& flag, const char* value, Rez2XOptions& o, std::string& error) {
  if (flag == "--field-order") {
    if (std::strcmp(value, "tff") == 0 || std::strcmp(value, "bff") == 0) {
      o.fieldOrder = value[0] == 'b' ? 1 : 0;
      return true;
    }
    error = "--field-order: '" + std::string(value) + "' is not tff or bff";
    return false;
  }
  if (flag == "--frames")
    return example::parseIntOption("--frames", value, 1LL, static_cast<long long>(INT_MAX), o.maxFrames, error);
  const ValueOption& v = *valueOption(flag);
  if (v.whole != nullptr)
    return example::parseIntOption(flag.c_str(), value, static_cast<int>(v.min), static_cast<int>(v.max), o.*v.whole,
                                   error);
  return example::parseFloatOption(flag.c_str(), value, v.min, v.max, o.*v.decimal, error);
}

// True when both name the same regular file (also through another path or a hard link).
bool sameFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int run(int argc, char** argv) {
  if (argc < 3) return usage();
  Rez2XOptions o;
  bool quiet = false;
  for (int i = 3; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--quiet") {
      quiet = true;
    } else if (flag == "--deinterlace") {
      o.engine = example::VideoEngine::kDeinterlace;
    } else if (flag == "--deinterlace-2x") {
      o.engine = example::VideoEngine::kDeinterlace2x;
    } else {
      std::string error;
      if (flag != "--field-order" && flag != "--frames" && valueOption(flag) == nullptr)
        error = "unknown option " + flag;
      else if (i + 1 >= argc)
        error = flag + " needs a value";
      if (!error.empty() || !setOption(flag, argv[++i], o, error)) {
        std::fprintf(stderr, "%s (qvrez2x_host with no arguments lists the options)\n", error.c_str());
        return 2;
      }
    }
  }

  const bool fromStdin = std::strcmp(argv[1], "-") == 0, toStdout = std::strcmp(argv[2], "-") == 0;
  const int in = fromStdin ? STDIN_FILENO : ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  // Writing the output over the input would empty it before it is read.
  struct stat inStat {};
  struct stat outStat {};
  if (::fstat(in, &inStat) == 0 && (toStdout ? ::fstat(STDOUT_FILENO, &outStat) : ::stat(argv[2], &outStat)) == 0 &&
      sameFile(inStat, outStat)) {
    std::fprintf(stderr, "%s and %s are the same file: the output would overwrite the input\n", argv[1], argv[2]);
    if (!fromStdin) ::close(in);
    return 1;
  }

  example::installVideoCancelHandler();
  example::DescriptorInput input(in, &example::gCancelRequested);
  std::FILE* out = nullptr;
  const example::OutputOpener open = [&](std::string& error) -> std::FILE* {
    out = toStdout ? stdout : std::fopen(argv[2], "wb");
    if (out == nullptr) error = std::string("cannot create ") + argv[2] + ": " + std::strerror(errno);
    return out;
  };
  const example::Rez2XRun result = example::runRez2X(input, open, o, quiet ? nullptr : stderr);
  if (!quiet) std::fprintf(stderr, "\n");
  if (!fromStdin) ::close(in);
  const bool closed = out == nullptr || toStdout || std::fclose(out) == 0;
  if (!result.notice.empty()) std::fprintf(stderr, "note: %s\n", result.notice.c_str());
  if (!closed) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    if (out != nullptr) std::fprintf(stderr, "%lld frames written\n", result.framesWritten);
    return 1;
  }
  if (result.status != 0) {
    std::fprintf(stderr, "cancelled after %lld frames\n", result.framesWritten);
    return 130;
  }
  std::fprintf(stderr, "%lld frames written\n", result.framesWritten);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return example::runHost(run, argc, argv); }
