/*
 * Sends mirrored takes and lock/protect states through a client that is made on demand and kept
 * for later reconnects. Reach has to succeed before a send can: without a client the three send
 * methods return false. Each send hands its result and overall status to Answer, which tells the
 * caller whether the record is done or must be sent again. Close leaves the client object in
 * place, and the next Reach reconnects it.
 */
#include "Server/LxRtrServerCO/Partner/PartnerConnection.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "Server/LxRtrServerCO/Partner/PartnerMessages.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace rtr_partner {

namespace {

// Whether the partner answered: with its statuses, or with an error reply whose reason the client
// reports; sLxUnknownSWError is the client's "no usable reply". A refusal is an answer too: the
// partner has decided, and sending the same record again would only be refused again while every
// later record waited behind it.
bool Answered(LxStatus overall) { return overall != sLxUnknownSWError; }

}  // namespace

CEECPPartnerConnection::CEECPPartnerConnection(std::uint32_t address, std::uint16_t port, CLogFileManager2* log,
                                               Ping ping)
    : m_address(address), m_port(port), m_log(log), m_ping(ping ? std::move(ping) : DefaultControllerDirectory().ping) {}

// Defined here, where the client's type is complete: the header only forward-declares it, and
// destroying the unique_ptr needs the full type.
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
    // An open connection is used as it is; the ping, with its wait of up to 50 ms, is paid only
    // when there is none.
    if (IsConnected()) return true;
    if (!m_ping(m_address, kPingTimeoutMs)) return false;
    if (!m_client) {
      // If the constructor throws, m_client stays null and the next Reach makes the client afresh.
      m_client = std::make_unique<CEECPProtocolClient>(m_address, m_port);  // connects at once
      return m_client->IsConnected();
    }
    return m_client->ConnectToController(m_address);
  } catch (...) {
    lx::LogCaught(m_log, "CEECPPartnerConnection::Reach() pinging/connecting to peer");
    return false;
  }
}

void CEECPPartnerConnection::Close() {
  if (m_client) m_client->CloseWithoutNotice();
}

bool CEECPPartnerConnection::Answer(const char* what, HRESULT hr, LxStatus overall) {
  // A call that succeeded but left sLxUnknownSWError as its overall status counts as unanswered,
  // so the record is kept.
  if (FAILED(hr) || !Answered(overall)) return false;
  if (overall != sLxSuccess && overall != sLxPartialSuccess && m_log)
    m_log->Log(llmLxWarnings, std::string("The partner controller refused a mirrored ") + what + " (status " +
                                  std::to_string(overall) + "); it is not sent again.");
  return true;
}

bool CEECPPartnerConnection::TakeByLevel(std::int32_t userId, const LxRtrTakeData2& take) {
  std::vector<LxStatus> statuses;
  // Preset to the no-answer value, so that a call that leaves it untouched makes Answer return
  // false.
  LxStatus overall = sLxUnknownSWError;
  if (!m_client) return false;
  ILxRtrControl4Itf& control = *m_client;
  const HRESULT hr = control.TakeByMode(userId, {take}, &statuses, &overall);
  return Answer("take", hr, overall);
}

bool CEECPPartnerConnection::TakeByDevice(std::int32_t userId, std::int32_t dstDevId, const LxDevTakeData2& take) {
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxUnknownSWError;
  if (!m_client) return false;
  // The reference picks the interface whose TakeByMode is meant; the take by level goes through
  // another one with a method of the same name.
  ILxDevControl2Itf& control = *m_client;
  const HRESULT hr = control.TakeByMode(userId, dstDevId, lxbFalse, {take}, &statuses, &overall);
  return Answer("device take", hr, overall);
}

bool CEECPPartnerConnection::SetLPR(std::int32_t userId, const LxRtrLPRSetData& state) {
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxUnknownSWError;
  if (!m_client) return false;
  const HRESULT hr = m_client->SetLPR(userId, {state}, &statuses, &overall);
  return Answer("lock/protect state", hr, overall);
}

}  // namespace rtr_partner
