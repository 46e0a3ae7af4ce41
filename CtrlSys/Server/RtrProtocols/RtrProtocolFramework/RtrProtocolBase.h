// The device class of a router protocol plug-in derives from these: RtrProtocolBase gives every
// protocol its log, its stored init string, its health and comm-link error count and the answer
// "not supported" (sLxFeatureNotSupported) to every optional operation; CRtrProtocolExBase adds
// the operations behind ILxRtrProtocolEx3Itf. A protocol overrides what its router supports.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "Utilities/Log/LogFileManager2.h"

class RtrProtocolBase {
 public:
  static constexpr std::int32_t kDefaultMinTimeBetweenBackgroundPolls = 300;  // ms
  static constexpr std::int32_t kDefaultBackgroundStatusBlockSize = 16;      // outputs

  RtrProtocolBase() = default;
  virtual ~RtrProtocolBase() = default;
  RtrProtocolBase(const RtrProtocolBase&) = delete;
  RtrProtocolBase& operator=(const RtrProtocolBase&) = delete;

  // Stores the string; from then on the protocol counts as initialised.
  virtual LxStatus SetInitString(const std::string& initString);
  // Logs, drops the log server connection and closes the log file (sLxLocalLogFailed when the
  // close fails). The link to the router stays as it is.
  virtual LxStatus Shutdown();
  // Called by the object's shut-down before it waits for the object lock: a device pausing under
  // that lock ends its pause at once, so that the shut-down is not held up.
  virtual void RequestStop() {}
  virtual LxStatus GetInitString(std::string& initString);
  // Fills `xpts` (one entry per output from `startOutput` on).
  virtual LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts);
  // Uninitialised before the init string is stored, then OK or disabled by the comm channel.
  virtual LxStatus GetHealthState(LxComponentHealthState& health);
  virtual LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                                std::int32_t output) = 0;
  // Called once a take call has left the object's lock, before it is answered: a device that
  // keeps its crosspoints in files waits here for their save, so that no other call waits for
  // the disk and no take is answered before it would survive a crash. False when a save did not
  // reach the disk (a write failed, or the wait ran out): the call's takes then answer
  // sLxFailedFileIO instead of success.
  virtual bool WaitForTakesSaved() { return true; }
  virtual bool IsCommChannelAvailable() = 0;
  virtual LxStatus OpenCommChannel(bool logOpenErrors) = 0;
  virtual LxStatus CloseCommChannel() = 0;
  virtual LxStatus PerformDetectRouter();
  virtual LxStatus PerformInitializeRouter();
  // A trace of the raw link traffic into a file.
  virtual LxStatus StartCommLog(const std::string& fileName);
  virtual LxStatus StopCommLog();
  virtual std::int32_t GetMinTimeBetweenBackgroundPolls();
  virtual std::int32_t GetMinTimeBetweenStatusRequests();
  virtual std::int32_t GetBackgroundStatusBlockSize();
  virtual LxStatus GetProtocolHealth(std::int32_t& commLinkErrors, LxComponentHealthState& health);

  // The plug-in's one log; the COM side logs through it too.
  CLogFileManager2& Log() { return m_log; }
  bool IsInitialised() const { return m_initialised.load(); }

 protected:
  // One more failed exchange with the router; the count is never reset.
  void CountCommLinkError() { ++m_commLinkErrors; }

 private:
  CLogFileManager2 m_log;
  std::atomic<bool> m_initialised{false};
  std::atomic<std::int32_t> m_commLinkErrors{0};
  std::mutex m_initStringLock;  // the init string is read without the plug-in's object lock
  std::string m_initString;
};

// One output of a status block as a router reports it.
struct RtrStatusBlockEntry {
  std::int32_t status = 0;   // router status code (client-protocol codes; 0 good)
  std::int32_t input = 0;    // input routed to the output
  std::int32_t lprCode = 0;  // 1 locked, 2 protected, anything else free
  std::int32_t userID = 0;   // owner of the lock or protect
};

// One output a router reports as changed since it was last asked.
struct RtrChangeRecord {
  std::int32_t status = 0;   // router status code, as in a status block
  std::int32_t output = 0;
  std::int32_t input = 0;
  std::int32_t lprCode = 0;  // 1 locked, 2 protected, anything else free
  std::int32_t userID = 0;
};

// A machine-control take: first port, second port, broadcast flag, and the machine-control router
// flag it was asked with (0: the first port is the output, else the first port is the input), so
// that a protocol that names input and output can tell them apart.
struct MCTakeRecord {
  std::int32_t firstPort = 0;
  std::int32_t secondPort = 0;
  std::int32_t broadcast = 0;
  std::int32_t routerFlag = 0;
  std::int32_t Input() const { return routerFlag == 0 ? secondPort : firstPort; }
  std::int32_t Output() const { return routerFlag == 0 ? firstPort : secondPort; }
};

// The record of a take asked with (input, output, machine-control router flag): flag 0 takes
// (output, input), any other (input, output), broadcast with 2.
inline MCTakeRecord MakeMCTakeRecord(std::int32_t input, std::int32_t output, std::int32_t routerFlag) {
  return routerFlag == 0 ? MCTakeRecord{output, input, 0, 0} : MCTakeRecord{input, output, routerFlag == 2 ? 1 : 0, routerFlag};
}

class CRtrProtocolExBase : public RtrProtocolBase {
 public:
  // One take through SetOutputXPTs; the take's own status when the batch answers 0 or
  // sLxPartialSuccess, else the batch's status. The take mode is not used.
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;

  // Built on ReadStatusBlock: entries the block does not cover are left as they are.
  virtual LxStatus GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                        std::span<LxOutputXPTAndLPR> entries);
  virtual LxStatus ReadStatusBlock(std::int32_t level, std::int32_t startOutput, std::int32_t count,
                                   std::vector<RtrStatusBlockEntry>& block);
  virtual LxStatus SetOutputChop(std::int32_t userID, std::int32_t level, std::int32_t input1, std::int32_t input2,
                                 std::int32_t output, std::int32_t chopInterval) = 0;
  // One status per record in `statuses` (as long as `records`).
  virtual LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses);
  virtual LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses);
  virtual bool SupportsSetOutputChop();
  virtual bool SupportsSetOutputLock();
  virtual bool SupportsSetOutputProtect();
  virtual LxStatus SetMCXPTAndReturnChanges(LxTakeMode takeMode, std::int32_t userID, std::int32_t level,
                                            const MCTakeRecord& take, std::vector<LxOutputXPT>& changed) = 0;
  virtual LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) = 0;
};

// The lock/protect state of a router's lock code (1 lock, 2 protect, else release).
LxLockProtRel LprStateFromRouterCode(std::int32_t code);
// What the caller reads of one output a router reported: its input, its status as an LxStatus
// and its lock/protect state with the owner.
LxOutputXPTAndLPR ToOutputXPTAndLPR(std::int32_t routerStatus, std::int32_t input, std::int32_t lprCode,
                                    std::int32_t userID);
