// A physical level: one independently switched matrix of a router with its ports, the checks a
// take or lock/protect request must pass, and the building of the commands that carry them out.
// The standard crosspoint level (RtrPhysLvlStd.h) supplies the ports; reading crosspoints and
// ranges back from the router is RtrLvlStatus.cpp.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Interfaces/LxRtrProtocol.h"
#include "RtrLvlConfig.h"
#include "RtrLvlInfo.h"
#include "RtrPort.h"

class CRtrCmdQueue;
class CRtrControlPtMgr;
class CRtrPortAdvIn;
class CRtrPortOut;
class CRtrPortStdOut;
class CDeviceLookup;
class CRtrChangeSink;

class CRtrPhysLvl {
 public:
  CRtrPhysLvl(std::int32_t levelId, CLogFileManager2* log, CRtrState* state, CRtrCmdQueue* queue);
  CRtrPhysLvl(const CRtrPhysLvl&) = delete;
  CRtrPhysLvl& operator=(const CRtrPhysLvl&) = delete;
  virtual ~CRtrPhysLvl() = default;

  // Reads the configuration from the database, then Configure.
  LxStatus Initialize(IUnknown* database, CRtrChangeSink* sink, std::int32_t routerId);
  // Takes a configuration read elsewhere: 84 for a level of another router.
  LxStatus Configure(const RtrLvlConfig& config, CRtrChangeSink* sink, std::int32_t routerId);

  CRtrLvlInfo& Info() { return m_info; }
  const CRtrLvlInfo& Info() const { return m_info; }
  std::int32_t GetLevelID() const { return m_info.levelId; }
  std::int32_t GetLevelNumber() const { return m_info.levelNumber; }
  const std::string& GetName() const { return m_name; }
  bool IsMCLevel() const { return m_info.IsMCLevel(); }

  virtual void NotifyAll() = 0;
  virtual CRtrPortAdvIn* GetInputPort(std::int32_t n) const = 0;
  virtual CRtrPortOut* GetOutputPort(std::int32_t n) const = 0;
  virtual CRtrPortAdvIn* GetPhysicalInput(std::int32_t virtualInput) const = 0;
  virtual void RegisterDevices(CDeviceLookup* lookup) = 0;
  virtual LxStatus UpdateOutputXPT(std::int32_t output, const LxOutputXPT& xpt, bool notify) = 0;
  virtual LxStatus UpdateOutputXPTAndLPR(std::int32_t output, const LxOutputXPTAndLPR& xpt, bool notify) = 0;
  // The crosspoint the router confirmed (or the server alone holds), then its notification.
  virtual LxStatus SetXPT(const LxDevIDAndVLID& device, std::int32_t input, std::int32_t output, LxStatus status,
                          bool notify) = 0;
  void SetInputValid(std::int32_t input, bool valid);
  void SetOutputValid(std::int32_t output, bool valid);
  virtual LxStatus ValidateXPT(LxTakeMode mode, const LxTakeFlags& flags, std::int32_t user, std::int32_t input,
                               std::int32_t output) const;
  LxStatus ValidateChopInput(LxTakeMode mode, const LxTakeFlags& flags, std::int32_t user, std::int32_t input) const;
  LxStatus GetInputLPR(std::int32_t input, LxLPR& lpr) const;
  LxStatus GetOutputLPR(std::int32_t output, LxLPR& lpr) const;
  void GetDstXPTInfo(std::int32_t output, bool previous, LxDevDstXPTInfo& info) const;
  LxStatus GetDstXPTAndLPRInfo(std::int32_t output, LxDevDstXPTAndLPRInfo& info) const;
  LxStatus GetOutputXPTExtendedInfo(std::int32_t output, LxOutputXPTExtendedInfo2& info) const;
  LxStatus GetOutputsForInput(std::int32_t input, std::vector<std::int32_t>& outputs, LxLPR& lpr) const;
  LxStatus SetLogicalSrc(const LxSetLogicalSrcData3& data);
  LxStatus GetLogicalSrc(std::int32_t input, LxGetLogicalSrcData3& data) const;
  virtual LxStatus PhysXPT(std::int32_t user, const LxRtrTakeData2& take);
  virtual LxStatus DevXPT(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t input,
                          std::int32_t output);
  // Lock/protect applied in the server without a command.
  LxStatus SetInputLPR(const LxLPR& lpr, std::int32_t input);
  LxStatus SetOutputLPR(const LxLPR& lpr, std::int32_t output);
  LxStatus ValidateInputLPR(const LxLPR& lpr, std::int32_t input) const;
  LxStatus ValidateOutputLPR(const LxLPR& lpr, std::int32_t output) const;
  virtual LxStatus MakeXPTCommand(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take,
                                  std::int32_t input, std::int32_t output) = 0;
  virtual LxStatus MakeChopCommand(LxTakeMode mode, std::int32_t user, std::int32_t firstInput,
                                   std::int32_t secondInput, std::int32_t output, std::int32_t interval) = 0;
  LxStatus MakeLPRCommand(std::int32_t user, LxLockProtRel operation, LxDevDirection direction, std::int32_t port);
  virtual LxStatus ReadStatusBlock(CRtrControlPtMgr& manager, std::int32_t first, std::int32_t count, bool notify);
  virtual LxStatus ReadXPTAndLPRChanges(CRtrControlPtMgr& manager) = 0;
  virtual void ProtectAllOutputs() = 0;
  void SetPortsValid(bool inputs, std::int32_t first, std::int32_t last, bool valid);
  // Whether the ranges the router reports can be matched with the configuration; a level may
  // bring the report to its own numbering and read more of the router.
  virtual bool CheckLvlInfoFromRtr(LxPhysLvlInfoFromRtr& info, CRtrControlPtMgr& manager);
  virtual bool IsXptExcluded(std::int32_t input, std::int32_t output) const;

