/*
 * Splits a 2x plane into its four phase images and merges them back. Both directions first check
 * every image and return 0 before writing when one falls short, then spread phase rows over
 * threads with forRowBands. Phase row i pairs with plane rows 2i (phases 00 and 10) and 2i + 1
 * (phases 01 and 11), so bands write disjoint rows. zipRow and unzipRow alternate two phases'
 * samples within one row.
 */
#include "rklib/src/frames/phase_interleave.h"

#include "foundation/parallel.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// True when img covers width x height and either has a block or the area is empty, so empty
// regions need no block.
template <class T>
bool hasSamples(const PIMG<T>* img, int width, int height) {
  if (img->width < width || img->height < height) return false;
  return img->data != nullptr || width == 0 || height == 0;
}

// Two rows of samples a and b alternated into one row: out[2j] = a[j], out[2j + 1] = b[j].
template <class T>
void zipRow(const T* a, const T* b, T* out, int width) {
  for (int j = 0; j < width; ++j) {
    out[2 * j] = a[j];
    out[2 * j + 1] = b[j];
  }
}

template <class T>
void unzipRow(const T* in, T* a, T* b, int width) {
  for (int j = 0; j < width; ++j) {
    a[j] = in[2 * j];
    b[j] = in[2 * j + 1];
  }
}

template <class T>
int interleave(const PIMG<T>* p00, const PIMG<T>* p10, const PIMG<T>* p01, const PIMG<T>* p11, PIMG<T>* out) {
  const int w = p00->width, h = p00->height;
  // An empty P00 returns 1 before the other images are looked at, so the other phases and out may
  // then lack blocks.
  if (w <= 0 || h <= 0) return 1;
  if (!hasSamples(p00, w, h) || !hasSamples(p10, w, h) || !hasSamples(p01, w, h) || !hasSamples(p11, w, h) ||
      !hasSamples(out, 2 * w, 2 * h))
    return 0;
  forRowBands(h, 4 * w, [&](int first, int last) {
    for (int i = first; i < last; ++i) {
      zipRow(p00->row(i), p10->row(i), out->row(2 * i), w);
      zipRow(p01->row(i), p11->row(i), out->row(2 * i + 1), w);
    }
  });
  return 1;
}

}  // namespace

int interleavePhases_8u(const PIMG<unsigned char>* P00, const PIMG<unsigned char>* P10, const PIMG<unsigned char>* P01,
                        const PIMG<unsigned char>* P11, PIMG<unsigned char>* out) {
  return interleave(P00, P10, P01, P11, out);
}

int interleavePhases_16s(const PIMG<short>* P00, const PIMG<short>* P10, const PIMG<short>* P01, const PIMG<short>* P11,
                         PIMG<short>* out) {
  return interleave(P00, P10, P01, P11, out);
}

int deinterleavePhases_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* P00, PIMG<unsigned char>* P10,
                          PIMG<unsigned char>* P01, PIMG<unsigned char>* P11) {
  const int w = P00->width, h = P00->height;
  // Sizes are compared in long long so that twice a large P00 size cannot wrap. Only an exact
  // match passes, whereas interleave accepts an out larger than twice P00.
  if (static_cast<long long>(src->width) != 2LL * w || static_cast<long long>(src->height) != 2LL * h) return 0;
  if (!hasSamples(src, 2 * w, 2 * h) || !hasSamples(P00, w, h) || !hasSamples(P10, w, h) || !hasSamples(P01, w, h) ||
      !hasSamples(P11, w, h))
    return 0;
  forRowBands(h, 4 * w, [&](int first, int last) {
    for (int i = first; i < last; ++i) {
      unzipRow(src->row(2 * i), P00->row(i), P10->row(i), w);
      unzipRow(src->row(2 * i + 1), P01->row(i), P11->row(i), w);
    }
  });
  return 1;
}

}  // namespace rklib
