#include "rkdll/src/engines/engine_handle.h"

#include <atomic>
#include <cstdint>

#include "rkdll/src/foundation/live_registry.h"
#include "rkdll/src/foundation/trace.h"

namespace rk {

namespace {

LiveRegistry<EngineHandle>& handleRegistry() {
  static LiveRegistry<EngineHandle> registry;
  return registry;
}

std::atomic<long> gLiveHandles{0};

// Registers a handle the caller has built; on failure the handle is freed and the exception passes.
EngineHandle* publish(std::unique_ptr<EngineHandle> handle) {
  handleRegistry().add(handle.get());
  gLiveHandles.fetch_add(1, std::memory_order_relaxed);
  return handle.release();
}

// Unregisters a live handle and frees its record (its fields zeroed first); false when it was not live.
bool retire(EngineHandle* h) {
  if (!handleRegistry().remove(h)) return false;
  gLiveHandles.fetch_sub(1, std::memory_order_relaxed);
  h->typeId = 0;
  h->context = nullptr;
  delete h;
  return true;
}

}  // namespace

bool knownEngineType(int typeId) {
  switch (typeId) {
    case kEngineDeint8u:
    case kEngineDeint16s:
    case kEngineRez2X8u:
    case kEngineRez2X16s:
    case kEngineRezDI2X8u:
    case kEngineRezDI2X16s:
      return true;
    default:
      return false;
  }
}

EngineHandle* publishEngine(int typeId, std::unique_ptr<EngineContext> context) {
  auto handle = std::make_unique<EngineHandle>(EngineHandle{typeId, context.get()});
  EngineHandle* h = publish(std::move(handle));
  context.release();
  return h;
}

EngineContext* engineContext(const EngineHandle* h, int id8u, int id16s, bool* is16s) {
  if (!handleRegistry().contains(h) || h->context == nullptr) return nullptr;
  if (h->typeId != id8u && h->typeId != id16s) return nullptr;
  *is16s = h->typeId == id16s;
  return static_cast<EngineContext*>(h->context);
}

int objFree(EngineHandle* h) {
  int result = 0;
  try {
    if (handleRegistry().contains(h)) {
      if (h->context == nullptr) {
        retire(h);
      } else if (knownEngineType(h->typeId)) {
        // The record goes first, so that no lookup finds a handle whose context is being taken apart.
        auto* context = static_cast<EngineContext*>(h->context);
        if (retire(h)) {
          delete context;
          result = 1;
        }
      }
    }
  } catch (...) {
    traceHex("F: qvObjFree trapped! data_p=", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(h)));
    result = 0;
  }
  traceInt("F: ObjFree  rc=", result);
  return result;
}

int objIsValid(const EngineHandle* h, int typeId) {
  traceInt("F: ObjIsValid  id=", typeId);
  const int result = handleRegistry().contains(h) && h->context != nullptr && h->typeId == typeId ? 1 : 0;
  traceInt("F: ObjIsValid  rc=", result);
  return result;
}

int objGetId(const EngineHandle* h) {
  const int result = handleRegistry().contains(h) && h->context != nullptr ? h->typeId : 0;
  traceInt("F: ObjGetId  rc=", result);
  return result;
}

namespace hooks {

long liveEngineHandles() {
  return gLiveHandles.load(std::memory_order_relaxed);
}

EngineHandle* publishEmptyHandle(int typeId) {
  return publish(std::make_unique<EngineHandle>(EngineHandle{typeId, nullptr}));
}

}  // namespace hooks

}  // namespace rk
