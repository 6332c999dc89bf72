// Fuzzes the denoiser as a host drives it: a short sequence of denoise and release calls on one cache slot, with
// fuzzed requests (types, sizes, strides, in place, null pointers and callbacks), role arguments (NaN, infinities,
// huge values), profiles, band callbacks that hand out or refuse a block, a progress callback that cancels at a
// fuzzed tile, and cache pointers that are null, live, released or never made by the library.
#include <algorithm>

#include "fuzz/fuzz_host.h"
#include "qvrestore.h"

using namespace fuzzhost;

namespace {

constexpr long long kCap = 1 << 16;

struct Callbacks {
  bool giveBlock = true;  // the band allocation hands out a block (else null: the library allocates)
  int cancelAt = -1;      // progress call (0-based) that returns 0; -1 never
  int allocCalls = 0;
  int freeCalls = 0;
  int progressCalls = 0;
  int lastDone = 0;
  void* handedOut = nullptr;
  void* takenBack = nullptr;
};

void* bandAlloc(int size, void* user) {
  auto* c = static_cast<Callbacks*>(user);
  ++c->allocCalls;
  FUZZ_CHECK(size > 0);
  if (!c->giveBlock) return nullptr;
  c->handedOut = std::malloc(static_cast<std::size_t>(size));
  return c->handedOut;
}

void bandFree(void* block, void* user) {
  auto* c = static_cast<Callbacks*>(user);
  ++c->freeCalls;
  FUZZ_CHECK(block != nullptr && block == c->handedOut);
  c->takenBack = block;
  std::free(block);
}

int progress(int done, int total, void* user) {
  auto* c = static_cast<Callbacks*>(user);
  FUZZ_CHECK(total == 10000 && done >= c->lastDone && done <= total);
  c->lastDone = done;
  return c->progressCalls++ == c->cancelAt ? 0 : 1;
}

// The pointers a host may hold in its slot: none, the live cache, or ones the library never made or released.
struct Slots {
  DenoiseCache* live = nullptr;           // what the library last stored in the host's slot
  std::vector<DenoiseCache*> released;    // caches released since (never to be read again)
  std::unique_ptr<std::uint8_t[]> tiny{new std::uint8_t[1]};  // a block too small to hold a cache

  DenoiseCache* foreign(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: return reinterpret_cast<DenoiseCache*>(tiny.get());
      case 1: return reinterpret_cast<DenoiseCache*>(static_cast<std::uintptr_t>(in.ConsumeIntegralInRange<int>(1, 4096)));
      case 2: return released.empty() ? nullptr : released[in.ConsumeIntegralInRange<std::size_t>(0, released.size() - 1)];
      default: return reinterpret_cast<DenoiseCache*>(tiny.get() + 1);
    }
  }
  void forget(DenoiseCache* cache) { released.push_back(cache); }
  bool isLive(DenoiseCache* p) const { return p != nullptr && p == live; }
};

NoiseProfile drawProfile(FuzzedDataProvider& in) {
  NoiseProfile p;
  const float luma = in.ConsumeFloatingPointInRange<float>(0.0f, 0.2f);
  const float mean = in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
  p.v[0] = p.v[3] = mean;
  p.v[1] = luma;
  p.v[4] = 0.35f * luma;
  p.v[2] = p.v[5] = 0.0f;
  if (rarely(in, 6)) p.v[in.ConsumeIntegralInRange<int>(0, 5)] = drawFloat(in, -1.0f, 2.0f);
  return p;
}

