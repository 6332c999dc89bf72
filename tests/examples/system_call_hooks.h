// Hooks into the C library calls through which the example hosts make, sync and cut their output files, for tests
// that must act at a moment no outside event can reach: right after a temporary file is made, when a file or folder
// is synced, while a failed write is cut back. The test program defines mkostemps, fsync and ftruncate itself (the
// examples' library, linked into it, calls these); each runs its hook, if one is set, around the C library's own.
#pragma once

#include <sys/types.h>

#include <functional>

namespace hooks {

// Called after mkostemps made a file (its name and descriptor).
extern std::function<void(const char* name, int fd)> afterMakingTemporaryFile;
// Called before fsync syncs `fd`.
extern std::function<void(int fd)> beforeSync;
// Called before ftruncate cuts `fd` to `length`.
extern std::function<void(int fd, off_t length)> beforeTruncate;

}  // namespace hooks
