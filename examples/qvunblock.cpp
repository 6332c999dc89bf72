// Removes JPEG blocking from a decoded JPEG image: an 8-bit PNG, a JPEG or a binary PPM in, the result written as
// .png, .ppm or .jpg (by the output name's extension).
//
//   qvunblock <in> <out> [quality=30] [shiftStep=1] [mode=2]
//
// quality (1..100) and mode (0..255, decimal; bits 4..7 set: coded in RGB; bits 0..3: 0 = 4:4:4, 1 = 4:2:2,
// 2 = 4:2:0) should be those the image was compressed with; shiftStep (1..8) 1 averages 64 re-compressions, 2 gives
// 16, 4 gives 4. A value that is not a whole number in its range is refused (exit 2); an input that cannot be read
// or memory that runs short ends the run with a message (exit 1).
#include <cstdio>
#include <string>

#include "examples/image_io.h"
#include "examples/option_values.h"
#include "examples/run_host.h"
#include "qvrestore.h"

namespace {

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s <in> <out> [quality=30] [shiftStep=1] [mode=2]\n"
               "  in: 8-bit PNG, JPEG or binary PPM; out: .png, .ppm or .jpg\n"
               "  quality 1..100; shiftStep 1..8; mode 0..255 (0, 1, 2: 4:4:4, 4:2:2, 4:2:0 coded in YCbCr;\n"
               "  add 16 for coded in RGB)\n",
               program);
  return 2;
}

// A positional number: its default when absent, else the whole text as a number in its range.
bool numberArgument(int argc, char** argv, int index, const char* name, int min, int max, int& value) {
  if (index >= argc) return true;
  std::string error;
  if (example::parseIntOption(name, argv[index], min, max, value, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

int run(int argc, char** argv) {
  if (argc < 3 || argc > 6) return usage(argv[0]);
  int quality = 30;
  int shiftStep = 1;
  int mode = 2;
  if (!numberArgument(argc, argv, 3, "quality", 1, 100, quality) ||
      !numberArgument(argc, argv, 4, "shiftStep", 1, 8, shiftStep) ||
      !numberArgument(argc, argv, 5, "mode", 0, 255, mode))
    return 2;
  example::Image img;
  std::string error;
  if (!example::readImage(argv[1], img, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (img.bits != 8) {
    std::fprintf(stderr, "%s: %d-bit samples; qvunblock takes 8-bit images\n", argv[1], img.bits);
    return 1;
  }
  const int copies =
      qvUnblock(0, img.pixels.data(), 3, img.stride(), img.width, img.height, quality, mode, shiftStep, 0);
  if (copies == 0) {
    std::fprintf(stderr, "qvUnblock refused the image or ran out of memory\n");
    return 1;
  }
  if (!example::writeImage(argv[2], img, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("averaged %d re-compressions of %dx%d pixels\n", copies, img.width, img.height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return example::runHost(run, argc, argv); }
