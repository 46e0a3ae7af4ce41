// The in-process server LxNotifyMgrObj: the class objects of the manager and its two shims, and
// their self-registration.
#include <dlfcn.h>

#include <array>

#include "LxNotifyMgrObj/LxNotifyMgr.h"
#include "LxNotifyMgrObj/LxNotifyShims.h"
#include "Platform/Com/Activation.h"

namespace {

// Only the threading model differs by caller; the display name is derived, a class named X being
// registered as "X Class".
lx::ClassRegistration RegistrationOf(const lx::CoClassInfo& info, const char* threadingModel) {
  return lx::ClassRegistration{info.clsid, std::string(info.name) + " Class", info.progId,
                               info.versionIndependentProgId, threadingModel, GUID_NULL};
}

// A function-local static is built on first use, once even with several threads, so it does not
// depend on the order in which globals are initialised.
const std::array<lx::ClassRegistration, 3>& Registrations() {
  static const std::array<lx::ClassRegistration, 3> regs{
      RegistrationOf(kLxNotifyMgrClass, "Both"),
      RegistrationOf(kLxDllDevNotifyShimClass, "Apartment"),
      RegistrationOf(kLxDllRtrNotifyShimClass, "Both"),
  };
  return regs;
}

// The absolute path of this shared object, or "" when the loader does not say.
std::string OwnPath() {
  Dl_info info{};
  // Any address inside this library would do for the lookup; dladdr answers 0 when it finds no
  // object for it.
  if (dladdr(reinterpret_cast<void*>(&OwnPath), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace

LX_PLUGIN_CLASSES({CLSID_LxNotifyMgr, kLxNotifyMgrClass.progId, &lx::CreateComInstance<CLxNotifyMgr>},
                  {CLSID_LxDllDevNotifyShim, kLxDllDevNotifyShimClass.progId,
                   &lx::CreateComInstance<CLxDllDevNotifyShim>},
                  {CLSID_LxDllRtrNotifyShim, kLxDllRtrNotifyShimClass.progId,
                   &lx::CreateComInstance<CLxDllRtrNotifyShim>})

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  const std::string path = OwnPath();
  if (path.empty()) return E_FAIL;
  // Stops at the first failure: if the second class fails, the first stays registered and the
  // third is not tried.
  for (const lx::ClassRegistration& reg : Registrations()) {
    HRESULT hr = lx::RegisterInprocClass(reg, path);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  HRESULT result = S_OK;
  // Goes on after a failure so that the other classes are still removed; if the first and third
  // fail, the third's code is returned.
  for (const lx::ClassRegistration& reg : Registrations()) {
    HRESULT hr = lx::UnregisterClass(reg);
    if (FAILED(hr)) result = hr;
  }
  return result;
}
