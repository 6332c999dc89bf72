// Fuzzes the two deinterlacing engines (deinterlace-only and deinterlace-then-2x) as a host drives them, one live
// engine of either kind at a time (see fuzz/engine_host.h for the call sequence and its checks).
#include "fuzz/engine_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const fuzzhost::engine::Kind* kKinds[] = {&fuzzhost::engine::kDeint, &fuzzhost::engine::kRezDI2X};
  fuzzhost::engine::run(data, size, kKinds);
  return 0;
}
