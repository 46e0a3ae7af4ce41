#include "LX4000CommandLineInterpreter/PostRouteCommandProcessor.h"

#include <algorithm>

#include "LX4000CommandLineInterpreter/CommandLine.h"

namespace lx::cli {

CPostRouteCommandProcessor::CPostRouteCommandProcessor(CLX4000CommandLine& commandLine, const char* takeName)
    : m_commandLine(commandLine), m_takeName(takeName), m_arrived(commandLine.Timers()) {}

CPostRouteCommandProcessor::~CPostRouteCommandProcessor() {
  m_arrived.Stop();
  LxStatus status = sLxFailed;
  // Waits for a delivery to this sink under way: none comes after.
  if (m_source != nullptr) m_source->RtrPortCancelNotify(this, &status);
}

LxStatus CPostRouteCommandProcessor::RegisterAll() {
  if (!m_registration) m_registration = Register();
  return *m_registration;
}

LxStatus CPostRouteCommandProcessor::Register() {
  ILxRtrPortNotifySource4Itf* source = m_commandLine.GetRtrPortNotifySource();
  if (source == nullptr) return sLxFailed;
  m_source = source;
  std::vector<LxRtrNotifyRequest2> block;
  for (auto key = m_keys.begin(); key != m_keys.end();) {
    block.push_back({key->first, key->second, rncLxOutputXPT});
    if (++key != m_keys.end() && block.size() < kBlockSize) continue;
    LxStatus status = sLxFailed;
    if (FAILED(source->RtrPortRegisterNotify(this, block, &status))) status = sLxFailed;
    if (status != sLxSuccess) return status;
    block.clear();
  }
  m_arrived.Start([this](const std::vector<LxRtrNotifyData3>& changes) { SendTakes(TakesFor(changes)); });
  return sLxSuccess;
}

HRESULT CPostRouteCommandProcessor::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  m_arrived.Add(events);
  *status = sLxSuccess;
  return S_OK;
}

HRESULT CPostRouteCommandProcessor::RtrPortNotifyDisconnect(LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  return S_OK;
}

void CPostRouteCommandProcessor::SendTakes(const std::vector<RouteTake>& takes) {
  CEECPProtocolClient* client = m_commandLine.GetClient();
  if (client == nullptr) return;
  const auto user = static_cast<std::int32_t>(m_commandLine.GetUserID());
  for (std::size_t start = 0; start < takes.size(); start += kBlockSize) {
    std::vector<LxRtrTakeData2> block;
    for (std::size_t i = start; i < std::min(takes.size(), start + kBlockSize); ++i) {
      block.push_back({takes[i].level, takes[i].source, takes[i].destination, tmLxAutomatic, {}});
    }
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxFailed;
    if (FAILED(client->TakeByMode(user, block, &statuses, &overall))) overall = sLxFailed;
    ReportTakes(block, std::move(statuses), overall);
  }
  m_commandLine.Out() << std::flush;
}

void CPostRouteCommandProcessor::ReportTakes(const std::vector<LxRtrTakeData2>& block, std::vector<LxStatus> statuses,
                                             LxStatus overall) {
  // A take the controller did not answer for has the call's status.
  statuses.resize(block.size(), overall);
  std::ostream& out = m_commandLine.Out();
  for (std::size_t i = 0; i < block.size(); ++i) {
    const LxRtrTakeData2& take = block[i];
    m_commandLine.CountTake();
    out << "Sent " << m_takeName << " take: SRC " << take.lSrcPort << " to DST " << take.lDstPort << " on LEVEL "
        << take.lPhysLevelID << '\n';
    // Not retried: the next change of the output decides again.
    if (statuses[i] != sLxSuccess) {
      out << TakeErrorText(m_commandLine, statuses[i]) << '\n';
    }
  }
}

bool CPostRouteCommand::Watch(CPostRouteCommandProcessor& collection, const char* keyword) {
  m_collection = &collection;
  const LxStatus status = collection.RegisterAll();
  if (status == sLxSuccess) return true;
  return RunFailure(std::string(keyword) + ": the crosspoint changes could not be registered : (" +
                    std::to_string(status) + "} " + CommandLine().LongErrorText(status));
}

}  // namespace lx::cli
