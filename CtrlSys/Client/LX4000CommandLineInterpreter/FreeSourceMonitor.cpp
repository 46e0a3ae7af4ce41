#include "LX4000CommandLineInterpreter/FreeSourceMonitor.h"

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::cli {

namespace {

constexpr std::int32_t kDownstreamDirection = 1;  // the router input a tieline arrives at
constexpr std::int32_t kUpstreamDirection = 2;    // the router output that feeds a tieline
constexpr std::chrono::milliseconds kCheckPeriod{1000};

}  // namespace

CFreeSrcTielineMonitor::~CFreeSrcTielineMonitor() {
  if (m_timer != 0) m_commandLine.Timers().Stop(m_timer);
  LxStatus status = sLxFailed;
  // Waits for a delivery to this sink under way: none comes after.
  if (m_source != nullptr) m_source->RtrPortCancelNotify(this, &status);
}

LxStatus CFreeSrcTielineMonitor::Initialize() {
  m_started = true;
  LxStatus status = LoadPorts(kUpstreamDirection);
  if (status == sLxSuccess) status = LoadPorts(kDownstreamDirection);
  if (status == sLxSuccess) status = RegisterForNotifications();
  if (status == sLxSuccess) status = ReadUpstreamInputs();
  if (status == sLxSuccess) status = ReadDownstreamOutputs();
  if (status == sLxSuccess) m_timer = m_commandLine.Timers().Start(kCheckPeriod, [this] { OnTimer(); });
  return status;
}

LxStatus CFreeSrcTielineMonitor::LoadPorts(std::int32_t direction) {
  const std::string sql =
      "SELECT Tieline2_ID, Tieline2PortBinding_PhysLevel, Tieline2PortBinding_Port FROM Tieline2, Tieline2PortBinding "
      "WHERE Tieline2PortBinding_Tieline2 = Tieline2_ID AND Tieline2PortBinding_Direction = " +
      std::to_string(direction);
  LxIntTable rows;
  const LxStatus status = CLxDbUtils::ReadIntTable(m_commandLine.GetLocalDB(), sql, 3, &rows);
  std::lock_guard lock(m_lock);
  if (direction == kUpstreamDirection) {
    m_upstream.clear();
    m_upstreamOfTieline.clear();
  } else {
    m_downstream.clear();
  }
  for (const auto& row : rows) {
    const Port port{row[1], row[2]};
    if (direction == kUpstreamDirection) {
      m_upstream.emplace(port, UpstreamPort{row[0]});
      m_upstreamOfTieline[row[0]].insert(port);
    } else {
      m_downstream.emplace(port, DownstreamPort{row[0]});
    }
  }
  return status;
}

LxStatus CFreeSrcTielineMonitor::RegisterForNotifications() {
  std::vector<LxRtrNotifyRequest2> requests;
  for (const auto& [port, record] : m_downstream) requests.push_back({port.first, port.second, rncLxInputXPT});
  for (const auto& [port, record] : m_upstream) requests.push_back({port.first, port.second, rncLxOutputXPT});
  LxStatus status = sLxFailed;
  if (requests.empty()) return status;
  m_source = m_commandLine.GetRtrPortNotifySource();
  if (m_source == nullptr) return status;
  m_source->RtrPortCancelNotify(this, &status);
  status = sLxFailed;
  m_source->RtrPortRegisterNotify(this, requests, &status);
  return status;
}

LxStatus CFreeSrcTielineMonitor::ReadUpstreamInputs() {
  CEECPProtocolClient* client = m_commandLine.GetClient();
  if (client == nullptr) return sLxFailed;
  std::vector<LxRtrPort2> outputs;
  for (const auto& [port, record] : m_upstream) outputs.push_back({port.first, port.second});
  std::vector<LxOutputXPT> inputs;
  LxStatus status = sLxFailed;
  // Outside the lock: the notifications that arrive meanwhile need it.
  if (FAILED(client->GetXPTForOutputs(outputs, &inputs, &status)) || status != sLxSuccess) return status;
  std::lock_guard lock(m_lock);
  for (std::size_t i = 0; i < outputs.size() && i < inputs.size(); ++i) {
    if (inputs[i].eOutputStatus != sLxSuccess && inputs[i].eOutputStatus != sLxTLSuccess) continue;
    m_upstream[{outputs[i].lPhysLvlID, outputs[i].lPort}].input = inputs[i].lInput;
  }
  return status;
}

LxStatus CFreeSrcTielineMonitor::ReadDownstreamOutputs() {
  CEECPProtocolClient* client = m_commandLine.GetClient();
  if (client == nullptr) return sLxFailed;
  LxStatus status = sLxFailed;
  for (auto& [port, record] : m_downstream) {
    std::vector<std::int32_t> outputs;
    LxLPR lpr{};
    status = sLxFailed;
    if (FAILED(client->GetXPTsAndLPRForInput({port.first, port.second}, &outputs, &lpr, &status))) continue;
    std::lock_guard lock(m_lock);
    record.outputs.insert(outputs.begin(), outputs.end());
    if (!outputs.empty()) record.changed = true;
  }
  return status;
}

HRESULT CFreeSrcTielineMonitor::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  for (const LxRtrNotifyData3& e : events) {
    if (e.eCriteria == rncLxInputXPT) {
      const auto found = m_downstream.find({e.lPhysLvlID, e.lInput});
      if (found == m_downstream.end()) continue;
      if (e.eProperty == rnpLxOutputAdded) {
        found->second.outputs.insert(e.lOutput);
        found->second.changed = true;
      } else if (e.eProperty == rnpLxOutputDropped) {
        found->second.outputs.erase(e.lOutput);
        found->second.changed = true;
      }
    } else if (e.eCriteria == rncLxOutputXPT) {
      const auto found = m_upstream.find({e.lPhysLvlID, e.lOutput});
      if (found != m_upstream.end()) found->second.input = e.lInput;
    }
  }
  *status = sLxSuccess;
  return S_OK;
}

