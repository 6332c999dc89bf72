#include "rkdll/src/engines/engine_handle.h"

#include <atomic>
#include <cstdint>

#include "foundation/live_registry.h"
#include "foundation/trace.h"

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

// Frees the record of a handle that has left the registry (its fields zeroed first).
void freeRecord(EngineHandle* h) {
  gLiveHandles.fetch_sub(1, std::memory_order_relaxed);
  h->typeId = 0;
  h->context = nullptr;
  delete h;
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
  // Registered: the handle owns the context from here on (a failed registration left it with `context`).
  static_cast<void>(context.release());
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
    // The handle is looked at and taken out of the registry in one step: of two frees racing on one handle, only
    // one finds it. A type id outside the table leaves the handle as it was.
    EngineContext* context = nullptr;
    const bool taken = handleRegistry().removeIf(h, [&](const EngineHandle* live) {
      if (live->context == nullptr) return true;
      if (!knownEngineType(live->typeId)) return false;
      context = static_cast<EngineContext*>(live->context);
      return true;
    });
    if (taken) {
      freeRecord(h);
      delete context;
      result = context != nullptr ? 1 : 0;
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
