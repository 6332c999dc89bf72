/*
 * Runs the single-frame and multi-frame 2x enlargement entries and the same-size multi-frame
 * filters on host RGB or ARGB buffers. Each entry checks sizes, strides and the tile, then loads
 * the frames into Y, Cb, Cr plane records, with a missing neighbour replaced by the centre. It
 * then runs one kernel, which for 2x writes four phase images, one per sub-pixel position of a 2x2
 * cell. The outer frame a kernel leaves is refilled from the samples inside it, and the phases are
 * stored into the destination, converted to RGB unless the caller keeps YCbCr. Tile entries pad
 * the tile with context and, on the frame's right or bottom edge, finish the last 2x column and
 * row themselves.
 */
#include "rklib/src/frames/frame_sequence.h"

#include <algorithm>
#include <cstdint>

#include "prim/arith/arith.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/colour/colour.h"
#include "rklib/src/frames/argb_to_planes.h"
#include "rklib/src/frames/host_convert.h"
#include "rklib/src/frames/phase_interleave.h"
#include "rklib/src/multiframe/line_doubling.h"
#include "rklib/src/multiframe/mc_temporal_filter.h"
#include "rklib/src/multiframe/sn2x.h"
#include "rklib/src/multiframe/sr_7frame.h"
#include "rklib/src/multiframe/sr_7luma.h"
#include "rklib/src/multiframe/sr_nframe.h"
#include "rklib/src/records/pimg.h"
#include "rklib/src/records/pimg_border.h"
#include "rklib/src/sharpen/enh_edge.h"
#include "rklib/src/sharpen/enhance_edges.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;
using i64 = std::int64_t;

// A 64 x 63 tile gives padded records of 140 x 139, and the tile entries round the height up to
// 140.
constexpr int kPad = 38;        // context around a 2x tile, on every side
// replicateFrames and replicateFrame refill this many samples on each of the four sides.
constexpr int kPhaseFrame = 3;  // the outer frame of a phase image that the phase filters do not write
// Passed unchanged to both same-size multi-frame filter kernels.
constexpr int kMotionRange[2] = {4, 4};

// Compares the magnitude, so a bottom-up stride of -400 holds a 100-pixel ARGB row (400 bytes)
// just as +400 does. A need of zero or less never holds.
bool rowsHold(i64 step, i64 needed) {
  return needed > 0 && (step < 0 ? -step : step) >= needed;
}

// Sizes whose pixel rows of `bytesPerPixel` (and twice that for 2x outputs) fit the int steps hosts pass.
bool sizeOk(int W, int H, int bytesPerPixel) {
  return W > 0 && H > 0 && i64{W} * bytesPerPixel * 2 <= INT32_MAX && i64{H} * 2 <= INT32_MAX;
}

// The tile clipped to the frame, or false for an origin outside it or an empty tile.
struct Tile {
  int tw, th;
};
// Sums are formed in 64 bits so that a huge tileWidth cannot overflow. For W = 100, x = 90 and
// tileWidth = 32, tw becomes 10.
bool clipTile(int W, int H, int x, int y, int tileWidth, int tileHeight, Tile* t) {
  if (x < 0 || y < 0 || x >= W || y >= H || tileWidth <= 0 || tileHeight <= 0) return false;
  t->tw = i64{x} + tileWidth > W ? W - x : tileWidth;
  t->th = i64{y} + tileHeight > H ? H - y : tileHeight;
  return true;
}

// Host frames of four-sample pixels: the centre must be there; a missing neighbour stands in as the centre.
struct ArgbFrames {
  const u8* data[9];
  int stride[9];
  bool missing;
};
// n must not exceed 9 (the arrays' size), and centre must be below n. The stride test runs after
// substitution, so a missing neighbour is checked with the centre's stride. Each row needs W x 4
// bytes.
bool takeArgbFrames(const u8* const* frames, const int* strides, int n, int centre, int W, ArgbFrames* out) {
  if (frames == nullptr || strides == nullptr || frames[centre] == nullptr) return false;
  out->missing = false;
  for (int k = 0; k < n; ++k) {
    const bool have = frames[k] != nullptr;
    out->missing = out->missing || !have;
    out->data[k] = have ? frames[k] : frames[centre];
    out->stride[k] = have ? strides[k] : strides[centre];
    if (!rowsHold(out->stride[k], i64{W} * 4)) return false;
  }
  return true;
}

