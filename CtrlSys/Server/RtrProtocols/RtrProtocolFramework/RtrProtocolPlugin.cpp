/*
 * Serves and registers the classes listed in a plug-in's table. Class lookup and registration walk
 * the same table, and registration also needs the module's own file path, which the dynamic loader
 * finds from an address inside the module.
 */
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

#include <dlfcn.h>

#include <string>

#include "Platform/Com/Activation.h"

namespace lx::rtrprotocol {
namespace {

// Every plug-in class may be called from any thread of the router server.
constexpr const char* kThreadingModel = "Free";

ClassRegistration RegistrationOf(const CoClassInfo& info) {
  return ClassRegistration{info.clsid, std::string(info.name) + " Class", info.progId,
                           info.versionIndependentProgId, kThreadingModel, GUID_NULL};
}

std::string ModulePath(const void* addressInModule) {
  Dl_info module{};
  // dladdr returns 0 on failure; the empty path then makes registration fail before any class is
  // written.
  if (dladdr(addressInModule, &module) == 0 || module.dli_fname == nullptr) return {};
  return module.dli_fname;
}

}  // namespace

HRESULT GetPluginClassObject(std::span<const PluginClass> classes, REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (const PluginClass& entry : classes) {
    if (entry.info->clsid == clsid) return GetClassFactory(entry.create, riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterPluginClasses(std::span<const PluginClass> classes, const void* addressInModule) {
  const std::string path = ModulePath(addressInModule);
  if (path.empty()) return E_FAIL;
  for (const PluginClass& entry : classes) {
    const HRESULT hr = RegisterInprocClass(RegistrationOf(*entry.info), path);
    // Stops at the first failure; classes registered before it stay registered.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnregisterPluginClasses(std::span<const PluginClass> classes) {
  HRESULT result = S_OK;
  for (const PluginClass& entry : classes) {
    const HRESULT hr = UnregisterClass(RegistrationOf(*entry.info));
    // Unlike registration, carries on so that one failure does not leave the remaining classes
    // registered; the last failure is what the caller gets.
    if (FAILED(hr)) result = hr;
  }
  return result;
}

}  // namespace lx::rtrprotocol
