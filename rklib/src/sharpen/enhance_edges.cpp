/*
 * Sharpens integer pixel buffers in place through a choice of three float paths. Each public
 * driver packs its arguments into Settings and describes the caller's buffer as Pixels. It then
 * calls stageOnSamples (three samples into optionally padded planes), stageOnRgb (interleaved RGB
 * converted to YUV planes) or procOnSample (one sample through EnhEdge::proc). Each path checks
 * the buffer with usable() before allocating, scales samples to float by a forward factor, runs
 * the sharpener, and writes back through a Back that rescales, clamps and rounds.
 */
#include "rklib/src/sharpen/enhance_edges.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "prim/core/saturate.h"
#include "rklib/src/colour/colour.h"
#include "rklib/src/sharpen/enh_edge.h"
#include "rklib/src/records/pimg_border.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Margin of padded planes, in samples; usable() also uses it to reject sizes for which width + 2 *
// kPad would overflow int.
constexpr int kPad = 8;
// Back bounds of plus or minus kNoLimit turn its clamp into a no-op, so the range is then set only
// by convertRounded's saturation.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// Fields follow the order of the public drivers' arguments, so each driver fills it by aggregate
// initialisation; the doubles are narrowed to float only in applySettings.
struct Settings {
  double offset, eps, sigmaRow, sigmaCol, amount, chromaBlurX, chromaBlurY;
  int chromaShiftX, chromaShiftY;
  double chromaRadiusX, chromaRadiusY, chromaThreshold;
};

// The settings of the three-plane drivers overwrite the object's fields; only an eps the division could not use
// is replaced, by the constructor's floor.
void applySettings(const Settings& s, EnhEdge* e) {
  const float eps = prim::saturate<float>(s.eps);
  e->offset = prim::saturate<float>(s.offset);
  // NaN compares false with zero, so a NaN eps takes the floor as well; e.g. -0.2 gives 1e-5,
  // while 0.003 is kept.
  e->eps = eps > 0.f ? eps : 1e-5f;
  e->sigmaRow = prim::saturate<float>(s.sigmaRow);
  e->sigmaCol = prim::saturate<float>(s.sigmaCol);
  e->amount = prim::saturate<float>(s.amount);
  e->chromaBlurX = prim::saturate<float>(s.chromaBlurX);
  e->chromaBlurY = prim::saturate<float>(s.chromaBlurY);
  e->chromaShiftX = s.chromaShiftX;
  e->chromaShiftY = s.chromaShiftY;
  e->chromaRadiusX = prim::saturate<float>(s.chromaRadiusX);
  e->chromaRadiusY = prim::saturate<float>(s.chromaRadiusY);
  e->chromaThreshold = prim::saturate<float>(s.chromaThreshold);
}

// The caller's buffer: pixels pixelStep bytes apart in rows rowStep bytes apart, samples of type T.
template <class T>
struct Pixels {
  void* base;
  std::ptrdiff_t rowStep;
  std::ptrdiff_t pixelStep;
  int width;
  int height;

  // Byte address of one sample. y * rowStep is computed in ptrdiff_t, and a negative rowStep walks
  // upwards from base; e.g. for uint16 with pixelStep 6 and rowStep 600, at(2, 1, 1) is base + 600
  // + 12 + 2 = base + 614.
  unsigned char* at(int x, int y, int sample) const {
    return static_cast<unsigned char*>(base) + y * rowStep + x * pixelStep +
           static_cast<std::ptrdiff_t>(sample) * static_cast<std::ptrdiff_t>(sizeof(T));
  }
  // Pixels of `samples` samples that neither overlap nor leave the rows, in a buffer of positive size whose
  // padded planes stay within int.
  bool usable(int samples) const {
    // Nothing is allocated or written before this check, so a rejected buffer comes back
    // untouched.
    if (base == nullptr || width <= 0 || height <= 0 || width > INT_MAX - 2 * kPad || height > INT_MAX - 2 * kPad)
      return false;
    const long long pixelBytes = static_cast<long long>(samples) * static_cast<long long>(sizeof(T));
    // The pixel must hold every sample the path reads; e.g. the C4 drivers ask for first + 3 = 4
    // samples, so 8-bit pixels need pixelStep of at least 4.
    if (pixelStep < pixelBytes) return false;
    // Bytes from the first byte of a row to the last byte of its last pixel; e.g. width 100 with
    // 6-byte pixels gives 99 * 6 + 6 = 600. llabs lets a negative rowStep pass on its magnitude.
    const long long rowBytes = static_cast<long long>(width - 1) * pixelStep + pixelBytes;
    return std::llabs(static_cast<long long>(rowStep)) >= rowBytes;
  }
};

// From float back to the sample type: scaled, clamped to [lo, hi], then rounded or truncated with saturation
// (NaN gives 0).
struct Back {
  float scale;
  float lo;
  float hi;
  prim::RoundMode mode;