// Owns a run of three-plane records handed to a kernel as one array.
struct Records3 {
  // count may not exceed 9. The destructor releases every one of the count records even when an
  // entry returns before filling them all.
  explicit Records3(int count) : count(count) {
    for (int k = 0; k < count; ++k) initImg3(&r[k]);
  }
  ~Records3() {
    for (int k = 0; k < count; ++k) releaseImg3(&r[k]);
  }
  Records3(const Records3&) = delete;
  Records3& operator=(const Records3&) = delete;
  PIMG3<u8> r[9];
  int count;
};

void zeroPlanes(PIMG3<u8>* p);

// Four phase records, zeroed so that nothing a kernel leaves alone is undefined.
struct Phases3 {
  // Each of the four records is w x h, one sample per source pixel.
  Phases3(int w, int h) {
    for (auto& rec : p) {
      allocImg3_8u(rec.get(), w, h);
      zeroPlanes(rec.get());
    }
  }
  // The outer frame the phase filters leave, from the samples inside it (phases first .. 3).
  void replicateFrames(int first) {
    // first = 4 refills nothing. The 2x kernels' lambdas return that when their phases are whole
    // copies.
    for (int k = first; k < 4; ++k)
      (void)replicateBorder_8u_P3(p[k].get(), kPhaseFrame, kPhaseFrame, kPhaseFrame, kPhaseFrame);
  }
  ScopedImg<PIMG3<u8>> p[4];
};

// The last column and row of a 2W x 2H destination that the phase store leaves when a tile ends at the frame's
// right or bottom edge: repeats of the column and row before them.
void fillLastColumnAndRow(u8* dst, int dstStride, int W, int H, int x, int y, const Tile& t) {
  // Only samples 1..3 are copied, so sample 0 of the host pixel keeps its value. When the tile is
  // at both edges, the column pass stops before the last row, and the row pass (colEnd = W2) then
  // fills the corner. For W = 100, x = 90 and tw = 10, column 199 is copied from column 198.
  const int W2 = 2 * W, H2 = 2 * H;
  const bool right = x + t.tw == W, bottom = y + t.th == H;
  if (right && W2 >= 2) {
    const int rowEnd = bottom ? H2 - 1 : 2 * (y + t.th);
    for (int r = 2 * y; r < rowEnd; ++r) {
      u8* row = prim::rowAt(dst, dstStride, r);
      std::copy(row + 4 * (W2 - 2) + 1, row + 4 * (W2 - 2) + 4, row + 4 * (W2 - 1) + 1);
    }
  }
  if (bottom && H2 >= 2) {
    const int colEnd = right ? W2 : 2 * (x + t.tw);
    const u8* above = prim::rowAt(dst, dstStride, H2 - 2);
    u8* last = prim::rowAt(dst, dstStride, H2 - 1);
    for (int c = 2 * x; c < colEnd; ++c) std::copy(above + 4 * c + 1, above + 4 * c + 4, last + 4 * c + 1);
  }
}

// Halves the sum and breaks ties towards the even value. 3 and 4 give 4, 5 and 6 give 6, and 2 and
// 3 give 2.
u8 averageEven(int a, int b) {
  const int s = a + b;
  int v = s >> 1;
  if ((s & 1) != 0 && (v & 1) != 0) ++v;
  return static_cast<u8>(v);
}

// Edge-gated sharpening of the 2x luma held as four phase planes, on the scale 0..1.
void sharpenPhases(PIMG<u8>* const ph[4], float gain) {
  // Interleaves the four w x h phases into one 2w x 2h luma image and scales it to 0..1 floats. It
  // sharpens that, scales back by 255 and splits the result into the same four phases.
  const int w2 = 2 * ph[0]->width, h2 = 2 * ph[0]->height;
  ScopedImg<PIMG<u8>> luma;
  ScopedImg<PIMG<float>> in, out;
  allocImg_8u(luma.get(), w2, h2);
  allocImg_32f(in.get(), w2, h2);
  (void)interleavePhases_8u(ph[0], ph[1], ph[2], ph[3], luma.get());
  const prim::Size size{w2, h2};
  checkStatus(prim::convert(luma->data, luma->step, in->data, in->step, size), MemoryException{});
  checkStatus(prim::mulC(in->data, in->step, 1.f / 255.f, in->data, in->step, size), MemoryException{});
  EnhEdge sharpener{1.25f, 1.25f, 1e-4f, 1.0, 1.0};
  // offset follows the gain and amount is three times it: a gain of 1.5 gives amount 4.5.
  sharpener.offset = gain;
  sharpener.amount = 3.f * gain;
  sharpener.proc(in.get(), out.get());
  checkStatus(prim::mulC(out->data, out->step, 255.f, out->data, out->step, size), MemoryException{});
  checkStatus(prim::convert(out->data, out->step, luma->data, luma->step, size), MemoryException{});
  (void)deinterleavePhases_8u(luma.get(), ph[0], ph[1], ph[2], ph[3]);
}

