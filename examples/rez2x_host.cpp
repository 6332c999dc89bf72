// Example host of the video engines: enlarges a YUV4MPEG2 stream (8-bit 4:2:0 or 4:4:4) to twice its width and
// height, or deinterlaces an interlaced one into progressive frames at twice the frame rate (--deinterlace), or both
// (--deinterlace-2x). Input and output are files or "-" for standard input and output, so that ffmpeg can be piped
// in and out:
//
//   ffmpeg -i in.mp4 -f yuv4mpegpipe -pix_fmt yuv420p - | qvrez2x_host - - | ffmpeg -i - -c:v libx264 out.mp4
//   ffmpeg -i interlaced.ts -f yuv4mpegpipe -pix_fmt yuv420p - | qvrez2x_host - - --deinterlace | ffplay -
//
// The field order of an interlaced stream comes from its header (It top field first, Ib bottom field first; a
// stream that does not say is taken as top field first) unless --field-order says otherwise. An option of the mode
// not chosen (a 2x option with --deinterlace, a field option without a deinterlacing mode) is named on standard error
// as having no effect.
//
// Progress goes to standard error. The output file is opened (and emptied) only once the first output frame is ready
// to be written, and never over the input itself: a run that fails before it leaves an existing output as it was.
// Memory for frames is taken as they arrive. An input or output that is a fifo nobody has opened yet is waited for
// as long as it takes, but a stop signal ends the wait.
//
// On failure the host says why on standard error and exits 1: a refused header (also a header line over 4096 bytes),
// an input that is a directory, a closed standard output, a stream without frames, a read error (never taken for the
// end of the stream), too little memory, a failed write. A damaged or unreadable frame ends the stream at the last
// whole frame: the output those frames give is written first. A failed write ("cannot write frame 22 (No space left
// on device)") cuts an output file back to its last whole frame; a file grown past the size limit (ulimit -f) fails
// so too, rather than killing the host.
//
// SIGINT (Ctrl-C), SIGTERM and SIGHUP stop it: the first within a fraction of a second, also while the input stalls,
// with the frames written before it; a second at once, after the frame being written (a third, for an output that
// stalls inside a frame, there). The output then ends on a whole frame, and the host exits 128 + the number of the
// first signal. A signal ignored when the host starts (nohup) stays ignored.
//
// Exit status: 0 done, 1 failure, 2 a command line refused (a word starting with "--" is always an option, never a
// file name), 128 + the signal when stopped.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "examples/option_values.h"
#include "examples/progress_bar.h"
#include "examples/rez2x_run.h"
#include "examples/run_host.h"
#include "examples/source_reader.h"
#include "examples/standard_streams.h"
#include "examples/stop_signals.h"