HRESULT CFreeSrcTielineMonitor::RtrPortNotifyDisconnect(LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  return S_OK;
}

void CFreeSrcTielineMonitor::OnTimer() {
  std::set<std::int32_t> toFree;
  {
    std::lock_guard lock(m_lock);
    for (auto& [port, record] : m_downstream) {
      if (!record.changed) continue;
      record.changed = false;
      std::set<std::int32_t> visited;
      if (!record.outputs.empty() && !IsTielineFree(0, visited, port)) continue;
      toFree.insert(record.tieline);
      if (const std::int32_t feeding = FeedingFreeTieline(record.tieline); feeding != 0) toFree.insert(feeding);
    }
  }
  // The takes go after the lock is left: their replies come on the thread that delivers the
  // notifications.
  if (!toFree.empty()) FreeTielines(toFree);
}

bool CFreeSrcTielineMonitor::IsTielineFree(int depth, std::set<std::int32_t>& visited, const Port& port) const {
  const auto record = m_downstream.find(port);
  if (depth > kMaxDepth || record == m_downstream.end() || visited.contains(record->second.tieline)) return true;
  for (const std::int32_t output : record->second.outputs) {
    const auto upstream = m_upstream.find({port.first, output});
    if (upstream == m_upstream.end()) return false;  // a destination
    const Port* next = DownstreamPortOf(upstream->second.tieline);
    if (next != nullptr && !IsTielineFree(depth + 1, visited, *next)) return false;
  }
  visited.insert(record->second.tieline);
  return true;
}

const CFreeSrcTielineMonitor::Port* CFreeSrcTielineMonitor::DownstreamPortOf(std::int32_t tieline) const {
  for (const auto& [port, record] : m_downstream) {
    if (record.tieline == tieline) return &port;
  }
  return nullptr;
}

std::int32_t CFreeSrcTielineMonitor::FeedingFreeTieline(std::int32_t tieline) const {
  const auto ports = m_upstreamOfTieline.find(tieline);
  if (ports == m_upstreamOfTieline.end() || ports->second.empty()) return 0;
  const Port& first = *ports->second.begin();
  const Port feeding{first.first, m_upstream.at(first).input};
  const auto record = m_downstream.find(feeding);
  if (record == m_downstream.end()) return 0;  // fed by a source, not by a tieline
  std::set<std::int32_t> visited;
  return IsTielineFree(0, visited, feeding) ? record->second.tieline : 0;
}

void CFreeSrcTielineMonitor::FreeTielines(const std::set<std::int32_t>& tielines) {
  CEECPProtocolClient* client = m_commandLine.GetClient();
  if (client == nullptr) return;
  for (const std::int32_t tieline : tielines) {
    const auto ports = m_upstreamOfTieline.find(tieline);
    if (ports == m_upstreamOfTieline.end()) continue;
    for (const auto& [level, port] : ports->second) {
      const auto safe = m_safeInputs.find(level);
      if (safe == m_safeInputs.end()) continue;
      std::vector<LxStatus> statuses;
      LxStatus status = sLxFailed;
      // A refused take leaves the source in place until the tieline's next change.
      client->TakeByMode(0, {LxRtrTakeData2{level, safe->second, port, tmLxAutomatic, {}}}, &statuses, &status);
      const LxStatus result = statuses.empty() ? status : statuses.front();
      const std::string what = "Tieline ID " + std::to_string(tieline) + " Phys Level ID " + std::to_string(level) +
                               " output port " + std::to_string(port) + " with input " + std::to_string(safe->second);
      if (result != sLxSuccess) {
        m_commandLine.AddError("FREESRC: freeing " + what + " was refused : (" + std::to_string(result) + "} " +
                               m_commandLine.LongErrorText(result));
        continue;
      }
      m_commandLine.Out() << "Freeing " << what << '\n' << std::flush;
    }
  }
}

}  // namespace lx::cli
