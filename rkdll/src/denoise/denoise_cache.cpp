#include "rkdll/src/denoise/denoise_cache.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "qvenhlib/blockmatch/nl_dual_pipeline.h"
#include "qvenhlib/pipeline/vk5_pipeline.h"
#include "foundation/live_registry.h"

using qvenh::CNLDualPipeline;
using qvenh::CVk5Pipeline;

namespace rk {

namespace {

std::atomic<long> gPipelineBuilds{0};

// Caches made and not yet freed.
LiveRegistry<DenoiseCache>& cacheRegistry() {
  static LiveRegistry<DenoiseCache> registry;
  return registry;
}

// Set-up flags (tableVariant, pilotPass) of a mode.
struct ModeFlags {
  bool tableVariant, pilotPass;
};
ModeFlags flagsForMode(int mode) {
  switch (mode) {
    case 0: return {true, false};
    case 1: return {false, false};
    case 2: return {true, true};
    default: return {false, true};
  }
}

// Owns a cache while it is built and after it was taken back from the host.
struct CacheDeleter {
  void operator()(DenoiseCache* cache) const noexcept {
    // The engine's class is told by kind (delete of a null engine does nothing).
    if (cache->kind != 0)
      delete static_cast<CVk5Pipeline*>(cache->engine);
    else
      delete static_cast<CNLDualPipeline*>(cache->engine);
    delete cache;
  }
};
using OwnedCache = std::unique_ptr<DenoiseCache, CacheDeleter>;

OwnedCache buildCache(int mode, const NoiseProfile* profile, bool kind) {
  OwnedCache cache(new DenoiseCache{});
  cache->tag = kDenoiseCacheTag;
  cache->mode = mode;
  cache->kind = kind ? 1 : 0;
  copyNoiseProfile(profile, &cache->profile);
  if (kind) {
    auto pipeline = std::make_unique<CVk5Pipeline>();
    const ModeFlags flags = flagsForMode(mode);
    pipeline->setup(cache->profile.v, flags.tableVariant, flags.pilotPass);
    cache->engine = pipeline.release();
    gPipelineBuilds.fetch_add(1, std::memory_order_relaxed);
  }
  return cache;
}

// Publishes a complete cache: registered first, then stored in the host's pointer.
void publish(OwnedCache cache, DenoiseCache** target) {
  cacheRegistry().add(cache.get());
  *target = cache.release();
}

// Takes a live cache back from the host: unregistered and freed, the host's pointer null.
void retire(DenoiseCache** target) {
  OwnedCache owned(*target);
  *target = nullptr;
  cacheRegistry().remove(owned.get());
}

}  // namespace

int sameNoiseProfile(const NoiseProfile* a, const NoiseProfile* b) {
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(a->v[i] - b->v[i]) <= 1e-6f)) return 0;
  return 1;
}

void copyNoiseProfile(const NoiseProfile* src, NoiseProfile* dst) {
  for (int i = 0; i < 6; ++i) dst->v[i] = src->v[i];
}

bool isLiveDenoiseCache(const DenoiseCache* cache) {
  return cacheRegistry().contains(cache);
}

int prepareDenoiseCache(int mode, const NoiseProfile* profile, bool kind, DenoiseCache** cache) {
  if (profile == nullptr || cache == nullptr) return -1;
  if (*cache != nullptr) {
    if (!isLiveDenoiseCache(*cache)) return -3;
    const DenoiseCache& held = **cache;
    if (held.mode == mode && (held.kind != 0) == kind && sameNoiseProfile(&held.profile, profile) == 1) return 1;
    retire(cache);
  }
  publish(buildCache(mode, profile, kind), cache);
  return kind ? 1 : -3;
}

int freeDenoiseCache(DenoiseCache* cache) {
  if (cache == nullptr) return 1;
  if (!cacheRegistry().remove(cache)) return -3;
  CacheDeleter()(cache);
  return 1;
}

namespace hooks {
long denoisePipelineBuilds() {
  return gPipelineBuilds.load(std::memory_order_relaxed);
}
}  // namespace hooks

}  // namespace rk
