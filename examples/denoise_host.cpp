// Example host of the denoise export: reads an 8- or 16-bit PNG, a JPEG or a binary PPM, denoises it and writes
// the result. Progress goes to standard error; Ctrl-C cancels the call through the progress callback.
//
//   qvdenoise_host input output [--median R] [--grain G]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "examples/image_io.h"
#include "examples/progress_bar.h"
#include "qvrestore.h"

namespace {

void* bandAlloc(int size, void*) { return std::malloc(static_cast<std::size_t>(size)); }
void bandFree(void* block, void*) { std::free(block); }

int usage() {
  std::fprintf(stderr, "usage: qvdenoise_host input output [--median R] [--grain G]\n"
                       "  input: PNG (8/16-bit), JPEG or binary PPM; output: .png, .ppm or .jpg\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 2 != 0) return usage();
  int medianRadius = 2;
  float grain = 0.0f;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--median") == 0)
      medianRadius = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--grain") == 0)
      grain = static_cast<float>(std::atof(argv[i + 1]));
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

  example::installCancelHandler();
  DenoiseRequest request{};
  request.pixelType = image.bits == 16 ? 3 : 1;
  request.src = image.pixels.data();
  request.srcStride = image.stride();
  request.dst = image.pixels.data();  // in place
  request.dstStride = image.stride();
  request.width = image.width;
  request.height = image.height;
  request.bandAlloc = &bandAlloc;
  request.bandFree = &bandFree;
  request.progress = &example::progressCallback;
  request.userData = stderr;
  NoiseProfile profile{};
  DenoiseCache* cache = nullptr;
  const int result = qvDenoiseVk5(&request, &profile, 0.0f, 0.0f, 0.5f, 0.0f, medianRadius, 0.0f, 0.0f, 0.0f,
                                  0.0f, grain, 0.5f, &cache);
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