  bool CheckReadyForCommands(LxStatus& status) const { return m_info.CheckReadyForCommands(status); }
  bool CheckReadyForReads(LxStatus& status) const { return m_info.CheckReadyForReads(status); }
  // The lock/protect state of a port in `lpr` (released when it cannot be read); the status,
  // 28 with the state held while the router is offline.
  LxStatus ReadLPR(LxDevDirection direction, std::int32_t port, LxLPR& lpr) const;
  void SetValid(bool valid);
  bool GetPhysLvlInfo(LxPhysLvlInfo3& info) const;
  void GetDevLPRInfo(const LxLockProtectRequest& request, LxLPRInfo& info, std::int32_t port) const;
  LxStatus GetPhysLPRInfo(const LxRtrLPRRequest& request, LxLPRInfo& info) const;
  LxStatus SetDevLPR(std::int32_t user, const LxLPRSetData& data, std::int32_t port);
  LxStatus SetLPR(std::int32_t user, const LxRtrLPRSetData& data);
  LxStatus SetPhysLPRDirect(const LxLPR& lpr, std::int32_t port, LxDevDirection direction);
  LxStatus ReadLvlInfoFromRtr(CRtrControlPtMgr& manager);
  // The devices of the ports after the device connections were read again (under the port lock).
  void SetDeviceConnections(const std::vector<RtrPortDeviceRow>& rows);
  void SetXPTChangeControl(bool value) { m_info.xptChangeControl = value; }
  void DisableChopInterval() { m_info.chopIntervalEnabled = false; }
  // The router's command queue (a request holds it while it queues several takes).
  CRtrCmdQueue* Queue() const { return m_queue; }

 protected:
  virtual LxStatus CreatePorts(CRtrChangeSink* sink) = 0;
  virtual void SetPortDevInfo(const std::vector<RtrPortDeviceRow>& rows) = 0;
  void Log(LxLocalLogMode level, const std::string& text) const { m_info.Log(level, text); }

 private:
  void ApplyConfig(const RtrLvlConfig& config);
  bool NarrowToRouter(const LxPhysLvlInfoFromRtr& reported);

  CRtrLvlInfo m_info;
  std::string m_name;
  std::set<std::pair<std::int32_t, std::int32_t>> m_excluded;
  CRtrCmdQueue* const m_queue;
};
