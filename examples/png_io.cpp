// PNG through libpng: 8- and 16-bit files of any colour type, read as RGB (an alpha channel or a tRNS transparency
// dropped, and said so in Image::alphaDropped); written as 8- or 16-bit RGB.
// libpng reports errors by longjmp, so the armed functions hold no objects with destructors.
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "examples/image_formats.h"

namespace example {
namespace {

// A PNG side above this is refused (a row of 16-bit samples then still fits an int stride).
constexpr png_uint_32 kMaxPngSide = 100000;
// Deflate makes at most 1032 bytes of one (a 258-byte match coded in two one-bit codes), so a PNG whose rows hold
// more than 1032 times its whole length cannot be whole.
constexpr std::uint64_t kDeflateMostExpansion = 1032;

// The reader's source and the message of the error that stopped it.
struct PngSource {
  ImageInput* in;
  char message[160];
};

// Errors come back as messages from readImage/writeImage; the libraries print nothing themselves.
void pngError(png_structp png, png_const_charp message) {
  if (auto* source = static_cast<PngSource*>(png_get_error_ptr(png)); source != nullptr)
    std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  if (static_cast<PngSource*>(png_get_io_ptr(png))->in->read(out, length) != length)
    png_error(png, "the file ends early");
}

struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int bits;              // of the samples read: 8 or 16
  int fileBitsPerPixel;  // as stored in the file
  bool alphaDropped;     // the file has an alpha channel or a tRNS chunk, which the samples read leave out
  bool interlaced;
};

// Reads the header and sets the transformations that give 8- or 16-bit RGB. Returns 0 on success.
int pngReadHeader(png_structp png, png_infop info, PngSource* source, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_set_read_fn(png, source, pngRead);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  header->fileBitsPerPixel = png_get_channels(png, info) * depth;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (hasTransparency) {
    png_set_tRNS_to_alpha(png);
    png_set_strip_alpha(png);
  }
  header->alphaDropped = (colour & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;
  if (depth == 16 && hostIsLittleEndian()) png_set_swap(png);
  header->interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->bits = depth == 16 ? 16 : 8;
  return 0;
}

// Decodes the rows of a file that is not interlaced one by one into `pixels`, which grows with them; then reads the
// file to its end, so that a cut or damaged file is refused, not read in part.
int pngReadRows(png_structp png, std::vector<std::uint8_t>* pixels, std::size_t rowBytes, std::size_t height) {
  if (setjmp(png_jmpbuf(png))) return 1;
  for (std::size_t y = 0; y < height; ++y) png_read_row(png, growToRow(*pixels, y, rowBytes, height), nullptr);
  png_read_end(png, nullptr);
  return 0;
}

// The same for an interlaced file, whose every pass writes rows all over the image: `rows` are those of the whole.
int pngReadInterlacedRows(png_structp png, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return 0;
}

// The least length of a PNG whose rows, without the filter byte of each, are width x height x bits per pixel / 8
// bytes (also when interlaced).
std::uint64_t pngLeastBytes(const PngHeader& header) {
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(header.width) * header.fileBitsPerPixel * header.height / 8;
  return (rowBytes + kDeflateMostExpansion - 1) / kDeflateMostExpansion;
}

// Releases libpng's reader also when an allocation failure passes.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

}  // namespace

bool readPng(ImageInput& in, Image& image, std::string& error) {
  PngSource source{&in, "unknown error"};
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngError, pngWarning);
  reader.info = reader.png != nullptr ? png_create_info_struct(reader.png) : nullptr;
  PngHeader header{};
  if (reader.info == nullptr) {
    error = "out of memory";
    return false;
  }
  if (pngReadHeader(reader.png, reader.info, &source, &header) != 0) {
    error = std::string("not a readable PNG (") + source.message + ")";
    return false;
  }
  if (header.width == 0 || header.height == 0 || header.width > kMaxPngSide || header.height > kMaxPngSide) {
    error = "PNG of " + pixelsText(header.width, header.height) + ": more than " + std::to_string(kMaxPngSide) +
            " a side is not supported";
    return false;
  }
  if (const std::uint64_t length = in.lengthUpTo(pngLeastBytes(header)); length < pngLeastBytes(header)) {
    error = "PNG header declares " + pixelsText(header.width, header.height) + ", more than " +
            std::to_string(length) + " bytes can hold";
    return false;
  }
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.bits = header.bits;
  image.alphaDropped = header.alphaDropped;
  const auto rowBytes = static_cast<std::size_t>(image.stride());
  const auto height = static_cast<std::size_t>(image.height);
  bool decoded = false;
  if (header.interlaced) {
    image.pixels.assign(rowBytes * height, 0);
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = image.pixels.data() + y * rowBytes;
    decoded = pngReadInterlacedRows(reader.png, rows.data()) == 0;
  } else {
    decoded = pngReadRows(reader.png, &image.pixels, rowBytes, height) == 0;
  }
  if (!decoded) {
    error = std::string("damaged PNG (") + source.message + ")";
    return false;
  }
  return true;
}

namespace {

int pngWriteRows(png_structp png, png_infop info, std::FILE* f, const Image* image, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height),
               image->bits, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (image->bits == 16 && hostIsLittleEndian()) png_set_swap(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return 0;
}

}  // namespace

bool writePng(std::FILE* f, const Image& image, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data()) + static_cast<std::size_t>(y) * image.stride();
  const bool ok = info != nullptr && pngWriteRows(png, info, f, &image, rows.data()) == 0;
  if (!ok) error = "PNG could not be written";
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return ok;
}

}  // namespace example
