// What every video-engine fuzz target does as a host: a sequence of Init (fuzzed sizes, periods, tolerances, depths,
// null callbacks), Param (fuzzed values, NaN and infinities), Proc (fuzzed times, destination sizes and strides),
// ClearCache and the handle calls on live, released and foreign handles, and on a live handle of another engine
// kind; the fetch callback writes fuzzed frames and returns fuzzed codes and formats, the progress callback stops
// at a fuzzed call. The engine kinds differ only in their entry points, the period they need and the output size.
#pragma once

#include <algorithm>
#include <initializer_list>

#include "fuzz/fuzz_host.h"
#include "qvrestore.h"

namespace fuzzhost {
namespace engine {

constexpr long long kCap = 1 << 16;

struct Host {
  FuzzedDataProvider* in = nullptr;
  int width = 0;  // the source frame size the engine was made for
  int height = 0;
  int sampleBytes = 1;
  int fetches = 0;
  int progressCalls = 0;
  int stopAt = -1;  // progress call that stops the frame; -1 never
  int stopValue = 0;
};

inline int fetch(void* user, int /*time*/, void* pixels, int stride, int width, int height, int* format) {
  auto* host = static_cast<Host*>(user);
  ++host->fetches;
  FUZZ_CHECK(pixels != nullptr && format != nullptr);
  FUZZ_CHECK(width == host->width && height == host->height);
  const long long rowBytes = 4LL * host->sampleBytes * width;
  FUZZ_CHECK(std::llabs(static_cast<long long>(stride)) >= rowBytes);
  FuzzedDataProvider& in = *host->in;
  // Mostly a frame, as an output frame needs several fetches (also once the input is used up); now and then no
  // frame, a failure or a bad format.
  static constexpr int kFailures[] = {517, 1, -1, 2048, INT_MIN};
  const int pick = in.ConsumeIntegralInRange<int>(0, 31);
  const int result = pick == 31 ? in.PickValueInArray(kFailures) : pick >= 28 ? 9901 : 0;
  static constexpr int kBadFormats[] = {0, 3, -1, INT_MAX};
  if (rarely(in, 32))
    *format = in.PickValueInArray(kBadFormats);
  else
    *format = in.ConsumeBool() ? QV_FETCH_FORMAT_ARGB_ALT : QV_FETCH_FORMAT_ARGB;
  if (result == 9901 || rarely(in, 8)) return result;  // rows left as they were
  // Every byte of every row the host may write: the engine must have allocated them all. The two fields of an
  // interlaced frame differ now and then (motion between them), so both field orders see something to sort out.
  const std::uint8_t seed = in.ConsumeIntegral<std::uint8_t>();
  const std::uint8_t oddShift = rarely(in, 2) ? in.ConsumeIntegral<std::uint8_t>() : 0;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride;
    const long long shift = (y & 1) != 0 ? oddShift : 0;
    for (long long i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(seed + 31 * (i + shift) + 7 * y);
    if (host->sampleBytes == 2)  // colours on 0..32767 as the host promises, alpha anything
      for (long long i = 0; i < rowBytes; i += 2)
        if ((i / 2) % 4 != 0) row[i + 1] &= 0x7F;
  }
  return result;
}

inline int progress(void* user) {
  auto* host = static_cast<Host*>(user);
  return host->progressCalls++ == host->stopAt ? host->stopValue : 0;
}

// The values of a Param call and whether every float among them is finite.
struct ParamDraw {
  int rc = 0;
  bool finite = true;
};

inline float drawParam(FuzzedDataProvider& in, ParamDraw& draw, float lo, float hi) {
  const float v = drawFloat(in, lo, hi);
  draw.finite = draw.finite && std::isfinite(v);
  return v;
}

struct RezParams {
  float p0, p1, p2, p3, p4;
  int p5, p6, p7, p8;
};
inline RezParams drawRezParams(FuzzedDataProvider& in, ParamDraw& d) {
  RezParams p{};
  p.p0 = drawParam(in, d, 0.0f, 6.0f);
  p.p1 = drawParam(in, d, 0.0f, 6.0f);
  p.p2 = drawParam(in, d, 0.0f, 1.0f);
  p.p3 = drawParam(in, d, 0.0f, 3.0f);
  p.p4 = drawParam(in, d, 0.0f, 3.0f);
  p.p5 = in.ConsumeIntegralInRange<int>(-1, 8);
  p.p6 = in.ConsumeIntegralInRange<int>(-1, 5);
  p.p7 = rarely(in, 8) ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(0, 2);
  p.p8 = rarely(in, 4) ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(0, 9);
  return p;
}

struct DeintParams {
  int diFlag, diInt;
  float di2, di3, di4;
};
inline DeintParams drawDeintParams(FuzzedDataProvider& in, ParamDraw& d) {
  DeintParams p{};
  p.diFlag = rarely(in, 8) ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(0, 1);
  p.diInt = rarely(in, 8) ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-1, 7);
  p.di2 = drawParam(in, d, 0.0f, 8.0f);
  p.di3 = drawParam(in, d, 0.0f, 1.0f);
  p.di4 = drawParam(in, d, 0.0f, 1.0f);
  return p;
}

// One engine kind: its entry points as the host sees them.
struct Kind {
  int id8, id16;
  int minPeriod;
  int scale;  // output size over source size
  // Source frames larger than this are legitimate but too slow for quick iterations, so they are not asked for
  // (the deinterlacing engines compute every output frame from several fields and many candidates).
  int maxFramePixels;
  EngineHandle* (*init)(FrameFetchCallback, ProgressCallback, void*, int, int, int, int, int);
  ParamDraw (*param)(FuzzedDataProvider&, EngineHandle*, int period);
  int (*proc)(EngineHandle*, void*, int, void*, int, int, int);
  void (*clear)(EngineHandle*);
};

inline const Kind kRez2X{QV_ENGINE_REZ2X_8BIT, QV_ENGINE_REZ2X_16BIT, 1, 2, 1 << 12, qvRez2XInit,
                         [](FuzzedDataProvider& in, EngineHandle* h, int period) {
                           ParamDraw d;
                           const RezParams p = drawRezParams(in, d);
                           d.rc = qvRez2XParam(h, period, p.p0, p.p1, p.p2, p.p3, p.p4, p.p5, p.p6, p.p7, p.p8);
                           return d;
                         },
                         qvRez2XProc, qvRez2XClearCache};

inline const Kind kDeint{QV_ENGINE_DEINT_8BIT, QV_ENGINE_DEINT_16BIT, 1, 1, 1 << 11, qvDeintInit,
                         [](FuzzedDataProvider& in, EngineHandle* h, int period) {
                           ParamDraw d;
                           const DeintParams p = drawDeintParams(in, d);
                           d.rc = qvDeintParam(h, p.diFlag, p.diInt, p.di2, p.di3, p.di4, period);
                           return d;
                         },
                         qvDeintProc, qvDeintClearCache};

inline const Kind kRezDI2X{QV_ENGINE_REZDI2X_8BIT, QV_ENGINE_REZDI2X_16BIT, 2, 2, 1 << 10, qvRezDI2XInit,
                           [](FuzzedDataProvider& in, EngineHandle* h, int period) {
                             ParamDraw d;
                             const DeintParams q = drawDeintParams(in, d);
                             const RezParams p = drawRezParams(in, d);
                             d.rc = qvRezDI2XParam(h, period, q.diFlag, q.diInt, q.di2, q.di3, q.di4, p.p0, p.p1, p.p2,
                                                   p.p3, p.p4, p.p5, p.p6, p.p7, p.p8);
                             return d;
                           },
                           qvRezDI2XProc, qvRezDI2XClearCache};

inline const Kind* const kAllKinds[] = {&kRez2X, &kDeint, &kRezDI2X};

struct Handles {
  EngineHandle* live = nullptr;
  const Kind* kind = nullptr;  // of the live handle
  int liveId = 0;
  std::vector<EngineHandle*> released;
  std::unique_ptr<std::uint8_t[]> tiny{new std::uint8_t[1]};

