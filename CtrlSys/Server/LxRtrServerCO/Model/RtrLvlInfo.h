// The part of a physical level that its ports share: its identity, its ranges, where its
// lock/protect states are kept, its validity and the router state, with the readiness checks
// and lock/protect location rules built on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Interfaces/LxRtrProtocol.h"
#include "Interfaces/LxTypes.h"

class CLogFileManager2;
class CRtrState;

// The control card types whose routers report every status change twice.
bool IsDoubleReportingCard(std::int32_t cardType);

struct CRtrLvlInfo {
  // The signal type of machine-control levels, whose ports are joined rather than switched.
  static constexpr std::int32_t kMachineControlSignalType = 2;
  // The signal type of the virtual router's levels that it keeps on disk.
  static constexpr std::int32_t kPersistentVirtualSignalType = 1;

  CRtrLvlInfo(std::int32_t levelId, CLogFileManager2* log, CRtrState* state) : levelId(levelId), state(state), log(log) {}

  std::atomic<bool> initialized{false};
  std::atomic<bool> valid{true};
  std::int32_t levelNumber = 0;
  const std::int32_t levelId;
  std::int32_t cfgInputStart = 0, cfgInputEnd = -1, cfgOutputStart = 0, cfgOutputEnd = -1;
  std::atomic<std::int32_t> inputStart{0}, inputEnd{-1}, outputStart{0}, outputEnd{-1};
  std::int32_t numVirtualXPTs = 0;
  std::int32_t defaultVirtualInput = 0;
  std::int32_t chopInterval = 0;
  std::atomic<bool> chopIntervalEnabled{true};
  std::int32_t signalType = 0;
  std::atomic<std::int32_t> controlCardType{0};
  std::atomic<bool> xptChangeControl{false};
  // The router keeps the level's crosspoints on disk and makes a take only once its record is
  // durable (a persistent level of the virtual router): its takes are answered once made.
  std::atomic<bool> answersWhenMade{false};
  LxLPRLocationEnum inputProtect = lleLxLPRNone, outputProtect = lleLxLPRNone;
  LxLPRLocationEnum inputLock = lleLxLPRNone, outputLock = lleLxLPRNone;
  std::atomic<bool> sharedControl{false};
  CRtrState* const state;
  CLogFileManager2* const log;

  LxLPRLocationEnum GetLPRLocation(LxLockProtRel operation, bool output) const;
  bool IsInputLPRChangeAllowed(LxLockProtRel operation) const { return GetLPRLocation(operation, false) != lleLxLPRNone; }
  bool IsOutputLPRChangeAllowed(LxLockProtRel operation) const { return GetLPRLocation(operation, true) != lleLxLPRNone; }
  bool IsLPRInRouter(LxLockProtRel operation, bool output) const {
    return GetLPRLocation(operation, output) == lleLxLPRInRouter;
  }
  bool OutputLPRBothInServer() const { return outputLock == lleLxLPRInServer && outputProtect == lleLxLPRInServer; }
  bool OutputLPRAnyInRouter() const { return outputLock == lleLxLPRInRouter || outputProtect == lleLxLPRInRouter; }

  // Router state (82, 85, 28 with the offline hold-off), then 42 for a level not initialised
  // and valid.
  bool CheckReadyForCommands(LxStatus& status) const;
  // The same without the offline hold-off.
  bool CheckReadyForReads(LxStatus& status) const;
  // The same, and also true while the router is offline (`status` 28): its lock/protect states
  // are kept and put back when it returns, so they read as held, with the router's status.
  bool CheckReadyForLPRReads(LxStatus& status) const;

  // Virtual ports are numbered after the configured ends, which a narrower router never moves.
  bool IsVirtualInput(std::int32_t n) const { return n > cfgInputEnd && n <= cfgInputEnd + numVirtualXPTs; }
  bool IsVirtualOutput(std::int32_t n) const { return n > cfgOutputEnd && n <= cfgOutputEnd + numVirtualXPTs; }
  bool IsMCLevel() const { return signalType == kMachineControlSignalType; }
  bool IsActive() const;
  bool IsOnline() const;
  // The router's port lock, shared by the ports of all its levels.
  std::recursive_mutex& PortLock() const;

  void Log(LxLocalLogMode level, const std::string& text) const;
  bool LogAccepts(LxLocalLogMode level) const;
};
