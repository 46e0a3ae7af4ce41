// IClassFactory, the object that creates instances of one class, and the pieces that build one
// from a creation function.
#pragma once

#include <atomic>
#include <new>

#include "Platform/Com/Unknown.h"

using BOOL = int;

struct IClassFactory : IUnknown {
  static constexpr IID kIid = lx::Guid("{00000001-0000-0000-C000-000000000046}");
  using Base = IUnknown;

  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;
};

namespace lx {

// Creates an object of one class and hands out its interface riid.
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// The creation function of a ComObject class T with a default constructor. Aggregation is
// refused (CLASS_E_NOAGGREGATION); an allocation failure answers E_OUTOFMEMORY.
template <class T>
HRESULT CreateComInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  try {
    ComPtr<T> object = MakeComObject<T>();
    return object->QueryInterface(riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// One class a program or plug-in serves.
struct ClassEntry {
  CLSID clsid;
  const char* progId;  // may be null
  CreateInstanceFn create;
};

// Hands out (riid) a class factory that calls `create`.
HRESULT GetClassFactory(CreateInstanceFn create, REFIID riid, void** ppv);

// The number of LockServer(TRUE) calls not yet undone, over all class factories of the process:
// a server stays up while it is above 0.
long GetServerLockCount();

}  // namespace lx