// The settings of the sharpening pass of the single-frame 2x entries.
struct EdgeSettings {
  double offset, sigma, amount;
};
// Both overloads pass the same fixed kernel settings. sigma is used for both axes.
int sharpenPixels(u8* image, int rowStep, int w, int h, const EdgeSettings& s) {
  return enhanceEdges_8u_C3(image, 3, rowStep, w, h, s.offset, 1e-4, s.sigma, s.sigma, s.amount, 1.0, 1.0, 0, 0, 1.5,
                            1.5, 0.5);
}
int sharpenPixels(short* image, int rowStep, int w, int h, const EdgeSettings& s) {
  return enhanceEdges_16s_P3(image, rowStep, w, h, s.offset, 1e-4, s.sigma, s.sigma, s.amount, 1.0, 1.0, 0, 0, 1.5, 1.5,
                             0.5);
}

// The single-frame 2x entries, 8-bit and 16-bit.
int loadHalf(const u8* image, int W, int /*w*/, int /*h*/, PIMG3<u8>* src) {
  // Reads only src's w x h from the top-left of the W-wide buffer (row step 3W), which the 2x
  // result then overwrites. A status other than prim::kOk becomes 0, matching the 16-bit loader's
  // 0 for failure.
  return rgbToPlanes3_8u(image, 3 * W, src->width, src->height, src, nullptr) == prim::kOk ? 1 : 0;
}
int loadHalf(const short* image, int W, int w, int h, PIMG3<short>* src) {
  return rgbToPlanes3_16s(image, 3 * W, w, h, src);
}
// Overloads on the sample type, so sn2xFrame picks the 8-bit or 16-bit kernel, store and
// conversion from T alone.
int runSn2x(const PIMG3<u8>* src, PIMG3<u8>* const p[4], const float* strength, const float* prior, int clampTwice) {
  return sn2x_8uYUV(src, p[0], p[1], p[2], p[3], strength, prior, clampTwice);
}
int runSn2x(const PIMG3<short>* src, PIMG3<short>* const p[4], const float* strength, const float* prior,
            int clampTwice) {
  return sn2x_16sYUV(src, p[0], p[1], p[2], p[3], strength, prior, clampTwice);
}
int storePhases(PIMG3<u8>* const p[4], u8* image, int W, int H, int convert) {
  return phasesToRGB_8u(p[0], p[1], p[2], p[3], image, 3 * W, W, H, convert, nullptr);
}
int storePhases(PIMG3<short>* const p[4], short* image, int W, int H, int convert) {
  return phasesToRGB_16s(p[0], p[1], p[2], p[3], image, 3 * W, W, H, convert);
}
// The 16-bit row step is given in bytes (3W shorts x 2); the 8-bit one is 3W bytes.
int toRGBInPlace(u8* image, int W, int w2, int h2) {
  return ycbcrToRGB_8u_I(image, 3 * W, w2, h2, 3, 0);
}
int toRGBInPlace(short* image, int W, int w2, int h2) {
  return YUV2RGB_16s_C3IR(image, 3 * W * static_cast<int>(sizeof(short)), w2, h2);
}
// Each plane view shares the record's step and size.
void zeroPlanes(PIMG3<u8>* p) {
  for (int k = 0; k < 3; ++k) {
    PIMG<u8> plane{p->data[k], p->step, p->width, p->height};
    (void)setImg_8u(0, &plane);
  }
}
void zeroPlanes(PIMG3<short>* p) {
  for (int k = 0; k < 3; ++k) {
    PIMG<short> plane{p->data[k], p->step, p->width, p->height};
    (void)setImg_16s(0, &plane);
  }
}
int replicateFrame(PIMG3<u8>* p) {
  return replicateBorder_8u_P3(p, kPhaseFrame, kPhaseFrame, kPhaseFrame, kPhaseFrame);
}
// Stops at the first plane whose refill returns 0 and returns 0; otherwise returns 1.
int replicateFrame(PIMG3<short>* p) {
  for (int k = 0; k < 3; ++k) {
    PIMG<short> plane{p->data[k], p->step, p->width, p->height};
    if (replicateBorder_16s(&plane, kPhaseFrame, kPhaseFrame, kPhaseFrame, kPhaseFrame) == 0) return 0;
  }
  return 1;
}