  template <class T>
  T convert(float v) const {
    // Clamping follows scaling, so lo and hi are in the sample type's units; e.g. for 8-bit RGB a
    // float of 1.2 becomes 307.2, which is clamped to 255.
    float x = v * scale;
    x = x < lo ? lo : x;
    x = x > hi ? hi : x;
    return prim::convertRounded<T>(x, mode);
  }
};

// Samples first .. first + count - 1 of every pixel, times scale, into the float rows row(c, y) at `stride`
// floats per pixel.
template <class T, class Row>
void load(const Pixels<T>& px, int first, int count, float scale, Row row, int stride) {
  // memcpy reads each sample at any alignment, since pixelStep and rowStep need not be multiples
  // of sizeof(T).
  for (int y = 0; y < px.height; ++y)
    for (int c = 0; c < count; ++c) {
      float* d = row(c, y);
      for (int x = 0; x < px.width; ++x) {
        T v;
        std::memcpy(&v, px.at(x, y, first + c), sizeof(T));
        // e.g. an 8-bit 200 with scale 1/256 becomes 0.78125.
        d[static_cast<std::ptrdiff_t>(x) * stride] = static_cast<float>(v) * scale;
      }
    }
}

// Mirror of load: reads row(c, y) at `stride` floats per pixel and writes samples first .. first +
// count - 1 through back. This lets each path pass one row lambda to both directions.
template <class T, class Row>
void store(const Pixels<T>& px, int first, int count, const Back& back, Row row, int stride) {
  for (int y = 0; y < px.height; ++y)
    for (int c = 0; c < count; ++c) {
      const float* s = row(c, y);
      for (int x = 0; x < px.width; ++x) {
        const T v = back.convert<T>(s[static_cast<std::ptrdiff_t>(x) * stride]);
        std::memcpy(px.at(x, y, first + c), &v, sizeof(T));
      }
    }
}

// One-plane records over the three planes of a block.
struct PlaneViews {
  explicit PlaneViews(const PIMG3<float>& planes) {
    // Each view takes one plane's data together with the block's shared step and size, so the
    // sharpener's writes through a view land in the planes that store later reads.
    for (int k = 0; k < 3; ++k) view[k] = PIMG<float>{planes.data[k], planes.step, planes.width, planes.height};
  }
  PIMG<float> view[3];
};

void runStage(const Settings& s, PlaneViews* planes) {
  // applySettings overwrites offset, eps, the sigmas, amount and every chroma field after
  // construction.
  EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  applySettings(s, &e);
  // The planes are handed over in Y, Cb (or U), Cr (or V) order and are changed in place.
  e.procYCbCr(&planes->view[0], &planes->view[1], &planes->view[2]);
}

// Samples first .. first + 2 as Y, Cb, Cr planes, with a replicated margin of `pad` samples.
template <class T>
int stageOnSamples(const Pixels<T>& px, int first, int pad, float forward, const Back& back, const Settings& s) {
  if (!px.usable(first + 3)) return 0;
  ScopedImg<PIMG3<float>> planes;
  // Each plane is (width + 2 * pad) x (height + 2 * pad); with pad 0 it matches the image and no
  // border is filled.
  allocImg3_32f(planes.get(), px.width + 2 * pad, px.height + 2 * pad);
  PlaneViews views(*planes);
  // Maps image row y of channel c to its position inside the margin; e.g. pad 8 gives plane row y
  // + 8, offset by 8 floats.
  const auto row = [&](int c, int y) { return views.view[c].row(y + pad) + pad; };
  load(px, first, 3, forward, row, 1);
  // Replication must follow load because it copies the loaded edge samples outward. A zero result
  // throws before store has written any pixel.
  if (pad > 0 && replicateBorder_32f_P3(planes.get(), pad, pad, pad, pad) == 0) throw MemoryException{};
  runStage(s, &views);
  store(px, first, 3, back, row, 1);
  return 1;
}

// R, G, B through Y, U, V.
template <class T>
int stageOnRgb(const Pixels<T>& px, float forward, const Back& back, const Settings& s) {
  if (!px.usable(3)) return 0;
  ScopedImg<PIMG<float>> rgb;
  ScopedImg<PIMG3<float>> yuv;
  // RGB is held interleaved (stride 3, channel c at offset c) because the conversion reads packed
  // RGB and writes three planes.
  allocImg(rgb.get(), makeSize(px.width, px.height), 3);
  // The YUV planes are unpadded and exactly the image's size.
  allocImg3_32f(yuv.get(), px.width, px.height);
  const auto row = [&](int c, int y) { return rgb->row(y) + c; };
  load(px, 0, 3, forward, row, 3);
  const ImgRect whole{0, 0, px.width, px.height};
  RGB2YUV_32f_C3P3R(rgb.get(), yuv.get(), whole);
  PlaneViews views(*yuv);
  runStage(s, &views);
  // Converting back into the same rgb buffer lets store reuse the load lambda.
  YUV2RGB_32f_P3C3R(yuv.get(), rgb.get(), whole);
  store(px, 0, 3, back, row, 3);
  return 1;
}

