// A machine-control level of a virtual router: every port is both source and destination, and
// ports are joined in master/slave pairs or as listeners of a broadcasting master.
#pragma once

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"

class VirtualMCRtrLvl : public VirtualRtrLvl {
 public:
  explicit VirtualMCRtrLvl(const LxPhysLvlInfo3& info);

  // sLxInvalidDst when either port lies beyond the inputs or the outputs; every port changed
  // comes back with its new status, in the order they changed.
  LxStatus SetMCXPTAndReturnChanges(std::int32_t userID, const MCTakeRecord& take,
                                    std::vector<LxOutputXPT>& changed) override;
  bool IsMCLevel() const override { return true; }

  // The linked port and the port's status.
  lx::virtualrtr::XptState GetXPT(std::int32_t port) override;
  void InitPort(std::int32_t, std::int32_t, LxStatus) override {}
  // Free, or master/slave of none, one or more listeners.
  LxStatus GetPortStatus(std::int32_t port) override;
  // Pairs output (master) and input (slave); the status is not kept.
  LxStatus SetXPT(std::int32_t userID, std::int32_t input, std::int32_t output, LxStatus status) override;

 private:
  struct Entry {
    std::int32_t link = 0;  // the port's own number when unlinked
    bool master = true;
    bool free = true;
  };

  LxStatus LinkPorts(std::int32_t controlling, std::int32_t other, bool broadcast);
  void UnlinkPort(std::int32_t port);
  void Reset(std::int32_t port);
  std::vector<std::int32_t> Listeners(std::int32_t port) const;
  void RecordChange(std::int32_t port);
  bool IsPort(std::int32_t port) const { return port >= 0 && static_cast<std::size_t>(port) < m_ports.size(); }

  // One entry for every port number either range names, so that a port that passed the range
  // checks always has its entry.
  std::vector<Entry> m_ports;
  std::vector<std::int32_t> m_changed;  // no duplicates, at most one per port
};
