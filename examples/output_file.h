// The still-image hosts' output file, which replaces what stood at its path only once it is whole.
//
// open() makes a temporary file in the output's folder at once, so that a folder that is missing or cannot take a
// new file is refused before the work; the host writes the file through stream(), and commit() flushes it to the
// disk, closes it and renames it over the output. Until then the output is as it was, and every other way out
// removes the temporary file: a failed write, a stop signal, the object's end, or the hard stop of
// examples/stop_signals.h. An output path that is a symbolic link is written to the link's target (the temporary file
// is made in the target's folder), and the link stays a link. Once renamed, the folder is synced too, so that the
// new output outlasts a power cut.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace example {

class OutputFile {
 public:
  OutputFile() = default;
  // Removes the temporary file unless commit() renamed it.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the temporary file for an output at `path`: with the mode of the file it is to replace, else the mode a
  // new file gets (0666 less the umask). An existing output that is not a regular file or that the user may not
  // write is refused, as writing into it in place would be. False with "cannot create <path>: <the system's
  // reason>", or "cannot replace <path>: ..." for another user's file in a sticky folder, which the rename could not
  // replace; nothing is made then.
  bool open(const std::string& path, std::string& error);

  // The output path as given to open(), which the messages name.
  const std::string& path() const { return path_; }
  // The stream that writes the temporary file; null before open() and after commit() or discard().
  std::FILE* stream() const { return stream_; }
  // Whether a write to the stream failed (its reason is the one commit() reports).
  bool writeFailed() const { return writeErrno_ != 0; }

  // Flushes the stream to the disk, closes it, renames the temporary file over the output and syncs the folder.
  // False, with the temporary file removed and the output as it was, when a write failed ("cannot write <path>:
  // <reason>"), when closing or renaming failed, or when a stop signal came (gStopSignal; the message is then
  // "stopped"); false after the rename only when the folder could not be synced.
  bool commit(std::string& error);

  // Removes the temporary file and closes the stream; the output stays as it was.
  void discard();

 private:
  static ssize_t writeToFile(void* self, const char* bytes, std::size_t size);
  bool fail(const char* what, int reason, std::string& error);

  std::string path_;
  std::string temporaryPath_;
  std::string targetPath_;  // path_ with its symbolic links followed
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  int writeErrno_ = 0;  // errno of the first failed write
  int hardStopSlot_ = 0;
};

}  // namespace example
