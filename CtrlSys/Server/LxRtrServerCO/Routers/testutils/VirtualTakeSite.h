// The router server's take operations on one router of the virtual router plug-in, whose level
// (or two, each its own file) keeps its crosspoints on disk (in the saved-state folder of the
// install roots the process was given), its ports wired one device each: what the take kill
// test's driver takes on and the tests read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>
#include <thread>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPolling.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "Platform/Com/Activation.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerOperationsImpl.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"

namespace virtual_take {

inline constexpr std::int32_t kRouter = 1;
inline constexpr std::int32_t kLevelID = 31;
inline constexpr std::int32_t kVirtualLevel = 1;
// The second level of a site that has two.
inline constexpr std::int32_t kSecondLevelID = 32;
inline constexpr std::int32_t kSecondVirtualLevel = 2;
inline constexpr std::int32_t kPorts = 32;
// The user of the locks and protects.
inline constexpr std::int32_t kUser = 5;
// The signal type of a virtual router's level kept on disk.
inline constexpr std::int32_t kPersistentSignalType = 1;

inline std::int32_t DestinationDevice(std::int32_t output) { return 1000 + output; }
inline std::int32_t SourceDevice(std::int32_t input) { return 2000 + input; }

// The level as the plug-in is given it, for reading its files back.
inline LxPhysLvlInfo3 PluginLevel() {
  LxPhysLvlInfo3 info{};
  info.lLvlID = kLevelID;
  info.lLvlNum = kVirtualLevel;
  info.lInputStart = info.lOutputStart = 1;
  info.lInputEnd = info.lOutputEnd = kPorts;
  info.lSignalType = kPersistentSignalType;
  return info;
}

// The number of virtual outputs (and inputs) of a site that has them, after the kPorts physical
// ones: crosspoints only the server holds, in its own saved file when that is used.
inline constexpr std::int32_t kVirtualPorts = 16;

class Site {
 public:
  // `levels`: 1, or 2 for a second level (kSecondLevelID) beside the first; `virtualPorts`
  // virtual outputs and inputs on each, their devices numbered on from the physical ports'.
  explicit Site(int levels = 1, std::int32_t virtualPorts = 0)
      : m_levels(levels),
        m_virtualPorts(virtualPorts),
        m_cp(kRouter, "", "virtual takes", lxrpVirtual, &m_cpLog),
        m_router(kRouter, nullptr, &m_controller) {}
  ~Site() { m_router.Shutdown(); }

  // Loads the plug-in (`plugin`, its shared object) and starts the router; true once it is online.
  bool Start(const char* plugin) {
    if (FAILED(lx::RegisterPluginLibrary(plugin)) || m_cp.Initialize(llmLxErrors) != sLxSuccess) return false;
    CRtrServerRouters::ConnectSaves(m_server);
    m_router.SetPrimaryControlPoint(&m_cp);
    m_cp.AddRouter(&m_router);
    const std::pair<std::int32_t, std::int32_t> levels[] = {{kLevelID, kVirtualLevel},
                                                            {kSecondLevelID, kSecondVirtualLevel}};
    std::vector<std::pair<std::int32_t, RtrLvlConfig>> configs;
    for (int n = 0; n < m_levels; ++n) {
      RtrLvlConfig config = rtr_testing::SmallLevel(kRouter, levels[n].second, kPorts, m_virtualPorts);
      config.signalType = kPersistentSignalType;
      configs.emplace_back(levels[n].first, config);
    }
    if (m_router.InitializeFromConfig("virtual", configs, &m_sink, nullptr, nullptr) != sLxSuccess) return false;
    for (int n = 0; n < m_levels; ++n) {
      CRtrPhysLvl* level = m_router.GetPhysLvlByID(levels[n].first);
      for (std::int32_t port = 1; port <= kPorts + m_virtualPorts; ++port) {
        m_server.DeviceLookup().AddDst({DestinationDevice(port), levels[n].second}, {level, port});
        m_server.DeviceLookup().AddSrc({SourceDevice(port), levels[n].second}, {level, port});
      }
    }
    for (int i = 0; i < 1000; ++i) {
      RtrObjStatus status;
      if (m_router.GetRtrObjStatus(status) == sLxSuccess && status.online) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // One take by device of `input` to `output` (a chop from the output's input when `chop`): the
  // entry's status in the server's answer.
  LxStatus Take(std::int32_t input, std::int32_t output, bool chop = false) {
    std::vector<LxStatus> statuses;
    LxDevTakeDataWithRtrID2 take{kRouter, {kVirtualLevel, SourceDevice(input), kVirtualLevel, tmLxAutomatic, {}}};
    take.oDevTakeData.oTakeFlags.cChop = chop ? 1 : 0;
    m_operations.TakeByMode(0, DestinationDevice(output), {take}, &statuses);
    return statuses.size() == 1 ? statuses[0] : sLxUnknownSWError;
  }
  // One request taking `input` to `output` on both levels of a site that has two: the entries'
  // statuses, the first level's first.
  std::vector<LxStatus> TakeOnBothLevels(std::int32_t input, std::int32_t output) {
    std::vector<LxStatus> statuses;
    std::vector<LxDevTakeDataWithRtrID2> takes;
    for (const std::int32_t level : {kVirtualLevel, kSecondVirtualLevel}) {
      takes.push_back({kRouter, {level, SourceDevice(input), level, tmLxAutomatic, {}}});
    }
    m_operations.TakeByMode(0, DestinationDevice(output), takes, &statuses);
    return statuses;
  }

  // A lock, protect or release of `output` by its destination device, answered as the server
  // object answers it: the entry's status.
  LxStatus SetLPR(std::int32_t output, LxLockProtRel operation) {
    std::vector<LxStatus> statuses;
    const LxLPRSetData data{DestinationDevice(output), kVirtualLevel, operation, ddLxDestination};
    m_operations.SetDevLPR(kUser, {LxSetDevLPRWithRtrID{kRouter, data}}, &statuses);
    m_server.AnswerLockStateSaves(&statuses);
    return statuses.size() == 1 ? statuses[0] : sLxUnknownSWError;
  }
  // The lock/protect state `output` is held in.
  LxLockProtRel HeldLPR(std::int32_t output) {
    LxLPR lpr{lprLxRelease, 0};
    Level().GetOutputPort(output)->GetLPR(lpr);
    return lpr.eState;
  }

  CRtrPhysLvl& Level(std::int32_t levelID = kLevelID) { return *m_router.GetPhysLvlByID(levelID); }
  CRtrServer& Server() { return m_server; }
  // The changes the level's ports told, as its subscribers hear them.
  const rtr_testing::FakePortChangeSink& Changes() const { return m_sink; }

 private:
  const int m_levels;
  const std::int32_t m_virtualPorts;
  rtr_testing::FakeControllerState m_controller;
  rtr_testing::FakePortChangeSink m_sink;
  CLogFileManager2 m_cpLog;
  CRtrControlPt m_cp;
  CRtrWithSingleLvlControl m_router;
  CRtrServer m_server;
  CRtrServerRouters m_routers{&m_controller};
  CRtrServerOperationsImpl m_operations{m_server, m_routers};
};

}  // namespace virtual_take