// W x H is the output size in the caller's packed 3-sample buffer. The input is the W/2 x H/2
// image at its top-left, and the result is written over it in place.
template <class T>
int sn2xFrame(T* image, int W, int H, const float strength[4], const float prior[4], float sharpen, float sigma,
              float amount, int clampTwice, int keepYCbCr) {
  if (image == nullptr || strength == nullptr || prior == nullptr || !sizeOk(W, H, 3 * static_cast<int>(sizeof(T))))
    return 0;
  const int w = W / 2, h = H / 2;
  // W or H of 1 gives an empty half and fails before anything is allocated.
  if (w <= 0 || h <= 0) return 0;
  ScopedImg<PIMG3<T>> src, ph[4];
  allocImg3(src.get(), makeSize(w, h));
  PIMG3<T>* p[4];
  for (int k = 0; k < 4; ++k) {
    allocImg3(ph[k].get(), makeSize(w, h));
    // Zeroed so that samples the kernel skips are defined before replicateFrame and the store read
    // them.
    zeroPlanes(ph[k].get());
    p[k] = ph[k].get();
  }
  // A failed load returns before the buffer is touched.
  if (loadHalf(image, W, w, h, src.get()) == 0) return 0;
  (void)runSn2x(src.get(), p, strength, prior, clampTwice);
  // The kernel's result is ignored, and every phase gets its outer frame refilled.
  for (PIMG3<T>* q : p) (void)replicateFrame(q);
  // Only the 2w x 2h the phases make is stored, sharpened and converted: with an odd W or H the last column or
  // row keeps what the host left there.
  if (sn2xSharpens(sharpen)) {
    (void)storePhases(p, image, W, H, 0);
    (void)sharpenPixels(image, 3 * W * static_cast<int>(sizeof(T)), 2 * w, 2 * h, EdgeSettings{sharpen, sigma, amount});
    // This path always ends in RGB: the store keeps YCbCr so that the sharpening runs on it, and
    // then the in-place conversion runs, whatever keepYCbCr is.
    return toRGBInPlace(image, W, 2 * w, 2 * h);
  }
  // keepYCbCr = 0 asks the store to convert to RGB.
  return storePhases(p, image, W, H, keepYCbCr == 0 ? 1 : 0);
}

// Loads packed RGB frames 0 .. count - 1 as Y, Cb, Cr, a missing neighbour as the centre; false for a missing
// centre.
bool loadPacked(const u8* const* frames, int count, int centre, int W, int H, Records3& rec) {
  if (frames == nullptr || frames[centre] == nullptr) return false;
  for (int k = 0; k < count; ++k) {
    allocImg3_8u(&rec.r[k], W, H);
    const u8* frame = frames[k] != nullptr ? frames[k] : frames[centre];
    if (rgbToPlanes3_8u(frame, 3 * W, W, H, &rec.r[k], nullptr) != prim::kOk) return false;
  }
  return true;
}

// The whole-frame 2x entries: seven RGB frames through `core` (rec, phases) into a 2W x 2H RGB destination. core
// returns the first phase whose outer frame its kernel left unwritten (4 for none).
template <class Core>
int wholeFrame2x(const u8* const* frames, int W, int H, u8* dst, int confidence, Core core) {
  Records3 rec(7);
  if (!loadPacked(frames, 7, 3, W, H, rec)) return 0;
  Phases3 ph(W, H);
  // The index core returns decides which phases have their outer frame refilled.
  ph.replicateFrames(core(rec.r, ph));
  return phasesToRGB_8u(ph.p[0].get(), ph.p[1].get(), ph.p[2].get(), ph.p[3].get(), dst, 6 * W, 2 * W, 2 * H,
                        confidence == 0 ? 1 : 0, nullptr);
}

}  // namespace

