// The band buffer of the tile processor: one band of the full image width in the host's sample format, taken
// from the host's allocation callback when it gives one, else allocated by the library. One byte past the rows
// holds the guard 0x6d.
#pragma once

#include <cstdint>

#include "qvrestore.h"

namespace rk {

class BandBuffer {
 public:
  static constexpr std::uint8_t kGuard = 0x6d;

  BandBuffer(BandAllocFn allocFn, BandFreeFn freeFn, void* user) : alloc(allocFn), free(freeFn), userData(user) {}
  BandBuffer(const BandBuffer&) = delete;
  BandBuffer& operator=(const BandBuffer&) = delete;
  // Never throws: a changed guard is recorded as a deferred 104 and the block is given back all the same.
  ~BandBuffer();

  // Obtains `bytes` + 1 bytes and writes the guard. Throws 100 when a callback is missing (before calling
  // either) or when neither the host nor the library can provide the block.
  void acquire(int bytes);
  // Gives the block back (through the host's release callback when the host made it); throws 104 after that
  // when the guard was changed. Safe without a block.
  void release();
  bool guardIntact() const { return buffer == nullptr || buffer[size] == kGuard; }

  std::uint8_t* buffer = nullptr;
  int size = 0;
  bool fromHost = false;
  BandAllocFn alloc = nullptr;
  BandFreeFn free = nullptr;
  void* userData = nullptr;

 private:
  void giveBack() noexcept;
};

}  // namespace rk
