#include "ClientPaths.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/SystemPath.h"

namespace lx::kc5300 {

const std::string& GetClientSystemPath(int kind, bool noFallback) {
  SetPerUserLocalPath(true);
  return GetSystemPath(kind, noFallback);
}

std::uint32_t ReadZovirivURUUseLogin() { return ReadCtrlSysConfigDword("ZovirivURUUseLogin"); }

}  // namespace lx::kc5300