float enhLumaGain(float sharpen) {
  return sharpen <= 1.0001f ? sharpen : 1.f + (sharpen - 1.f) * 0.5f;
}
bool enhSharpens(float gain) {
  return static_cast<double>(gain) > 1.05;
}
bool sn2xSharpens(float sharpen) {
  return static_cast<double>(sharpen) > 1.01;
}

// Picks one channel out of pixels pixelStep bytes apart, doubles it vertically (and horizontally
// when xFactor is 2), and writes it back at the same spacing. For width 10 and pixelStep 4, a
// source row needs 37 bytes.
int enlargeChannel_8u(const u8* src, int pixelStep, int srcStride, int width, int height, u8* dst, int dstStride,
                      int xFactor, int yFactor) {
  if (src == nullptr || dst == nullptr || pixelStep <= 0 || width <= 0 || height <= 0) return 0;
  if ((xFactor != 1 && xFactor != 2) || (yFactor != 1 && yFactor != 2)) return 0;
  // Only vertical doubling is supported.
  if (yFactor != 2) return 0;
  const i64 outW = i64{width} * xFactor, outH = i64{height} * 2;
  // The +6 covers the 3-sample border that the work image adds on each side.
  if (outW + 6 > INT32_MAX || outH + 6 > INT32_MAX) return 0;
  if (!rowsHold(srcStride, (i64{width} - 1) * pixelStep + 1) || !rowsHold(dstStride, (outW - 1) * pixelStep + 1))
    return 0;
  ScopedImg<PIMG<u8>> work, out;
  allocImg_8u(work.get(), width + 6, height + 6);
  allocImg_8u(out.get(), static_cast<int>(outW), static_cast<int>(outH));
  // The channel goes into the interior of the work image, 3 rows and 3 columns in.
  for (int i = 0; i < height; ++i) {
    const u8* s = prim::rowAt(src, srcStride, i);
    u8* d = work->row(i + 3) + 3;
    for (int j = 0; j < width; ++j) d[j] = s[static_cast<std::ptrdiff_t>(j) * pixelStep];
  }
  // The doubling reads the row and column after the last: they repeat the last.
  (void)replicateBorder_8u(work.get(), 3, 3, 3, 3);
  (void)lineScale2x_8u(work.get(), width, height, 3, 3, out.get(), xFactor);
  // Writes outH rows. With a bottom-up dstStride, rowAt walks the destination in its own
  // direction.
  for (int i = 0; i < outH; ++i) {
    const u8* s = out->row(i);
    u8* d = prim::rowAt(dst, dstStride, i);
    for (int j = 0; j < outW; ++j) d[static_cast<std::ptrdiff_t>(j) * pixelStep] = s[j];
  }
  return 1;
}

int sn2xFrame_8u(u8* image, int W, int H, const float strength[4], const float prior[4], float sharpen, float sigma,
                 float amount, int clampTwice, int keepYCbCr) {
  return sn2xFrame(image, W, H, strength, prior, sharpen, sigma, amount, clampTwice, keepYCbCr);
}

int sn2xFrame_16s(short* image, int W, int H, const float strength[4], const float prior[4], float sharpen, float sigma,
                  float amount, int clampTwice, int keepYCbCr) {
  return sn2xFrame(image, W, H, strength, prior, sharpen, sigma, amount, clampTwice, keepYCbCr);
}

// All 2 x half + 1 frames must be present, but only frames[half] is read and written. Its pixels
// are 3 shorts (6 bytes). a0..a6 are ignored.
int srFrames_16s(short* const* frames, int half, int W, int H, int /*a0*/, int /*a1*/, int /*a2*/, int /*a3*/,
                 int /*a4*/, int /*a5*/, int /*a6*/, int keepYCbCr) {
  if (half < 0 || half > 3 || frames == nullptr || !sizeOk(W, H, 6)) return 0;
  for (int k = 0; k <= 2 * half; ++k)
    if (frames[k] == nullptr) return 0;
  // No filter runs over the frames: the centre is stored as it was loaded.
  ScopedImg<PIMG3<short>> centre;
  allocImg3_16s(centre.get(), W, H);
  if (rgbToPlanes3_16s(frames[half], 3 * W, W, H, centre.get()) == 0) return 0;
  return planesToRGB_16s(centre.get(), frames[half], W, H, keepYCbCr == 0 ? 1 : 0);
}

