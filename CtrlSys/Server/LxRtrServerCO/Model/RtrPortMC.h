// A port of a machine-control level: a bidirectional control link that is at once an input and
// an output over one port record. Ports are joined instead of switched: when port A is joined to
// port B as its source, B's set of fed outputs holds A and A's source port is B. The output
// status names the port's role (master or slave; point to point, receive only or broadcast) or
// sLxFreeSrc when it is not joined. A lock or protect on a port puts a path lock or path protect
// on the ports joined to it, one hop per change.
#pragma once

#include "RtrPortIn.h"
#include "RtrPortOut.h"

class CRtrPortMC final : public CRtrPortAdvIn, public CRtrPortOut {
 public:
  CRtrPortMC(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink);

  using CRtrPortAdvIn::GetDevice;
  using CRtrPortAdvIn::OkToSwitch;
  using CRtrPortOut::GetDevice;
  using CRtrPortOut::OkToSwitch;

  // The device rows of the level: 1 source, 2 destination, 3 both. `samePort` also lists a
  // source as a destination (and the reverse) when the device has no other port for it.
  bool AddDev(const LxDevIDAndVLID& device, std::int32_t direction, bool samePort);
  void ClearDevices();
  void RegisterDevices(CRtrPhysLvl* level, CDeviceLookup* lookup) const;
  void NotifyAll();
  void NotifyLPR(NotifyMode mode) override;

  bool HasDestinations() const;
  // Joins this port to `other` as its source with the role `status`; itself, none with status
  // 0, or sLxFreeSrc frees it.
  void SetMCXPT(const LxDevIDAndVLID& device, CRtrPortMC* other, LxStatus status);
  // This port gains `other` as a destination; its role follows.
  void AddPartner(const LxDevIDAndVLID& device, CRtrPortMC* other);
  // Whether the port already is in the role the router reports (none or itself: free).
  bool IsJoinedTo(const CRtrPortMC* other, bool master, bool receiveOnly) const;
  bool HasPartnerAndState(const CRtrPortMC* other, LxStatus status) const;
  // Disconnects the port; with mode 0 it only forgets the outputs it feeds.
  void Free(NotifyMode mode);
  // Cuts the link to `other` from this side.
  void DropPartner(CRtrPortMC* other);
  // Forgets both sides of its links without a change of role (the caller joins it again).
  void DropConnections();
  // Brings the role to `status`, keeping the partner and the device pair.
  void SetRole(LxStatus status);
  // Whether a port other than `other` listens to this one as a receive-only slave.
  bool HasReceiveOnlySlavesBesides(const CRtrPortMC* other) const;
  bool IsFree() const;
  bool IsMaster() const;
  bool IsPartner(const CRtrPortMC* other) const;

  bool HasOutputs() const override;
  void CollectOutputNumbers(std::set<std::int32_t>& numbers) const override;
  LxStatus GetOutputs(std::vector<std::int32_t>& outputs, LxLPR& lpr) const override;
  void AddOutput(CRtrPortOut* output) override;
  void RemoveOutput(CRtrPortOut* output) override;
  LxStatus GetSourceInfo(std::int32_t& input, LxLPR& lpr, LxRtrPort2& logicalInput) const override;
  void SetSourcePort(CRtrPortAdvIn* source) override;
  bool SetLPRAndPropagate(const LxLPR& lpr, NotifyMode mode) override;
  bool UpdatePathLPR(NotifyMode mode) override;

 private:
  CRtrPortOut* FirstDestination() const;
  void UpdateOutputsPathLPR(NotifyMode mode);
  LxLPR DestinationLPR() const;

  bool m_hasSourceDevices = false;
};
