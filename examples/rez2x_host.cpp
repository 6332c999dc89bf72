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
// Progress goes to standard error; Ctrl-C stops the frame being computed and ends the output after the frames
// computed before it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "examples/progress_bar.h"
#include "examples/rez2x_run.h"

namespace {

int usage() {
  const example::Rez2XOptions d;
  std::fprintf(stderr,
               "usage: qvrez2x_host input.y4m|- output.y4m|- [options]\n"
               "  --deinterlace       deinterlace: one progressive frame per field, at the source size\n"
               "  --deinterlace-2x    deinterlace, then enlarge 2x\n"
               "  --field-order O     tff or bff (default: the stream's I tag, else tff)\n"
               "  --field-candidates N  candidates kept per missing sample, 1..6 (default %d)\n"
               "  --field-strength S  blend strength of the missing lines (default %.2f; 0.5 line average only)\n"
               "  --field-prior W     weight of the line average (default %.2f)\n"
               "  --field-balance B   0 the field itself .. 1 its neighbours in time (default %.2f)\n"
               "  --strength S        blend strength of the new samples (p0, default %.2f, at least 0.5)\n"
               "  --grid-strength S   blend strength on the source samples (p1, default %.2f; below 0.51 they pass)\n"
               "  --balance B         0 the frame itself .. 1 its neighbours in time (p2, default %.2f)\n"
               "  --presharpen G      unsharp gain before matching (p3, default %.2f)\n"
               "  --sharpen G         sharpening of the result, above 1.05 (p4, default %.2f)\n"
               "  --candidates N      candidates kept of each kind, 1..6 (p5, default %d)\n"
               "  --chroma-median N   chroma median of the sources: 0 off, 1..3 (p6, default %d)\n"
               "  --chroma-source N   0 middle frame, 1 median of three, 2 of five (p7, default %d)\n"
               "  --noise N           output noise deviation in levels (p8, default %d)\n"
               "  --frames N          stop after N frames\n"
               "  --quiet             no progress bar\n",
               d.fieldCandidates, d.fieldStrength, d.fieldPrior, d.fieldBalance, d.strength, d.gridStrength, d.balance,
               d.presharpen, d.sharpen, d.candidates, d.chromaMedian, d.chromaSource, d.noise);
  return 2;
}

// The frame count of a stream file whose frames all carry a bare "FRAME" line, else -1.
long long countFrames(std::FILE* in, const char* path) {
  struct stat st {};
  if (std::strcmp(path, "-") == 0 || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  char line[4096];
  if (std::fgets(line, sizeof line, in) == nullptr) return -1;
  const long headerBytes = std::ftell(in);
  std::rewind(in);
  example::Y4mHeader header;
  std::string error;
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!example::parseY4mHeader(text, header, error)) return -1;
  const long long w = header.width, h = header.height;
  const long long chroma = header.is444 ? w * h : ((w + 1) / 2) * ((h + 1) / 2);
  const long long frameBytes = 6 + w * h + 2 * chroma;
  const long long body = static_cast<long long>(st.st_size) - headerBytes;
  return body % frameBytes == 0 ? body / frameBytes : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  example::Rez2XOptions o;
  bool quiet = false;
  for (int i = 3; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--quiet" || flag == "--deinterlace" || flag == "--deinterlace-2x") {
      if (flag == "--quiet")
        quiet = true;
      else if (flag == "--deinterlace")
        o.engine = example::VideoEngine::kDeinterlace;
      else
        o.engine = example::VideoEngine::kDeinterlace2x;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    const float f = static_cast<float>(std::atof(value));
    const int n = std::atoi(value);
    if (flag == "--field-order") {
      if (std::strcmp(value, "tff") == 0)
        o.fieldOrder = 0;
      else if (std::strcmp(value, "bff") == 0)
        o.fieldOrder = 1;
      else
        return usage();
    } else if (flag == "--field-candidates")
      o.fieldCandidates = n;
    else if (flag == "--field-strength")
      o.fieldStrength = f;
    else if (flag == "--field-prior")
      o.fieldPrior = f;
    else if (flag == "--field-balance")
      o.fieldBalance = f;
    else if (flag == "--strength")
      o.strength = f;
    else if (flag == "--grid-strength")
      o.gridStrength = f;
    else if (flag == "--balance")
      o.balance = f;
    else if (flag == "--presharpen")
      o.presharpen = f;
    else if (flag == "--sharpen")
      o.sharpen = f;
    else if (flag == "--candidates")
      o.candidates = n;
    else if (flag == "--chroma-median")
      o.chromaMedian = n;
    else if (flag == "--chroma-source")
      o.chromaSource = n;
    else if (flag == "--noise")
      o.noise = n;
    else if (flag == "--frames")
      o.maxFrames = std::atoll(value);
    else
      return usage();
  }

  const bool fromStdin = std::strcmp(argv[1], "-") == 0, toStdout = std::strcmp(argv[2], "-") == 0;
  std::FILE* in = fromStdin ? stdin : std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::FILE* out = toStdout ? stdout : std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot create %s\n", argv[2]);
    return 1;
  }
  const long long total = countFrames(in, argv[1]);

  example::installCancelHandler();
  const example::Rez2XRun run = example::runRez2X(in, out, o, quiet ? nullptr : stderr, total);
  if (!quiet) std::fprintf(stderr, "\n");
  if (!fromStdin) std::fclose(in);
  if (!toStdout && std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  if (!run.error.empty()) {
    std::fprintf(stderr, "%s\n", run.error.c_str());
    return 1;
  }
  if (run.status != 0) {
    std::fprintf(stderr, "cancelled after %lld frames\n", run.framesWritten);
    return 130;
  }
  std::fprintf(stderr, "%lld frames written\n", run.framesWritten);
  return 0;
}
