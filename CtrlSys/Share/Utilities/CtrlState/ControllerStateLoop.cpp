#include "Utilities/CtrlState/ControllerStateLoop.h"

#include <algorithm>
#include <array>

#include "Utilities/CtrlState/Ipv4Text.h"

namespace lx {
namespace {

enum class Candidate : std::uint8_t { Active, Standby, Preferred, BothDown };
enum class BothDown : std::uint8_t { Reset, Keep, Increment };

struct DecisionRow {
  Candidate candidate;
  BothDown bothDown;
};

// Indexed by wasActive << 3 | healthy << 2 | partnerActive << 1 | partnerHealthy.
constexpr std::array<DecisionRow, 16> kDecisionTable = {{
    {Candidate::BothDown, BothDown::Increment},  // standby, unhealthy; partner standby, unhealthy
    {Candidate::Standby, BothDown::Reset},       // standby, unhealthy; partner standby, healthy
    {Candidate::Standby, BothDown::Reset},       // standby, unhealthy; partner active, unhealthy
    {Candidate::Standby, BothDown::Reset},       // standby, unhealthy; partner active, healthy
    {Candidate::Active, BothDown::Keep},         // standby, healthy; partner standby, unhealthy
    {Candidate::Preferred, BothDown::Reset},     // standby, healthy; partner standby, healthy
    {Candidate::Active, BothDown::Reset},        // standby, healthy; partner active, unhealthy
    {Candidate::Standby, BothDown::Reset},       // standby, healthy; partner active, healthy
    {Candidate::Active, BothDown::Keep},         // active, unhealthy; partner standby, unhealthy
    {Candidate::Standby, BothDown::Reset},       // active, unhealthy; partner standby, healthy
    {Candidate::Preferred, BothDown::Reset},     // active, unhealthy; partner active, unhealthy
    {Candidate::Standby, BothDown::Reset},       // active, unhealthy; partner active, healthy
    {Candidate::Active, BothDown::Keep},         // active, healthy; partner standby, unhealthy
    {Candidate::Active, BothDown::Reset},        // active, healthy; partner standby, healthy
    {Candidate::Active, BothDown::Reset},        // active, healthy; partner active, unhealthy
    {Candidate::Preferred, BothDown::Reset},     // active, healthy; partner active, healthy
}};

constexpr std::uint32_t kBothDownCycles = 5;
constexpr std::uint32_t kPartnerSilenceIgnored = 3;
constexpr std::size_t kVirtualAddressCount = 6;
// Queries of the partner before a saved role is kept: one lost datagram does not drop the role.
constexpr int kStartPartnerQueries = 3;

const char* RoleText(bool active) { return active ? "Active" : "Standby"; }
const char* HealthText(bool healthy) { return healthy ? "Healthy" : "Not Healthy"; }

}  // namespace

bool DecideCandidateRole(bool wasActive, bool healthy, bool partnerActive, bool partnerHealthy,
                         bool preferred, std::uint32_t& bothDownCount) {
  const DecisionRow& row = kDecisionTable[(wasActive ? 8 : 0) | (healthy ? 4 : 0) | (partnerActive ? 2 : 0) |
                                          (partnerHealthy ? 1 : 0)];
  switch (row.bothDown) {
    case BothDown::Reset: bothDownCount = 0; break;
    case BothDown::Keep: break;
    case BothDown::Increment: ++bothDownCount; break;
  }
  switch (row.candidate) {
    case Candidate::Active: return true;
    case Candidate::Standby: return false;
    case Candidate::Preferred: return preferred;
    case Candidate::BothDown: return preferred || bothDownCount > kBothDownCycles;
  }
  return false;
}

std::chrono::milliseconds ClampMonitorPeriod(std::uint32_t configuredMs) {
  return std::chrono::milliseconds(std::clamp<std::uint32_t>(configuredMs, 50, 2000));
}

ControllerStateLoop::ControllerStateLoop(LxControllerStateDatastore& datastore, IControllerHost& host,
                                         LxControllerStateClientConnector& udpPeer,
                                         LxControllerStateClientConnector* serialPeer)
    : m_datastore(datastore),
      m_host(host),
      m_udpPeer(udpPeer),
      m_serialPeer(serialPeer),
      m_softwareStopped(FaultTypeName(LxControllerFaultType::SoftwareStopped), "Control system software is stopped."),
      m_lostContact(FaultTypeName(LxControllerFaultType::LostContactWithPeer), "Cannot reach peer controller."),
      m_lowMemory(FaultTypeName(LxControllerFaultType::ResourceConstraint), "System is low on available memory.") {}

void ControllerStateLoop::ReadPeriod() {
  m_period = ClampMonitorPeriod(m_host.ReadConfigDword("StatusMonitorTime"));
  m_cyclesPerTenSeconds = static_cast<std::uint32_t>(10000 / m_period.count());
}

void ControllerStateLoop::ReadLimits() {
  m_redundant = m_host.ReadConfigDword("PartnerControllerNumber") != 0;
  m_datastore.SetMemoryLimit(m_host.ReadConfigDword("MemoryLimit"));
  m_datastore.SetDroppedPanelLimit(m_host.ReadConfigDword("DroppedPanel"));
  m_datastore.SetRouterOffline(m_host.ReadConfigDword("RouterOffline"));
}

void ControllerStateLoop::Start() {
  ReadPeriod();
  ReadLimits();
  m_refreshCountdown = m_panelCountdown = m_cyclesPerTenSeconds;
  if (m_redundant) {
    const std::uint32_t partner = m_host.ReadConfigDword("PartnerControllerNumber");
    m_preferred = partner >= m_host.ReadConfigDword("ControllerNumber");
    m_partnerAddress = m_host.ReadConfigString("Controller" + std::to_string(partner) + "IP");
    m_serialPeerConfigured = m_serialPeer != nullptr && m_host.ReadConfigDword("SerialPeerStatus") != 0;
  } else {
    m_preferred = true;
    m_partnerAddress.clear();
  }
  // A master seen running here is held like one seen in a cycle: it may end before the first.
  m_masterSeenRunning = m_host.IsMasterServiceRunning();
  m_savedRole = m_host.ReadSavedRole();
  if (m_redundant && MayKeepSavedRole()) {
    KeepRole();
  } else {
    m_datastore.AddControllerFault(m_softwareStopped);
    if (!m_redundant && m_masterSeenRunning) m_datastore.TakeRoleAtOnce(true);
  }
  SaveRoleIfChanged();
}

// The partner has to answer, and not as active: an active partner took the role over while this
// service was away, and a silent one may be starting too, with a saved role of its own.
bool ControllerStateLoop::MayKeepSavedRole() {
  if (!m_masterSeenRunning || m_savedRole != true) return false;
  for (int query = 0; query < kStartPartnerQueries; ++query) {
    bool partnerActive = false;
    bool partnerHealthy = false;
    if (AskPartner(partnerActive, partnerHealthy)) return !partnerActive;
  }
  return false;
}

// The controller was active and its master serves on: it stays active and healthy, with no start
// to count down (which would hand the role to the preferred controller).
void ControllerStateLoop::KeepRole() {
  m_datastore.WriteLog(llmLxSystemEvents, "The master service runs and the partner is not active: keeping the saved role.");
  m_datastore.TakeRoleAtOnce(true);
  m_datastore.SetMasterRunning(true);
  m_previousRunning = true;
  m_datastore.SetControllerHealthy(!m_datastore.CheckPostedFaultsForMajorFault());
}

void ControllerStateLoop::SaveRoleIfChanged() {
  const bool active = m_datastore.IsControllerActive();
  if (m_savedRole == active) return;
  m_host.SaveRole(active);
  m_savedRole = active;
}

bool ControllerStateLoop::MasterCountsAsRunning() {
  if (m_host.IsMasterServiceRunning()) {
    m_masterGoneCycles = 0;
    m_masterSeenRunning = true;
    return true;
  }
  if (m_redundant || !m_masterSeenRunning) return false;
  if (++m_masterGoneCycles <= m_cyclesPerTenSeconds) return true;
  m_masterSeenRunning = false;
  return false;
}

void ControllerStateLoop::RunCountdowns() {
  if (--m_refreshCountdown == 0) {
    ReadPeriod();
    ReadLimits();
    m_refreshCountdown = m_cyclesPerTenSeconds;
  }
  if (--m_panelCountdown == 0) {
    m_datastore.ClearPanelControllerFaults();
    m_panelCountdown = m_cyclesPerTenSeconds;
  }
}

bool ControllerStateLoop::AskPartner(bool& partnerActive, bool& partnerHealthy) {
  if (m_serialPeerConfigured && m_serialPeer->QueryStatus(m_partnerAddress, partnerActive, partnerHealthy)) {
    return true;
  }
  return m_udpPeer.QueryStatus(m_partnerAddress, partnerActive, partnerHealthy);
}

void ControllerStateLoop::Evaluate() {
  const bool wasActive = m_datastore.IsControllerActive();
  bool partnerActive = false;
  bool partnerHealthy = false;

  const bool running = MasterCountsAsRunning();
  m_datastore.SetMasterRunning(running);
  if (running != m_previousRunning) {
    if (running) {
      m_datastore.ClearAllControllerFaults();
      m_startCountdown = m_cyclesPerTenSeconds;
    } else {
      m_datastore.AddControllerFault(m_softwareStopped);
    }
    m_previousRunning = running;
  }
  if (!running) m_datastore.ClearRuntimeControllerFaults();

  CheckNetworkConnectivity();
  CheckAvailableMemory();

  bool partnerAnswered = false;
  if (m_redundant) {
    partnerAnswered = AskPartner(partnerActive, partnerHealthy);
    if (partnerAnswered) {
      m_datastore.ClearControllerFault(m_lostContact);
    } else {
      partnerActive = partnerHealthy = false;
      m_datastore.AddControllerFault(m_lostContact);
    }
    if (partnerHealthy) {
      m_partnerUnhealthyCount = 0;
    } else if (++m_partnerUnhealthyCount < kPartnerSilenceIgnored) {
      partnerHealthy = true;
    }
  }

  if (m_startCountdown > 0) {
    --m_startCountdown;
    m_datastore.ClearRuntimeControllerFaults();
  }

  const bool healthy = !m_datastore.CheckPostedFaultsForMajorFault();

  const bool manualOverride = m_datastore.IsManualOverride();
  if (manualOverride || m_datastore.IsForcedActive()) {
    if (++m_overrideCount >= m_cyclesPerTenSeconds) {
      m_overrideCount = 0;
      m_datastore.SetForcedActive(false);
      m_datastore.ClearManualOverrideFaults();
    }
  }

  bool candidate = running;
  if (m_redundant && running) {
    candidate = DecideCandidateRole(wasActive, healthy, partnerActive, partnerHealthy, m_preferred, m_bothDownCount);
  }
  // While its own start is counted down, a controller falls back to its preference, unless the
  // partner has the role already, or this controller has it and the partner could not take it
  // over: giving it up then would leave the pair without an active controller until the
  // countdown ends, and make a take-over just after a start change the role back and forth.
  const bool holdsTheOnlyRole = wasActive && !partnerHealthy;
  if (m_startCountdown > 0 && !m_datastore.IsManualOverride() && !partnerActive && !holdsTheOnlyRole) {
    candidate = m_preferred;
  }
  // A controller on its way out of the role goes on leaving once a healthy partner holds it, even
  // if it has turned healthy again meanwhile (its master service restarted, its fault cleared):
  // taking the role back by preference would send the partner that has just taken over back to
  // standby, leave both active until then, and run the take-over twice.
  if (m_leavingRole && wasActive && partnerActive && partnerHealthy) candidate = false;

  bool next = candidate;
  if (m_datastore.IsManualOverride()) {
    next = false;
  } else if (m_datastore.IsForcedActive()) {
    next = running;
  }

  // Without any link to the partner, both controllers may decide to be active; the design
  // accepts that, so it is only made loud.
  const bool allLinksLost = m_redundant && !partnerAnswered && next;
  if (allLinksLost && !m_reportedAllLinksLost) {
    m_datastore.WriteLog(llmLxErrors,
                         "No answer from the peer controller on any link while this controller is or is becoming "
                         "ACTIVE: both controllers may be active.");
  }
  m_reportedAllLinksLost = allLinksLost;

  m_datastore.WriteLog(llmLxDebug, std::string("This controller is ") + RoleText(wasActive) + "/" + HealthText(healthy));
  if (m_redundant) {
    m_datastore.WriteLog(llmLxDebug,
                         std::string("Other controller is ") + RoleText(partnerActive) + "/" + HealthText(partnerHealthy));
  }
  m_datastore.WriteLog(llmLxDebug, std::string("Next State:\t") + RoleText(next));

  m_leavingRole = wasActive && !next;
  m_datastore.SetControllerActive(next);
  m_datastore.SetControllerHealthy(healthy);
  SaveRoleIfChanged();
}

void ControllerStateLoop::CheckNetworkConnectivity() {
  if (m_virtualAddresses.empty()) {
    for (std::size_t i = 0; i < kVirtualAddressCount; ++i) {
      if (auto address = ParseDottedIPv4(m_host.ReadConfigString("VirtualIP" + std::to_string(i)))) {
        m_virtualAddresses.push_back(*address);
      }
    }
  }
  const auto table = m_host.ReadHostAddresses();
  if (!table) return;
  std::set<std::uint32_t> current;
  for (const std::uint32_t address : *table) {
    if (address != 0 && std::find(m_virtualAddresses.begin(), m_virtualAddresses.end(), address) ==
                            m_virtualAddresses.end()) {
      current.insert(address);
    }
  }
  const auto faultFor = [](std::uint32_t address) {
    return LxControllerFault(FaultTypeName(LxControllerFaultType::NetworkFailure),
                             "Lost network connectivity: " + FormatDottedIPv4(address));
  };
  if (current.size() < m_lastAddressCount) {
    for (const std::uint32_t address : m_lastAddresses) {
      if (current.contains(address)) continue;
      m_datastore.AddControllerFault(faultFor(address));
      m_lostAddresses[address] = m_lastAddressCount;
    }
  }
  std::erase_if(m_lostAddresses, [&](const auto& lost) {
    const bool regained = current.contains(lost.first) || current.size() >= lost.second;
    if (regained) m_datastore.ClearControllerFault(faultFor(lost.first));
    return regained;
  });
  m_lastAddressCount = current.size();
  m_lastAddresses = std::move(current);
}

void ControllerStateLoop::CheckAvailableMemory() {
  const auto load = m_host.ReadMemoryLoad();
  if (!load) return;
  // A missing MemoryLimit reads as 0, which means no limit rather than "always constrained".
  const std::uint32_t limit = m_datastore.GetMemoryLimit();
  if (limit != 0 && *load > limit) {
    m_datastore.AddControllerFault(m_lowMemory);
  } else {
    m_datastore.ClearControllerFault(m_lowMemory);
  }
}

}  // namespace lx
