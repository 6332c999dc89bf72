/*
 * Implements the steps of the artefact remover and its parallel driver. The arguments are checked,
 * and the host's samples 0..2 are copied into an 8-bit work image. For each entry of the shift
 * table, a thread places the work image into its own canvas at that offset, JPEG-codes and decodes
 * the canvas, and adds the shifted-back result into one shared float accumulator. After every copy
 * is in, the sum is scaled to an average at the host's sample scale and written into the host's
 * pixels, the only write to them.
 */
#include "rklib/src/jpeg/unblock.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "prim/arith/arith.h"
#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "prim/core/cpu.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/jpeg/jpeg_codec.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// A record of three-sample pixels that holds no block of its own before the allocation.
template <class T>
void allocInterleaved3(PIMG<T>* img, int width, int height) {
  img->data = nullptr;
  img->step = 0;
  allocImg(img, makeSize(width, height), 3);
}

template <class T>
T* hostRow(const HostImage& host, int y) {
  return static_cast<T*>(host.pixels) + static_cast<std::ptrdiff_t>(y) * host.rowStep;
}

// Widened before negation, so a row step of INT_MIN gets a magnitude too.
long long magnitude(int v) {
  return v < 0 ? -static_cast<long long>(v) : v;
}

}  // namespace

void allocImg_8u_C3(PIMG<unsigned char>* img, int width, int height) {
  allocInterleaved3(img, width, height);
}
void allocImg_32f_C3(PIMG<float>* img, int width, int height) {
  allocInterleaved3(img, width, height);
}

// Example: 0x12 has a bit of 4..7 set, so it codes RGB with sampling 2 (4:2:0); 0x01 codes YCbCr
// with 4:2:2.
Mode decodeMode(int unblockMode) {
  return Mode{(unblockMode & 0xF0) == 0 ? 1 : 0, unblockMode & 0xF};
}

bool argsValid(const HostImage& host, int shiftStep) {
  if (host.pixels == nullptr || host.width < 0 || host.height < 0 || host.pixelStep < 3 || shiftStep < 1) return false;
  // 16-bit samples are read and written as such. Steps count samples, so only the address can be odd.
  if (host.is16bit && reinterpret_cast<std::uintptr_t>(host.pixels) % 2 != 0) return false;
  if (host.width == 0 || host.height == 0) return true;
  const long long rowSamples = static_cast<long long>(host.width) * host.pixelStep;
  // Both sides are long long, so width x pixelStep cannot overflow, and a negative rowStep is
  // measured by its size.
  if (magnitude(host.rowStep) < rowSamples) return false;
  // Host offsets, at most (height - 1) x |rowStep| + width x pixelStep samples of two bytes, always fit in
  // ptrdiff_t. The work sizes are ints: the canvas row and its coding buffer must fit one.
  const long long canvasRow = (3LL * (host.width + static_cast<long long>(kCanvasMargin)) + prim::kRowAlignment - 1) /
                              prim::kRowAlignment * prim::kRowAlignment;
  // The 128 matches the extra bytes qn_unblock passes to CopyScratch::prepare.
  const long long buffer = canvasRow * (host.height + static_cast<long long>(kCanvasMargin)) + 128;
  return canvasRow <= INT_MAX && buffer <= INT_MAX;
}

int shiftCount(int shiftStep) {
  // Widened so that shiftStep + 7 cannot overflow. Examples: shiftStep 1 gives 8 shifts per axis
  // (64 copies, kMaxCopies); 3 gives 10 / 3 = 3 shifts at 0, 3, 6 (9 copies); any step of 8 or
  // more gives 1 shift at offset 0.
  return static_cast<int>((static_cast<long long>(shiftStep) + 7) / shiftStep);
}

ShiftTable makeShiftTable(int shiftStep) {
  ShiftTable table{};
  const int n = shiftCount(shiftStep);
  // n is at most 8, so count never exceeds kMaxCopies and the writes stay inside top and left.
  table.count = n * n;
  for (int outer = 0; outer < n; ++outer)
    for (int inner = 0; inner < n; ++inner) {
      table.top[outer * n + inner] = outer * shiftStep;
      table.left[outer * n + inner] = inner * shiftStep;
    }
  return table;
}

