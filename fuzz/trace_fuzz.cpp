// Fuzzes the trace set-up: masks, folder strings around the length limit, and a traced call afterwards (records
// and debug images). Folders stay inside a scratch directory of the fuzz run: the names drawn use no "..", and every
// input starts with the trace off in the scratch directory, so a null folder keeps that one and never the default.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_host.h"
#include "qvrestore.h"

using namespace fuzzhost;

namespace {

const std::string& scratch();

void clearScratch() {
  for (const char* sub : {"", "/d"}) {
    const std::string dir = scratch() + sub;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) continue;
    while (const dirent* e = ::readdir(d))
      if (e->d_type == DT_REG) ::unlinkat(::dirfd(d), e->d_name, 0);
    ::closedir(d);
  }
}

// Run at exit: the scratch directory goes with the files of the last iteration.
void removeScratch() {
  clearScratch();
  ::rmdir((scratch() + "/d").c_str());
  ::rmdir(scratch().c_str());
}

const std::string& scratch() {
  // Never destroyed, so that it outlives the exit handler that removes the directory.
  static const std::string* dir = [] {
    char name[] = "/tmp/qv_trace_fuzz_XXXXXX";
    const char* made = ::mkdtemp(name);
    FUZZ_CHECK(made != nullptr);
    ::mkdir((std::string(made) + "/d").c_str(), 0700);
    return new std::string(made);
  }();
  static const bool removedAtExit = std::atexit(removeScratch) == 0;
  static_cast<void>(removedAtExit);
  return *dir;
}

// A folder inside the scratch directory: letters, digits, '_' and '/', padded to lengths around the limit.
std::string drawFolder(FuzzedDataProvider& in) {
  static constexpr char kChars[] = "abcd_/d";
  std::string folder = scratch();
  const int kind = in.ConsumeIntegralInRange<int>(0, 3);
  if (kind == 0) return folder;
  if (kind == 1) return folder + "/d";
  const std::size_t extra = in.ConsumeIntegralInRange<std::size_t>(0, 600);
  std::string tail = "/";
  for (std::size_t i = 0; i < extra; ++i) tail += kChars[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kChars - 2)];
  if (kind == 3) {
    // Exactly at, one below or one above the longest folder taken.
    const std::size_t target = 491 + in.ConsumeIntegralInRange<int>(-1, 1);
    folder += tail;
    folder.resize(target, 'x');
    if (folder.size() >= scratch().size()) return folder;
    return scratch();
  }
  return folder + tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  qvSetupLib(0, scratch().c_str());
  const int calls = in.ConsumeIntegralInRange<int>(1, 3);
  for (int i = 0; i < calls; ++i) {
    const int mask = rarely(in, 4) ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-1, 3);
    const bool nullFolder = rarely(in, 4);
    const std::string folder = nullFolder ? std::string() : drawFolder(in);
    const bool setup = in.ConsumeBool();
    const int rc = setup ? qvSetupLib(mask, nullFolder ? nullptr : folder.c_str())
                         : setDebugTrace(mask, nullFolder ? nullptr : folder.c_str());
    FUZZ_CHECK(rc == 0 || rc == 1);
    if ((mask & 1) == 0 || (!nullFolder && folder.size() > 491) || (setup && mask < 0)) FUZZ_CHECK(rc == 0);
  }
  // A traced call: the artefact remover writes a record, and with bit value 2 debug images.
  unsigned char pixels[8 * 8 * 3];
  const std::vector<std::uint8_t> fill = in.ConsumeBytes<std::uint8_t>(sizeof pixels);
  std::memset(pixels, 0x80, sizeof pixels);
  if (!fill.empty()) std::memcpy(pixels, fill.data(), fill.size());
  FUZZ_CHECK(qvUnblock(0, pixels, 3, 24, 8, 8, 90, 0, 8, in.ConsumeIntegral<int>()) == 1);
  NoiseProfile profile;
  FUZZ_CHECK(qvDenoiseEstNoise(pixels, 1, 24, 8, 8, &profile) == 1);
  qvSetupLib(0, scratch().c_str());
  clearScratch();
  return 0;
}