// Sample 0 alone through EnhEdge::proc, padded.
template <class T>
int procOnSample(const Pixels<T>& px, float forward, const Back& back, EnhEdge* e) {
  // Only sample 0 of each pixel is read and written; with kind 3 or 4 the other samples keep their
  // values.
  if (!px.usable(1)) return 0;
  ScopedImg<PIMG<float>> in, out;
  allocImg_32f(in.get(), px.width + 2 * kPad, px.height + 2 * kPad);
  load(
      px, 0, 1, forward, [&](int, int y) { return in->row(y + kPad) + kPad; }, 1);
  if (replicateBorder_32f(in.get(), kPad, kPad, kPad, kPad) == 0) throw MemoryException{};
  // out is passed to proc unallocated here and then read at the same kPad offsets as in.
  e->proc(in.get(), out.get());
  store(
      px, 0, 1, back, [&](int, int y) { return out->row(y + kPad) + kPad; }, 1);
  return 1;
}

// For tightly packed pixels: pixelStep is samples * sizeof(T), e.g. 8 bytes for four uint16
// samples; rowStep is passed on unchanged.
template <class T>
Pixels<T> packed(void* pixels, std::ptrdiff_t rowStep, int samples, int width, int height) {
  return Pixels<T>{pixels, rowStep, static_cast<std::ptrdiff_t>(samples) * static_cast<std::ptrdiff_t>(sizeof(T)),
                   width, height};
}

// 1/255 in single precision, and the factor that undoes it.
const float kInv255 = static_cast<float>(1.0 / 255.0);
const float kUndo255 = 1.0f / kInv255;
constexpr float kInv32768 = 1.0f / 32768.0f;
constexpr float kInv65536 = 1.0f / 65536.0f;

}  // namespace

int enhanceEdgesRGB_C3(int flag, void* pixels, int rowStep, int width, int height, double offset, double eps,
                       double sigmaRow, double sigmaCol, double amount, double chromaBlurX, double chromaBlurY,
                       int chromaShiftX, int chromaShiftY, double chromaRadiusX, double chromaRadiusY,
                       double chromaThreshold, int /*unused*/) {
  const Settings s{offset,      eps,          sigmaRow,     sigmaCol,      amount,        chromaBlurX,
                   chromaBlurY, chromaShiftX, chromaShiftY, chromaRadiusX, chromaRadiusY, chromaThreshold};
  // flag 0 selects 8-bit samples; any other value selects 16-bit unsigned.
  if (flag == 0) {
    const auto px = packed<std::uint8_t>(pixels, rowStep, 3, width, height);
    // Forward 1/256 and back x256 invert exactly, and the clamp stops at 255; e.g. 255 becomes
    // 0.99609375 and then 255 again.
    return stageOnRgb(px, 1.0f / 256.0f, Back{256.0f, 0.0f, 255.0f, prim::RoundMode::kTruncate}, s);
  }
  // Here rowStep counts uint16 samples, so it is doubled into bytes; the 8-bit branch uses it as
  // given.
  const auto px = packed<std::uint16_t>(pixels, static_cast<std::ptrdiff_t>(rowStep) * 2, 3, width, height);
  // e.g. 40000 becomes 1.220703125, then 40000, and is clamped to 32767.
  return stageOnRgb(px, kInv32768, Back{32768.0f, 0.0f, 32767.0f, prim::RoundMode::kTruncate}, s);
}

int enhanceEdges_16s_C3(short* pixels, int rowStep, int width, int height, double offset, double eps, double sigmaRow,
                        double sigmaCol, double amount, double chromaBlurX, double chromaBlurY, int chromaShiftX,
                        int chromaShiftY, double chromaRadiusX, double chromaRadiusY, double chromaThreshold,
                        int /*unused*/) {
  const Settings s{offset,      eps,          sigmaRow,     sigmaCol,      amount,        chromaBlurX,
                   chromaBlurY, chromaShiftX, chromaShiftY, chromaRadiusX, chromaRadiusY, chromaThreshold};
  const auto px = packed<std::int16_t>(pixels, rowStep, 3, width, height);
  // Unpadded, starting at sample 0. e.g. -32768 becomes -0.5, then -32768, and is clamped to
  // -32767.
  return stageOnSamples(px, 0, 0, kInv65536, Back{65536.0f, -32767.0f, 32767.0f, prim::RoundMode::kTruncate}, s);
}