void denoiseCall(FuzzedDataProvider& in, Slots& slots) {
  const int pixelType = rarely(in, 8) ? drawSize(in, 4) : (in.ConsumeBool() ? 1 : 3);
  const int width = drawSize(in, 40);
  const int height = drawSize(in, 40);
  const long long bpp = pixelType == 3 ? 6 : 3;
  const long long rowBytes = bpp * width;
  const int srcStride = drawStride(in, rowBytes);
  const bool inPlace = rarely(in, 4);
  const int dstStride = inPlace ? srcStride : drawStride(in, rowBytes);
  // Now and then one pointer is null: 1 request, 2 src, 3 dst, 4 band allocation, 5 band release, 6 progress.
  const int nulls = rarely(in, 4) ? in.ConsumeIntegralInRange<int>(1, 6) : 0;
  const bool oddSrc = rarely(in, 16);

  // The denoising stage runs in most calls (also once the input is used up).
  const float lumaStrength = rarely(in, 4) ? drawFloat(in, 0.0f, 2.0f) : 1.1f + in.ConsumeFloatingPointInRange(-1.0f, 1.0f);
  const float lumaSmoothing = drawFloat(in, 0.0f, 1.0f);
  const float detailSize = drawFloat(in, 0.0f, 1.0f);
  const float sharpening = drawFloat(in, 0.0f, 5.0f);
  const int medianRadius = rarely(in, 8) ? drawSize(in, 12) : in.ConsumeIntegralInRange(0, 6);
  const float chromaThreshold = drawFloat(in, 0.0f, 3.0f);
  const float chromaSmoothing = drawFloat(in, 0.0f, 1.0f);
  const float cbReduction = drawFloat(in, 0.0f, 1.0f);
  const float crReduction = drawFloat(in, 0.0f, 1.0f);
  const float grain = drawFloat(in, 0.0f, 2.0f);
  const float gainFloor = drawFloat(in, 0.0f, 0.5f);
  NoiseProfile profile = drawProfile(in);
  const bool nullProfile = rarely(in, 16);
  const int slotChoice = in.ConsumeIntegralInRange<int>(0, 5);  // 0: no slot; 1: a foreign pointer; else the host's

  Callbacks calls;
  calls.giveBlock = in.ConsumeBool();
  calls.cancelAt = rarely(in, 4) ? in.ConsumeIntegralInRange<int>(0, 3) : -1;

  HostImage src(in, rowBytes + (oddSrc ? 1 : 0), height, srcStride, kCap);
  HostImage dst(in, rowBytes, height, dstStride, kCap);

  const long long absSrc = std::llabs(static_cast<long long>(srcStride));
  const long long absDst = std::llabs(static_cast<long long>(dstStride));
  const bool wide = pixelType == 3;
  const bool badRequest = nulls == 1 || nulls == 2 || nulls == 3 || nulls == 4 ||
                          (pixelType != 1 && pixelType != 3) || width <= 0 || height <= 0 || absSrc < rowBytes ||
                          absDst < rowBytes || (wide && (oddSrc || ((srcStride | dstStride) & 1) != 0));
  const bool stage = std::isfinite(lumaStrength) && lumaStrength > 1e-4f;
  bool badProfile = nullProfile;
  for (float v : profile.v) badProfile = badProfile || !std::isfinite(v);
  if (!badRequest && (!src.sensible() || (!inPlace && !dst.sensible()))) return;

  DenoiseRequest request{};
  request.pixelType = pixelType;
  request.src = nulls == 2 ? nullptr : src.buffer.first() + (oddSrc ? 1 : 0);
  request.srcStride = srcStride;
  request.dst = nulls == 3 ? nullptr : inPlace ? src.buffer.first() + (oddSrc ? 1 : 0) : dst.buffer.first();
  request.dstStride = dstStride;
  request.width = width;
  request.height = height;
  request.reserved = in.ConsumeIntegral<int>();
  request.bandAlloc = nulls == 4 ? nullptr : bandAlloc;
  request.bandFree = nulls == 5 ? nullptr : bandFree;
  request.progress = nulls == 6 ? nullptr : progress;
  request.userData = &calls;
  const bool noCallbacks = nulls == 5;

  DenoiseCache* held = slots.live;
  DenoiseCache* foreign = nullptr;
  if (slotChoice == 1) {
    foreign = slots.foreign(in);
    if (foreign != nullptr && slots.isLive(foreign)) foreign = nullptr;
    held = foreign;
  }
  DenoiseCache** cacheArg = slotChoice == 0 ? nullptr : &held;
  const bool foreignCache = slotChoice == 1 && foreign != nullptr;

  const int rc = qvDenoiseVk5(nulls == 1 ? nullptr : &request, nullProfile ? nullptr : &profile, lumaStrength,
                              lumaSmoothing, detailSize, sharpening, medianRadius, chromaThreshold, chromaSmoothing,
                              cbReduction, crReduction, grain, gainFloor, cacheArg);

  if (std::getenv("FUZZ_VERBOSE") != nullptr)
    std::fprintf(stderr, "type %d %dx%d strides %d %d nulls %d odd %d stage %d badProfile %d foreign %d rc %d\n",
                 pixelType, width, height, srcStride, dstStride, nulls & 7, oddSrc, stage, badProfile, foreignCache,
                 rc);
  FUZZ_CHECK(calls.allocCalls <= 1 && calls.freeCalls <= 1);
  FUZZ_CHECK(calls.handedOut == nullptr || calls.takenBack == calls.handedOut);
  const bool refused = badRequest || noCallbacks || (stage && badProfile) || (stage && foreignCache);
  if (refused) {
    // Several faults at once may be reported by either status.
    const bool bad = badRequest || noCallbacks || (stage && badProfile);
    FUZZ_CHECK((bad && rc == -1) || (stage && foreignCache && rc == -3));
    FUZZ_CHECK(calls.allocCalls == 0 && calls.progressCalls == 0);
    FUZZ_CHECK(src.buffer.unchanged() && dst.buffer.unchanged());
    FUZZ_CHECK(slotChoice != 1 || held == foreign);
  } else {
    FUZZ_CHECK(rc == (calls.cancelAt >= 0 && calls.cancelAt < calls.progressCalls ? 0 : 1));
    if (!inPlace) FUZZ_CHECK(src.buffer.unchanged() && dst.gapsUnchanged(rowBytes, height, dstStride));
    if (inPlace) FUZZ_CHECK(src.gapsUnchanged(rowBytes + (oddSrc ? 1 : 0), height, srcStride));
  }
  if (slotChoice < 2) return;  // the host's slot was not handed over
  if (held != slots.live) {
    if (slots.live != nullptr) slots.forget(slots.live);
    slots.live = held;
  }
  // A cache, once made by a tile, stays in the slot also when a later tile's progress call cancels.
  const int tilesDone = rc == 1 ? 1 : calls.progressCalls - 1;
  if (!refused && stage && tilesDone > 0) FUZZ_CHECK(slots.live != nullptr);
}

void releaseCall(FuzzedDataProvider& in, Slots& slots) {
  if (in.ConsumeBool()) {
    FUZZ_CHECK(qvDenoiseFree(slots.live) == 1);
    if (slots.live != nullptr) slots.forget(slots.live);
    slots.live = nullptr;
    return;
  }
  DenoiseCache* foreign = slots.foreign(in);
  if (slots.isLive(foreign)) return;
  FUZZ_CHECK(qvDenoiseFree(foreign) == (foreign == nullptr ? 1 : -3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Slots slots;
  const int calls = in.ConsumeIntegralInRange<int>(1, 4);
  for (int i = 0; i < calls && in.remaining_bytes() > 0; ++i) {
    if (rarely(in, 4))
      releaseCall(in, slots);
    else
      denoiseCall(in, slots);
  }
  FUZZ_CHECK(qvDenoiseFree(slots.live) == 1);
  return 0;
}
