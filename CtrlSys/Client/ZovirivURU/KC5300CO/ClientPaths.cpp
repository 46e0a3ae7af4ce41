#include "ClientPaths.h"

#include "ClientLog.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/SystemPath.h"

namespace lx::kc5300 {

// A user whose own folder cannot be made works in the workstation's shared one rather than in
// none, where nothing of his could be saved.
const std::string& GetClientSystemPath(int kind, bool noFallback) {
  SetPerUserLocalPath(true);
  const std::string& path = GetSystemPath(kind, noFallback);
  if (!path.empty() || kind != kLxPathUserLocal || noFallback) return path;
  SetPerUserLocalPath(false);
  const std::string& shared = GetSystemPath(kind, noFallback);
  Log(llmLxWarnings, "The user's own user-local folder could not be made; using the shared one, " + shared + ".");
  return shared;
}

std::uint32_t ReadZovirivURUUseLogin() { return ReadCtrlSysConfigDword("ZovirivURUUseLogin"); }

}  // namespace lx::kc5300
