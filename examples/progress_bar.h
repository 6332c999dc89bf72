// Progress shown on standard error, and cancellation by Ctrl-C through the library's progress callback.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

namespace example {

// The bar for `done` of `total`: "[#####.....]  50%" with `width` cells.
std::string progressBar(int done, int total, int width = 40);

// Set from the SIGINT handler, which may run on any of the host's threads (the video host reads and writes on
// threads of its own); read by the progress callback on the library's worker threads. A lock-free atomic is both
// safe in a signal handler and a flag that other threads may read.
extern std::atomic<int> gCancelRequested;
static_assert(std::atomic<int>::is_always_lock_free);
// Installs the SIGINT handler that asks for cancellation (a second Ctrl-C ends the program at once).
void installCancelHandler();

// The denoise export's progress callback: draws the bar on `userData` (a FILE*, or stderr when null) and
// returns 0 once Ctrl-C was pressed.
int progressCallback(int done, int total, void* userData);

}  // namespace example
