/*
 * Implements the copy, fill and channel-move primitives, explicitly instantiated for std::uint8_t,
 * std::int16_t, std::uint16_t, std::int32_t and float. Each one validates its regions (through
 * checkRegions, or fillRows for the fills) before writing anything, then walks rows with rowAt, so
 * negative steps work. copy moves each row with one memcpy, while the channel moves step through
 * interleaved pixels one sample at a time.
 */
#include "prim/copy/copy.h"

#include <cstdint>
#include <cstring>

#include "prim/core/rows.h"

namespace prim {

template <class T>
Status copy(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels) {
  // The channel count is checked first because checkRegions takes the pixel size from it, and a
  // count of zero would give a pixel of zero bytes.
  if (channels <= 0) return kChannelErr;
  const Status s = checkRegions(src, srcStep, sizeof(T) * channels, dst, dstStep, sizeof(T) * channels, size);
  if (s != kOk) return s;
  // For example, width 10 with 3 channels of std::uint16_t gives 60 bytes per row, computed in
  // std::size_t.
  const std::size_t rowBytes = static_cast<std::size_t>(size.width) * channels * sizeof(T);
  // Rows are copied one at a time because the step may be longer than a row or negative, so the
  // padding between rows is never touched.
  for (int y = 0; y < size.height; ++y) std::memcpy(rowAt(dst, dstStep, y), rowAt(src, srcStep, y), rowBytes);
  return kOk;
}

template <class T>
Status set(const T* value, T* dst, std::ptrdiff_t dstStep, Size size, int channels) {
  if (value == nullptr) return kNullPtr;
  // Sample i of a row takes value[i % channels], and i restarts at 0 on each row. With 3 channels,
  // sample 7 gets value[1].
  if (channels != 1 && channels != 3 && channels != 4) return kChannelErr;
  return fillRows(dst, dstStep, size, channels, [&](std::ptrdiff_t i) { return value[i % channels]; });
}

template <class T>
Status set(T value, T* dst, std::ptrdiff_t dstStep, Size size) {
  // Fills one channel only, and needs no value pointer.
  return fillRows(dst, dstStep, size, 1, [=](std::ptrdiff_t) { return value; });
}

namespace {

// Accepts only interleaved layouts of 3 or 4 channels with an index inside them. For example,
// channel 4 of a 4-channel layout is rejected.
bool interleavedChannel(int channels, int channel) {
  return (channels == 3 || channels == 4) && channel >= 0 && channel < channels;
}

}  // namespace

template <class T>
Status extractChannel(const T* src, std::ptrdiff_t srcStep, int srcChannels, int channel, T* dst,
                      std::ptrdiff_t dstStep, Size size) {
  if (!interleavedChannel(srcChannels, channel)) return kChannelErr;
  // A source pixel is srcChannels samples wide and a destination pixel is one sample wide.
  const Status s = checkRegions(src, srcStep, sizeof(T) * srcChannels, dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const T* s0 = rowAt(src, srcStep, y) + channel;
    T* d0 = rowAt(dst, dstStep, y);
    // The product is formed in std::ptrdiff_t rather than int. With 3 channels and channel 1,
    // pixel x = 2 reads s0[6], which is sample 7 of the row.
    for (int x = 0; x < size.width; ++x) d0[x] = s0[static_cast<std::ptrdiff_t>(x) * srcChannels];
  }
  return kOk;
}

template <class T>
Status insertChannel(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, int dstChannels,
                     int channel, Size size) {
  if (!interleavedChannel(dstChannels, channel)) return kChannelErr;
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T) * dstChannels, size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const T* s0 = rowAt(src, srcStep, y);
    // Only the chosen channel of each destination pixel is written, and its other samples keep
    // their values.
    T* d0 = rowAt(dst, dstStep, y) + channel;
    for (int x = 0; x < size.width; ++x) d0[static_cast<std::ptrdiff_t>(x) * dstChannels] = s0[x];
  }
  return kOk;
}

// The list of element types is expanded through PRIM_INSTANTIATE into one explicit instantiation
// of each primitive per type.
#define PRIM_COPY_TYPES(X) X(std::uint8_t) X(std::int16_t) X(std::uint16_t) X(std::int32_t) X(float)
#define PRIM_INSTANTIATE(T)                                                                                   \
  template Status copy<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, int);                          \
  template Status set<T>(const T*, T*, std::ptrdiff_t, Size, int);                                           \
  template Status set<T>(T, T*, std::ptrdiff_t, Size);                                                       \
  template Status extractChannel<T>(const T*, std::ptrdiff_t, int, int, T*, std::ptrdiff_t, Size);           \
  template Status insertChannel<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, int, int, Size);
PRIM_COPY_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_COPY_TYPES

}  // namespace prim
