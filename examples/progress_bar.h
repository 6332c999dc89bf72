// Progress shown on standard error, and cancellation by Ctrl-C through the library's progress callback.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

namespace example {

// The bar for `done` of `total`: "[#####.....]  50%" with `width` cells.
std::string progressBar(int done, int total, int width = 40);

// Set from the SIGINT handler; read by the progress callback.
extern volatile std::sig_atomic_t gCancelRequested;
// Installs the SIGINT handler that asks for cancellation (a second Ctrl-C ends the program at once).
void installCancelHandler();

// The denoise export's progress callback: draws the bar on `userData` (a FILE*, or stderr when null) and
// returns 0 once Ctrl-C was pressed.
int progressCallback(int done, int total, void* userData);

}  // namespace example