// Same-size multi-frame filter of one tile of ARGB frames. n is 3, 5, 7 or 9, and the centre is
// frame n / 2. Types 1 and 2 pass the checks and return 1 without writing dst.
int srFilterFrames_8u(int type, const u8* const* frames, const int* strides, int W, int H, int n, int x, int y,
                      int tileWidth, int tileHeight, u8* dst, int dstStride, float strength, float lumaGain,
                      float prior, float chromaWeight, const int slotCounts[2], float balance, int confidence) {
  if (n != 3 && n != 5 && n != 7 && n != 9) return 0;
  if (type < 0 || type > 2) return 0;
  const int half = n / 2;
  Tile t{};
  ArgbFrames in{};
  if (!sizeOk(W, H, 4) || !clipTile(W, H, x, y, tileWidth, tileHeight, &t) || dst == nullptr ||
      !rowsHold(dstStride, i64{W} * 4) || slotCounts == nullptr || !takeArgbFrames(frames, strides, n, half, W, &in))
    return 0;
  if (type != 0) return 1;  // accepted and left alone
  // For n = 7, half is 3 and margin is 24, so a 64 x 64 tile is loaded as 112 x 112 records
  // starting 24 pixels up and left of it.
  const int margin = 4 * half + 12;
  const int pw = t.tw + 2 * margin, ph = t.th + 2 * margin;
  Records3 rec(n);
  for (int k = 0; k < n; ++k) {
    allocImg3_8u(&rec.r[k], pw, ph);
    (void)argbToPlanes3_8u(in.data[k], in.stride[k], W, H, x - margin, y - margin, &rec.r[k], nullptr);
  }
  ScopedImg<PIMG3<u8>> out;
  allocImg3_8u(out.get(), pw, ph);
  (void)sr_filtMC_NFrameYCbCr(rec.r, half, out.get(), strength, lumaGain, prior, chromaWeight, slotCounts, balance,
                              kMotionRange, confidence);
  // Only the tw x th tile, taken from the margin offset inside the records, reaches the W x H
  // destination.
  return planesToARGBRect_8u(out.get(), margin, margin, dst, dstStride, W, H, x, y, t.tw, t.th, confidence == 0 ? 1 : 0,
                             nullptr);
}

// Packed RGB frames 0 .. 2 x half, with half up to 4, so at most 9 records. The filtered centre is
// written back over frames[half].
int srFilterFramesW_8u(u8* const* frames, int half, int W, int H, float strength, float lumaGain, float prior,
                       float chromaWeight, const int slotCounts[2], float balance, const float costSigmas[2],
                       int confidence) {
  if (half < 0 || half > 4 || !sizeOk(W, H, 3) || slotCounts == nullptr || costSigmas == nullptr) return 0;
  Records3 rec(2 * half + 1);
  if (!loadPacked(frames, 2 * half + 1, half, W, H, rec)) return 0;
  ScopedImg<PIMG3<u8>> out;
  allocImg3_8u(out.get(), W, H);
  (void)sr_filtMCW_NFrameYCbCr(rec.r, half, out.get(), strength, lumaGain, prior, chromaWeight, slotCounts, balance,
                               costSigmas, kMotionRange, confidence);
  return planesToRGB_8u(out.get(), frames[half], W, H, confidence == 0 ? 1 : 0, nullptr);
}

