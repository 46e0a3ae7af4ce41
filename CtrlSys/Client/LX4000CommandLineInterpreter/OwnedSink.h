// COwnedSink<Itf>: the IUnknown part of a notification sink that the run owns (a command, or
// the command line's free-source monitor) and that cancels its registrations before it goes:
// not reference counted, it answers for IUnknown and Itf.
#pragma once

#include "Platform/Com/Unknown.h"

namespace lx::cli {

template <class Itf>
class COwnedSink : public Itf {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IUnknown::kIid && riid != Itf::kIid) return E_NOINTERFACE;
    *ppv = static_cast<Itf*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

}  // namespace lx::cli
