// The example hosts' main: the host's body runs inside a catch of allocation failure, which is reported as a
// message and exit status 1 rather than ending the process with an abort.
#pragma once

#include <cstdio>
#include <new>

namespace example {

inline int runHost(int (*body)(int, char**), int argc, char** argv) {
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "not enough memory\n");
    return 1;
  }
}

}  // namespace example
