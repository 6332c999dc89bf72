// Diagnostic trace: numbered text records appended to "<folder>/qvtrace_log.txt" (mask bit value 1) and debug
// images written as "<folder>/img_NNNN.ppm|pgm" (mask bit value 2). Records and dumps share one counter.
// All functions are thread-safe; files are opened without following links, mode 0600, for each record.
// The mask starts at 0 in every form of the library: nothing is written until setTrace turns a bit on.
#pragma once

#include <string>

namespace rk {

// Sets the mask and, when folder is not null, the folder. Returns 1 when both set-up records were written,
// 0 otherwise. A folder too long for the names composed from it is refused: returns 0, state unchanged.
int setTrace(int mask, const char* folder);
int traceText(const char* label, const char* text);
int traceInt(const char* label, int value);
int traceHex(const char* label, unsigned long value);
// rowStep in bytes, pixelStep in samples; type 1: 8-bit samples, 2 (PPM) or not 1 (PGM): signed 16-bit samples
// shown shifted right by 7. Returns 1 when the file was written. Throws 404 when the row buffer cannot be had.
int dumpPPM(const void* data, int width, int height, int rowStep, int pixelStep, int swapRB, int type);
int dumpPGM(const void* data, int width, int height, int rowStep, int pixelStep, int type);
int getTraceMask();
int returnOne();

namespace hooks {
// Read-only views of the trace state, for diagnostics and tests.
std::string traceFolder();
std::string tracePath();
int traceCounter();
}  // namespace hooks

}  // namespace rk
