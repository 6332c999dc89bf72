// The one place where exceptions stop: every exported function and engine entry point runs its body through
// guardedCall, which maps whatever escapes (int codes, MemoryException, bad_alloc, anything) and any deferred
// destructor failure to the function's documented failure result (a status, or a null handle), tracing the code
// when tracing is on.
#pragma once

#include <new>

#include "foundation/errors.h"
#include "foundation/exceptions.h"
#include "foundation/trace.h"

namespace rk {

// A null name traces nothing (entry points that write no trace).
template <class Result, class Body>
Result guardedCall(const char* name, Result failureStatus, Body&& body) noexcept {
  try {
    const Result result = body();
    if (const int deferred = takeDeferredError(); deferred != 0) {
      if (name != nullptr) traceInt(name, deferred);
      return failureStatus;
    }
    return result;
  } catch (int code) {
    if (name != nullptr) traceInt(name, code);
  } catch (const BException& e) {
    if (name != nullptr) traceText(name, e.what());
  } catch (const std::bad_alloc&) {
    if (name != nullptr) traceText(name, "out of memory");
  } catch (...) {
    if (name != nullptr) traceText(name, "unknown exception");
  }
  takeDeferredError();
  return failureStatus;
}

}  // namespace rk
