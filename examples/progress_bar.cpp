/*
 * Draws a text progress bar and prints it from the export's progress callback, which also passes a
 * stop signal on.
 */
#include "examples/progress_bar.h"

#include <algorithm>

#include "examples/stop_signals.h"

namespace example {

std::string progressBar(int done, int total, int width) {
  // A total of zero or less clamps done to 0, giving an empty bar at 0%.
  const int clamped = std::clamp(done, 0, total > 0 ? total : 0);
  // Widened so done times width cannot overflow; 20 of 40 at width 40 fills 20 cells and shows
  // 50%.
  const int filled = total > 0 ? static_cast<int>(static_cast<long long>(clamped) * width / total) : 0;
  const int percent = total > 0 ? static_cast<int>(static_cast<long long>(clamped) * 100 / total) : 0;
  char tail[8];
  std::snprintf(tail, sizeof tail, " %3d%%", percent);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(width - filled), '.') + "]" + tail;
}

int progressCallback(int done, int total, void* userData) {
  std::FILE* out = userData != nullptr ? static_cast<std::FILE*>(userData) : stderr;
  std::fprintf(out, "\r%s", progressBar(done, total).c_str());
  std::fflush(out);
  return gStopSignal != 0 ? 0 : 1;
}

}  // namespace example
