// Removes JPEG blocking from a decoded JPEG image held in a binary PPM (P6, 8-bit) file.
//
//   qvunblock <in.ppm> <out.ppm> [quality=30] [shiftStep=1] [mode=2]
//
// quality and mode (bits 4..7 set: coded in RGB; bits 0..3: 0 = 4:4:4, 1 = 4:2:2, 2 = 4:2:0) should be those the
// image was compressed with; shiftStep 1 averages 64 re-compressions, 2 gives 16, 4 gives 4.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qvrestore.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// Reads the next header number, skipping white space and comment lines.
bool readNumber(std::FILE* f, int* value) {
  int c = std::fgetc(f);
  while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    c = std::fgetc(f);
  }
  long v = 0;
  int digits = 0;
  for (; c >= '0' && c <= '9' && digits < 9; c = std::fgetc(f), ++digits) v = v * 10 + (c - '0');
  *value = static_cast<int>(v);
  return digits > 0 && digits < 9;  // the one white-space byte after the number has been consumed
}

bool readPpm(const char* path, Image* img) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  int maxValue = 0;
  const bool header = std::fgetc(f) == 'P' && std::fgetc(f) == '6' && readNumber(f, &img->width) &&
                      readNumber(f, &img->height) && readNumber(f, &maxValue) && maxValue == 255 && img->width > 0 &&
                      img->height > 0 && img->width <= 65500 && img->height <= 65500;
  if (header) img->rgb.resize(static_cast<std::size_t>(img->width) * img->height * 3);
  const bool ok = header && std::fread(img->rgb.data(), 1, img->rgb.size(), f) == img->rgb.size();
  std::fclose(f);
  return ok;
}

bool writePpm(const char* path, const Image& img) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height) > 0 &&
                  std::fwrite(img.rgb.data(), 1, img.rgb.size(), f) == img.rgb.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <in.ppm> <out.ppm> [quality=30] [shiftStep=1] [mode=2]\n", argv[0]);
    return 2;
  }
  const int quality = argc > 3 ? std::atoi(argv[3]) : 30;
  const int shiftStep = argc > 4 ? std::atoi(argv[4]) : 1;
  const int mode = argc > 5 ? static_cast<int>(std::strtol(argv[5], nullptr, 0)) : 2;
  Image img;
  if (!readPpm(argv[1], &img)) {
    std::fprintf(stderr, "%s: not a binary 8-bit PPM file\n", argv[1]);
    return 1;
  }
  const int copies = qvUnblock(0, img.rgb.data(), 3, 3 * img.width, img.width, img.height, quality, mode, shiftStep, 0);
  if (copies == 0) {
    std::fprintf(stderr, "qvUnblock refused the image or ran out of memory\n");
    return 1;
  }
  if (!writePpm(argv[2], img)) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  std::printf("averaged %d re-compressions of %dx%d pixels\n", copies, img.width, img.height);
  return 0;
}