  EngineHandle* foreign(FuzzedDataProvider& in) {
    EngineHandle* h = nullptr;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: h = reinterpret_cast<EngineHandle*>(tiny.get()); break;
      case 1: h = reinterpret_cast<EngineHandle*>(tiny.get() + 1); break;
      case 2:
        h = reinterpret_cast<EngineHandle*>(static_cast<std::uintptr_t>(in.ConsumeIntegralInRange<int>(0, 4096)));
        break;
      default:
        if (!released.empty()) h = released[in.ConsumeIntegralInRange<std::size_t>(0, released.size() - 1)];
    }
    return h == live ? nullptr : h;
  }

  // The handle and the entry points of a call: mostly the live handle through its own kind, now and then a
  // foreign handle, or the live one through the entry points of another kind (which must refuse it).
  struct Target {
    EngineHandle* h;
    const Kind* kind;
    bool live;
  };
  Target pick(FuzzedDataProvider& in) {
    const int choice = in.ConsumeIntegralInRange<int>(0, 15);
    if (choice == 15) return {foreign(in), kind, false};
    if (choice == 14) {
      const Kind* other = in.PickValueInArray(kAllKinds);
      if (other != kind) return {live, other, false};
    }
    return {live, kind, live != nullptr};
  }
};

inline int drawTime(FuzzedDataProvider& in, int period) {
  static constexpr int kOdd[] = {INT_MIN, INT_MAX, INT_MAX - 1, INT_MIN + 1, -1073741824, -1073741823, 0, -1};
  if (rarely(in, 6)) return in.PickValueInArray(kOdd);
  // Quarter periods reach both fields of an interlaced source frame and the times between them.
  const long long quarter = std::max(period / 4, 1);
  const long long t = static_cast<long long>(in.ConsumeIntegralInRange<int>(-12, 48)) * quarter +
                      in.ConsumeIntegralInRange<int>(-2, 2);
  return static_cast<int>(std::clamp<long long>(t, INT_MIN, INT_MAX));
}