void loadWorkImage(const HostImage& host, PIMG<unsigned char>* work) {
  allocImg_8u_C3(work, host.width, host.height);
  // The data check copies no row when the allocation left no block.
  for (int y = 0; y < work->height && work->data != nullptr; ++y) {
    unsigned char* dst = work->row(y);
    // Samples meant to be 0..32767 map onto 0..255 by >> 7 (32767 >> 7 = 255); a larger sample
    // such as 40000 gives 312 and saturates to 255.
    if (host.is16bit) {
      const auto* src = hostRow<const std::uint16_t>(host, y);
      for (int x = 0; x < host.width; ++x, src += host.pixelStep)
        for (int c = 0; c < 3; ++c) dst[3 * x + c] = prim::saturate<unsigned char>(src[c] >> 7);
    } else {
      const auto* src = hostRow<const unsigned char>(host, y);
      for (int x = 0; x < host.width; ++x, src += host.pixelStep)
        for (int c = 0; c < 3; ++c) dst[3 * x + c] = src[c];
    }
  }
}

void allocCanvas(const PIMG<unsigned char>& work, PIMG<unsigned char>* canvas) {
  // Shifts never exceed 7, so with a margin of 8 at least one replicated column and row always lie
  // right of and below the image.
  allocImg_8u_C3(canvas, work.width + kCanvasMargin, work.height + kCanvasMargin);
}

int codingBufferSize(const PIMG<unsigned char>& canvas, int extra) {
  // canvas.step is in bytes, so step x height covers every canvas row with its padding; extra adds
  // room beyond that for the coded stream.
  return canvas.step * canvas.height + extra;
}

void CopyScratch::PlainFree::operator()(unsigned char* p) const {
  prim::plainFree(p);
}

void CopyScratch::prepare(const PIMG<unsigned char>& work, int extraBytes) {
  // Each part is made only once: a canvas that already holds data is kept, and an existing buffer
  // returns early, so later calls keep the first call's sizes.
  if (canvas_->data == nullptr) allocCanvas(work, canvas_.get());
  if (buffer_ != nullptr) return;
  bufferSize_ = codingBufferSize(*canvas_, extraBytes);
  buffer_.reset(static_cast<unsigned char*>(prim::plainAlloc(static_cast<std::size_t>(bufferSize_))));
  if (buffer_ == nullptr) throw static_cast<int>(kErrJpegBuffer);
}

void roundTripShifted(const PIMG<unsigned char>& work, int left, int top, Mode mode, int quality,
                      CopyScratch* scratch) {
  PIMG<unsigned char>& canvas = scratch->canvas();
  fillCanvas(work, left, top, &canvas);
  // A failed round trip leaves the canvas as the codec left it, and it is averaged as it stands.
  jpegRoundTrip(canvas.data, canvas.step, canvas.width, canvas.height, scratch->buffer(), scratch->bufferSize(),
                mode.ycbcr, mode.subsampling, quality);
}

void fillCanvas(const PIMG<unsigned char>& work, int left, int top, PIMG<unsigned char>* canvas) {
  const int w = work.width;
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(w);
  for (int y = 0; y < canvas->height; ++y) {
    // Rows above top repeat work row 0, and rows past the image repeat its last row. Example: top
    // 3 fills canvas rows 0..3 from row 0, then row 4 from row 1.
    const int sy = y < top ? 0 : (y - top >= work.height ? work.height - 1 : y - top);
    const unsigned char* src = work.row(sy);
    unsigned char* dst = canvas->row(y);
    // Columns left of the image copy its first pixel, and columns right of it copy its last pixel.
    for (int x = 0; x < left; ++x) std::memcpy(dst + 3 * x, src, 3);
    std::memcpy(dst + 3 * left, src, rowBytes);
    for (int x = left + w; x < canvas->width; ++x) std::memcpy(dst + 3 * x, src + 3 * (w - 1), 3);
  }
}

void accumulate(const PIMG<unsigned char>& canvas, int left, int top, PIMG<float>* accum) {
  const std::ptrdiff_t n = 3 * static_cast<std::ptrdiff_t>(accum->width);
  for (int y = 0; y < accum->height; ++y) {
    // Reading from (left, top) undoes the copy's shift, so every copy adds into the same
    // accumulator positions.
    const unsigned char* __restrict src = canvas.row(top + y) + 3 * left;
    float* __restrict dst = accum->row(y);
    // Runs inside the lock that every copy waits for: it must vectorise.
#pragma omp simd
    for (std::ptrdiff_t i = 0; i < n; ++i) dst[i] += static_cast<float>(src[i]);
  }
}

