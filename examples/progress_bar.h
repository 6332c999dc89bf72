// Progress shown on standard error, and cancellation by a stop signal (examples/stop_signals.h) through the
// library's progress callback.
#pragma once

#include <cstdio>
#include <string>

namespace example {

// The bar for `done` of `total`: "[#####.....]  50%" with `width` cells.
std::string progressBar(int done, int total, int width = 40);

// The denoise export's progress callback: draws the bar on `userData` (a FILE*, or stderr when null) and
// returns 0 once a stop signal came.
int progressCallback(int done, int total, void* userData);

}  // namespace example