inline void init(FuzzedDataProvider& in, const Kind& kind, Handles& handles, Host& host, int& period) {
  const int width = drawSize(in, 20);
  const int height = drawSize(in, 20);
  static constexpr int kDepths[] = {1, 2, 1, 2, 0, 3, -1};
  const int depth = in.PickValueInArray(kDepths);
  const int framePeriod = rarely(in, 4) ? drawSize(in, 4) : in.ConsumeIntegralInRange(kind.minPeriod, 40);
  const int tolerance = rarely(in, 4) ? drawSize(in, 4) : in.ConsumeIntegralInRange(0, 20);
  const bool nullFetch = rarely(in, 8);
  const bool nullProgress = rarely(in, 4);
  const bool refused = width < 1 || height < 1 || framePeriod < kind.minPeriod || (depth != 1 && depth != 2) ||
                       width > INT_MAX / 64;
  if (!refused && static_cast<long long>(width) * height > kind.maxFramePixels) return;
  host.fetches = 0;
  host.progressCalls = 0;
  EngineHandle* h = kind.init(nullFetch ? nullptr : fetch, nullProgress ? nullptr : progress, &host, framePeriod,
                              tolerance, width, height, depth);
  FUZZ_CHECK(host.fetches == 0 && host.progressCalls == 0);
  if (refused) {
    FUZZ_CHECK(h == nullptr);
    return;
  }
  FUZZ_CHECK(h != nullptr);
  if (handles.live != nullptr) {
    FUZZ_CHECK(ObjFree(handles.live) == 1);
    handles.released.push_back(handles.live);
  }
  handles.released.erase(std::remove(handles.released.begin(), handles.released.end(), h), handles.released.end());
  handles.live = h;
  handles.kind = &kind;
  handles.liveId = depth == 1 ? kind.id8 : kind.id16;
  host.width = width;
  host.height = height;
  host.sampleBytes = depth;
  period = framePeriod;
  FUZZ_CHECK(ObjGetId(h) == handles.liveId && ObjIsValid(h, handles.liveId) == 1);
  for (const Kind* other : kAllKinds)
    for (int id : {other->id8, other->id16})
      if (id != handles.liveId) FUZZ_CHECK(ObjIsValid(h, id) == 0);
}

inline void param(FuzzedDataProvider& in, Handles& handles, int& period) {
  const Handles::Target target = handles.pick(in);
  const int newPeriod = rarely(in, 4) ? drawSize(in, 40) : period;
  const ParamDraw d = target.kind->param(in, target.h, newPeriod);
  if (!target.live) {
    FUZZ_CHECK(d.rc == QV_ENGINE_BAD_HANDLE);
    return;
  }
  FUZZ_CHECK(d.rc == (d.finite ? 0 : QV_ENGINE_FAILED));
  if (d.finite && newPeriod >= target.kind->minPeriod) period = newPeriod;
}

