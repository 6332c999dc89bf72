// The example hosts' main: the standard streams are made open first (examples/standard_streams.h), the host's body
// runs inside a catch of allocation failure, which is reported as a message and exit status 1 rather than ending the
// process with an abort, and the standard output is checked at the end: a failed write to it fails the host.
#pragma once

#include <cstdio>
#include <new>
#include <string>

#include "examples/standard_streams.h"

namespace example {

inline int runHost(int (*body)(int, char**), int argc, char** argv) {
  // Nothing can be said when descriptors cannot be had: the status alone tells.
  if (!openStandardStreams()) return 1;
  int status = 1;
  try {
    status = body(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "not enough memory\n");
  }
  std::string error;
  if (!closeStandardOutput(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace example
