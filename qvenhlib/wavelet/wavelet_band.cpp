#include "qvenhlib/wavelet/wavelet_band.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "prim/copy/copy.h"
#include "prim/vector/planes.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Byte offset of a row; strides may be negative.
inline const float* rowOf(const float* base, int step, int y) {
  return prim::rowAt(base, step, y);
}

// The image holds the region plus `border` samples on the left and above and border + 1 on the right and below.
int allocatedExtent(int region, int border, int errorCode) {
  const long long n = static_cast<long long>(region) + 1 + 2LL * border;
  if (n > INT_MAX / 8) throw errorCode;
  return static_cast<int>(n);
}

}  // namespace

WaveletBand::WaveletBand(const ImgSize& size, int k, int b)
    : kind(k), width(size.width), height(size.height), border(b) {
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || kind < 0 || kind > 4 || border < 0) throw 2;
  const int rw = kind == 0 ? width : (width + 1) / 2;
  const int rh = kind == 0 ? height : (height + 1) / 2;
  const int aw = allocatedExtent(rw, border, kErrImageAllocWide);
  const int ah = allocatedExtent(rh, border, kErrImageAllocTall);
  image.reset(new (std::nothrow) GIMG<float>(aw, ah));
  if (!image) throw 1;
  // Margins that no pass writes (the sixth column and row) hold zeros rather than whatever the allocator gave.
  checkStatus(prim::set(0.f, image->data, image->step, prim::Size{aw, ah}), kErrImageAlloc);
  resetBandRoi();
}

void WaveletBand::resetBandRoi() {
  image->resetRoi();
  image->moveOrigin(border, border);
  image->roiWidth = kind == 0 ? width : (width + 1) / 2;
  image->roiHeight = kind == 0 ? height : (height + 1) / 2;
}

bool WaveletBand::sameShape(const WaveletBand& other) const {
  return border == other.border && regionWidth() == other.regionWidth() && regionHeight() == other.regionHeight();
}

bool WaveletBand::addFrom(const WaveletBand& other) {
  if (!sameShape(other)) return false;
  GIMG<float>& a = *image;
  const GIMG<float>& b = *other.image;
  checkStatus(prim::addInPlace(b.data, b.step, a.data, a.step, prim::Size{a.width, a.height}), kErrImageAlloc);
  return true;
}

bool WaveletBand::transposeInto(WaveletBand& other) const {
  if (border != other.border || other.regionWidth() != regionHeight() || other.regionHeight() != regionWidth())
    return false;
  const GIMG<float>& s = *image;
  GIMG<float>& d = *other.image;
  for (int y = 0; y < d.height; ++y) {
    float* out = d.row(y);
    for (int x = 0; x < d.width; ++x) out[x] = s.row(x)[y];
  }
  return true;
}

int WaveletBand::copyFrom(const float* src, int srcStep, const ImgSize& size) {
  const int rw = regionWidth(), rh = regionHeight();
  if (size.width < rw / 2 || size.height < rh / 2) return 2;
  const int cw = std::min(size.width, rw), ch = std::min(size.height, rh);
  if (prim::checkRegion(src, srcStep, prim::Size{cw, ch}, sizeof(float)) != prim::kOk) return 2;
  // The plane is tiled with its own period up to the region's (padded) size; the margins then continue the
  // region with the region as period, the period the filter banks assume at every level. Continuing the plane's
  // own period into the margins instead would break reconstruction near the top-left corner.
  for (int y = 0; y < ch; ++y) {
    float* d = at(0, y);
    std::memcpy(d, rowOf(src, srcStep, y), sizeof(float) * cw);
    for (int x = cw; x < rw; ++x) d[x] = d[x - cw];
  }
  for (int y = ch; y < rh; ++y) std::memcpy(at(0, y), at(0, y - ch), sizeof(float) * rw);
  extendPeriodic();
  return 0;
}

int WaveletBand::copyFromImage(const GIMG<float>& src) {
  const int rw = regionWidth(), rh = regionHeight();
  if (src.roi == nullptr || src.roiWidth < rw || src.roiHeight < rh) return 2;
  for (int y = 0; y < rh; ++y) std::memcpy(at(0, y), rowOf(src.roi, src.step, y), sizeof(float) * rw);
  extendPeriodic();
  return 0;
}

int WaveletBand::copyTo(float* dst, int dstStep, const ImgSize& size) const {
  const int cw = std::min(size.width, regionWidth()), ch = std::min(size.height, regionHeight());
  if (prim::checkRegion(dst, dstStep, prim::Size{cw, ch}, sizeof(float)) != prim::kOk) return 0;
  for (int y = 0; y < ch; ++y) std::memcpy(prim::rowAt(dst, dstStep, y), at(0, y), sizeof(float) * cw);
  return 0;
}

void WaveletBand::extendPeriodic() {
  const int rw = regionWidth(), rh = regionHeight();
  // Filled outward one sample at a time, so a region narrower than the margin still comes out periodic.
  for (int y = 0; y < rh; ++y) {
    float* r = at(0, y);
    for (int n = 0; n < border; ++n) r[-1 - n] = r[rw - 1 - n];
    for (int n = 0; n < border; ++n) r[rw + n] = r[n];
  }
  wrapBorderRows(at(-border, 0), step(), rw + 2 * border, rh, border, border);
}

void WaveletBand::release() {
  std::unique_ptr<GIMG<float>> img = std::move(image);
  if (img) img->release();
}

int WaveletScratch::prepare(const WaveletBand& input) {
  const int w = input.regionWidth() / 2, h = input.regionHeight();
  if (halves[0] && halves[1] && halves[0]->regionWidth() == w && halves[0]->regionHeight() == h) return 0;
  release();
  for (auto& half : halves) {
    half.reset(new (std::nothrow) WaveletBand(ImgSize{w, h}, 0, 5));
    if (!half) return 1;
  }
  return 0;
}

void WaveletScratch::release() {
  for (auto& half : halves) half.reset();
}

void wrapBorderRows(float* origin, int step, int columns, int rows, int above, int below) {
  const std::size_t bytes = sizeof(float) * columns;
  for (int n = 0; n < above; ++n)
    std::memcpy(prim::rowAt(origin, step, -1 - n), prim::rowAt(origin, step, rows - 1 - n), bytes);
  for (int n = 0; n < below; ++n) std::memcpy(prim::rowAt(origin, step, rows + n), prim::rowAt(origin, step, n), bytes);
}

}  // namespace qvenh
