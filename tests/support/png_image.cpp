/*
 * Loads a PNG into 8-bit interleaved RGB through libpng's simplified API, and scores two 8-bit
 * sample buffers by their peak signal-to-noise ratio.
 */
#include "tests/support/png_image.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace qvtest {

RgbImage readPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  RgbImage img;
  // On any read failure the RgbImage comes back as default-constructed; the header has to be read
  // before the format is set and the buffer sized.
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return img;
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return img;
  }
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.pixels = std::move(pixels);
  return img;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  // Identical samples give infinite PSNR rather than a division by zero.
  if (sum == 0.0) return std::numeric_limits<double>::infinity();
  // The mean square error is taken over a.size() with a peak of 255, so a mean error of 1 gives 10
  // log10(65025), about 48.1 dB.
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

}  // namespace qvtest
