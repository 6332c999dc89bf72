// The denoiser cache the host keeps between denoise calls, the registry of the caches this library made, and the
// slot a call keeps its cache in.
//
// A pointer the registry does not hold (never made here, or already freed) is foreign: it is refused and never
// dereferenced. A cache is registered and handed to the host only once it is complete; when building one fails,
// everything built is freed and the host's pointer stays null.
#pragma once

#include "qvrestore.h"
#include "rkdll/src/denoise/denoise_roles.h"
#include "foundation/img.h"

namespace rk {

inline constexpr int kDenoiseCacheTag = 0x3300;
// The set-up mode of the caches the denoise export makes.
inline constexpr int kDenoiseExportMode = 1;

// 1 when all six values differ by at most 1e-6, else 0.
int sameNoiseProfile(const NoiseProfile* a, const NoiseProfile* b);
void copyNoiseProfile(const NoiseProfile* src, NoiseProfile* dst);

// Whether the registry holds this cache (null is not live).
bool isLiveDenoiseCache(const DenoiseCache* cache);

// Makes *cache ready for `mode` (0..3 select the pipeline's set-up flags) and `profile`: a live cache of that mode
// and kind with the same profile is kept; any other live cache is freed first. 1 when ready; -3 for a foreign
// cache (nothing changed) and for kind 0 (a cache without engine is left in *cache); -1 for a null argument.
// Throws what building the pipeline throws, leaving *cache null.
int prepareDenoiseCache(int mode, const NoiseProfile* profile, bool kind, DenoiseCache** cache);

// Frees a live cache and its engine; 1, also for null; -3 for a foreign pointer (nothing freed).
int freeDenoiseCache(DenoiseCache* cache);

// Holds the cache a call works with: the host's slot, or a slot local to the call (freed with it) when the host
// passed no slot at all.
class CacheSlot {
 public:
  explicit CacheSlot(DenoiseCache** host) : slot_(host != nullptr ? host : &local_) {}
  CacheSlot(const CacheSlot&) = delete;
  CacheSlot& operator=(const CacheSlot&) = delete;
  ~CacheSlot() { freeDenoiseCache(local_); }
  DenoiseCache** get() const { return slot_; }
  // Whether the slot holds a pointer this library does not know (never made here, or freed).
  bool foreign() const { return *slot_ != nullptr && !isLiveDenoiseCache(*slot_); }

 private:
  DenoiseCache* local_ = nullptr;
  DenoiseCache** slot_;
};

namespace hooks {
// Pipelines built by this library so far.
long denoisePipelineBuilds();
}  // namespace hooks

}  // namespace rk
