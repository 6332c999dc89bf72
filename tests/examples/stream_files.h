// Temporary files for the video host's tests: a file holding given bytes, and the bytes a file holds.
#pragma once

#include <cstdio>
#include <string>

namespace streamfiles {

// A temporary file holding `bytes`, rewound.
inline std::FILE* fileOf(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Everything `f` holds, written through it or not; `f` is left at its end.
inline std::string contentOf(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string bytes;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, got);
  return bytes;
}

}  // namespace streamfiles
