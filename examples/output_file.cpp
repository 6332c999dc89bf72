#include "examples/output_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "examples/stop_signals.h"

namespace example {
namespace {

// Links followed from an output path before it is refused (the kernel's own limit on a path's links).
constexpr int kMostLinks = 40;
// The temporary file's name is the output's with a dot before it and ".xxxxxx.tmp" after it.
constexpr std::size_t kTemporaryNameExtra = 12;

// The folder part of a path with its final slash ("" for a name alone).
std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// Follows the symbolic links at the end of `path` (a link to a link, and so on) to the file they name, which need
// not exist yet: the output is written there and the links stay. Returns 0, or the errno of the failure.
int followLinks(std::string& path) {
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(length));
    path = !target.empty() && target.front() == '/' ? target : folderOf(path) + target;
  }
  return ELOOP;
}

// The mode a new file gets: 0666 less the umask, which can only be read by setting it (the hosts open their output
// before any thread of theirs starts).
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Whether the process may act as the owner of any file (CAP_FOWNER), which lets it replace another user's file in a
// sticky folder.
bool mayActAsAnyOwner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Whether a rename over `target`, a file in `folder`, would be refused: in a sticky folder (the system's temporary
// folder, say) only the file's owner, the folder's owner or a process that may act as any owner replaces a file,
// although others may write it.
bool stickyFolderRefusesReplacing(const std::string& folder, const struct stat& target) {
  struct stat status {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0 || (status.st_mode & S_ISVTX) == 0) return false;
  const uid_t user = ::geteuid();
  return target.st_uid != user && status.st_uid != user && !mayActAsAnyOwner();
}

// Flushes the folder's entries to the disk, so that a rename in it outlasts a power cut. 0, or the errno of a failed
// sync; a folder that cannot be opened for reading (write and search permission only) or whose file system does not
// sync folders is left as it is.
int syncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int reason = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return reason;
}

std::string failureText(const char* what, const std::string& path, int reason) {
  return std::string(what) + " " + path + ": " + std::strerror(reason);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  targetPath_ = path;
  if (const int reason = followLinks(targetPath_); reason != 0) {
    error = failureText("cannot create", path_, reason);
    return false;
  }
  struct stat old {};
  const bool replacing = ::stat(targetPath_.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) {
    error = S_ISDIR(old.st_mode) ? failureText("cannot create", path_, EISDIR)
                                 : "cannot create " + path_ + ": it is there and not a regular file";
    return false;
  }
  // A file the user may not write is refused, as opening it for writing would be, although the rename could
  // replace it.
  if (replacing && ::faccessat(AT_FDCWD, targetPath_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = failureText("cannot create", path_, errno);
    return false;
  }
  const std::string folder = folderOf(targetPath_);
  // Found now rather than when the rename fails after the work.
  if (replacing && stickyFolderRefusesReplacing(folder, old)) {
    error = "cannot replace " + path_ +
            ": it is another user's file in a folder where only a file's owner may replace it (sticky)";
    return false;
  }
  // ".<name>.XXXXXX.tmp" beside the target, the name cut short where the whole would pass the longest name a
  // folder takes; made with mode 0600 under a name no other file holds.
  std::string name = folder + "." + targetPath_.substr(folder.size(), NAME_MAX - kTemporaryNameExtra) + ".XXXXXX.tmp";
  fd_ = makeFileRemovedOnHardStop(name, 4, O_CLOEXEC, hardStopSlot_);
  if (fd_ < 0) {
    error = failureText("cannot create", path_, errno);
    return false;
  }
  temporaryPath_ = name;
  // The mode of the file replaced, else a new file's. A file system without modes refuses, and the file is still
  // written.
  ::fchmod(fd_, replacing ? old.st_mode & 0777 : newFileMode());
  const cookie_io_functions_t calls{nullptr, &OutputFile::writeToFile, nullptr, nullptr};
  stream_ = ::fopencookie(this, "w", calls);
  if (stream_ == nullptr) {
    error = failureText("cannot create", path_, errno);
    discard();
    return false;
  }
  return true;
}

ssize_t OutputFile::writeToFile(void* self, const char* bytes, std::size_t size) {
  auto* file = static_cast<OutputFile*>(self);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(file->fd_, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (file->writeErrno_ == 0) file->writeErrno_ = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  // Fewer bytes than asked mark the stream as failed.
  return static_cast<ssize_t>(done);
}

bool OutputFile::fail(const char* what, int reason, std::string& error) {
  error = failureText(what, path_, reason);
  discard();
  return false;
}

bool OutputFile::commit(std::string& error) {
  if (stream_ == nullptr) return fail("cannot write", EBADF, error);
  const bool flushed = std::fflush(stream_) == 0;
  std::fclose(stream_);  // the stream's own: the file stays open on fd_
  stream_ = nullptr;
  if (writeErrno_ != 0 || !flushed) return fail("cannot write", writeErrno_ != 0 ? writeErrno_ : EIO, error);
  if (::fsync(fd_) != 0) return fail("cannot write", errno, error);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail("cannot close", errno, error);
  // A signal that came while the file was written stops the run before the output is replaced.
  if (gStopSignal != 0) {
    discard();
    error = "stopped";
    return false;
  }
  if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0)
    return fail("cannot rename the temporary file to", errno, error);
  temporaryPath_.clear();
  forgetFileRemovedOnHardStop(hardStopSlot_);
  hardStopSlot_ = 0;
  if (const int reason = syncFolder(folderOf(targetPath_)); reason != 0) {
    error = failureText("cannot sync the folder of", path_, reason) + " (the file is replaced, but may not outlast a "
            "power cut)";
    return false;
  }
  return true;
}

void OutputFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Removed before the hard stop lets go of its path, so that no moment is left where neither would remove it.
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  forgetFileRemovedOnHardStop(hardStopSlot_);
  hardStopSlot_ = 0;
  writeErrno_ = 0;
}

}  // namespace example
