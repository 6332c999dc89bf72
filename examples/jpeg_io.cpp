// JPEG through libjpeg: greyscale, YCbCr and RGB files read as 8-bit RGB (CMYK and YCCK refused), written at
// quality 95. libjpeg's error exit is redirected to a longjmp, and so are those of its warnings when reading that say
// image data is missing or corrupt; the armed functions hold no objects with destructors.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the codes of libjpeg's messages.
#include <jerror.h>

#include "examples/image_formats.h"

namespace example {
namespace {

// An arithmetic-coded JPEG can stand for any number of pixels in a few bytes; above this it is refused.
constexpr std::uint64_t kMaxArithmeticJpegPixels = std::uint64_t{64} << 20;

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool beforeFirstScan;  // jpeg_read_header, which returns at the first scan, has not yet returned
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  err->base.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
void jpegSilent(j_common_ptr) {}

// Whether a warning of libjpeg's (a message of level -1) says that image data is missing or corrupt: the decoder goes
// on as though the blocks it could not read were flat, so the file is refused rather than read so.
//   JWRN_JPEG_EOF          the file ends before the image does.
//   JWRN_HIT_MARKER        a marker cuts a scan's coded data short.
//   JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE
//                          the coded data holds a code the tables do not know.
//   JWRN_MUST_RESYNC       a restart marker is missing or out of order: the blocks up to the next one are lost.
//   JWRN_EXTRANEOUS_DATA   bytes the decoder did not take lie before a marker. After a scan they are coded data the
//                          decoder's reading of it did not account for, which a damaged scan leaves. Before the first
//                          scan they are only padding between header segments (zero bytes that some writers leave
//                          before a table), which other decoders read past to the same pixels: not damage there.
//   JWRN_NOT_SEQUENTIAL    a sequential file's scan header names a part of the coefficients, not all: the decoder
//                          reads the data as the whole scan all the same, which it then is not.
//   JWRN_BOGUS_PROGRESSION a progressive file's scans do not follow one another as the coding requires (AC
//                          coefficients before their DC, a refinement of bits not yet sent): coefficients come out
//                          wrong.
// Warnings about headers alone leave the image data whole and are ignored: an unknown JFIF version (JWRN_JFIF_MAJOR),
// an unknown Adobe colour transform code (JWRN_ADOBE_XFORM: three components are then decoded as YCbCr, four
// refused as YCCK), a damaged ICC profile (JWRN_BOGUS_ICC, raised only by reading the profile, which the reader does
// not). JWRN_TOO_MUCH_DATA cannot arise, since the reader asks for rows only up to the image's height.
bool jpegDataIsDamaged(int messageCode, bool beforeFirstScan) {
  switch (messageCode) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    case JWRN_EXTRANEOUS_DATA:
      return !beforeFirstScan;
    default:
      return false;
  }
}

// Refuses the file on a warning that it has damaged image data; other warnings and the trace messages (level 0 and
// above) are ignored.
void jpegRefuseDamagedData(j_common_ptr cinfo, int level) {
  const auto* err = reinterpret_cast<const JpegError*>(cinfo->err);
  if (level < 0 && jpegDataIsDamaged(cinfo->err->msg_code, err->beforeFirstScan)) jpegErrorExit(cinfo);
}

int jpegReadHeader(jpeg_decompress_struct* cinfo, JpegError* err, const std::uint8_t* data, std::size_t size) {
  if (setjmp(err->jump)) return 1;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  err->beforeFirstScan = false;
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
    err.base.emit_message = jpegRefuseDamagedData;
    err.beforeFirstScan = true;
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
};


}  // namespace

bool readJpeg(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
  JpegReader reader;
  jpeg_decompress_struct& cinfo = reader.cinfo;
  if (jpegReadHeader(&cinfo, &reader.err, data, size) != 0) {
    error = std::string("not a readable JPEG (") + reader.err.message + ")";
    return false;
  }
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    error = std::string(cinfo.jpeg_color_space == JCS_CMYK ? "CMYK" : "YCCK") + " JPEG is not supported";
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

namespace {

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

}  // namespace

bool writeJpeg(std::FILE* f, const Image& image, std::string& error) {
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

}  // namespace example