bool Call::open(const HostImage& image, int unblockMode, int shiftStep) {
  if (!argsValid(image, shiftStep)) return false;
  host = image;
  mode = decodeMode(unblockMode);
  // The shift table is made before the empty check, so an empty image still reports its copy
  // count.
  shifts = makeShiftTable(shiftStep);
  // A zero-size image has nothing to average, and no edge pixel to replicate into a canvas.
  if (empty()) return true;
  loadWorkImage(host, work.get());
  allocAccumulator(*work, accum.get());
  return true;
}

void allocAccumulator(const PIMG<unsigned char>& work, PIMG<float>* accum) {
  allocImg_32f_C3(accum, work.width, work.height);
  // prim::set counts single samples, hence 3 x width per row.
  checkStatus(prim::set(0.0f, accum->data, accum->step, prim::Size{3 * work.width, work.height}), MemoryException{});
}

void scaleAverage(PIMG<float>* accum, int copies, bool is16bit) {
  // Example: 64 copies of an 8-bit value 200 sum to 12800, and 1/64 brings that back to 200. For
  // 16-bit images the extra x128 undoes the >> 7 of loadWorkImage, so the 200 becomes 25600.
  const float scale = (is16bit ? 128.0f : 1.0f) / static_cast<float>(copies);
  const prim::Size size{accum->width, accum->height};
  checkStatus(prim::mulC(accum->data, accum->step, scale, accum->data, accum->step, size, 3), MemoryException{});
}

void storeAverage(PIMG<float>* accum, int copies, const HostImage& host) {
  scaleAverage(accum, copies, host.is16bit);
  writeBack(*accum, host);
}

void writeBack(const PIMG<float>& accum, const HostImage& host) {
  for (int y = 0; y < accum.height; ++y) {
    const float* src = accum.row(y);
    if (host.is16bit) {
      auto* dst = hostRow<std::uint16_t>(host, y);
      for (int x = 0; x < host.width; ++x, dst += host.pixelStep)
        for (int c = 0; c < 3; ++c) {
          // Truncated into the signed 16-bit range with negatives clamped to 0, so 16-bit samples
          // end in 0..32767.
          const auto v = prim::truncate<std::int16_t>(src[3 * x + c]);
          dst[c] = static_cast<std::uint16_t>(v < 0 ? 0 : v);
        }
    } else {
      auto* dst = hostRow<unsigned char>(host, y);
      for (int x = 0; x < host.width; ++x, dst += host.pixelStep)
        for (int c = 0; c < 3; ++c) dst[c] = prim::truncate<unsigned char>(src[3 * x + c]);
    }
  }
}


int qn_unblock(int is16bit, void* pixels, int pixelStep, int rowStep, int width, int height, int quality,
               int unblockMode, int shiftStep, int /*reserved*/) {
  Call call;
  if (!call.open(HostImage{pixels, is16bit != 0, pixelStep, rowStep, width, height}, unblockMode, shiftStep)) return 0;
  // An empty image is left as it is but still reports the copy count.
  if (call.empty()) return call.shifts.count;
  const ShiftTable& shifts = call.shifts;
  const Mode mode = call.mode;
  const PIMG<unsigned char>& work = *call.work;

  // Copies are coded in parallel, each thread in its own canvas made on its first copy; only the addition into
  // the shared accumulator is serialised.
  ParallelErrors errors;
#pragma omp parallel
  {
    prim::FpModeScope fp;
    // Declared inside the parallel region, so each thread has its own scratch; prepare allocates
    // it on that thread's first copy.
    CopyScratch scratch;
#pragma omp for schedule(dynamic, 1)
    for (int e = 0; e < shifts.count; ++e)
      errors.run([&] {
        scratch.prepare(work, 128);
        roundTripShifted(work, shifts.left[e], shifts.top[e], mode, quality, &scratch);
        // The float sums are exact, so the order in which threads reach this lock does not change
        // the average.
        QV_CRITICAL {
          accumulate(scratch.canvas(), shifts.left[e], shifts.top[e], call.accum.get());
        }
      });
  }
  // Any copy's exception is rethrown here, before storeAverage, so a throwing call never writes
  // the host's pixels.
  errors.rethrow();

  storeAverage(call.accum.get(), shifts.count, call.host);
  return shifts.count;
}

}  // namespace rklib