namespace {

using example::Rez2XOptions;

// What the command line sets: the run's options and the host's own choices.
struct Settings : Rez2XOptions {
  bool deinterlace = false;
  bool deinterlace2x = false;
  bool quiet = false;
  bool help = false;
};

// The ranges are those the engines take and that make sense: strengths in 8-bit levels, gains up to the 8 where the
// library's sharpening stops growing, balances from 0 to 1. The options come in groups: the modes, the options of the
// deinterlacing, those of the 2x enlargement, and the host's own.
using Option = example::Option<Settings>;
constexpr Option kModeOptions[] = {
    {"--deinterlace", "deinterlace: one progressive frame per field, at the source size",
     &Settings::deinterlace},
    {"--deinterlace-2x", "deinterlace, then enlarge 2x", &Settings::deinterlace2x},
};
constexpr Option kFieldOptions[] = {
    {"--field-order", "O", "the earlier field (default: the stream's I tag, else tff)", &Settings::fieldOrder, 0, 0,
     "tff|bff"},
    {"--field-candidates", "N", "candidates kept per missing sample", &Settings::fieldCandidates, 1, 6},
    {"--field-strength", "S", "blend strength of the missing lines (0.5 or less: line average only)",
     &Settings::fieldStrength, 0, 255},
    {"--field-prior", "W", "weight of the line average", &Settings::fieldPrior, 0, 10},
    {"--field-balance", "B", "0 the field itself .. 1 its neighbours in time", &Settings::fieldBalance, 0, 1},
};
constexpr Option kEnlargeOptions[] = {
    {"--strength", "S", "blend strength of the new samples (p0, raised to 0.5)", &Settings::strength, 0, 255},
    {"--grid-strength", "S", "blend strength on the source samples (p1; below 0.51 they pass)",
     &Settings::gridStrength, 0, 255},
    {"--balance", "B", "0 the frame itself .. 1 its neighbours in time (p2)", &Settings::balance, 0, 1},
    {"--presharpen", "G", "unsharp gain before matching (p3, acts above 1.05)", &Settings::presharpen, 0, 8},
    {"--sharpen", "G", "sharpening of the result (p4, acts above 1.05)", &Settings::sharpen, 0, 8},
    {"--candidates", "N", "candidates kept of each kind (p5)", &Settings::candidates, 1, 6},
    {"--chroma-median", "N", "chroma median of the sources: 0 off, 1..3 (p6)", &Settings::chromaMedian, 0, 3},
    {"--chroma-source", "N", "0 middle frame, 1 median of three, 2 of five (p7)", &Settings::chromaSource, 0, 2},
    {"--noise", "N", "output noise deviation in levels (p8)", &Settings::noise, 0, 255},
};
constexpr Option kHostOptions[] = {
    {"--frames", "N", "stop after N output frames", &Settings::maxFrames, 1, INT_MAX},
    {"--quiet", "no progress bar", &Settings::quiet},
    {"--help", "print this usage", &Settings::help},
};

// The command line's table: the groups above in turn.
const std::vector<Option>& options() {
  static const std::vector<Option> table = [] {
    std::vector<Option> all;
    const auto add = [&all](std::span<const Option> group) { all.insert(all.end(), group.begin(), group.end()); };
    add(kModeOptions);
    add(kFieldOptions);
    add(kEnlargeOptions);
    add(kHostOptions);
    return all;
  }();
  return table;
}

// Names on standard error each option given that the chosen mode does not use.
void noteOptionsWithoutEffect(const example::CommandLine& line, example::VideoEngine engine) {
  for (const std::string& name : line.given) {
    if (engine == example::VideoEngine::kDeinterlace && example::findOption<Settings>(kEnlargeOptions, name) != nullptr)
      std::fprintf(stderr, "note: %s has no effect with --deinterlace\n", name.c_str());
    if (engine == example::VideoEngine::kEnlarge2x && example::findOption<Settings>(kFieldOptions, name) != nullptr)
      std::fprintf(stderr, "note: %s has no effect without --deinterlace or --deinterlace-2x\n", name.c_str());
  }
}

int usage(std::FILE* out, int status) {
  std::fprintf(out, "usage: qvrez2x_host input.y4m|- output.y4m|- [options]\n%s",
               example::optionUsage<Settings>(options(), Settings{}).c_str());
  return status;
}

// Opens and empties the output file `path`, once the first frame is ready. Null with `error` set on a failure, or
// with `error` left empty when a stop signal came while a fifo waited for its reader.
std::FILE* openOutputFile(const char* path, std::string& error) {
  for (;;) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Writes wait again: the writer waits for an output that stalls, and a hard stop for the frame in hand.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      std::FILE* out = ::fdopen(fd, "wb");
      if (out == nullptr) {
        error = std::string("cannot create ") + path + ": " + std::strerror(errno);
        ::close(fd);
      }
      return out;
    }
    // ENXIO: a fifo without a reader.
    if (errno != ENXIO) {
      error = std::string("cannot create ") + path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (example::gStopSignal != 0) return nullptr;
    ::poll(nullptr, 0, example::kStopPollMilliseconds);
  }
}

