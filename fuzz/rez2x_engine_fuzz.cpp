// Fuzzes the 2x engine as a host drives it: a sequence of Init (fuzzed sizes, periods, tolerances, depths, null
// callbacks), Param (fuzzed values, NaN and infinities), Proc (fuzzed times, destination sizes and strides),
// ClearCache and the handle calls on live, released and foreign handles, with a host whose fetch callback writes
// fuzzed frames and returns fuzzed codes and formats, and whose progress callback stops at a fuzzed call.
#include <algorithm>
#include <set>

#include "fuzz/fuzz_host.h"
#include "qvrestore.h"

using namespace fuzzhost;

namespace {

constexpr long long kCap = 1 << 16;
constexpr int kMaxFramePixels = 1 << 12;

struct Host {
  FuzzedDataProvider* in = nullptr;
  int width = 0;   // the source frame size the engine was made for
  int height = 0;
  int sampleBytes = 1;
  int fetches = 0;
  int progressCalls = 0;
  int stopAt = -1;      // progress call that stops the frame; -1 never
  int stopValue = 0;
};

int fetch(void* user, int /*time*/, void* pixels, int stride, int width, int height, int* format) {
  auto* host = static_cast<Host*>(user);
  ++host->fetches;
  FUZZ_CHECK(pixels != nullptr && format != nullptr);
  FUZZ_CHECK(width == host->width && height == host->height);
  const long long rowBytes = 4LL * host->sampleBytes * width;
  FUZZ_CHECK(std::llabs(static_cast<long long>(stride)) >= rowBytes);
  FuzzedDataProvider& in = *host->in;
  // Mostly a frame, as a frame needs seven fetches (also once the input is used up); now and then no frame, a
  // failure or a bad format.
  static constexpr int kFailures[] = {517, 1, -1, 2048, INT_MIN};
  const int pick = in.ConsumeIntegralInRange<int>(0, 31);
  const int result = pick == 31 ? in.PickValueInArray(kFailures) : pick >= 28 ? 9901 : 0;
  static constexpr int kBadFormats[] = {0, 3, -1, INT_MAX};
  *format = rarely(in, 32) ? in.PickValueInArray(kBadFormats) : 1 + in.ConsumeBool();
  if (result == 9901 || rarely(in, 8)) return result;  // rows left as they were
  // Every byte of every row the host may write: the engine must have allocated them all.
  const std::uint8_t seed = in.ConsumeIntegral<std::uint8_t>();
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride;
    for (long long i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(seed + 31 * i + 7 * y);
    if (host->sampleBytes == 2)  // colours on 0..32767 as the host promises, alpha anything
      for (long long i = 0; i < rowBytes; i += 2)
        if ((i / 2) % 4 != 0) row[i + 1] &= 0x7F;
  }
  return result;
}

int progress(void* user) {
  auto* host = static_cast<Host*>(user);
  return host->progressCalls++ == host->stopAt ? host->stopValue : 0;
}

struct Handles {
  EngineHandle* live = nullptr;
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
};

int drawTime(FuzzedDataProvider& in, int period) {
  static constexpr int kOdd[] = {INT_MIN, INT_MAX, INT_MAX - 1, INT_MIN + 1, -1073741824, -1073741823, 0, -1};
  if (rarely(in, 6)) return in.PickValueInArray(kOdd);
  const long long t = static_cast<long long>(in.ConsumeIntegralInRange<int>(-3, 12)) * std::max(period, 1) +
                      in.ConsumeIntegralInRange<int>(-2, 2);
  return static_cast<int>(std::clamp<long long>(t, INT_MIN, INT_MAX));
}

void init(FuzzedDataProvider& in, Handles& handles, Host& host, int& period) {
  const int width = drawSize(in, 20);
  const int height = drawSize(in, 20);
  static constexpr int kDepths[] = {1, 2, 1, 2, 0, 3, -1};
  const int depth = in.PickValueInArray(kDepths);
  const int framePeriod = rarely(in, 4) ? drawSize(in, 4) : in.ConsumeIntegralInRange(1, 40);
  const int tolerance = rarely(in, 4) ? drawSize(in, 4) : in.ConsumeIntegralInRange(0, 20);
  const bool nullFetch = rarely(in, 8);
  const bool nullProgress = rarely(in, 4);
  const bool refused = width < 1 || height < 1 || framePeriod < 1 || (depth != 1 && depth != 2) ||
                       width > INT_MAX / 64;
  // Frames the engine may legitimately allocate but that are too big for quick iterations are not asked for.
  if (!refused && static_cast<long long>(width) * height > kMaxFramePixels) return;
  host.fetches = 0;
  EngineHandle* h = qvRez2XInit(nullFetch ? nullptr : fetch, nullProgress ? nullptr : progress, &host, framePeriod,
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
  handles.liveId = depth == 1 ? QV_ENGINE_REZ2X_8BIT : QV_ENGINE_REZ2X_16BIT;
  host.width = width;
  host.height = height;
  host.sampleBytes = depth;
  period = framePeriod;
  FUZZ_CHECK(ObjGetId(h) == handles.liveId && ObjIsValid(h, handles.liveId) == 1);
}

void param(FuzzedDataProvider& in, Handles& handles, int& period) {
  EngineHandle* h = rarely(in, 8) ? handles.foreign(in) : handles.live;
  const int newPeriod = rarely(in, 4) ? drawSize(in, 40) : period;
  const float p0 = drawFloat(in, 0.0f, 6.0f), p1 = drawFloat(in, 0.0f, 6.0f), p2 = drawFloat(in, 0.0f, 1.0f);
  const float p3 = drawFloat(in, 0.0f, 3.0f), p4 = drawFloat(in, 0.0f, 3.0f);
  const int p5 = in.ConsumeIntegralInRange<int>(-1, 8), p6 = in.ConsumeIntegralInRange<int>(-1, 5);
  const int p7 = rarely(in, 8) ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(0, 2);
  const int p8 = rarely(in, 4) ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(0, 9);
  const int rc = qvRez2XParam(h, newPeriod, p0, p1, p2, p3, p4, p5, p6, p7, p8);
  if (h == nullptr || h != handles.live) {
    FUZZ_CHECK(rc == QV_ENGINE_BAD_HANDLE);
    return;
  }
  const bool finite = std::isfinite(p0) && std::isfinite(p1) && std::isfinite(p2) && std::isfinite(p3) &&
                      std::isfinite(p4);
  FUZZ_CHECK(rc == (finite ? 0 : QV_ENGINE_FAILED));
  if (finite && newPeriod >= 1) period = newPeriod;
}

void proc(FuzzedDataProvider& in, Handles& handles, Host& host, int period) {
  EngineHandle* h = rarely(in, 8) ? handles.foreign(in) : handles.live;
  const int time = drawTime(in, period);
  const bool full = !in.ConsumeBool();
  const int width = full ? 2 * host.width : drawSize(in, 2 * std::max(host.width, 1) + 4);
  const int height = full ? 2 * host.height : drawSize(in, 2 * std::max(host.height, 1) + 4);
  const long long pixelBytes = 4LL * host.sampleBytes;
  const int stride = drawStride(in, pixelBytes * width);
  const bool odd = host.sampleBytes == 2 && rarely(in, 8);
  const bool nullDst = rarely(in, 16);
  host.stopAt = rarely(in, 8) ? in.ConsumeIntegralInRange<int>(0, 20) : -1;
  static constexpr int kStops[] = {1, 2048, -5, 777};
  host.stopValue = in.PickValueInArray(kStops);
  host.progressCalls = 0;
  host.fetches = 0;

  const bool live = h != nullptr && h == handles.live;
  const long long absStride = std::llabs(static_cast<long long>(stride));
  const bool badBuffer = nullDst || width < 1 || height < 1 || absStride < pixelBytes * width ||
                         (host.sampleBytes == 2 && (odd || (stride & 1) != 0));
  HostImage dst(in, pixelBytes * width + (odd ? 1 : 0), height, stride, kCap);
  if (live && !badBuffer && !dst.sensible()) return;
  std::uint8_t* pixels = nullDst ? nullptr : dst.buffer.first() + (odd ? 1 : 0);

  const int rc = qvRez2XProc(h, &host, time, pixels, stride, width, height);
  if (std::getenv("FUZZ_VERBOSE") != nullptr)
    std::fprintf(stderr, "proc live %d time %d %dx%d stride %d fetches %d progress %d rc %d\n", live, time, width,
                 height, stride, host.fetches, host.progressCalls, rc);
  if (!live) {
    FUZZ_CHECK(rc == QV_ENGINE_BAD_HANDLE && host.fetches == 0);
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
  }
  FUZZ_CHECK(dst.buffer.unchanged());
}

void release(FuzzedDataProvider& in, Handles& handles) {
  if (in.ConsumeBool() && handles.live != nullptr) {
    FUZZ_CHECK(ObjFree(handles.live) == 1);
    handles.released.push_back(handles.live);
    handles.live = nullptr;
    return;
  }
  EngineHandle* h = handles.foreign(in);
  FUZZ_CHECK(ObjGetId(h) == 0 && ObjIsValid(h, in.ConsumeIntegral<int>()) == 0);
  qvRez2XClearCache(h);
  FUZZ_CHECK(ObjFree(h) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Host host;
  host.in = &in;
  Handles handles;
  int period = 1;
  const int calls = in.ConsumeIntegralInRange<int>(1, 8);
  for (int i = 0; i < calls && in.remaining_bytes() > 0; ++i) {
    switch (handles.live == nullptr ? 0 : in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: init(in, handles, host, period); break;
      case 1:
      case 2: param(in, handles, period); break;
      case 3: qvRez2XClearCache(handles.live); break;
      case 4: release(in, handles); break;
      default: proc(in, handles, host, period); break;
    }
  }
  if (handles.live != nullptr) FUZZ_CHECK(ObjFree(handles.live) == 1);
  return 0;
}
