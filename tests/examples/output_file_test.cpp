#include "examples/output_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "examples/image_io.h"
#include "examples/stop_signals.h"
#include "tests/examples/image_files.h"
#include "tests/examples/system_call_hooks.h"
#include "tests/support/temp_dir.h"

namespace {

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names in a folder, hidden ones (a temporary file's) included.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

bool isLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The umask of a test, set for its length.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

example::Image greyImage(int width, int height, int bits) {
  example::Image image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  image.pixels.assign(static_cast<std::size_t>(image.stride()) * height, 0x80);
  return image;
}

TEST(OutputFile, ReplacesTheOutputOnlyWhenCommitted) {
  qvtest::TempDir dir;
  writeText(dir.file("out.ppm"), "old");
  example::OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file("out.ppm"), error)) << error;
  EXPECT_EQ(namesIn(dir.path()).size(), 2u);  // the output and the temporary file beside it
  std::fputs("new", file.stream());
  std::fflush(file.stream());
  EXPECT_EQ(qvtest::readFile(dir.file("out.ppm")), "old");
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_EQ(qvtest::readFile(dir.file("out.ppm")), "new");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.ppm"});
}

TEST(OutputFile, AnOutputNotCommittedLeavesTheOldFileAndNoTemporaryFile) {
  enum class End { kDiscard, kDestruction, kStopSignal };
  for (const End end : {End::kDiscard, End::kDestruction, End::kStopSignal}) {
    SCOPED_TRACE(static_cast<int>(end));
    qvtest::TempDir dir;
    writeText(dir.file("out.ppm"), "old");
    {
      example::OutputFile file;
      std::string error;
      ASSERT_TRUE(file.open(dir.file("out.ppm"), error)) << error;
      std::fputs("new", file.stream());
      if (end == End::kDiscard) file.discard();
      if (end == End::kStopSignal) {
        example::gStopSignal = SIGTERM;
        EXPECT_FALSE(file.commit(error));
        example::gStopSignal = 0;
        EXPECT_EQ(error, "stopped");
      }
    }
    EXPECT_EQ(qvtest::readFile(dir.file("out.ppm")), "old");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.ppm"});
  }
}

TEST(OutputFile, AFailedWriteGivesTheSystemsReasonAndLeavesTheOldFile) {
  qvtest::TempDir dir;
  const std::string old(3000, 'o');
  writeText(dir.file("out.ppm"), old);
  example::OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file("out.ppm"), error)) << error;
  // A write past the file-size limit fails with EFBIG once SIGXFSZ is ignored, as in the hosts.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{1024, limit.rlim_max};
  const auto oldAction = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string bytes(4096, 'n');
  std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
  const bool committed = file.commit(error);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, oldAction);
  EXPECT_FALSE(committed);
  EXPECT_EQ(error, "cannot write " + dir.file("out.ppm") + ": File too large");
  EXPECT_EQ(qvtest::readFile(dir.file("out.ppm")), old);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.ppm"});
}

TEST(OutputFile, AnOutputThatCannotBeMadeIsRefusedWithTheSystemsReason) {
  qvtest::TempDir dir;
  std::filesystem::create_directory(dir.file("folder.png"));
  std::filesystem::create_symlink("nodir/target.png", dir.file("dangling.png"));
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      {"nodir/o.png", "No such file or directory"},
      {"folder.png", "Is a directory"},
      {"dangling.png", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    example::OutputFile file;
    std::string error;
    EXPECT_FALSE(file.open(dir.file(c.name), error));
    EXPECT_EQ(error, "cannot create " + dir.file(c.name) + ": " + c.reason);
  }
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"folder.png", "dangling.png"}));
}

TEST(OutputFile, ASymbolicLinkIsWrittenThroughToItsTargetAndStaysALink) {
  qvtest::TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  writeText(dir.file("sub/real.ppm"), "old");
  std::filesystem::create_symlink("sub/real.ppm", dir.file("link.ppm"));
  std::filesystem::create_symlink("link.ppm", dir.file("link2.ppm"));  // a link to a link
  for (const char* name : {"link.ppm", "link2.ppm"}) {
    SCOPED_TRACE(name);
    example::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(dir.file(name), error)) << error;
    EXPECT_EQ(namesIn(dir.file("sub")).size(), 2u);  // the temporary file is made beside the target
    std::fputs(name, file.stream());
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_TRUE(isLink(dir.file("link.ppm")));
    EXPECT_TRUE(isLink(dir.file("link2.ppm")));
    EXPECT_EQ(qvtest::readFile(dir.file("sub/real.ppm")), name);
    EXPECT_EQ(namesIn(dir.file("sub")), std::set<std::string>{"real.ppm"});
  }
}

