// The level of a machine-control router (signal type 2): its ports carry bidirectional control
// links, and a take joins two ports as master and slave instead of showing an input on an
// output. Every port is at once input and output (RtrPortMC.h), so the level has one port list
// and one numbering. Levels on a KM4471 card (control card type 4471) use the card's own
// commands and may have the roles of source and destination reversed.
//
// RtrPhysLvlMC.cpp holds the ports and the takes; RtrLvlMCJoins.cpp the joining of ports after
// a take and from what the router reports.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "RtrPhysLvl.h"
#include "RtrPortMC.h"

// A join of two ports: the device pair each end records, the ports by number, and the mode:
// 0 the output is the master, 1 the output is the slave, 2 the input takes the output as a
// receive-only slave. A take's machine-control router flag has the same values.
struct MCJoin {
  static constexpr std::int32_t kFirstIsMaster = 0;
  static constexpr std::int32_t kFirstIsSlave = 1;
  static constexpr std::int32_t kReceiveOnly = 2;

  LxDevIDAndVLID source;       // recorded on the output
  LxDevIDAndVLID destination;  // recorded on the input
  std::int32_t input = 0;
  std::int32_t output = 0;
  std::int32_t mode = kFirstIsMaster;
};

class CRtrPhysLvlMC final : public CRtrPhysLvl {
 public:
  static constexpr std::int32_t kKM4471Card = 4471;

  using CRtrPhysLvl::CRtrPhysLvl;
  ~CRtrPhysLvlMC() override;

  CRtrPortMC* GetPort(std::int32_t n) const;
  void NotifyAll() override;
  CRtrPortAdvIn* GetInputPort(std::int32_t n) const override { return GetPort(n); }
  CRtrPortOut* GetOutputPort(std::int32_t n) const override { return GetPort(n); }
  CRtrPortAdvIn* GetPhysicalInput(std::int32_t) const override { return nullptr; }
  void RegisterDevices(CDeviceLookup* lookup) override;
  bool IsKM4471() const { return Info().controlCardType == kKM4471Card; }
  bool IsReverseSrcDst() const { return m_reverseSrcDst; }

  // The take path.
  LxStatus ValidateXPT(LxTakeMode mode, const LxTakeFlags& flags, std::int32_t user, std::int32_t input,
                       std::int32_t output) const override;
  bool IsXptExcluded(std::int32_t input, std::int32_t output) const override;
  LxStatus MakeXPTCommand(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t input,
                          std::int32_t output) override;
  // A control link cannot chop: the second input is taken.
  LxStatus MakeChopCommand(LxTakeMode mode, std::int32_t user, std::int32_t firstInput, std::int32_t secondInput,
                           std::int32_t output, std::int32_t interval) override;
  void ProtectAllOutputs() override;

  // Joining ports (RtrLvlMCJoins.cpp). `one` records join.source, `two` join.destination.
  LxStatus SetXPT(const MCJoin& join, CRtrPortMC* two, CRtrPortMC* one);
  LxStatus SetMCXPTByNumber(const MCJoin& join);
  // After a take: the ports the router reports changed, as (port, state) in lInput and
  // eOutputStatus; an empty list joins the two ports as asked.
  LxStatus ApplyMCXPTChanges(const MCJoin& join, const std::vector<LxOutputXPT>& changes);
  LxStatus ClearMCConnection(CRtrPortMC* port, bool free);
  LxStatus ClearMCConnectionByNumber(std::int32_t n, bool free) { return ClearMCConnection(GetPort(n), free); }
  // A take confirmed as a crosspoint joins the ports with the output as master.
  LxStatus SetXPT(const LxDevIDAndVLID& device, std::int32_t input, std::int32_t output, LxStatus status,
                  bool notify) override;

  // What the router reports of a port.
  LxStatus UpdateOutputXPT(std::int32_t port, const LxOutputXPT& xpt, bool notify) override;
  LxStatus UpdateOutputXPTAndLPR(std::int32_t port, const LxOutputXPTAndLPR& xpt, bool notify) override;
  LxStatus UpdateKM4471MCXPT(std::int32_t port, const LxKM4471MCXPT& xpt, bool notify);
  LxStatus ReadStatusBlock(CRtrControlPtMgr& manager, std::int32_t first, std::int32_t count, bool notify) override;
  LxStatus ReadXPTAndLPRChanges(CRtrControlPtMgr&) override { return sLxFeatureNotSupported; }
  bool CheckLvlInfoFromRtr(LxPhysLvlInfoFromRtr& info, CRtrControlPtMgr& manager) override;

 protected:
  LxStatus CreatePorts(CRtrChangeSink* sink) override;
  void SetPortDevInfo(const std::vector<RtrPortDeviceRow>& rows) override;

 private:
  std::vector<std::unique_ptr<CRtrPortMC>> m_ports;
  std::int32_t m_offset = 0;
  // Read from the card at start-up (background thread), used by takes (COM threads).
  std::atomic<bool> m_reverseSrcDst{true};
};
