// One controller's decision loop, a cycle at a time: master-service, address and memory checks,
// the partner's answer, the health check and the choice of the next role, published into the
// datastore. The manager runs it on its thread; tests drive the cycles themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/ControllerHost.h"
#include "Utilities/CtrlState/ControllerStateDatastore.h"

namespace lx {

// The candidate role of a redundant controller whose master service runs, from its own and its
// partner's (smoothed) flags. bothDownCount is reset, kept or incremented as the rule says.
bool DecideCandidateRole(bool wasActive, bool healthy, bool partnerActive, bool partnerHealthy,
                         bool preferred, std::uint32_t& bothDownCount);

// StatusMonitorTime clamped to 50..2000 ms.
std::chrono::milliseconds ClampMonitorPeriod(std::uint32_t configuredMs);

class ControllerStateLoop {
 public:
  // serialPeer may be null (no serial peer link on this host).
  ControllerStateLoop(LxControllerStateDatastore& datastore, IControllerHost& host,
                      LxControllerStateClientConnector& udpPeer, LxControllerStateClientConnector* serialPeer);

  // Reads the configuration and, unless it keeps the saved role, posts "Software Stopped"; the
  // caller waits 5 s before cycling. A
  // service started again with its agent must not refuse takes while it counts its start down: a
  // single controller whose master service runs is active from here on, and so is a redundant one
  // whose master runs, whose saved role is active and whose partner answers that it is not (no
  // answer: no role kept, so two controllers whose agents start together never both keep one).
  void Start();
  // The countdowns at the top of a cycle (configuration refresh, dropped-panel expiry).
  void RunCountdowns();
  // The checks and the decision of one cycle.
  void Evaluate();
  void Cycle() {
    RunCountdowns();
    Evaluate();
  }

  std::chrono::milliseconds Period() const { return m_period; }
  std::uint32_t CyclesPerTenSeconds() const { return m_cyclesPerTenSeconds; }
  bool IsRedundant() const { return m_redundant; }
  bool IsPreferred() const { return m_preferred; }
  bool SerialPeerConfigured() const { return m_serialPeerConfigured; }
  const std::string& PartnerAddress() const { return m_partnerAddress; }

 private:
  void ReadLimits();
  void ReadPeriod();
  void CheckNetworkConnectivity();
  void CheckAvailableMemory();
  bool AskPartner(bool& partnerActive, bool& partnerHealthy);
  bool MayKeepSavedRole();
  void KeepRole();
  void SaveRoleIfChanged();
  // Whether the master service counts as running. On a single controller a master that ended
  // while it ran (seen at the start or in a cycle) counts as running for ten seconds more: its
  // supervisor starts it again, and the components it started serve on meanwhile, so its restart
  // must not refuse every take.
  bool MasterCountsAsRunning();

  LxControllerStateDatastore& m_datastore;
  IControllerHost& m_host;
  LxControllerStateClientConnector& m_udpPeer;
  LxControllerStateClientConnector* m_serialPeer;

  std::chrono::milliseconds m_period{50};
  std::uint32_t m_cyclesPerTenSeconds = 200;
  std::uint32_t m_refreshCountdown = 0;
  std::uint32_t m_panelCountdown = 0;
  std::uint32_t m_startCountdown = 0;
  std::uint32_t m_overrideCount = 0;
  bool m_previousRunning = false;
  bool m_masterSeenRunning = false;  // and not gone for longer than the hold since
  std::uint32_t m_masterGoneCycles = 0;
  bool m_redundant = false;
  bool m_preferred = true;
  bool m_serialPeerConfigured = false;
  std::string m_partnerAddress;
  std::uint32_t m_partnerUnhealthyCount = 0;
  std::uint32_t m_bothDownCount = 0;
  bool m_reportedAllLinksLost = false;
  // Active in the last cycle, but asking for standby: on its way out of the role.
  bool m_leavingRole = false;
  std::optional<bool> m_savedRole;  // as the host keeps it

  std::vector<std::uint32_t> m_virtualAddresses;
  std::set<std::uint32_t> m_lastAddresses;
  std::size_t m_lastAddressCount = 0;
  // Addresses whose loss is posted, with the number of addresses the host had before: the fault
  // clears when the address is back, or once the host has as many again (it was replaced).
  std::map<std::uint32_t, std::size_t> m_lostAddresses;

  const LxControllerFault m_softwareStopped;
  const LxControllerFault m_lostContact;
  const LxControllerFault m_lowMemory;
};

}  // namespace lx
