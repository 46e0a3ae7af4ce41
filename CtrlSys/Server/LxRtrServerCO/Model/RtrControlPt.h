// One configured way of talking to a router: the protocol plug-in of a ControlPoint row, the
// optional interfaces it offers, and every plug-in call in one form: readiness, the call, a
// COM failure turned into a status (36), arrays copied into the caller's lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"

class CLogFileManager2;
class CRtr;

class CRtrControlPt {
 public:
  // What the timing operations answer when the plug-in cannot say.
  static constexpr std::int32_t kDefaultTiming = 300;

  CRtrControlPt(std::int32_t id, std::string initString, std::string description, std::int32_t protocol,
                CLogFileManager2* log);
  CRtrControlPt(const CRtrControlPt&) = delete;
  CRtrControlPt& operator=(const CRtrControlPt&) = delete;
  virtual ~CRtrControlPt();

  LxStatus Initialize(LxLocalLogMode logMode);
  void ReleaseInterfaces();
  bool IsCommChannelAvailable();
  LxStatus OpenCommChannel();
  LxStatus CloseCommChannel();
  LxStatus PerformDetectRouter();
  LxStatus PerformInitializeRouter();
  bool AddRouter(CRtr* router);
  LxStatus SetOutputXPT(LxTakeMode mode, std::int32_t user, std::int32_t level, std::int32_t input, std::int32_t output);
  LxStatus SetOutputXPTs(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>& statuses);
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode mode, std::int32_t user, std::int32_t level, std::int32_t input,
                                    std::int32_t output, std::int32_t mcFlag, std::vector<LxOutputXPT>& changes);
  LxStatus SetOutputChop(LxTakeMode mode, std::int32_t user, std::int32_t level, std::int32_t firstInput,
                         std::int32_t secondInput, std::int32_t output, std::int32_t interval);
  LxStatus SetOutputLPR(std::int32_t level, std::int32_t port, const LxLPR& lpr);
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info);
  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t first, std::int32_t count, std::vector<LxOutputXPT>& answers);
  LxStatus GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t first, std::int32_t count,
                                std::vector<LxOutputXPTAndLPR>& answers);
  LxStatus KM4471GetReverseSrcDstFlagFromRtr(std::int32_t level, bool& reverse);
  LxStatus KM4471SetBroadcastXPT(std::int32_t user, std::int32_t level, std::int32_t input, std::int32_t output);
  LxStatus KM4471GetMCXPTs(std::int32_t level, std::int32_t first, std::int32_t count,
                           std::vector<LxKM4471MCXPT>& answers);
  LxStatus GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& entries);
  LxStatus GetXPTChanges(std::vector<std::int32_t>& outputs, std::vector<LxLvlNumAndPortNum>& entries);
  LxStatus GetXPTAndLPRChanges(std::int32_t level, std::vector<std::int32_t>& outputs,
                               std::vector<LxOutputXPTAndLPR>& entries);
  bool SupportsMultiLvl() const;
  bool SupportsXPTChange() const;
  bool SupportsSetOutputChop() const;
  bool SupportsGetChanges() const;
  std::int32_t GetMinTimeBetweenBackgroundPolls();
  std::int32_t GetMinTimeBetweenStatusRequests();
  std::int32_t GetBackgroundStatusBlockSize();
  bool IsMXPUProtocol() const { return m_protocol == lxrpLxepMXPU; }
  bool SupportsBatch() const;
  // Whether the plug-in makes takes without waiting for their saves (a router kept on disk); the
  // interface that waits for them, held by the caller so that it outlives a release.
  bool DefersSaves() const { return IsReady() && m_unsavedTakes; }
  ComPtr<ILxRtrProtocolUnsavedTakesItf> UnsavedTakesItf() const { return m_unsavedTakes; }
  // The takes applied and their saves handed over; `call` names them to WaitTakesSaved.
  LxStatus SetOutputXPTsUnsaved(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>& statuses,
                                std::int32_t& call);
  bool IsNetworkProtocol() const;
  void DisableBatch() { m_batchCapable = false; }
  void DisableGetChanges() { m_getChangesUsable = false; }

  std::int32_t GetID() const { return m_id; }
  std::int32_t GetProtocol() const { return m_protocol; }
  std::string GetInitString() const { return m_initString; }
  const std::string& GetCommDescription() const { return m_commDescription; }
  LxStatus GetProtocolHealth(std::int32_t& commLinkErrors, LxComponentHealthState& health);
  void AppendMainItf(std::vector<ComPtr<IUnknown>>& list) const;
  // The plug-in's main interface (no reference added), null when there is none.
  ILxRtrProtocol4Itf* MainItf() const { return m_main.Get(); }

 private:
  bool IsReady() const { return m_initialized && m_main; }
  LxStatus CheckHResult(HRESULT hr, LxStatus status) const;
  using TimingCall = HRESULT (ILxRtrProtocol4Itf::*)(std::int32_t*, LxStatus*);
  std::int32_t ReadTiming(TimingCall call);
  void AddLevelsToVirtualRouter();

  std::atomic<bool> m_initialized{false};
  std::atomic<bool> m_getChangesUsable{true};
  std::atomic<bool> m_batchCapable{true};
  CLogFileManager2* const m_log;
  const std::int32_t m_id;
  const std::int32_t m_protocol;
  const std::string m_initString;
  const std::string m_description;
  const std::string m_commDescription;
  std::atomic<bool> m_logCommOpenErrors{true};
  std::vector<CRtr*> m_routers;
  ComPtr<ILxRtrProtocol4Itf> m_main;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex3;
  ComPtr<ILxRtrProtocolKM4471MCItf> m_km4471;
  ComPtr<ILxRtrProtocolVirtualItf> m_virtual;
  ComPtr<ILxRtrProtocolUnsavedTakesItf> m_unsavedTakes;
  ComPtr<ILxRtrProtocolMultiLvlItf> m_multiLvl;
  ComPtr<ILxRtrProtocolXPTChangeItf> m_xptChange;
  ComPtr<ILxRtrProtocolGetChangesItf> m_getChanges;
};

// "COM<n>" for a serial setting, the dotted address for an Ethernet one, else "UNKNOWN".
std::string DescribeCommChannel(const std::string& initString);
