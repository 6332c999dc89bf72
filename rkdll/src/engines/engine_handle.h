// Engine handles: what a host holds for a video engine. A handle is made by an engine's Init call around the
// engine's context and registered as live; every other call looks the handle up first, so a handle this library
// did not make, or one already freed, is refused without being read. ObjFree releases any engine kind through its
// context's destructor.
#pragma once

#include <memory>

#include "qvrestore.h"

// Opaque to hosts (the public header declares it at global scope).
struct EngineHandle {
  int typeId;     // the engine kind and sample type
  void* context;  // the engine's rk::EngineContext, or null
};

namespace rk {

enum EngineTypeId : int {
  kEngineDeint8u = QV_ENGINE_DEINT_8BIT,
  kEngineDeint16s = QV_ENGINE_DEINT_16BIT,
  kEngineRez2X8u = QV_ENGINE_REZ2X_8BIT,
  kEngineRez2X16s = QV_ENGINE_REZ2X_16BIT,
  kEngineRezDI2X8u = QV_ENGINE_REZDI2X_8BIT,
  kEngineRezDI2X16s = QV_ENGINE_REZDI2X_16BIT
};

// Whether a type id names one of the six engines.
bool knownEngineType(int typeId);

// The context of every engine kind: it owns the engine's frames, lists, dependency objects and parameters, and
// releases them all in its destructor, which is the engine's deleter.
class EngineContext {
 public:
  EngineContext() = default;
  virtual ~EngineContext() = default;
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;
};

// Makes a handle {typeId, context} for a complete context and registers it; the handle owns the context from
// then on. On failure (bad_alloc) nothing is kept: the context is freed with everything it owns.
EngineHandle* publishEngine(int typeId, std::unique_ptr<EngineContext> context);

// The context of a live handle whose type id is `id8u` or `id16s`, or null (not live, another kind, no
// context). `is16s` tells which of the two it is.
EngineContext* engineContext(const EngineHandle* h, int id8u, int id16s, bool* is16s);

// ObjFree: a live handle with a known type id loses its context (released with everything it owns) and is
// freed: 1. A live handle without a context is freed too: 0. Anything else is left alone: 0. Traces the result.
int objFree(EngineHandle* h);
// ObjIsValid: 1 when h is live, has a context and carries typeId; else 0. Traces the id asked for and the result.
int objIsValid(const EngineHandle* h, int typeId);
// ObjGetId: the type id of a live handle with a context, else 0. Traces the result.
int objGetId(const EngineHandle* h);

namespace hooks {
// Engine handles live now.
long liveEngineHandles();
// Makes a live handle around a null context with the given type id (the state an Init left when its context
// could not be had), for tests of the handle calls.
EngineHandle* publishEmptyHandle(int typeId);
}  // namespace hooks

}  // namespace rk
