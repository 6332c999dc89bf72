#include "foundation/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "prim/core/alloc.h"
#include "foundation/errors.h"

namespace rk {

namespace {

constexpr std::size_t kNameBytes = 512;
// Longest counter text a dump name can carry ("%04d" of a negative int after wrap-around).
constexpr std::size_t kDumpNameExtra = sizeof("/img_-2147483648.ppm") - 1;
// Longest folder accepted: every name composed from it fits the name buffers.
constexpr int kMaxFolder = static_cast<int>(kNameBytes - kDumpNameExtra - 1);

struct TraceState {
  std::mutex mutex;
  char folder[kNameBytes] = "/tmp/";
  char path[kNameBytes] = "/tmp/qvdlltrace.txt";
  // Off until a host turns it on: a program linked with the static libraries never runs the shared library's
  // start-up, and a trace on from the start would append to a file every user of the machine shares.
  int mask = 0;
  int count = 0;
};

TraceState& state() {
  static TraceState s;
  return s;
}

int openNoFollow(const char* name, int flags) {
  return ::open(name, flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Appends one formatted record under the lock; the counter advances only when the record was written.
template <class... Args>
int appendRecord(TraceState& s, const char* format, const char* label, Args... args) {
  const int fd = openNoFollow(s.path, O_APPEND);
  if (fd < 0) return 0;
  FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) {
    ::close(fd);
    return 0;
  }
  std::fprintf(f, format, s.count, label, args...);
  ++s.count;
  std::fclose(f);
  return 1;
}

template <class... Args>
int traceRecord(const char* format, const char* label, Args... args) {
  TraceState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if ((s.mask & 1) == 0) return 0;
  return appendRecord(s, format, label, args...);
}

// Opens the next dump file; the counter advances even when the file cannot be opened.
FILE* openDump(const char* extension) {
  TraceState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if ((s.mask & 2) == 0) return nullptr;
  char name[kNameBytes];
  const int n = std::snprintf(name, sizeof name, "%.*s/img_%04d.%s", kMaxFolder, s.folder, s.count, extension);
  ++s.count;
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof name) return nullptr;
  const int fd = openNoFollow(name, O_TRUNC);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) ::close(fd);
  return f;
}

void writeHeader(FILE* f, const char* magic, int width, int height) {
  std::fputs(magic, f);
  std::fputs("# Created by QV for debugging\n", f);
  std::fprintf(f, "%d %d\n", width, height);
  std::fputs("255\n", f);
}

const std::uint8_t* sampleRow(const void* data, int rowStep, int r) {
  return static_cast<const std::uint8_t*>(data) + static_cast<std::ptrdiff_t>(r) * rowStep;
}

std::uint8_t shown16(const std::uint8_t* row, std::ptrdiff_t sample) {
  std::int16_t v;
  std::memcpy(&v, row + sample * 2, sizeof v);
  return static_cast<std::uint8_t>(v >> 7);
}

// Writes `height` rows of `samplesOut` bytes per pixel, each byte produced by pick(row, pixel, k), closing the
// file on every path. Throws 404 when the row buffer cannot be had.
template <class Pick>
int writeDump(FILE* f, int width, int height, int samplesOut, bool writeRows, Pick pick) {
  if (writeRows && width > 0 && height > 0) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * samplesOut;
    auto* buffer = static_cast<std::uint8_t*>(prim::plainAlloc(rowBytes + 1000));
    if (buffer == nullptr) {
      std::fclose(f);
      throw static_cast<int>(rk::kErrDumpBuffer);
    }
    for (int r = 0; r < height; ++r) {
      for (int m = 0; m < width; ++m)
        for (int k = 0; k < samplesOut; ++k) buffer[static_cast<std::size_t>(m) * samplesOut + k] = pick(r, m, k);
      std::fwrite(buffer, 1, rowBytes, f);
    }
    prim::plainFree(buffer);
  }
  std::fclose(f);
  return 1;
}

}  // namespace

int setTrace(int mask, const char* folder) {
  TraceState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (folder != nullptr) {
    // An empty folder would put the files in the root folder ("/qvtrace_log.txt"); it is refused like one too long
    // for the names.
    const std::size_t length = ::strnlen(folder, kNameBytes);
    if (length == 0 || length > static_cast<std::size_t>(kMaxFolder)) return 0;
    std::memcpy(s.folder, folder, length + 1);
  }
  s.mask = mask;
  std::snprintf(s.path, sizeof s.path, "%.*s/qvtrace_log.txt", kMaxFolder, s.folder);
  if ((mask & 1) == 0) return 0;
  appendRecord(s, "<<<<%d: %s\n -- %s \n>>>>\n", "setTrace - traceFile: ", static_cast<const char*>(s.path));
  return appendRecord(s, "<<<<%d: %s %d \n>>>>\n", "setTrace - traceMask: ", mask);
}

int traceText(const char* label, const char* text) {
  return traceRecord("<<<<%d: %s\n -- %s \n>>>>\n", label ? label : "", text ? text : "");
}

int traceInt(const char* label, int value) { return traceRecord("<<<<%d: %s %d \n>>>>\n", label ? label : "", value); }

int traceHex(const char* label, unsigned long value) {
  return traceRecord("<<<<%d: %s %lx \n>>>>\n", label ? label : "", value);
}

int dumpPPM(const void* data, int width, int height, int rowStep, int pixelStep, int swapRB, int type) {
  FILE* f = openDump("ppm");
  if (f == nullptr) return 0;
  writeHeader(f, "P6\n", width, height);
  const bool rows = data != nullptr && (type == 1 || type == 2);
  return writeDump(f, width, height, 3, rows, [&](int r, int m, int k) -> std::uint8_t {
    const int channel = swapRB != 0 ? 2 - k : k;
    const std::ptrdiff_t sample = static_cast<std::ptrdiff_t>(m) * pixelStep + channel;
    const std::uint8_t* row = sampleRow(data, rowStep, r);
    return type == 1 ? row[sample] : shown16(row, sample);
  });
}

int dumpPGM(const void* data, int width, int height, int rowStep, int pixelStep, int type) {
  FILE* f = openDump("pgm");
  if (f == nullptr) return 0;
  writeHeader(f, "P5\n", width, height);
  return writeDump(f, width, height, 1, data != nullptr, [&](int r, int m, int) -> std::uint8_t {
    const std::ptrdiff_t sample = static_cast<std::ptrdiff_t>(m) * pixelStep;
    const std::uint8_t* row = sampleRow(data, rowStep, r);
    return type == 1 ? row[sample] : shown16(row, sample);
  });
}

int getTraceMask() {
  TraceState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mask;
}

int returnOne() { return 1; }

namespace hooks {

std::string traceFolder() {
  TraceState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.folder;
}

std::string tracePath() {
  TraceState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.path;
}

int traceCounter() {
  TraceState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.count;
}

}  // namespace hooks

}  // namespace rk