// True when both name the same regular file (also through another path or a hard link).
bool sameFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int run(int argc, char** argv) {
  if (argc == 1) return usage(stderr, 2);
  Settings o;
  example::CommandLine line;
  std::string error;
  if (!example::parseCommandLine<Settings>(argc, argv, options(), o, line, error)) {
    std::fprintf(stderr, "%s (qvrez2x_host --help lists the options)\n", error.c_str());
    return 2;
  }
  if (o.help) return usage(stdout, 0);
  if (o.deinterlace && o.deinterlace2x) {
    std::fprintf(stderr, "--deinterlace and --deinterlace-2x are two modes: give one of them\n");
    return 2;
  }
  if (!example::checkPositionalWords(line, {"input", "output"}, 0, error)) {
    std::fprintf(stderr, "%s (qvrez2x_host --help lists the options)\n", error.c_str());
    return 2;
  }
  if (o.deinterlace) o.engine = example::VideoEngine::kDeinterlace;
  if (o.deinterlace2x) o.engine = example::VideoEngine::kDeinterlace2x;
  noteOptionsWithoutEffect(line, o.engine);
  const bool quiet = o.quiet;
  const char* inName = line.positional[0].c_str();
  const char* outName = line.positional[1].c_str();

  const bool fromStdin = std::strcmp(inName, "-") == 0, toStdout = std::strcmp(outName, "-") == 0;
  if (toStdout && example::standardOutputWasClosed()) {
    std::fprintf(stderr, "the standard output is closed\n");
    return 1;
  }
  // Without waiting for a fifo's writer: the input waits for data in polls that a stop signal cuts short.
  const int in = fromStdin ? STDIN_FILENO : ::open(inName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", inName, std::strerror(errno));
    return 1;
  }
  const auto refuse = [&](const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (!fromStdin) ::close(in);
    return 1;
  };
  struct stat inStat {};
  struct stat outStat {};
  const bool inKnown = ::fstat(in, &inStat) == 0;
  if (inKnown && S_ISDIR(inStat.st_mode))
    return refuse(std::string(fromStdin ? "the standard input" : inName) + " is a directory");
  // Writing the output over the input would empty it before it is read.
  if (inKnown && (toStdout ? ::fstat(STDOUT_FILENO, &outStat) : ::stat(outName, &outStat)) == 0 &&
      sameFile(inStat, outStat))
    return refuse(std::string(inName) + " and " + outName + " are the same file: the output would overwrite the input");

  example::installStopSignals();
  example::DescriptorInput input(in, &example::gStopSignal);
  std::FILE* out = nullptr;
  const example::OutputOpener open = [&](std::string& error) -> std::FILE* {
    out = toStdout ? stdout : openOutputFile(outName, error);
    return out;
  };
  const example::Rez2XRun result = example::runRez2X(input, open, o, quiet ? nullptr : stderr);
  if (!quiet) std::fprintf(stderr, "\n");
  if (!fromStdin) ::close(in);
  errno = 0;
  const bool closed = out == nullptr || toStdout || std::fclose(out) == 0;
  const int closeError = errno;
  if (!result.notice.empty()) std::fprintf(stderr, "note: %s\n", result.notice.c_str());
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    if (out != nullptr) std::fprintf(stderr, "%lld frames written\n", result.framesWritten);
    return 1;
  }
  if (!closed) {
    std::fprintf(stderr, "cannot write %s (%s)\n", outName, std::strerror(closeError != 0 ? closeError : EIO));
    return 1;
  }
  if (result.status != 0) {
    std::fprintf(stderr, "stopped after %lld frames\n", result.framesWritten);
    return example::stopStatus(example::gStopSignal != 0 ? example::gStopSignal.load() : SIGINT);
  }
  std::fprintf(stderr, "%lld frames written\n", result.framesWritten);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return example::runHost(run, argc, argv); }
