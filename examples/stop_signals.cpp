#include "examples/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

namespace example {

std::atomic<int> gStopSignal{0};

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<HardStop> gHardStop{nullptr};
static_assert(std::atomic<HardStop>::is_always_lock_free);

void onStopSignal(int signal) {
  int first = 0;
  if (gStopSignal.compare_exchange_strong(first, signal)) return;
  const int status = stopStatus(first);
  const HardStop hardStop = gHardStop.load();
  if (hardStop != nullptr) hardStop(status);
  ::_exit(status);
}

}  // namespace

void installStopSignals(HardStop hardStop) {
  gHardStop = hardStop;
  struct sigaction action {};
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes the signal interrupts go on; the hosts look at gStopSignal where they can stop.
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

void blockStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

}  // namespace example