// Tile 2x of seven ARGB frames: luma from all seven through the kernel, chroma from the centre
// only. The destination is 2W x 2H ARGB, so a row needs 8W bytes.
int sr2xFramesEnh_8u(const u8* const* frames, const int* strides, int W, int H, int n, int x, int y, int tileWidth,
                     int tileHeight, u8* dst, int dstStride, const float strength[4], float sharpen,
                     const float prior[4], const int slotCounts[2], const float balance[4], int confidence) {
  if (n != 7) return 0;
  Tile t{};
  ArgbFrames in{};
  if (!sizeOk(W, H, 4) || !clipTile(W, H, x, y, tileWidth, tileHeight, &t) || dst == nullptr ||
      !rowsHold(dstStride, i64{W} * 8) || strength == nullptr || prior == nullptr || slotCounts == nullptr ||
      balance == nullptr || !takeArgbFrames(frames, strides, 7, 3, W, &in))
    return 0;
  const int d = t.tw + 2 * kPad;
  // The padded height is rounded up to even: th = 63 gives 139 + 1 = 140.
  const int J = t.th + 2 * kPad + ((t.th + 2 * kPad) & 1);
  const int ox = x - kPad, oy = y - kPad;
  ScopedImg<PIMG3<u8>> colour;
  allocImg3_8u(colour.get(), d, J);
  (void)argbToPlanes3_8u(in.data[3], in.stride[3], W, H, ox, oy, colour.get(), nullptr);
  // A missing frame leaves the kernel spatial candidates only, for this call alone.
  float localBalance[4] = {balance[0], balance[1], balance[2], balance[3]};
  // Zeroing balance applies only to this call's copy; the caller's array is not changed.
  if (in.missing) std::fill(localBalance, localBalance + 4, 0.f);
  ScopedImg<PIMG<u8>> luma[7];
  PIMG<u8> lumaRecs[7];
  for (int k = 0; k < 7; ++k) {
    allocImg_8u(luma[k].get(), d, J);
    (void)argbTileToLuma_8u(in.data[k], in.stride[k], W, H, ox, oy, luma[k].get());
    lumaRecs[k] = *luma[k];
  }
  ScopedImg<PIMG<u8>> phase[4];
  PIMG<u8>* p[4];
  for (int k = 0; k < 4; ++k) {
    allocImg_8u(phase[k].get(), d, J);
    (void)setImg_8u(0, phase[k].get());
    p[k] = phase[k].get();
  }
  const float gain = enhLumaGain(sharpen);
  (void)sr_2X_7Frame_8u(lumaRecs, 3, p[0], p[1], p[2], p[3], strength, gain, prior, slotCounts, localBalance,
                        confidence);
  // The phases are sharpened in place before they are combined with chroma.
  if (enhSharpens(gain)) sharpenPhases(p, gain);

  // Colour phases of the tile: the kernel's luma; the centre's chroma, the half phases from their neighbours.
  ScopedImg<PIMG3<u8>> cp[4];
  for (auto& c : cp) allocImg3_8u(c.get(), t.tw, t.th);
  // Phase 0 takes the centre's chroma. Phase 1 averages it with the pixel to its right, phase 2
  // with the pixel below, and phase 3 averages those two results. Reading column tw or row th one
  // past the tile stays inside the kPad padding.
  for (int i = 0; i < t.th; ++i) {
    for (int k = 0; k < 4; ++k)
      std::copy(p[k]->row(kPad + i) + kPad, p[k]->row(kPad + i) + kPad + t.tw, cp[k]->row(0, i));
    for (int plane = 1; plane < 3; ++plane) {
      const u8* c0 = colour->row(plane, kPad + i) + kPad;
      const u8* c1 = colour->row(plane, kPad + i + 1) + kPad;
      u8* q00 = cp[0]->row(plane, i);
      u8* q10 = cp[1]->row(plane, i);
      u8* q01 = cp[2]->row(plane, i);
      u8* q11 = cp[3]->row(plane, i);
      for (int j = 0; j < t.tw; ++j) {
        q00[j] = c0[j];
        q10[j] = averageEven(c0[j], c0[j + 1]);
        q01[j] = averageEven(c0[j], c1[j]);
        q11[j] = averageEven(q10[j], q01[j]);
      }
    }
  }
  (void)phasesToARGB_8u(cp[0].get(), cp[1].get(), cp[2].get(), cp[3].get(), 0, 0, dst, dstStride, 2 * W, 2 * H, x, y,
                        t.tw, t.th, confidence == 0 ? 1 : 0, nullptr);
  // Run after the store, since it copies from what the store wrote.
  fillLastColumnAndRow(dst, dstStride, W, H, x, y, t);
  return 1;
}

