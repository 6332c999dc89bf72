/*
 * Holds the hook variables and replaces mkostemps, fsync and ftruncate, each running its hook, if
 * set, before or after the real call.
 */
#include "tests/examples/system_call_hooks.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hooks {

std::function<void(const char*, int)> afterMakingTemporaryFile;
std::function<void(int)> beforeSync;
std::function<void(int, off_t)> beforeTruncate;

}  // namespace hooks

extern "C" int mkostemps(char* name, int suffixLength, int flags) {
  using Make = int (*)(char*, int, int);
  // RTLD_NEXT finds the C library's mkostemps behind this one, looked up once on first use.
  static const auto make = reinterpret_cast<Make>(::dlsym(RTLD_NEXT, "mkostemps"));
  const int fd = make(name, suffixLength, flags);
  // The hook runs only on success, once the template holds the made name.
  if (fd >= 0 && hooks::afterMakingTemporaryFile) hooks::afterMakingTemporaryFile(name, fd);
  return fd;
}

extern "C" int fsync(int fd) {
  if (hooks::beforeSync) hooks::beforeSync(fd);
  // The kernel is called directly: calling fsync by name would reach this definition again.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int ftruncate(int fd, off_t length) {
  if (hooks::beforeTruncate) hooks::beforeTruncate(fd, length);
  return static_cast<int>(::syscall(SYS_ftruncate, fd, length));
}
