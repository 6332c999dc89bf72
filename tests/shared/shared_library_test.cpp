// The shared library loaded the way a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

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
  EXPECT_EQ(setDebugTrace(0, nullptr), 0);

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

  // Internal functions stay hidden.
  for (const char* hidden : {"setTrace", "traceInt", "_Z8traceIntPKci", "_Z8setTraceiPKc", "getTraceMask"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  dlclose(lib);
  _mm_setcsr(before);
}

}  // namespace
