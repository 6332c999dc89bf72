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
// The bytes the decoder is given at a time.
constexpr std::size_t kJpegChunkBytes = 4096;
// Before the first scan, the most bytes the decoder may look through for a marker (padding and fill bytes, the marker
// itself) before the file is refused: far more than any padding seen, far less than a stream of garbage it would
// otherwise read to its end.
constexpr unsigned kMostBytesToAMarker = 4096;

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

// The decoder's source: the image input, given in chunks.
struct JpegSource {
  jpeg_source_mgr base;
  ImageInput* in;
  unsigned bytesToAMarker;  // given one at a time while the decoder looks for a marker before the first scan
  JOCTET buffer[kJpegChunkBytes];
};

void jpegInitSource(j_decompress_ptr) {}
void jpegTermSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  // Between markers the decoder skips whatever bytes come to find the next one, without end on a stream of garbage.
  // Before the first scan it asks for bytes with no marker pending (unread_marker 0) only while it looks for one (in
  // a scan, for the coded data too): there they are given one at a time, so that those given in a row are the bytes
  // it looked through.
  const bool toAMarker = err->beforeFirstScan && cinfo->unread_marker == 0;
  source->bytesToAMarker = toAMarker ? source->bytesToAMarker + 1 : 0;
  if (source->bytesToAMarker > kMostBytesToAMarker) {
    std::snprintf(err->message, sizeof err->message, "Corrupt JPEG data: no marker in %u bytes", kMostBytesToAMarker);
    std::longjmp(err->jump, 1);
  }
  std::size_t got = source->in->read(source->buffer, toAMarker ? 1 : sizeof source->buffer);
  if (got == 0) {
    // A failed read is no end of the file (readImage names its reason).
    if (source->in->stopped() || source->in->error() != 0) ERREXIT(cinfo, JERR_FILE_READ);
    // As libjpeg's own sources do: the warning that refuses the file, and an end-of-image marker for the decoder.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xff;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->base.next_input_byte = source->buffer;
  source->base.bytes_in_buffer = got;
  return TRUE;
}

void jpegSkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* base = cinfo->src;
  while (count > static_cast<long>(base->bytes_in_buffer)) {
    count -= static_cast<long>(base->bytes_in_buffer);
    jpegFillInput(cinfo);
  }
  if (count > 0) {
    base->next_input_byte += count;
    base->bytes_in_buffer -= static_cast<std::size_t>(count);
  }
}

int jpegReadHeader(jpeg_decompress_struct* cinfo, JpegError* err, JpegSource* source) {
  if (setjmp(err->jump)) return 1;
  jpeg_create_decompress(cinfo);
  cinfo->src = &source->base;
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

// Decodes the rows into `pixels`, which grows with them.
int jpegReadRows(jpeg_decompress_struct* cinfo, JpegError* err, std::vector<std::uint8_t>* pixels,
                 std::size_t rowBytes) {
  if (setjmp(err->jump)) return 1;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = growToRow(*pixels, cinfo->output_scanline, rowBytes, cinfo->output_height);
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
  JpegSource source{};
  explicit JpegReader(ImageInput& in) {
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = jpegErrorExit;
    err.base.output_message = jpegSilent;
    err.base.emit_message = jpegRefuseDamagedData;
    err.beforeFirstScan = true;
    source.base.init_source = jpegInitSource;
    source.base.fill_input_buffer = jpegFillInput;
    source.base.skip_input_data = jpegSkipInput;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = jpegTermSource;
    source.in = &in;
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
};

}  // namespace

bool readJpeg(ImageInput& in, Image& image, std::string& error) {
  JpegReader reader(in);
  jpeg_decompress_struct& cinfo = reader.cinfo;
  if (jpegReadHeader(&cinfo, &reader.err, &reader.source) != 0) {
    error = std::string("not a readable JPEG (") + reader.err.message + ")";
    return false;
  }
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    error = std::string(cinfo.jpeg_color_space == JCS_CMYK ? "CMYK" : "YCCK") + " JPEG is not supported";
    return false;
  }
  const std::string declared = pixelsText(cinfo.image_width, cinfo.image_height);
  // Checked before the decoder allocates for the whole image, which a progressive file makes it do at once.
  if (!cinfo.arith_code) {
    if (const std::uint64_t length = in.lengthUpTo(jpegLeastBytes(cinfo)); length < jpegLeastBytes(cinfo)) {
      error = "JPEG header declares " + declared + ", more than " + std::to_string(length) + " bytes can hold";
      return false;
    }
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
