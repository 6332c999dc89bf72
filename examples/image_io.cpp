#include "examples/image_io.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace example {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool hostIsLittleEndian() {
  const std::uint16_t one = 1;
  std::uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

std::string extensionOf(const std::string& path) {
  const auto dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// ---- PNG: libpng reports errors by longjmp, so the armed functions hold no objects with destructors. ----

// Errors come back as messages from readImage/writeImage; the libraries print nothing themselves.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int bits;
};

// Reads the header and sets the transformations that give 8- or 16-bit RGB. Returns 0 on success.
int pngReadHeader(png_structp png, png_infop info, std::FILE* f, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, f);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_set_tRNS_to_alpha(png);
    png_set_strip_alpha(png);
  }
  if (depth == 16 && hostIsLittleEndian()) png_set_swap(png);
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->bits = depth == 16 ? 16 : 8;
  return 0;
}

int pngReadRows(png_structp png, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return 0;
}

bool readPng(std::FILE* f, Image& image, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  PngHeader header{};
  if (info == nullptr) {
    error = "out of memory";
  } else if (pngReadHeader(png, info, f, &header) != 0) {
    error = "not a readable PNG";
  } else if (header.width == 0 || header.height == 0 || header.width > 100000 || header.height > 100000) {
    error = "unsupported PNG size";
  } else {
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.bits = header.bits;
    image.pixels.assign(static_cast<std::size_t>(image.stride()) * image.height, 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * image.stride();
    ok = pngReadRows(png, rows.data()) == 0;
    if (!ok) error = "damaged PNG";
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  return ok;
}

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

// ---- JPEG: libjpeg's error exit is redirected to a longjmp as well. ----

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void jpegSilent(j_common_ptr) {}

int jpegReadHeader(jpeg_decompress_struct* cinfo, JpegError* err, std::FILE* f) {
  if (setjmp(err->jump)) return 1;
  jpeg_stdio_src(cinfo, f);
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  return 0;
}

int jpegReadRows(jpeg_decompress_struct* cinfo, JpegError* err, std::uint8_t* pixels, int stride) {
  if (setjmp(err->jump)) return 1;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + static_cast<std::size_t>(cinfo->output_scanline) * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return 0;
}

bool readJpeg(std::FILE* f, Image& image, std::string& error) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpegErrorExit;
  err.base.output_message = jpegSilent;
  jpeg_create_decompress(&cinfo);
  bool ok = false;
  if (jpegReadHeader(&cinfo, &err, f) != 0 || cinfo.output_components != 3) {
    error = "not a readable JPEG";
  } else {
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    image.bits = 8;
    image.pixels.assign(static_cast<std::size_t>(image.stride()) * image.height, 0);
    ok = jpegReadRows(&cinfo, &err, image.pixels.data(), image.stride()) == 0;
    if (!ok) error = "damaged JPEG";
  }
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

int jpegWriteRows(jpeg_compress_struct* cinfo, JpegError* err, std::FILE* f, const Image* image) {
  if (setjmp(err->jump)) return 1;
  jpeg_stdio_dest(cinfo, f);
  cinfo->image_width = static_cast<JDIMENSION>(image->width);
  cinfo->image_height = static_cast<JDIMENSION>(image->height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 95, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image->pixels.data()) +
                   static_cast<std::size_t>(cinfo->next_scanline) * image->stride();
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return 0;
}

bool writeJpeg(std::FILE* f, const Image& image, std::string& error) {
  if (image.bits != 8) {
    error = "JPEG holds 8-bit samples only";
    return false;
  }
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpegErrorExit;
  err.base.output_message = jpegSilent;
  jpeg_create_compress(&cinfo);
  const bool ok = jpegWriteRows(&cinfo, &err, f, &image) == 0;
  if (!ok) error = "JPEG could not be written";
  jpeg_destroy_compress(&cinfo);
  return ok;
}

// ---- PPM ----

// Next header number, skipping white space and comments.
bool ppmNumber(std::FILE* f, long& value) {
  int c = std::fgetc(f);
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(f);
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 1000000) return false;
    c = std::fgetc(f);
  }
  // Exactly one white-space byte ends the header's last number.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool readPpm(std::FILE* f, Image& image, std::string& error) {
  long w = 0;
  long h = 0;
  long maxval = 0;
  if (std::fgetc(f) != 'P' || std::fgetc(f) != '6' || !ppmNumber(f, w) || !ppmNumber(f, h) ||
      !ppmNumber(f, maxval) || w <= 0 || h <= 0 || w > 100000 || h > 100000 || maxval <= 0 || maxval > 65535) {
    error = "not a binary PPM";
    return false;
  }
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.bits = maxval < 256 ? 8 : 16;
  image.pixels.assign(static_cast<std::size_t>(image.stride()) * image.height, 0);
  if (std::fread(image.pixels.data(), 1, image.pixels.size(), f) != image.pixels.size()) {
    error = "PPM shorter than its header says";
    return false;
  }
  if (image.bits == 16 && hostIsLittleEndian())
    for (std::size_t i = 0; i + 1 < image.pixels.size(); i += 2) std::swap(image.pixels[i], image.pixels[i + 1]);
  return true;
}

bool writePpm(std::FILE* f, const Image& image, std::string& error) {
  std::fprintf(f, "P6\n%d %d\n%d\n", image.width, image.height, image.bits == 16 ? 65535 : 255);
  std::vector<std::uint8_t> bytes(image.pixels);
  if (image.bits == 16 && hostIsLittleEndian())
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    error = "PPM could not be written";
    return false;
  }
  return true;
}

}  // namespace

bool readImage(const std::string& path, Image& image, std::string& error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  unsigned char magic[8] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, f.get());
  std::rewind(f.get());
  if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) return readPng(f.get(), image, error);
  if (got >= 3 && magic[0] == 0xff && magic[1] == 0xd8 && magic[2] == 0xff) return readJpeg(f.get(), image, error);
  if (got >= 2 && magic[0] == 'P' && magic[1] == '6') return readPpm(f.get(), image, error);
  error = path + ": neither PNG, JPEG nor binary PPM";
  return false;
}

bool writeImage(const std::string& path, const Image& image, std::string& error) {
  const std::string ext = extensionOf(path);
  if (ext != "png" && ext != "ppm" && ext != "jpg" && ext != "jpeg") {
    error = path + ": write .png, .ppm or .jpg";
    return false;
  }
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  bool ok = false;
  if (ext == "png")
    ok = writePng(f.get(), image, error);
  else if (ext == "ppm")
    ok = writePpm(f.get(), image, error);
  else
    ok = writeJpeg(f.get(), image, error);
  if (std::fclose(f.release()) != 0 && ok) {
    error = "cannot finish " + path;
    ok = false;
  }
  return ok;
}

}  // namespace example
