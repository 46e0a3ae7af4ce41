#include "Platform/Com/InprocRegistration.h"

#include <dlfcn.h>

namespace lx {

ClassRegistration InprocRegistrationOf(const CoClassInfo& info, const char* threadingModel) {
  return ClassRegistration{info.clsid, std::string(info.name) + " Class", info.progId, info.versionIndependentProgId,
                           threadingModel, GUID_NULL};
}

std::string ModulePathOf(const void* addressInModule) {
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

HRESULT RegisterInprocClasses(std::span<const ClassRegistration> classes, const void* addressInModule) {
  const std::string path = ModulePathOf(addressInModule);
  if (path.empty()) return E_FAIL;
  for (const ClassRegistration& reg : classes) {
    if (const HRESULT hr = RegisterInprocClass(reg, path); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnregisterClasses(std::span<const ClassRegistration> classes) {
  HRESULT result = S_OK;
  for (const ClassRegistration& reg : classes) {
    if (const HRESULT hr = UnregisterClass(reg); FAILED(hr)) result = hr;
  }
  return result;
}

}  // namespace lx
