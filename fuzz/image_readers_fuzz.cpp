// Fuzzes the example hosts' image readers (PNG, JPEG, binary PPM of any maxval) on whole files: a file is either read
// into an image of the size its header declares or refused with a message, whatever its header claims and wherever
// it is cut or damaged; never a crash, an allocation the file cannot justify, or a long run. The same bytes read by
// readImage through a pipe, whose length the readers learn only at its end (they decode as the bytes come, and read
// ahead what checking a header's claim against the length needs), give the same image or the same refusal.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "examples/image_io.h"
#include "fuzz/fuzz_host.h"

namespace {

// Whether `a` and `b` are the same image, pixels and all.
bool sameImage(const example::Image& a, const example::Image& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits && a.alphaDropped == b.alphaDropped &&
         a.pixels == b.pixels;
}

// Reads `data` with readImage from a pipe that holds it whole (its writing end closed), and checks that the result is
// `expected`'s, or `expectedError` after the path. Skipped when the pipe cannot hold the data.
void checkReadThroughPipe(const std::uint8_t* data, std::size_t size, bool expectedRead,
                          const example::Image& expected, const std::string& expectedError) {
  int ends[2];
  FUZZ_CHECK(pipe(ends) == 0);
  const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
  bool whole = capacity > 0 && size <= static_cast<std::size_t>(capacity);
  for (std::size_t done = 0; whole && done < size;) {
    const ssize_t wrote = write(ends[1], data + done, size - done);
    whole = wrote > 0;
    done += whole ? static_cast<std::size_t>(wrote) : 0;
  }
  close(ends[1]);
  if (whole) {
    // A pipe's own path opens its reading end anew without waiting for a writer.
    const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
    example::Image image;
    std::string error;
    const bool read = example::readImage(path, image, error);
    FUZZ_CHECK(read == expectedRead);
    FUZZ_CHECK(read ? sameImage(image, expected) : error == path + ": " + expectedError);
  }
  close(ends[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  example::Image image;
  std::string error;
  const bool read = example::readImageBytes(data, size, image, error);
  if (!read) {
    FUZZ_CHECK(!error.empty());
  } else {
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.bits == 8 || image.bits == 16);
    FUZZ_CHECK(image.pixels.size() ==
               static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height));
  }
  checkReadThroughPipe(data, size, read, image, error);
  return 0;
}
