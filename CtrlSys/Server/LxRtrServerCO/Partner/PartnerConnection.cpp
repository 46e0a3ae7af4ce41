#include "Server/LxRtrServerCO/Partner/PartnerConnection.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "Server/LxRtrServerCO/Partner/PartnerMessages.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/Log/LogFileManager2.h"

namespace rtr_partner {

namespace {

// An answered call's overall status is 0 or 27; without an answer the client reports a failure.
bool Answered(LxStatus overall) { return overall == sLxSuccess || overall == sLxPartialSuccess; }

}  // namespace

CEECPPartnerConnection::CEECPPartnerConnection(std::uint32_t address, std::uint16_t port, CLogFileManager2* log,
                                               Ping ping)
    : m_address(address), m_port(port), m_log(log), m_ping(ping ? std::move(ping) : DefaultControllerDirectory().ping) {}

CEECPPartnerConnection::~CEECPPartnerConnection() = default;

std::unique_ptr<CEECPPartnerConnection> CEECPPartnerConnection::ForConfiguredPartner(CLogFileManager2* log) {
  const std::uint32_t partner = ReadPartnerControllerNumber();
  if (partner == 0) return nullptr;
  const std::string text = ReadControllerIP(partner);
  const auto address = lx::ParseDottedIPv4(text);
  if (!address) {
    if (log)
      log->Log(llmLxErrors, "The partner controller's address Controller" + std::to_string(partner) + "IP (" + text +
                                ") is not usable: takes are not mirrored.");
    return nullptr;
  }
  return std::make_unique<CEECPPartnerConnection>(*address, kPort, log);
}

bool CEECPPartnerConnection::IsConnected() { return m_client && m_client->IsConnected(); }

bool CEECPPartnerConnection::Reach() {
  try {
    if (IsConnected()) return true;
    if (!m_ping(m_address, kPingTimeoutMs)) return false;
    if (!m_client) {
      m_client = std::make_unique<CEECPProtocolClient>(m_address, m_port);  // connects at once
      return m_client->IsConnected();
    }
    return m_client->ConnectToController(m_address);
  } catch (...) {
    if (m_log) m_log->Log(llmLxErrors, "Caught an exception pinging/connecting to peer.");
    return false;
  }
}

void CEECPPartnerConnection::Close() {
  if (m_client) m_client->CloseWithoutNotice();
}

bool CEECPPartnerConnection::TakeByLevel(std::int32_t userId, const LxRtrTakeData2& take) {
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxUnknownSWError;
  if (!m_client) return false;
  ILxRtrControl4Itf& control = *m_client;
  return SUCCEEDED(control.TakeByMode(userId, {take}, &statuses, &overall)) && Answered(overall);
}

bool CEECPPartnerConnection::TakeByDevice(std::int32_t userId, std::int32_t dstDevId, const LxDevTakeData2& take) {
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxUnknownSWError;
  if (!m_client) return false;
  ILxDevControl2Itf& control = *m_client;
  return SUCCEEDED(control.TakeByMode(userId, dstDevId, lxbFalse, {take}, &statuses, &overall)) &&
         Answered(overall);
}

bool CEECPPartnerConnection::SetLPR(std::int32_t userId, const LxRtrLPRSetData& state) {
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxUnknownSWError;
  return m_client && SUCCEEDED(m_client->SetLPR(userId, {state}, &statuses, &overall)) && Answered(overall);
}

}  // namespace rtr_partner
