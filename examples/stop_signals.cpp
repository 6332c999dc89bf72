#include "examples/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace example {

std::atomic<int> gStopSignal{0};

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler reads is kept in lock-free atomics and fixed buffers: it may make async-signal-safe calls
// only.

// The file the hard stop removes, published by the number of its maker (0: none; kNaming: being made and named).
constexpr int kNaming = -1;
char gHeldPath[PATH_MAX];
std::atomic<int> gHeldOwner{0};
std::atomic<int> gFilesHeld{0};
// The status of a hard stop that came while the held file was being named, which its maker then carries out.
std::atomic<int> gDeferredHardStop{0};

// The whole writes in hand (low bits) and, once a hard stop waits for them, kExit.
constexpr unsigned kExit = 1u << 31;
std::atomic<unsigned> gWholeWrites{0};
std::atomic<int> gExitStatus{0};
std::atomic<bool> gHardStopTold{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

[[noreturn]] void exitNow() { ::_exit(gExitStatus.load()); }

void tell(const char* message) {
  const ssize_t ignored = ::write(STDERR_FILENO, message, std::strlen(message));
  (void)ignored;
}

// Ends the process with `status` once the held file is removed and the whole write in hand is out. Returns only while
// the held file is being named: its maker carries the stop out once it is.
void hardStop(int status) {
  gDeferredHardStop.store(status);
  if (gHeldOwner.load() == kNaming) return;
  if (!gHardStopTold.exchange(true)) tell("\nstopped\n");
  if (gHeldOwner.load() > 0) ::unlink(gHeldPath);
  gExitStatus.store(status);
  // Asked for again (a third stop signal, say while the output stalls inside a write): at once.
  const unsigned before = gWholeWrites.fetch_or(kExit);
  if ((before & ~kExit) == 0 || (before & kExit) != 0) exitNow();
  // The writer ends the process once its write is out. This thread, which may be in a signal handler with the signal
  // that called it blocked, waits for that with every signal let through, so that a further stop signal reaches it.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  for (;;) ::pause();
}

void onStopSignal(int signal) {
  int first = 0;
  if (gStopSignal.compare_exchange_strong(first, signal)) return;
  hardStop(stopStatus(first));
}

}  // namespace

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes the signal interrupts go on; the hosts look at gStopSignal where they can stop, and wait for
  // data only in short polls.
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) {
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

void blockStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

int makeFileRemovedOnHardStop(std::string& name, int suffixLength, int flags, int& held) {
  held = 0;
  int none = 0;
  // The slot is taken before the file exists, so that a hard stop in between waits for the name instead of ending
  // the process with the file left behind.
  const bool holding = name.size() < sizeof gHeldPath && gHeldOwner.compare_exchange_strong(none, kNaming);
  const int fd = ::mkostemps(name.data(), suffixLength, flags);
  const int reason = errno;
  if (holding) {
    if (fd >= 0) {
      std::memcpy(gHeldPath, name.c_str(), name.size() + 1);
      held = ++gFilesHeld;
    }
    gHeldOwner.store(held);
    if (const int deferred = gDeferredHardStop.load(); deferred != 0) hardStop(deferred);
  }
  errno = reason;
  return fd;
}

void forgetFileRemovedOnHardStop(int held) {
  if (held > 0) gHeldOwner.compare_exchange_strong(held, 0);
}

WholeWrite::WholeWrite() {
  if ((gWholeWrites.fetch_add(1) & kExit) != 0) exitNow();
}

WholeWrite::~WholeWrite() {
  const unsigned before = gWholeWrites.fetch_sub(1);
  if ((before & kExit) != 0 && (before & ~kExit) == 1) exitNow();
}

int endWithoutOutput(const std::string& error) {
  if (const int signal = gStopSignal.load(); signal != 0) {
    std::fprintf(stderr, "stopped; nothing written\n");
    return stopStatus(signal);
  }
  std::fprintf(stderr, "%s\n", error.c_str());
  return 1;
}

}  // namespace example
