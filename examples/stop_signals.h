// SIGINT (Ctrl-C), SIGTERM and SIGHUP for every example host. The first asks the run to stop, which each host does
// where nothing is lost: the still-image hosts before their output replaces what stood there, the video host after
// a whole frame. A later one is the hard stop: it ends the process at once, and this module owns what it must clean
// up first: the temporary file of an output not yet whole is removed, and a write that must go out whole (a frame of
// the video output, with the cut back to whole frames after a failed write) is waited for.
#pragma once

#include <atomic>
#include <string>

namespace example {

// The first stop signal received, else 0. Set in the signal handler, which may run on any of the host's threads, and
// read by the library's worker threads through the progress callbacks: a lock-free atomic is safe for both.
extern std::atomic<int> gStopSignal;
static_assert(std::atomic<int>::is_always_lock_free);

// The exit status of a host stopped by `signal`: 128 + its number, as a shell reports a process the signal ended.
constexpr int stopStatus(int signal) { return 128 + signal; }

// Installs the handler of SIGINT, SIGTERM and SIGHUP, each only where it was not ignored when the host started (so
// that nohup, or a script's `trap '' TERM`, keeps its effect). SIGXFSZ is ignored as well, so that a write past the
// file-size limit (ulimit -f) fails with EFBIG and takes the way of every failed write instead of ending the process
// inside it. SIGQUIT keeps its default, a core dump.
void installStopSignals();

// Keeps the stop signals off the calling thread for good, so that their handler runs on another one (a thread whose
// write a hard stop waits for must not be the one that waits).
void blockStopSignals();

// Makes a file of a unique name from `name`, a template for mkostemps whose last `suffixLength` bytes follow its
// "XXXXXX", with `flags` (O_CLOEXEC, say), and has the hard stop remove it: no moment passes between its making and
// the hard stop knowing of it (a hard stop that comes meanwhile waits for the name). One file is held at a time; a
// file made while another is held is not (its maker still removes it on every other way out). Returns the descriptor
// and sets `held` (0 when not held), or -1 with errno.
int makeFileRemovedOnHardStop(std::string& name, int suffixLength, int flags, int& held);

// The hard stop no longer removes the file `held` names (it was renamed, or removed by its maker, which removes it
// before this call so that no moment is left where neither would).
void forgetFileRemovedOnHardStop(int held);

// While one lives, a hard stop lets the write in hand go out whole before it ends the process (the thread that waits
// takes further signals: a third stop signal, for an output that stalls inside a write, ends the process at once).
class WholeWrite {
 public:
  WholeWrite();
  ~WholeWrite();
  WholeWrite(const WholeWrite&) = delete;
  WholeWrite& operator=(const WholeWrite&) = delete;
};

// How a host ends when its output was not written: with "stopped; nothing written" and stopStatus() of the signal
// when a stop signal came, else with `error` and exit status 1.
int endWithoutOutput(const std::string& error);

}  // namespace example
