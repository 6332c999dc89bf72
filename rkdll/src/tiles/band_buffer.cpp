/*
 * Manages one guard-checked block. acquire gives back any earlier block, then takes a new one from
 * the host callback or, failing that, from the library's allocator. giveBack returns the block to
 * whichever one made it.
 */
#include "rkdll/src/tiles/band_buffer.h"

#include <cstddef>

#include "prim/core/alloc.h"
#include "foundation/errors.h"

namespace rk {

BandBuffer::~BandBuffer() {
  // A destructor must not throw, so a changed guard is recorded for guardedCall to report.
  if (!guardIntact()) rk::recordDeferredError(rk::kErrBandGuard);
  giveBack();
}

void BandBuffer::acquire(int bytes) {
  if (alloc == nullptr || free == nullptr) throw static_cast<int>(rk::kErrBandBuffer);
  giveBack();
  void* block = alloc(bytes + 1, userData);
  fromHost = block != nullptr;
  if (block == nullptr) block = prim::plainAlloc(static_cast<std::size_t>(bytes) + 1);
  if (block == nullptr) throw static_cast<int>(rk::kErrBandBuffer);
  buffer = static_cast<std::uint8_t*>(block);
  size = bytes;
  buffer[size] = kGuard;
}

void BandBuffer::release() {
  const bool intact = guardIntact();
  giveBack();
  if (!intact) throw static_cast<int>(rk::kErrBandGuard);
}

void BandBuffer::giveBack() noexcept {
  if (buffer == nullptr) return;
  if (fromHost)
    free(buffer, userData);
  else
    prim::plainFree(buffer);
  buffer = nullptr;
  size = 0;
  fromHost = false;
}

}  // namespace rk
