// The catch-all of the library's COM entry points: an exception never leaves an object; it is
// logged with what it said ("Caught an exception in <method>(): <what>") and the call answers
// E_FAIL (E_OUTOFMEMORY when memory ran out).
#pragma once

#include <new>

#include "ClientLog.h"
#include "Platform/Com/HResult.h"

namespace lx::kc5300 {

template <class Body>
HRESULT Guarded(const char* method, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    LogCaughtException(method);
    return E_OUTOFMEMORY;
  } catch (...) {
    LogCaughtException(method);
    return E_FAIL;
  }
}

}  // namespace lx::kc5300
