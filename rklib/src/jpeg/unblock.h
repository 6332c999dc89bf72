// JPEG artefact removal by averaging re-compressions: the image is JPEG-coded and decoded many times, each time
// shifted by a different amount against the codec's 8x8 block grid, and the decoded copies, shifted back, are
// averaged. Block edges fall in a different place in every copy, so the average keeps the picture and spreads
// the blocking and ringing out.
#pragma once

#include <memory>

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The host's image is changed in place: samples 0, 1, 2 of every pixel (8-bit when is16bit is 0, else 16-bit
// holding 0..32767), pixels pixelStep samples apart, rows rowStep samples apart (negative for bottom-up rows);
// further samples of a pixel are left alone. unblockMode bits 4..7 all clear code the JPEG in YCbCr, else RGB;
// bits 0..3 choose the sampling (0 = 4:4:4, 1 = 4:2:2, 2..15 = 4:2:0). The copies are shifted shiftStep pixels
// apart on each axis within one block: (shiftStep + 7) / shiftStep shifts per axis.
// Returns the number of copies averaged (also for a zero-size image, which is left as it is), or 0 when the
// arguments are refused (argsValid), with the pixels untouched. `reserved` is not read.
// Throws MemoryException when a work image cannot be had and 401 when a coding buffer cannot; the pixels are
// written only at the very end, so they are untouched after a throw as well.
int qn_unblock(int is16bit, void* pixels, int pixelStep, int rowStep, int width, int height, int quality,
               int unblockMode, int shiftStep, int reserved);

// The steps of the artefact remover, shared by its parallel and serial drivers.

struct HostImage {
  void* pixels;
  bool is16bit;
  int pixelStep;  // samples
  int rowStep;    // samples
  int width;
  int height;
};

struct Mode {
  int ycbcr;        // 1: code in YCbCr, 0: code the RGB samples
  int subsampling;  // 0 = 4:4:4, 1 = 4:2:2, else 4:2:0
};
Mode decodeMode(int unblockMode);

// The most copies a call can average: one per 8x8 position of the block grid.
inline constexpr int kMaxCopies = 64;
// The image lies in a canvas this many pixels wider and taller, at most 7 pixels in from its top-left corner.
inline constexpr int kCanvasMargin = 8;

// False for a null image, negative sizes, a pixel step below 3, a row step shorter than width x pixelStep
// samples, an image whose canvas coding buffer would not fit in int bytes, and a shiftStep below 1.
bool argsValid(const HostImage& host, int shiftStep);

// Shifts per axis: (shiftStep + 7) / shiftStep, for shiftStep >= 1.
int shiftCount(int shiftStep);

// Canvas position of the image for copy e: entry e = outer x shiftCount + inner has the image at row
// top[e] = outer x shiftStep and column left[e] = inner x shiftStep (columns vary fastest).
struct ShiftTable {
  int count;  // shiftCount squared
  int top[kMaxCopies];
  int left[kMaxCopies];
};
ShiftTable makeShiftTable(int shiftStep);

// Allocates `work` as interleaved 3-channel 8-bit pixels of the host's size and fills it with the host's samples
// 0..2 (16-bit samples read as unsigned and become min(v >> 7, 255)).
void loadWorkImage(const HostImage& host, PIMG<unsigned char>* work);

// Allocates `canvas` as 3-channel 8-bit pixels kCanvasMargin wider and taller than the work image; bytes of
// the coding buffer for that canvas with `extra` bytes to spare.
void allocCanvas(const PIMG<unsigned char>& work, PIMG<unsigned char>* canvas);
int codingBufferSize(const PIMG<unsigned char>& canvas, int extra);

// A canvas and its coding buffer, made once and reused for every copy that one thread codes.
class CopyScratch {
 public:
  // Makes both on the first call (MemoryException for the canvas, 401 for the coding buffer); later calls keep
  // them, so every call of one scratch must pass the same work image.
  void prepare(const PIMG<unsigned char>& work, int extraBytes);
  PIMG<unsigned char>& canvas() { return *canvas_; }
  unsigned char* buffer() { return buffer_.get(); }
  int bufferSize() const { return bufferSize_; }

 private:
  struct PlainFree {
    void operator()(unsigned char* p) const;
  };
  ScopedImg<PIMG<unsigned char>> canvas_;
  std::unique_ptr<unsigned char, PlainFree> buffer_;
  int bufferSize_ = 0;
};

// One copy: the work image into the scratch canvas at (left, top) with replicated borders, then the JPEG round
// trip of the whole canvas. A failed round trip leaves the canvas as the codec left it.
void roundTripShifted(const PIMG<unsigned char>& work, int left, int top, Mode mode, int quality, CopyScratch* scratch);

// The work image into the canvas at (left, top), every other canvas pixel a copy of the nearest edge pixel.
void fillCanvas(const PIMG<unsigned char>& work, int left, int top, PIMG<unsigned char>* canvas);

// Adds the canvas pixels at (left, top) over the accumulator's size into the accumulator (3-channel float).
// The sums are of small integers and exact in float, so copies may be added in any order.
void accumulate(const PIMG<unsigned char>& canvas, int left, int top, PIMG<float>* accum);

// Allocates the accumulator, 3-channel float of the work image's size, holding zeros.
void allocAccumulator(const PIMG<unsigned char>& work, PIMG<float>* accum);

// Scales the sum of `copies` copies in place (1/copies for 8-bit images, 128/copies for 16-bit ones) and writes
// it into the host's samples 0..2, truncated toward zero and limited to 0..255 or 0..32767; the two halves are
// scaleAverage and writeBack.
void storeAverage(PIMG<float>* accum, int copies, const HostImage& host);
void scaleAverage(PIMG<float>* accum, int copies, bool is16bit);
void writeBack(const PIMG<float>& accum, const HostImage& host);

// What both drivers start from: the host's image, its decoded mode and shift table, and for an image of
// non-zero size the work image and the zeroed accumulator.
struct Call {
  HostImage host{};
  Mode mode{};
  ShiftTable shifts{};
  ScopedImg<PIMG<unsigned char>> work;
  ScopedImg<PIMG<float>> accum;

  // False when argsValid refuses the arguments. Throws as loadWorkImage and allocAccumulator do.
  bool open(const HostImage& image, int unblockMode, int shiftStep);
  bool empty() const { return host.width == 0 || host.height == 0; }
};

// The interleaved 3-channel forms of the plain-record allocation.
void allocImg_8u_C3(PIMG<unsigned char>* img, int width, int height);
void allocImg_32f_C3(PIMG<float>* img, int width, int height);

}  // namespace rklib
