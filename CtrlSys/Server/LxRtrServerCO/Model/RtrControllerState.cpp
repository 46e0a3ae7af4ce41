/*
 * Passes a router's questions and fault reports on to one LxControllerStateReaderWriter, which is
 * made in the constructor and owned for the object's whole life. Nothing is cached here, so each
 * call goes to that client.
 */
#include "RtrControllerState.h"

#include "Utilities/CtrlState/ControllerStateReaderWriter.h"

CRtrControllerStateClient::CRtrControllerStateClient(std::int32_t routerId)
    : m_client(std::make_unique<LxControllerStateReaderWriter>("Router", LxControllerStateReaderWriter::FirstPoll::kAtOnce)) {
  m_client->AppendClientId(routerId);
}

// Defined here because the header only forward-declares the client's type, and unique_ptr cannot
// delete an incomplete type.
CRtrControllerStateClient::~CRtrControllerStateClient() = default;

bool CRtrControllerStateClient::GetControllerActive() { return m_client->GetControllerActive(); }

void CRtrControllerStateClient::WaitForFirstRole(std::chrono::milliseconds limit) { m_client->WaitForFirstAnswer(limit); }

void CRtrControllerStateClient::PostSystemFault(const LxControllerFault& fault) { m_client->PostSystemFault(fault); }

void CRtrControllerStateClient::ClearSystemFault(const LxControllerFault& fault) { m_client->ClearSystemFault(fault); }

// The return value repeats `active`; `healthy` is filled in for the caller but has no part in the
// result.
bool CRtrControllerStateClient::QueryControllerState(const std::string& address, bool& active, bool& healthy) {
  m_client->QueryControllerState(address, active, healthy);
  // The client's own result carries nothing; the partner answered when it reports itself active.
  return active;
}

bool CRtrControllerStateClient::QueryVerboseControllerStatus(const std::string& address,
                                                             std::vector<std::uint8_t>& reply) {
  return m_client->QueryVerboseControllerStatus(address, reply);
}
