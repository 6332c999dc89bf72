// The one place where exceptions stop: every exported function and engine entry point runs its body through
// guardedCall, which maps whatever escapes (int codes, MemoryException, bad_alloc, anything) and any deferred
// destructor failure to the function's documented failure result (a status, or a null handle), tracing the code
// when tracing is on.
#pragma once

#include <new>

#include "rkdll/src/foundation/errors.h"
#include "rkdll/src/foundation/exceptions.h"
#include "rkdll/src/foundation/trace.h"

namespace rk {

template <class Result, class Body>
Result guardedCall(const char* name, Result failureStatus, Body&& body) noexcept {
  try {
    const Result result = body();
    if (const int deferred = takeDeferredError(); deferred != 0) {
      traceInt(name, deferred);
      return failureStatus;
    }
    return result;
  } catch (int code) {
    traceInt(name, code);
  } catch (const BException& e) {
    traceText(name, e.what());
  } catch (const std::bad_alloc&) {
    traceText(name, "out of memory");
  } catch (...) {
    traceText(name, "unknown exception");
  }
  takeDeferredError();
  return failureStatus;
}

}  // namespace rk
