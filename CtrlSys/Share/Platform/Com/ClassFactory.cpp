#include "Platform/Com/ClassFactory.h"

namespace lx {
namespace {

std::atomic<long> g_serverLocks{0};

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(CreateInstanceFn create) : m_create(create) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return m_create(outer, riid, ppv);
  }

  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      ++g_serverLocks;
    } else {
      --g_serverLocks;
    }
    return S_OK;
  }

 private:
  CreateInstanceFn m_create;
};

}  // namespace

HRESULT GetClassFactory(CreateInstanceFn create, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  try {
    return MakeComObject<ClassFactory>(create)->QueryInterface(riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

long GetServerLockCount() { return g_serverLocks.load(); }

}  // namespace lx
