#include "rklib/src/jpeg/jpeg_codec.h"

// clang-format off
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>

namespace rklib {


// clang-format on

namespace {

// libjpeg's own error handler ends the process. This one jumps back into encode or decode, which arm it with
// setjmp and hold nothing but C structs, so the jump skips no destructor; they then release the codec instance.
struct ErrorTrap {
  jpeg_error_mgr mgr;  // first member: the codec's error pointer is a pointer to the trap
  std::jmp_buf jump;
};

[[noreturn]] void leaveCodec(j_common_ptr codec) {
  std::longjmp(reinterpret_cast<ErrorTrap*>(codec->err)->jump, 1);
}

// Warnings (a stream cut short, a corrupt marker) are not ours to print in a host's process.
void discardMessage(j_common_ptr /*codec*/) {}

void armTrap(ErrorTrap* trap) {
  jpeg_std_error(&trap->mgr);
  trap->mgr.error_exit = leaveCodec;
  trap->mgr.output_message = discardMessage;
}

// A fixed buffer that the encoder may fill but never pass: running out of room is a codec failure.
struct BoundedDestination {
  jpeg_destination_mgr mgr;  // first member, as for the trap
  unsigned char* buffer;
  std::size_t size;
  std::size_t written;
};

BoundedDestination* destinationOf(j_compress_ptr codec) {
  return reinterpret_cast<BoundedDestination*>(codec->dest);
}

void startOutput(j_compress_ptr codec) {
  BoundedDestination* dest = destinationOf(codec);
  dest->mgr.next_output_byte = dest->buffer;
  dest->mgr.free_in_buffer = dest->size;
}

boolean outputFull(j_compress_ptr codec) {
  codec->err->msg_code = JERR_BUFFER_SIZE;
  codec->err->error_exit(reinterpret_cast<j_common_ptr>(codec));
  return FALSE;
}

void finishOutput(j_compress_ptr codec) {
  BoundedDestination* dest = destinationOf(codec);
  dest->written = dest->size - dest->mgr.free_in_buffer;
}

bool regionUsable(const unsigned char* pixels, int step, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  const long long rowBytes = 3LL * width;
  return (step < 0 ? -static_cast<long long>(step) : static_cast<long long>(step)) >= rowBytes;
}

unsigned char* rowOf(const unsigned char* pixels, int step, JDIMENSION y) {
  // libjpeg's row type is not const; the encoder only reads through it.
  return const_cast<unsigned char*>(pixels + static_cast<std::ptrdiff_t>(y) * step);
}

}  // namespace


int encode(const unsigned char* pixels, int step, int width, int height, unsigned char* buffer, int bufferSize,
           int ycbcr, int subsampling, int quality) {
  if (!regionUsable(pixels, step, width, height) || buffer == nullptr || bufferSize <= 0) return 0;
  jpeg_compress_struct codec{};
  ErrorTrap trap{};
  BoundedDestination dest{};
  armTrap(&trap);
  codec.err = &trap.mgr;
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_compress(&codec);
    return 0;
  }
  jpeg_create_compress(&codec);

  dest.mgr.init_destination = startOutput;
  dest.mgr.empty_output_buffer = outputFull;
  dest.mgr.term_destination = finishOutput;
  dest.buffer = buffer;
  dest.size = static_cast<std::size_t>(bufferSize);
  codec.dest = &dest.mgr;

  codec.image_width = static_cast<JDIMENSION>(width);
  codec.image_height = static_cast<JDIMENSION>(height);
  codec.input_components = 3;
  codec.in_color_space = JCS_RGB;
  jpeg_set_defaults(&codec);
  jpeg_set_colorspace(&codec, ycbcr != 0 ? JCS_YCbCr : JCS_RGB);
  jpeg_set_quality(&codec, quality, TRUE);
  // Set after the colour space, which resets them; the subsampled components are the second and third
  // whatever the colour coding.
  codec.comp_info[0].h_samp_factor = subsampling == 0 ? 1 : 2;
  codec.comp_info[0].v_samp_factor = subsampling == 0 || subsampling == 1 ? 1 : 2;
  for (int c = 1; c < 3; ++c) {
    codec.comp_info[c].h_samp_factor = 1;
    codec.comp_info[c].v_samp_factor = 1;
  }

  jpeg_start_compress(&codec, TRUE);
  while (codec.next_scanline < codec.image_height) {
    JSAMPROW row = rowOf(pixels, step, codec.next_scanline);
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  const auto length = static_cast<int>(dest.written);
  jpeg_destroy_compress(&codec);
  return length;
}

int decode(const unsigned char* buffer, int length, int ycbcr, unsigned char* pixels, int step, int width, int height) {
  if (!regionUsable(pixels, step, width, height) || buffer == nullptr || length <= 0) return 0;
  jpeg_decompress_struct codec{};
  ErrorTrap trap{};
  armTrap(&trap);
  codec.err = &trap.mgr;
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_decompress(&codec);
    return 0;
  }
  jpeg_create_decompress(&codec);
  jpeg_mem_src(&codec, buffer, static_cast<unsigned long>(length));
  jpeg_read_header(&codec, TRUE);
  codec.jpeg_color_space = ycbcr != 0 ? JCS_YCbCr : JCS_RGB;
  codec.out_color_space = JCS_RGB;
  jpeg_start_decompress(&codec);
  // Only an image of exactly the destination's shape may be written into it.
  if (codec.output_width != static_cast<JDIMENSION>(width) || codec.output_height != static_cast<JDIMENSION>(height) ||
      codec.output_components != 3) {
    jpeg_destroy_decompress(&codec);
    return 0;
  }
  while (codec.output_scanline < codec.output_height) {
    JSAMPROW row = rowOf(pixels, step, codec.output_scanline);
    jpeg_read_scanlines(&codec, &row, 1);
  }
  jpeg_finish_decompress(&codec);
  jpeg_destroy_decompress(&codec);
  return 1;
}


int jpegRoundTrip(unsigned char* canvas, int step, int width, int height, unsigned char* buffer, int bufferSize,
                  int ycbcr, int subsampling, int quality) {
  const int length = encode(canvas, step, width, height, buffer, bufferSize, ycbcr, subsampling, quality);
  if (length == 0) return 0;
  // The decoder is handed the coded length, not the whole buffer, so it never meets bytes the encoder left unset.
  return decode(buffer, length, ycbcr, canvas, step, width, height);
}

}  // namespace rklib