TEST(OutputFile, ANewFileGetsTheUmasksModeAndAReplacedOneKeepsItsMode) {
  qvtest::TempDir dir;
  const ScopedUmask umask(022);
  writeText(dir.file("shared.ppm"), "old");
  ::chmod(dir.file("shared.ppm").c_str(), 0666);
  writeText(dir.file("private.ppm"), "old");
  ::chmod(dir.file("private.ppm").c_str(), 0600);
  const struct {
    const char* name;
    mode_t mode;
  } cases[] = {{"new.ppm", 0644}, {"shared.ppm", 0666}, {"private.ppm", 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    example::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(dir.file(c.name), error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(modeOf(dir.file(c.name)), c.mode);
  }
}

// The second stop signal ends the process at once, through the hard stop of examples/stop_signals.h: the temporary
// file goes with it, also when the signals come while it is being made, before its name is known to the hard stop,
// which then waits for the name. The child is forked, so that it writes into the folder the test then looks at; in the
// single-threaded child each signal is handled before kill returns.
TEST(OutputFile, ASecondStopSignalRemovesTheTemporaryFile) {
  enum class When { kWhileWriting, kJustMade };
  for (const When when : {When::kWhileWriting, When::kJustMade}) {
    SCOPED_TRACE(when == When::kJustMade ? "just made" : "while writing");
    qvtest::TempDir dir;
    writeText(dir.file("out.ppm"), "old");
    const auto stopTwice = [] {
      ::kill(::getpid(), SIGTERM);
      ::kill(::getpid(), SIGHUP);
    };
    EXPECT_EXIT(
        {
          example::installStopSignals();
          if (when == When::kJustMade) hooks::afterMakingTemporaryFile = [&](const char*, int) { stopTwice(); };
          example::OutputFile file;
          std::string error;
          if (!file.open(dir.file("out.ppm"), error)) std::_Exit(1);
          std::fputs("new", file.stream());
          std::fflush(file.stream());
          stopTwice();
          std::_Exit(2);
        },
        ::testing::ExitedWithCode(example::stopStatus(SIGTERM)), "");
    EXPECT_EQ(qvtest::readFile(dir.file("out.ppm")), "old");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.ppm"});
  }
}

// The rename is made durable: the folder is synced after it (its last sync, when the output already holds the new
// bytes), and for an output behind a symbolic link, the folder of the link's target.
TEST(OutputFile, TheFolderIsSyncedAfterTheRename) {
  qvtest::TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_symlink("sub/real.ppm", dir.file("link.ppm"));
  for (const auto& [name, written, folder] : {std::tuple{"out.ppm", "out.ppm", ""}, {"link.ppm", "sub/real.ppm", "sub"}}) {
    SCOPED_TRACE(name);
    writeText(dir.file(written), "old");
    struct Sync {
      ino_t node;
      bool folder;
      std::string output;  // what the output held then
    };
    std::vector<Sync> syncs;
    hooks::beforeSync = [&](int fd) {
      struct stat status {};
      ASSERT_EQ(::fstat(fd, &status), 0);
      syncs.push_back({status.st_ino, S_ISDIR(status.st_mode), qvtest::readFile(dir.file(written))});
    };
    example::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(dir.file(name), error)) << error;
    std::fputs("new", file.stream());
    const bool committed = file.commit(error);
    hooks::beforeSync = nullptr;
    ASSERT_TRUE(committed) << error;
    struct stat folderStatus {};
    ASSERT_EQ(::stat((dir.path() + "/" + folder).c_str(), &folderStatus), 0);
    ASSERT_FALSE(syncs.empty());
    EXPECT_TRUE(syncs.back().folder) << "the last sync is not of a folder";
    EXPECT_EQ(syncs.back().node, folderStatus.st_ino) << "the folder synced is not the output's";
    EXPECT_EQ(syncs.back().output, "new") << "the folder was synced before the rename";
  }
}

// ---- writeImage through the output file ----

// The format is checked against the samples before an output file is made for it, as the hosts check it.
TEST(WriteImage, ARefusedImageLeavesTheOldFileAsItWas) {
  qvtest::TempDir dir;
  std::string error;
  ASSERT_TRUE(imagefiles::writeImage(dir.file("keep.jpg"), greyImage(16, 8, 8), error)) << error;
  const std::string old = qvtest::readFile(dir.file("keep.jpg"));
  EXPECT_FALSE(imagefiles::writeImage(dir.file("keep.jpg"), greyImage(16, 8, 16), error));
  EXPECT_EQ(error, dir.file("keep.jpg") +
                       ": JPEG holds 8-bit samples only, and the image has 16-bit ones (.png and .ppm hold 16-bit "
                       "samples)");
  EXPECT_EQ(qvtest::readFile(dir.file("keep.jpg")), old);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"keep.jpg"});
}

// An image the encoder refuses (libpng writes no image of zero width) leaves the old file and no temporary file.
TEST(WriteImage, AnEncoderFailureLeavesTheOldFileAsItWas) {
  qvtest::TempDir dir;
  writeText(dir.file("keep.png"), "old");
  example::OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file("keep.png"), error)) << error;
  EXPECT_FALSE(example::writeImage(file, example::ImageFormat::kPng, greyImage(0, 8, 8), error));
  EXPECT_EQ(error, dir.file("keep.png") + ": PNG could not be written");
  EXPECT_EQ(qvtest::readFile(dir.file("keep.png")), "old");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"keep.png"});
}

}  // namespace
