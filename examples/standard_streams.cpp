/*
 * Makes descriptors 0 to 2 taken before a host opens anything, by putting /dev/null on closed
 * ones, and at the end reports any failed write to the standard output, including one from earlier
 * that only ferror still shows.
 */
#include "examples/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace example {

namespace {

bool gOutputWasClosed = false;

}  // namespace

bool openStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF counts as closed; any other fcntl failure leaves the descriptor alone.
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) gOutputWasClosed = true;
    // The lowest free number is the closed one, as those below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened != fd) return false;
  }
  return true;
}

bool standardOutputWasClosed() { return gOutputWasClosed; }

bool closeStandardOutput(std::string& error) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  // The flush's errno is kept here because fclose below may overwrite it.
  int reason = flushed ? 0 : errno;
  const bool written = flushed && std::ferror(stdout) == 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  // The fclose reason is used only when the flush gave none.
  if (reason == 0 && !closed) reason = errno;
  if (written && closed) return true;
  error = "cannot write the standard output";
  if (reason != 0) error += std::string(" (") + std::strerror(reason) + ")";
  return false;
}

}  // namespace example
