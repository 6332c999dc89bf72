#include "examples/image_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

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

// The whole file: a regular file in one read of its length, anything else (a pipe) until its end.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fileno(f.get()), &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  }
  std::uint8_t chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(f.get()) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// ---- Reading from memory: every reader sees the whole file, so its length bounds what a header may declare. ----

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  int next() { return pos < size ? data[pos++] : EOF; }
};

std::string pixelsText(long long width, long long height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Bytes of `width` x `height` RGB pixels of `bits` per sample; false when the count overflows.
bool rgbBytes(long long width, long long height, int bits, std::size_t& bytes) {
  const std::size_t pixelBytes = bits == 16 ? 6 : 3;
  std::size_t row = 0;
  return width >= 0 && height >= 0 && !__builtin_mul_overflow(static_cast<std::size_t>(width), pixelBytes, &row) &&
         !__builtin_mul_overflow(row, static_cast<std::size_t>(height), &bytes);
}

// ---- PNG: libpng reports errors by longjmp, so the armed functions hold no objects with destructors. ----

// A PNG side above this is refused (a row of 16-bit samples then still fits an int stride).
constexpr png_uint_32 kMaxPngSide = 100000;
// Deflate makes at most 1032 bytes of one (a 258-byte match coded in two one-bit codes), so a PNG whose rows hold
// more than 1032 times its whole length cannot be whole.
constexpr std::uint64_t kDeflateMostExpansion = 1032;

// The reader's source and the message of the error that stopped it.
struct PngSource {
  Bytes in;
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
  Bytes& in = static_cast<PngSource*>(png_get_io_ptr(png))->in;
  if (length > in.size - in.pos) png_error(png, "the file ends early");
  std::memcpy(out, in.data + in.pos, length);
  in.pos += length;
}

struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int bits;              // of the samples read: 8 or 16
  int fileBitsPerPixel;  // as stored in the file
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
  if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_set_tRNS_to_alpha(png);
    png_set_strip_alpha(png);
  }
  if (depth == 16 && hostIsLittleEndian()) png_set_swap(png);
  png_set_interlace_handling(png);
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

// Whether `fileBytes` of PNG can hold the rows of the header: their bytes, without the filter byte of each row,
// are at least width x height x bits per pixel / 8 (also when interlaced).
bool pngLengthHolds(const PngHeader& header, std::size_t fileBytes) {
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(header.width) * header.fileBitsPerPixel * header.height / 8;
  return fileBytes > UINT64_MAX / kDeflateMostExpansion || rowBytes <= fileBytes * kDeflateMostExpansion;
}

// Releases libpng's reader also when an allocation failure passes.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