inline void proc(FuzzedDataProvider& in, Handles& handles, Host& host, int period) {
  const Handles::Target target = handles.pick(in);
  const int time = drawTime(in, period);
  const bool full = !in.ConsumeBool();
  const int scale = handles.kind->scale;
  const int width = full ? scale * host.width : drawSize(in, scale * std::max(host.width, 1) + 4);
  const int height = full ? scale * host.height : drawSize(in, scale * std::max(host.height, 1) + 4);
  const long long pixelBytes = 4LL * host.sampleBytes;
  const int stride = drawStride(in, pixelBytes * width);
  const bool odd = host.sampleBytes == 2 && rarely(in, 8);
  const bool nullDst = rarely(in, 16);
  host.stopAt = rarely(in, 8) ? in.ConsumeIntegralInRange<int>(0, 40) : -1;
  static constexpr int kStops[] = {1, 2048, -5, 777};
  host.stopValue = in.PickValueInArray(kStops);
  host.progressCalls = 0;
  host.fetches = 0;

  const long long absStride = std::llabs(static_cast<long long>(stride));
  const bool badBuffer = nullDst || width < 1 || height < 1 || absStride < pixelBytes * width ||
                         (host.sampleBytes == 2 && (odd || (stride & 1) != 0));
  HostImage dst(in, pixelBytes * width + (odd ? 1 : 0), height, stride, kCap);
  if (target.live && !badBuffer && !dst.sensible()) return;
  std::uint8_t* pixels = nullDst ? nullptr : dst.buffer.first() + (odd ? 1 : 0);

  const int rc = target.kind->proc(target.h, &host, time, pixels, stride, width, height);
  if (std::getenv("FUZZ_VERBOSE") != nullptr)
    std::fprintf(stderr, "proc live %d kind %d time %d %dx%d stride %d fetches %d progress %d rc %d\n", target.live,
                 target.kind->id8, time, width, height, stride, host.fetches, host.progressCalls, rc);
  if (!target.live) {
    FUZZ_CHECK(rc == QV_ENGINE_BAD_HANDLE && host.fetches == 0 && host.progressCalls == 0);
  } else if (badBuffer) {
    FUZZ_CHECK(rc == QV_ENGINE_BAD_BUFFER && host.fetches == 0 && host.progressCalls == 0);
  } else if (rc == 0) {
    // Sample 0 of every pixel and the bytes between rows are the host's own.
    FUZZ_CHECK(dst.gapsUnchanged(pixelBytes * width, height, stride));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int b = 0; b < host.sampleBytes; ++b) {
          const long long at = static_cast<long long>(y) * absStride + x * pixelBytes + b;
          FUZZ_CHECK(dst.buffer.block()[at] == dst.buffer.saved()[at]);
        }
    return;
  } else {
    static constexpr int kFailures[] = {QV_ENGINE_FETCH_REFUSED, QV_ENGINE_NO_FETCH, QV_ENGINE_FAILED,
                                        QV_ENGINE_FETCH_FAILED, QV_ENGINE_BAD_FORMAT, QV_ENGINE_BAD_CHROMA_MODE};
    const bool known = std::find(std::begin(kFailures), std::end(kFailures), rc) != std::end(kFailures) ||
                       (rc == host.stopValue && host.stopValue != 2048);
    FUZZ_CHECK(known);
    // Only an engine with a 2x stage has a chroma source mode to refuse.
    FUZZ_CHECK(rc != QV_ENGINE_BAD_CHROMA_MODE || target.kind->scale == 2);
  }
  FUZZ_CHECK(dst.buffer.unchanged());
}

inline void release(FuzzedDataProvider& in, Handles& handles) {
  if (in.ConsumeBool() && handles.live != nullptr) {
    FUZZ_CHECK(ObjFree(handles.live) == 1);
    handles.released.push_back(handles.live);
    handles.live = nullptr;
    return;
  }
  EngineHandle* h = handles.foreign(in);
  FUZZ_CHECK(ObjGetId(h) == 0 && ObjIsValid(h, in.ConsumeIntegral<int>()) == 0);
  for (const Kind* kind : kAllKinds) kind->clear(h);
  FUZZ_CHECK(ObjFree(h) == 0);
}

// One host session: up to eight calls on engines of the given kinds (one live engine at a time).
template <std::size_t N>
void run(const std::uint8_t* data, std::size_t size, const Kind* const (&kinds)[N]) {
  FuzzedDataProvider in(data, size);
  Host host;
  host.in = &in;
  Handles handles;
  int period = 1;
  const int calls = in.ConsumeIntegralInRange<int>(1, 8);
  for (int i = 0; i < calls && in.remaining_bytes() > 0; ++i) {
    switch (handles.live == nullptr ? 0 : in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: init(in, N == 1 ? *kinds[0] : *in.PickValueInArray(kinds), handles, host, period); break;
      case 1:
      case 2: param(in, handles, period); break;
      case 3: handles.pick(in).kind->clear(handles.live); break;
      case 4: release(in, handles); break;
      default: proc(in, handles, host, period); break;
    }
  }
  if (handles.live != nullptr) FUZZ_CHECK(ObjFree(handles.live) == 1);
}

}  // namespace engine
}  // namespace fuzzhost
