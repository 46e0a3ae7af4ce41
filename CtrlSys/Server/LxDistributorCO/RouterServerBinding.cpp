/*
 * Keeps one shared reference to the router server and replaces it under m_lock, numbering each
 * attempt so that callers who failed on the same reference do not each reconnect.
 */
#include "RouterServerBinding.h"

#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

void CRouterServerBinding::Connect() {
  std::lock_guard guard(m_lock);
  ConnectLocked();
}

void CRouterServerBinding::ConnectAfterFailure(std::uint64_t connection) {
  std::lock_guard guard(m_lock);
  // If two callers fail through connection 4, the first raises it to 5; the second finds 4 != 5
  // and keeps the new reference.
  if (connection == m_connection) ConnectLocked();
}

std::pair<ComPtr<ILxComponent3Itf>, std::uint64_t> CRouterServerBinding::CurrentOrConnect() {
  std::lock_guard guard(m_lock);
  if (!m_server) ConnectLocked();
  return {m_server, m_connection};
}

void CRouterServerBinding::ConnectLocked() {
  try {
    // Releasing may throw when the server has died; it is logged so that the creation below still
    // runs.
    m_server = nullptr;
  } catch (...) {
    lx::LogCaught(m_log, "CRouterServerBinding::ConnectLocked() releasing the router control interface");
  }
  ++m_connection;
  const HRESULT hr =
      CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_ALL, ILxComponent3Itf::kIid, m_server.PutVoid());
  if (FAILED(hr)) {
    m_server = nullptr;
    LogFailure("Failed to create router server reference, error code =", hr);
  }
}

void CRouterServerBinding::LogFailure(const std::string& text, HRESULT hr) {
  m_log.Log(llmLxErrors, text + std::to_string(static_cast<std::int32_t>(hr)));
}

bool CRouterServerBinding::IsGone(HRESULT hr, IUnknown* itf) { return lx::bus::IsGoneAfterCall(hr, itf); }