int enhanceEdges_C4(int type, void* pixels, int rowStep, int width, int height, double offset, double eps,
                    double sigmaRow, double sigmaCol, double amount, double chromaBlurX, double chromaBlurY,
                    int chromaShiftX, int chromaShiftY, double chromaRadiusX, double chromaRadiusY,
                    double chromaThreshold) {
  const Settings s{offset,      eps,          sigmaRow,     sigmaCol,      amount,        chromaBlurX,
                   chromaBlurY, chromaShiftX, chromaShiftY, chromaRadiusX, chromaRadiusY, chromaThreshold};
  if (type == 0) {
    const auto px = packed<std::uint8_t>(pixels, rowStep, 4, width, height);
    // first is 1, so sample 0 is left as it is and each pixel must hold four samples. The infinite
    // bounds leave the 8-bit range to saturation.
    return stageOnSamples(px, 1, kPad, kInv255, Back{kUndo255, -kNoLimit, kNoLimit, prim::RoundMode::kNearestEven}, s);
  }
  if (type == 1) {
    const auto px = packed<std::uint16_t>(pixels, rowStep, 4, width, height);
    // Only the top is bounded; e.g. a float of 1.5 becomes 49152 and is capped at 32768.
    return stageOnSamples(px, 1, kPad, kInv32768,
                          Back{1.0f / kInv32768, -kNoLimit, 32768.0f, prim::RoundMode::kNearestEven}, s);
  }
  // Any other type returns 0 with the pixels untouched.
  return 0;
}

int enhanceEdgesPadded(int* pixels, int rowStep, int width, int height, double offset, double eps, double sigmaRow,
                       double sigmaCol, double amount, double chromaBlurX, double chromaBlurY, int chromaShiftX,
                       int chromaShiftY, double chromaRadiusX, double chromaRadiusY, double chromaThreshold) {
  const Settings s{offset,      eps,          sigmaRow,     sigmaCol,      amount,        chromaBlurX,
                   chromaBlurY, chromaShiftX, chromaShiftY, chromaRadiusX, chromaRadiusY, chromaThreshold};
  const auto px = packed<std::int32_t>(pixels, rowStep, 3, width, height);
  // e.g. 65536 becomes 1.0 and then 65536 again; only saturation limits the result.
  return stageOnSamples(px, 0, kPad, kInv65536, Back{65536.0f, -kNoLimit, kNoLimit, prim::RoundMode::kTruncate}, s);
}

int enhanceEdges_8u_C3(unsigned char* pixels, int pixelStep, int rowStep, int width, int height, double offset,
                       double eps, double sigmaRow, double sigmaCol, double amount, double chromaBlurX,
                       double chromaBlurY, int chromaShiftX, int chromaShiftY, double chromaRadiusX,
                       double chromaRadiusY, double chromaThreshold, int /*unused*/) {
  const Settings s{offset,      eps,          sigmaRow,     sigmaCol,      amount,        chromaBlurX,
                   chromaBlurY, chromaShiftX, chromaShiftY, chromaRadiusX, chromaRadiusY, chromaThreshold};
  // The only driver that takes pixelStep from the caller; usable(3) requires at least 3 bytes.
  const Pixels<std::uint8_t> px{pixels, rowStep, pixelStep, width, height};
  // The division is done in double and then narrowed to float.
  const float forward = static_cast<float>(1.0 / 255.1);
  return stageOnSamples(px, 0, 0, forward, Back{255.1f, 0.0f, 255.0f, prim::RoundMode::kTruncate}, s);
}

int enhanceEdgesChannel(int type, void* pixels, int kind, int rowStep, int width, int height, double offset, double eps,
                        double sigmaRow, double sigmaCol, double amount) {
  // Checked before EnhEdge is built; kind also serves as the sample count passed to packed.
  if ((type != 0 && type != 1) || (kind != 1 && kind != 3 && kind != 4)) return 0;
  // Sigmas and eps go through the constructor rather than applySettings; offset and amount are set
  // after it, and no chroma field is set here.
  EnhEdge e(prim::saturate<float>(sigmaRow), prim::saturate<float>(sigmaCol), prim::saturate<float>(eps), 1.0, 1.0);
  e.offset = prim::saturate<float>(offset);
  e.amount = prim::saturate<float>(amount);
  if (type == 0)
    return procOnSample(packed<std::uint8_t>(pixels, rowStep, kind, width, height), kInv255,
                        Back{255.0f, -kNoLimit, kNoLimit, prim::RoundMode::kNearestEven}, &e);
  return procOnSample(packed<std::uint16_t>(pixels, rowStep, kind, width, height), kInv32768,
                      Back{32768.0f, -kNoLimit, 32768.0f, prim::RoundMode::kNearestEven}, &e);
}

}  // namespace rklib
