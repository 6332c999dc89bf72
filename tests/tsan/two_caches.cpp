// Two host threads, each denoising its own image with its own cache, at the same time; a third thread creates
// and frees caches meanwhile. Built with -DQV_TSAN=ON, run by hand: ThreadSanitizer reports any data race
// between the calls (the cache registry, the transform planner, the trace state, shared tables).
//
// OpenMP runs one thread per team here: the OpenMP runtime is not instrumented, so races between the workers of
// one team would be reported falsely; the host threads are what this program is about.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "qvrestore.h"
#include "rkdll/src/denoise/denoise_cache.h"
#include "tests/support/host_image.h"
#include "tests/support/photo_like.h"

using namespace rk;

namespace {

int denoiseTwice(std::uint64_t seed, float noise) {
  omp_set_num_threads(1);
  const int w = 600, h = 560;  // four tiles
  const auto src = qvtest::photoLike<std::uint8_t>(w, h, 255.0, 10.0, seed);
  std::vector<std::uint8_t> dst(src.size());
  DenoiseRequest r = qvtest::packedRequest(src.data(), dst.data(), w, h);
  NoiseProfile profile{{0.5f, noise, 0, 0.5f, 0.35f * noise, 0}};
  DenoiseCache* cache = nullptr;
  int result = qvDenoiseVk5(&r, &profile, 1.0f, 0.2f, 0.5f, 0.5f, 2, 1.0f, 0.2f, 0.5f, 0.5f, 0.5f, 0.125f, &cache);
  profile.v[1] *= 1.5f;  // a rebuild while the other thread works
  result += qvDenoiseVk5(&r, &profile, 1.0f, 0, 0.5f, 0, 0, 1.0f, 0, 0.5f, 0.5f, 0, 0.125f, &cache);
  return result + qvDenoiseFree(cache);
}

}  // namespace

int main() {
  int a = 0, b = 0, c = 0;
  std::thread ta([&] { a = denoiseTwice(1, 0.03f); });
  std::thread tb([&] { b = denoiseTwice(2, 0.06f); });
  std::thread tc([&] {
    omp_set_num_threads(1);
    const NoiseProfile profile{{0.5f, 0.02f, 0, 0.5f, 0.007f, 0}};
    for (int i = 0; i < 10; ++i) {
      DenoiseCache* cache = nullptr;
      c += prepareDenoiseCache(i % 4, &profile, true, &cache);
      c += qvDenoiseFree(cache);
    }
  });
  ta.join();
  tb.join();
  tc.join();
  std::printf("results %d %d %d\n", a, b, c);
  return a == 3 && b == 3 && c == 20 ? 0 : 1;
}
