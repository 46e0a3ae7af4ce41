// The in-process server KC5300CO: its class object entry point and its self-registration. The
// classes have no threading model: a host creates them on its user-interface thread and calls
// them there only.
#include <array>

#include "LxAppConfigInfo.h"
#include "LxControlModel.h"
#include "LxSalvoMgr.h"
#include "Platform/Com/InprocRegistration.h"

namespace {

const std::array<lx::ClassRegistration, 3>& Registrations() {
  static const std::array<lx::ClassRegistration, 3> regs{
      lx::InprocRegistrationOf(kLxControlModelClass, ""),
      lx::InprocRegistrationOf(kLxSalvoMgrClass, ""),
      lx::InprocRegistrationOf(kLxAppConfigInfoClass, ""),
  };
  return regs;
}

}  // namespace

LX_PLUGIN_CLASSES({CLSID_LxControlModel, kLxControlModelClass.progId, &lx::CreateComInstance<CLxControlModel>},
                  {CLSID_LxSalvoMgr, kLxSalvoMgrClass.progId, &lx::CreateComInstance<CLxSalvoMgr>},
                  {CLSID_LxAppConfigInfo, kLxAppConfigInfoClass.progId, &lx::CreateComInstance<CLxAppConfigInfo>})

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return lx::RegisterInprocClasses(Registrations(), reinterpret_cast<const void*>(&Registrations));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return lx::UnregisterClasses(Registrations());
}
