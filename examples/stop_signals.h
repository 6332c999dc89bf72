// SIGINT (Ctrl-C), SIGTERM and SIGHUP for every example host. The first asks the run to stop, which each host does
// where nothing is lost: the still-image hosts before their output replaces what stood there, the video host after
// a whole frame. A later one ends the process at once through the host's hard stop.
#pragma once

#include <atomic>

namespace example {

// The first stop signal received, else 0. Set in the signal handler, which may run on any of the host's threads, and
// read by the library's worker threads through the progress callbacks: a lock-free atomic is safe for both.
extern std::atomic<int> gStopSignal;
static_assert(std::atomic<int>::is_always_lock_free);

// The exit status of a host stopped by `signal`: 128 + its number, as a shell reports a process the signal ended.
constexpr int stopStatus(int signal) { return 128 + signal; }

// What a stop signal after the first does, called in the signal handler with the exit status of the first (only
// async-signal-safe calls there). It must not return.
using HardStop = void (*)(int status);

// Installs the handler of SIGINT, SIGTERM and SIGHUP; `hardStop` serves the signals after the first (null: _exit at
// once with the status). SIGXFSZ is ignored as well, so that a write past the file-size limit (ulimit -f) fails with
// EFBIG and takes the way of every failed write instead of ending the process inside it.
void installStopSignals(HardStop hardStop = nullptr);

// Keeps the stop signals off the calling thread, so that their handler runs on another one (a thread whose work a
// hard stop waits for must not be the one that waits).
void blockStopSignals();

}  // namespace example
