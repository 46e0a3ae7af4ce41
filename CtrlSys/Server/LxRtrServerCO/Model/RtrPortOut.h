// Output ports: the crosspoint an output carries (source device, source input port, status,
// previous crosspoint, the physical input the router reports), its notifications, and how a
// standard or virtual output takes a crosspoint after a take or from a status read without
// losing a virtual crosspoint the router cannot know of.
#pragma once

#include <vector>

#include "RtrPort.h"

class CRtrPhysLvl;
class CRtrPortAdvIn;
class CRtrPortVirtualIn;
class CDeviceLookup;

class CRtrPortOut : public virtual CRtrPort {
 public:
  static constexpr std::int32_t kNoSourceInput = 0xFFFF;

  CRtrPortOut(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink, const char* name);

  void RegisterDevices(CRtrPhysLvl* level, CDeviceLookup* lookup) const;
  LxStatus OkToChangeOutputLPR(std::int32_t user, LxLockProtRel requested) const;
  // The output status when the router is ready, else the readiness status.
  LxStatus GetStatus() const;
  // The stored output status, whatever the router's state.
  LxStatus StoredStatus() const;
  void ClearDevices();
  void AddDevice(const LxDevIDAndVLID& device);
  bool GetDevice(std::int32_t& deviceId, std::int32_t& vlid) const;
  LxStatus OkToSwitch(LxTakeMode mode, std::int32_t user, std::int32_t input) const;
  void RefreshFromSource();
  CRtrPortAdvIn* GetSourcePort() const;
  LxDevIDAndVLID GetSourceDevice() const;
  LxStatus GetXPT(std::int32_t& deviceId, std::int32_t& vlid) const;
  LxStatus GetXPTAndLPRInfo(LxDevDstXPTAndLPRInfo& info) const;
  void GetXPTInfo(bool previous, LxDevDstXPTInfo& info) const;
  LxStatus GetXPTExtendedInfo(LxOutputXPTExtendedInfo2& info) const;
  void SetDstValid(bool valid);
  void NotifyAll();
  void SetActualInputFromRouter(std::int32_t input);
  std::int32_t GetActualInput() const;
  LxStatus GetSourceInput(std::int32_t& input) const;
  LxStatus GetSourceLPR(LxLPR& lpr) const;
  virtual LxStatus GetSourceInfo(std::int32_t& input, LxLPR& lpr, LxRtrPort2& logicalInput) const;
  bool SetXPT(const LxDevIDAndVLID& device, CRtrPortAdvIn* source, LxStatus status);
  void NotifyXPT(NotifyMode mode) override;
  // A take the router refused or never answered: the subscribers hear the crosspoint the output
  // still carries with the refusal as its status (the stored status is not changed), so that a
  // requester told "queued" learns that nothing was made.
  void NotifyRefusedTake(LxStatus refusal);
  void NotifyLPR(NotifyMode mode) override;
  virtual void SetSourcePort(CRtrPortAdvIn* source);
  // Routers on the double-reporting cards announce every change twice: the first differing
  // report is held back (true), the next one passes. A crosspoint set clears the turn.
  bool HoldsBackReport();

  // A crosspoint read from the router.
  virtual void UpdateFromRouter(CRtrPortAdvIn* source, LxStatus status, bool force);
  virtual void UpdateFromRouterWithLPR(CRtrPortAdvIn* source, LxStatus status, const LxLPR& lpr, bool sync);
  void SetXPTFromRouter(CRtrPortAdvIn* source, LxStatus status, bool force);
  // A crosspoint the router confirmed (or the server alone holds), then its notification.
  void ApplyXPTAndNotify(const LxDevIDAndVLID& device, CRtrPortAdvIn* source, LxStatus status, bool force);
  void SyncWithRouter(CRtrPortAdvIn* source, LxStatus status);
  bool IsCurrent(const CRtrPortAdvIn* source, LxStatus status) const;

 protected:
  void SetStoredStatus(LxStatus status) {
    Guard guard(PortLock());
    m_status = status;
  }
  // `status` is what the port is told with: its stored status, or a refused take's.
  void Notify(LxDevNotifyCriteria deviceCriteria, LxRtrNotifyCriteria routerCriteria, const LxDevIDAndVLID& device,
              const CRtrPortAdvIn* source, const LxLPR& lpr, LxStatus status);
  void ApplyXPT(LxDevIDAndVLID device, CRtrPortAdvIn* source, LxStatus status, bool force);

 private:
  bool IsSourcePortOf(const CRtrPortAdvIn* source) const;
  bool ReportCountsAsChange(const CRtrPortAdvIn* source, LxStatus& reported) const;
  bool IsOnVirtualChain(const CRtrPortAdvIn* reported) const;
  void LogMismatch(std::int32_t oldInput, LxStatus oldStatus, std::int32_t newInput, LxStatus newStatus) const;

  LxDevIDAndVLID m_srcDevice{0, 0};
  CRtrPortAdvIn* m_source = nullptr;
  LxStatus m_status = sLxUnknownPortStatus;
  LxDevIDAndVLID m_prevDevice{0, 0};
  LxStatus m_prevStatus = sLxUnknownPortStatus;
  bool m_reportToggle = false;
  std::int32_t m_actualInput = -1;
  std::vector<LxDevIDAndVLID> m_devices;
};

class CRtrPortStdOut : public CRtrPortOut {
 public:
  CRtrPortStdOut(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink, const char* name = "Output")
      : CRtrPort(level, port, sink, name), CRtrPortOut(level, port, sink, name) {}

  void SaveXPT() override;
};

class CRtrPortVirtualOut final : public CRtrPortStdOut {
 public:
  CRtrPortVirtualOut(CRtrPortVirtualIn* pair, CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink)
      : CRtrPort(level, port, sink, "Virtual Output"), CRtrPortStdOut(level, port, sink, "Virtual Output"), m_pair(pair) {}

  bool IsVirtual() const override { return true; }
  CRtrPortVirtualIn* GetPair() const { return m_pair; }
  // Used by the status adapters to carry an output's status up a virtual chain.
  void SetStatus(LxStatus status);

 private:
  CRtrPortVirtualIn* const m_pair;
};
