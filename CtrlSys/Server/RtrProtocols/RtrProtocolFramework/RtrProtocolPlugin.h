// The entry points of a plug-in module: its class objects for CoCreateInstance (LxGetClassObject)
// and its self-registration (DllRegisterServer, DllUnregisterServer: InprocServer32 = the module's
// path, threading model Free, ProgIDs "<plug-in file>.<class>.1" and "<plug-in file>.<class>").
// One line in the plug-in's module source writes all three:
//   LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolVirtualImplClass, &lx::CreateComInstance<CLxRtrProtocolVirtualImpl>})
#pragma once

#include <span>

#include "Interfaces/ItfSupport.h"
#include "Platform/Com/ClassFactory.h"

namespace lx::rtrprotocol {

// One class a plug-in serves.
struct PluginClass {
  const CoClassInfo* info;
  CreateInstanceFn create;
};

// The class factory of `clsid`, CLASS_E_CLASSNOTAVAILABLE when the plug-in does not serve it.
HRESULT GetPluginClassObject(std::span<const PluginClass> classes, REFCLSID clsid, REFIID riid, void** ppv);
// Registers every class with the path of the module that holds `addressInModule`.
HRESULT RegisterPluginClasses(std::span<const PluginClass> classes, const void* addressInModule);
HRESULT UnregisterPluginClasses(std::span<const PluginClass> classes);

}  // namespace lx::rtrprotocol

#define LX_RTR_PROTOCOL_PLUGIN(...)                                                                        \
  namespace {                                                                                              \
  const ::lx::rtrprotocol::PluginClass kLxRtrProtocolPluginClasses[] = {__VA_ARGS__};                      \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) HRESULT LxGetClassObject(REFCLSID clsid, REFIID riid,  \
                                                                               void** ppv) {               \
    return ::lx::rtrprotocol::GetPluginClassObject(kLxRtrProtocolPluginClasses, clsid, riid, ppv);         \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                         \
    return ::lx::rtrprotocol::RegisterPluginClasses(kLxRtrProtocolPluginClasses,                           \
                                                    reinterpret_cast<const void*>(&DllRegisterServer));   \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                       \
    return ::lx::rtrprotocol::UnregisterPluginClasses(kLxRtrProtocolPluginClasses);                        \
  }
