// The in-process server LxLocalDBObj: its class object entry point and its self-registration.
#include <dlfcn.h>

#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Activation.h"

namespace {

const lx::ClassRegistration& Registration() {
  static const lx::ClassRegistration reg{CLSID_LxLocalDB, "LxLocalDB Class", kLxLocalDBClass.progId,
                                         kLxLocalDBClass.versionIndependentProgId, "Both", GUID_NULL};
  return reg;
}

// The absolute path of this shared object, or "" when the loader does not say.
std::string OwnPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnPath), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace

LX_PLUGIN_CLASSES({CLSID_LxLocalDB, kLxLocalDBClass.progId, &lx::CreateComInstance<CLxLocalDB>})

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  const std::string path = OwnPath();
  if (path.empty()) return E_FAIL;
  return lx::RegisterInprocClass(Registration(), path);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return lx::UnregisterClass(Registration());
}
