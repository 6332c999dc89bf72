// The shared library loaded the way a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qvrestore.h"

namespace {

TEST(SharedLibrary, LoadRunsStartUpAndExposesTheCInterface) {
  const unsigned before = _mm_getcsr();
  _mm_setcsr(before & ~((1u << 15) | (1u << 6)));
  void* lib = dlopen(QV_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();

  // The start-up switched flush-to-zero and denormals-are-zero on for the loading thread.
  const unsigned csr = _mm_getcsr();
  EXPECT_NE(csr & (1u << 15), 0u);
  EXPECT_NE(csr & (1u << 6), 0u);

  using SetupFn = int (*)(int, const char*);
  auto qvSetupLib = reinterpret_cast<SetupFn>(dlsym(lib, "qvSetupLib"));
  auto setDebugTrace = reinterpret_cast<SetupFn>(dlsym(lib, "setDebugTrace"));
  ASSERT_NE(qvSetupLib, nullptr);
  ASSERT_NE(setDebugTrace, nullptr);
  EXPECT_EQ(qvSetupLib(-1, nullptr), 0);

  // Every export refuses bad host input with its failure status instead of crashing.
  auto denoise = reinterpret_cast<decltype(&::qvDenoiseVk5)>(dlsym(lib, "qvDenoiseVk5"));
  auto estimate = reinterpret_cast<decltype(&::qvDenoiseEstNoise)>(dlsym(lib, "qvDenoiseEstNoise"));
  auto release = reinterpret_cast<decltype(&::qvDenoiseFree)>(dlsym(lib, "qvDenoiseFree"));
  auto unblock = reinterpret_cast<decltype(&::qvUnblock)>(dlsym(lib, "qvUnblock"));
  auto preview = reinterpret_cast<decltype(&::qvPreviewAutoLevel)>(dlsym(lib, "qvPreviewAutoLevel"));
  auto views = reinterpret_cast<decltype(&::qvRGB2YCbCrAutoLevel)>(dlsym(lib, "qvRGB2YCbCrAutoLevel"));
  ASSERT_TRUE(denoise && estimate && release && unblock && preview && views);
  NoiseProfile profile{};
  DenoiseCache* cache = nullptr;
  EXPECT_EQ(denoise(nullptr, &profile, 1.5f, 0, 0.5f, 0, 2, 1, 0, 0.5f, 0.5f, 0, 0.125f, &cache), -1);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(estimate(nullptr, 1, 30, 10, 10, &profile), -2);
  DenoiseCache foreign{};
  EXPECT_EQ(release(&foreign), -3);
  EXPECT_EQ(unblock(0, nullptr, 3, 30, 10, 10, 50, 0, 1, 0), 0);
  EXPECT_EQ(preview(nullptr, 30, 10, 10, 100.f), 0);
  EXPECT_EQ(views(nullptr, 30, 10, 10, 1, 100), 0);

  // The engine calls refuse what they did not make without reading it.
  auto init = reinterpret_cast<decltype(&::qvRez2XInit)>(dlsym(lib, "qvRez2XInit"));
  auto param = reinterpret_cast<decltype(&::qvRez2XParam)>(dlsym(lib, "qvRez2XParam"));
  auto proc = reinterpret_cast<decltype(&::qvRez2XProc)>(dlsym(lib, "qvRez2XProc"));
  auto clear = reinterpret_cast<decltype(&::qvRez2XClearCache)>(dlsym(lib, "qvRez2XClearCache"));
  auto objFree = reinterpret_cast<decltype(&::ObjFree)>(dlsym(lib, "ObjFree"));
  auto objIsValid = reinterpret_cast<decltype(&::ObjIsValid)>(dlsym(lib, "ObjIsValid"));
  auto objGetId = reinterpret_cast<decltype(&::ObjGetId)>(dlsym(lib, "ObjGetId"));
  ASSERT_TRUE(init && param && proc && clear && objFree && objIsValid && objGetId);
  EXPECT_EQ(init(nullptr, nullptr, nullptr, 40, 0, 16, 16, 3), nullptr);
  EXPECT_EQ(init(nullptr, nullptr, nullptr, 0, 0, 16, 16, 1), nullptr);
  long long fake[2] = {QV_ENGINE_REZ2X_8BIT, 0};
  auto* foreignHandle = reinterpret_cast<EngineHandle*>(fake);
  unsigned char pixels[4 * 16] = {};
  EXPECT_EQ(param(foreignHandle, 40, 4, 0, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0), QV_ENGINE_BAD_HANDLE);
  EXPECT_EQ(proc(foreignHandle, nullptr, 0, pixels, 16, 4, 4), QV_ENGINE_BAD_HANDLE);
  clear(foreignHandle);
  EXPECT_EQ(objIsValid(foreignHandle, QV_ENGINE_REZ2X_8BIT), 0);
  EXPECT_EQ(objGetId(foreignHandle), 0);
  EXPECT_EQ(objFree(foreignHandle), 0);
  EngineHandle* engine = init(nullptr, nullptr, nullptr, 40, 0, 4, 4, 1);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(objGetId(engine), QV_ENGINE_REZ2X_8BIT);
  EXPECT_EQ(proc(engine, nullptr, 0, pixels, 16, 4, 4), QV_ENGINE_NO_FETCH);
  EXPECT_EQ(objFree(engine), 1);
  EXPECT_EQ(objFree(engine), 0);
  for (unsigned char p : pixels) EXPECT_EQ(p, 0);

  // The start-up left the trace off and wrote nothing, and the traced engine calls above wrote nothing either: the
  // first record, once the trace is turned on in a scratch folder, carries the number 0. (No call here runs a
  // parallel region: worker threads would outlive the dlclose below.)
  char scratch[] = "/tmp/qv_shared_test_XXXXXX";
  ASSERT_NE(::mkdtemp(scratch), nullptr);
  const std::string log = std::string(scratch) + "/qvtrace_log.txt";
  EXPECT_EQ(setDebugTrace(1, scratch), 1);
  EXPECT_EQ(setDebugTrace(0, nullptr), 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("<<<<0: setTrace - traceFile: ", 0), 0u) << text.str();
  std::remove(log.c_str());
  ::rmdir(scratch);

  // Internal functions stay hidden.
  for (const char* hidden :
       {"setTrace", "traceInt", "_Z8traceIntPKci", "_Z8setTraceiPKc", "getTraceMask", "rez2xInit", "objFree"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  dlclose(lib);
  _mm_setcsr(before);
}

}  // namespace