bool readPng(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  PngSource source{{data, size, 0}, "unknown error"};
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
  if (!pngLengthHolds(header, size)) {
    error = "PNG header declares " + pixelsText(header.width, header.height) + ", more than " + std::to_string(size) +
            " bytes can hold";
    return false;
  }
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.bits = header.bits;
  image.pixels.assign(static_cast<std::size_t>(image.stride()) * image.height, 0);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * image.stride();
  if (pngReadRows(reader.png, rows.data()) != 0) {
    error = std::string("damaged PNG (") + source.message + ")";
    return false;
  }
  return true;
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

// ---- JPEG: libjpeg's error exit is redirected to a longjmp as well, and so are its warnings when reading. ----

// An arithmetic-coded JPEG can stand for any number of pixels in a few bytes; above this it is refused.
constexpr std::uint64_t kMaxArithmeticJpegPixels = std::uint64_t{64} << 20;

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  err->base.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
void jpegSilent(j_common_ptr) {}

// A warning (level -1: data cut short, corrupt data, markers out of place) means the decoder filled in what it
// could not read: the file is refused. Trace messages (level 0 and above) are ignored.
void jpegWarningIsError(j_common_ptr cinfo, int level) {
  if (level < 0) jpegErrorExit(cinfo);
}

int jpegReadHeader(jpeg_decompress_struct* cinfo, JpegError* err, const std::uint8_t* data, std::size_t size) {
  if (setjmp(err->jump)) return 1;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  return 0;
}

int jpegStart(jpeg_decompress_struct* cinfo, JpegError* err) {
  if (setjmp(err->jump)) return 1;
  jpeg_start_decompress(cinfo);
  return 0;
}

// Decodes the rows into `pixels`, which grows with the rows decoded (doubling, to the image's size at most), so that
// a header that promises more rows than the data holds costs memory only for the rows read before the data ran out.
int jpegReadRows(jpeg_decompress_struct* cinfo, JpegError* err, std::vector<std::uint8_t>* pixels,
                 std::size_t rowBytes) {
  if (setjmp(err->jump)) return 1;
  while (cinfo->output_scanline < cinfo->output_height) {
    const std::size_t y = cinfo->output_scanline;
    if ((y + 1) * rowBytes > pixels->size()) {
      const std::size_t rows = std::min<std::size_t>(cinfo->output_height, std::max<std::size_t>(64, 2 * y));
      pixels->reserve(rows * rowBytes);
      pixels->resize(rows * rowBytes);
    }
    JSAMPROW row = pixels->data() + y * rowBytes;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return 0;
}

// Least length of a Huffman-coded JPEG of this header that decodes without a warning: at least one component is
// scanned, by a sequential scan or a progressive file's first DC scan (which any later scan of the component needs),
// and such a scan codes every block of the component in at least one bit.
std::uint64_t jpegLeastBytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t blocks = UINT64_MAX;
  for (int c = 0; c < cinfo.num_components; ++c)
    blocks = std::min(
        blocks, static_cast<std::uint64_t>(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks);
  return blocks / 8;
}

// Releases libjpeg's decoder (made by jpegReadHeader) also when an allocation failure passes.
struct JpegReader {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  JpegReader() {
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = jpegErrorExit;
    err.base.output_message = jpegSilent;
    err.base.emit_message = jpegWarningIsError;
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
};

bool readJpeg(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  JpegReader reader;
  jpeg_decompress_struct& cinfo = reader.cinfo;
  if (jpegReadHeader(&cinfo, &reader.err, data, size) != 0) {
    error = std::string("not a readable JPEG (") + reader.err.message + ")";
    return false;
  }
  const std::string declared = pixelsText(cinfo.image_width, cinfo.image_height);
  if (!cinfo.arith_code && jpegLeastBytes(cinfo) > size) {
    error = "JPEG header declares " + declared + ", more than " + std::to_string(size) + " bytes can hold";
    return false;
  }
  if (cinfo.arith_code &&
      static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxArithmeticJpegPixels) {
    error = "arithmetic-coded JPEG of " + declared + ": such files are read up to " +
            std::to_string(kMaxArithmeticJpegPixels >> 20) + " megapixels";
    return false;
  }
  if (jpegStart(&cinfo, &reader.err) != 0) {
    error = std::string("cannot decode JPEG (") + reader.err.message + ")";
    return false;
  }
  if (cinfo.output_components != 3) {
    error = "JPEG not readable as RGB";
    return false;
  }
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.bits = 8;
  image.pixels.clear();
  if (jpegReadRows(&cinfo, &reader.err, &image.pixels, static_cast<std::size_t>(image.stride())) != 0) {
    error = std::string("cannot decode JPEG (") + reader.err.message + ")";
    return false;
  }
  return true;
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

// A PPM side above this is refused.
constexpr long kMaxPpmSide = 100000;

// Next header number, skipping white space and comments.
bool ppmNumber(Bytes& in, long& value) {
  int c = in.next();
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = in.next();
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = in.next();
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 1000000) return false;
    c = in.next();
  }
  // Exactly one white-space byte ends the header's last number.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool readPpm(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  Bytes in{data, size, 0};
  long w = 0;
  long h = 0;
  long maxval = 0;
  if (in.next() != 'P' || in.next() != '6' || !ppmNumber(in, w) || !ppmNumber(in, h) || !ppmNumber(in, maxval) ||
      w <= 0 || h <= 0 || w > kMaxPpmSide || h > kMaxPpmSide || maxval <= 0 || maxval > 65535) {
    error = "not a binary PPM";
    return false;
  }
  const int bits = maxval < 256 ? 8 : 16;
  std::size_t bytes = 0;
  if (!rgbBytes(w, h, bits, bytes) || bytes > size - in.pos) {
    error = "PPM shorter than its header says: " + pixelsText(w, h) + " need " + std::to_string(bytes) +
            " bytes of samples, " + std::to_string(size - in.pos) + " follow the header";
    return false;
  }
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.bits = bits;
  image.pixels.assign(data + in.pos, data + in.pos + bytes);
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

bool readImageBytes(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  try {
    if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) return readPng(data, size, image, error);
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return readJpeg(data, size, image, error);
    if (size >= 2 && data[0] == 'P' && data[1] == '6') return readPpm(data, size, image, error);
    error = "neither PNG, JPEG nor binary PPM";
  } catch (const std::bad_alloc&) {
    error = "not enough memory for " + pixelsText(image.width, image.height);
    image.pixels = {};
  }
  return false;
}

bool readImage(const std::string& path, Image& image, std::string& error) {
  std::vector<std::uint8_t> bytes;
  try {
    if (!readFile(path, bytes, error)) return false;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to read " + path;
    return false;
  }
  if (readImageBytes(bytes.data(), bytes.size(), image, error)) return true;
  error = path + ": " + error;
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
