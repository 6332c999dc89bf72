// Fuzzes the example hosts' image readers (PNG, JPEG, binary PPM) on whole files: a file is either read into an
// image of the size its header declares or refused with a message, whatever its header claims and wherever it is
// cut or damaged; never a crash, an allocation the file cannot justify, or a long run.
#include <string>

#include "examples/image_io.h"
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  example::Image image;
  std::string error;
  if (!example::readImageBytes(data, size, image, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.bits == 8 || image.bits == 16);
  FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height));
  return 0;
}
