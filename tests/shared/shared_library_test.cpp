// The shared library loaded the way a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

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

  // Internal functions stay hidden.
  for (const char* hidden : {"setTrace", "traceInt", "_Z8traceIntPKci", "_Z8setTraceiPKc", "getTraceMask"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  dlclose(lib);
  _mm_setcsr(before);
}

}  // namespace
