// A fake distributor for tests: the program LxFakeDistributor serves the distributor's class
// (ILxDevControl2Itf) on the test's private bus, started by activation like the real one, and
// appends every take and lock/protect request it receives to a journal the test reads back.
//   GetXPTForDsts: destination device 39 is fed by source device 3 on virtual level 1 over a
//   tieline (sLxTLSuccess); device 40 answers sLxRouterOffline; any other sLxInvalidDevice.
//   TakeByMode: per-take status 0; destination device 60 fails at the COM level (E_FAIL).
//   SetLockProtect: overall 0. GetLockProtectInfo: locked by user 5.
//   TakeByMode and SetLockProtect for destination device 41 are refused: S_OK, overall
//   sLxDstLocked, no per-item status.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "Interfaces/ItfSupport.h"
#include "Interfaces/LxDistributorCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Paths/InstallPaths.h"

namespace fake_distributor {

inline constexpr const char* kProgramName = "LxFakeDistributor";
// The distributor's class, served by this program instead.
inline constexpr lx::CoClassInfo kClass{
    kLxDistributorItfClass.name, kLxDistributorItfClass.clsid, kLxDistributorItfClass.progId,
    kLxDistributorItfClass.versionIndependentProgId, kLxDistributorItfClass.appId, "", kProgramName};

inline constexpr std::int32_t kTielineDst = 39;
inline constexpr std::int32_t kOfflineDst = 40;
inline constexpr std::int32_t kFailingDst = 60;
inline constexpr std::int32_t kRefusingDst = 41;
inline constexpr std::int32_t kSource = 3;
inline constexpr std::int32_t kLockOwner = 5;

inline std::string JournalPath() { return lx::InstallRoot() + "/run/LxFakeDistributor.journal"; }

inline lx::bus::LocalServer Registrar() { return lx::bus::LocalServer(kProgramName, {{&kClass, "LxDistributorItf Class", nullptr}}); }

// Every request line received so far.
inline std::vector<std::string> Journal() {
  std::vector<std::string> lines;
  std::ifstream in(JournalPath());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace fake_distributor
