// Fuzzes the 2x engine as a host drives it (see fuzz/engine_host.h for the call sequence and its checks).
#include "fuzz/engine_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const fuzzhost::engine::Kind* kKinds[] = {&fuzzhost::engine::kRez2X};
  fuzzhost::engine::run(data, size, kKinds);
  return 0;
}