// Like sr2xFramesEnh_8u, but all three planes of all seven frames go through one kernel. The
// phases are padded, so they are read from offset kPad.
int sr2xFramesMC_8u(const u8* const* frames, const int* strides, int W, int H, int n, int x, int y, int tileWidth,
                    int tileHeight, u8* dst, int dstStride, const float strength[4], float lumaGain,
                    const float prior[4], const float chromaWeight[4], const int slotCounts[2], const float balance[4],
                    int confidence) {
  if (n != 7) return 0;
  Tile t{};
  ArgbFrames in{};
  if (!sizeOk(W, H, 4) || !clipTile(W, H, x, y, tileWidth, tileHeight, &t) || dst == nullptr ||
      !rowsHold(dstStride, i64{W} * 8) || strength == nullptr || prior == nullptr || chromaWeight == nullptr ||
      slotCounts == nullptr || balance == nullptr || !takeArgbFrames(frames, strides, 7, 3, W, &in))
    return 0;
  const int d = t.tw + 2 * kPad;
  const int J = t.th + 2 * kPad + ((t.th + 2 * kPad) & 1);
  Records3 rec(7);
  for (int k = 0; k < 7; ++k) {
    allocImg3_8u(&rec.r[k], d, J);
    (void)argbToPlanes3_8u(in.data[k], in.stride[k], W, H, x - kPad, y - kPad, &rec.r[k], nullptr);
  }
  Phases3 ph(d, J);
  (void)sr_2X_NFrameYCbCr(rec.r, 3, ph.p[0].get(), ph.p[1].get(), ph.p[2].get(), ph.p[3].get(), strength, lumaGain,
                          prior, chromaWeight, slotCounts, balance, confidence);
  (void)phasesToARGB_8u(ph.p[0].get(), ph.p[1].get(), ph.p[2].get(), ph.p[3].get(), kPad, kPad, dst, dstStride, 2 * W,
                        2 * H, x, y, t.tw, t.th, confidence == 0 ? 1 : 0, nullptr);
  fillLastColumnAndRow(dst, dstStride, W, H, x, y, t);
  return 1;
}

// Whole-frame variant: half must be 3, and dst is packed RGB 2W x 2H with row step 6W.
int sr2xFramesMCW_8u(const u8* const* frames, int half, int W, int H, u8* dst, const float strength[4], float lumaGain,
                     const float prior[4], const float chromaWeight[4], const int slotCounts[2], const float balance[4],
                     const float spatialSigma[4], const float temporalSigma[4], int confidence) {
  if (half != 3 || dst == nullptr || !sizeOk(W, H, 6) || strength == nullptr || prior == nullptr ||
      chromaWeight == nullptr || slotCounts == nullptr || balance == nullptr || spatialSigma == nullptr ||
      temporalSigma == nullptr)
    return 0;
  return wholeFrame2x(frames, W, H, dst, confidence, [&](PIMG3<u8>* rec, Phases3& ph) {
    const int made =
        sr_2X_NFrameYCbCrW(rec, 3, ph.p[0].get(), ph.p[1].get(), ph.p[2].get(), ph.p[3].get(), strength, lumaGain,
                           prior, chromaWeight, slotCounts, balance, spatialSigma, temporalSigma, confidence);
    // Made phases keep their filters' outer frame unwritten (phase (0, 0) is the whole sharpened centre); refused
    // ones are whole copies of the centre.
    return made == 1 ? 1 : 4;
  });
}

// Whole-frame 2x of seven packed RGB frames. When the kernel succeeds, all four phases have their
// outer frame refilled.
int sr2x7Frames_8u(const u8* const* frames, int half, int W, int H, u8* dst, const float strength[4],
                   const float prior[4], int candidates, int confidence) {
  if (half != 3 || dst == nullptr || !sizeOk(W, H, 6) || strength == nullptr || prior == nullptr) return 0;
  return wholeFrame2x(frames, W, H, dst, confidence, [&](PIMG3<u8>* rec, Phases3& ph) {
    const int made = sr_2X_7YFrameYCbCr(rec, 3, ph.p[0].get(), ph.p[1].get(), ph.p[2].get(), ph.p[3].get(), strength,
                                        prior, candidates, confidence);
    // Made phases keep the polyphase estimates' outer frame unwritten; refused ones are whole copies of the centre.
    return made == 1 ? 0 : 4;
  });
}

}  // namespace rklib
