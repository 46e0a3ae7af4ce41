// The object's life, its connection and its initialisation.
#include "LxRtrProtocolTesselCO/RtrProtocolTessel.h"

#include <arpa/inet.h>


#include "Utilities/Comm/EnetConnLxep.h"

namespace lx::tessel {
TesselOptions ParseOptions(const std::string& initString) {
  const auto has = [&](const char* option) { return initString.find(option) != std::string::npos; };
  return {has("!RCL"), has("!SGC"), has("!QUADREL"), has("!VTQX")};
}

bool ParseTimeoutToken(const std::string& initString, std::uint32_t& timeoutMs) {
  std::size_t word = 0;
  while (word < initString.size()) {
    const std::size_t end = std::min(initString.find(' ', word), initString.size());
    if (initString[word] != '!') {
      const std::size_t t = initString.find('T', word);
      if (t < end) {
        const std::size_t stop = std::min(initString.find(' ', t + 1), initString.size());
        std::size_t at = t + 1;
        const bool negative = at < stop && initString[at] == '-';
        if (negative || (at < stop && initString[at] == '+')) ++at;
        std::int64_t value = 0;
        for (; at < stop && initString[at] >= '0' && initString[at] <= '9' && value < (1LL << 32); ++at)
          value = value * 10 + (initString[at] - '0');
        timeoutMs = static_cast<std::uint32_t>(negative ? -value : value);
        return true;
      }
    }
    word = end + 1;
  }
  return false;
}

RtrProtocolTessel::RtrProtocolTessel() : m_conn(Log()) {}

RtrProtocolTessel::~RtrProtocolTessel() = default;

std::uint32_t RtrProtocolTessel::SetReceiveTimeout(std::uint32_t timeoutMs) {
  return std::exchange(m_receiveTimeoutMs, timeoutMs);
}

LxStatus RtrProtocolTessel::Initialize(std::int32_t controlPointID, const std::string& initString) {
  SetInitString(initString);
  m_controlPointID = controlPointID;
  if (!CMnemonicLookup::ReadRouterId(Log(), controlPointID, m_routerID)) {
    Log().Log(llmLxErrors, "Error initializing Tessel interface - could not determine the router ID.");
    return sLxADO;
  }
  if (!m_mnemonics.Load(Log(), m_routerID)) return sLxADO;
  const LxStatus status = ParseSettings(initString);
  m_partner.Start();
  return status;
}

LxStatus RtrProtocolTessel::ParseSettings(const std::string& initString) {
  m_routerIP = 0xFFFFFFFFu;
  m_options = ParseOptions(initString);
  if (!CEnetConnLxep::ParseInitString(initString, m_routerIP, m_receiveTimeoutMs)) return sLxInvalidArgument;
  // Like the Ethernet routers, "E,<address>,H..<port>" names another port than the standard one.
  if (!CEnetConnLxep::ParseCustomPort(initString, m_port)) m_port = kControlSystemPort;
  ParseTimeoutToken(initString, m_receiveTimeoutMs);
  if (m_receiveTimeoutMs < kMinReceiveTimeoutMs) m_receiveTimeoutMs = kMinReceiveTimeoutMs;
  Log().Log(llmLxWarnings,
            "RtrProtocolTessel::Initialize: m_uReceiveTimeoutMs value = " + std::to_string(m_receiveTimeoutMs));
  m_changesPollLevel = -1;
  m_pendingChanges.clear();
  return m_routerIP != 0xFFFFFFFFu ? sLxSuccess : sLxInvalidArgument;
}

bool RtrProtocolTessel::IsCommChannelAvailable() {
  const bool open = m_conn.SocketExists();
  Log().Log(llmLxVerboseDebug, "Entering IsCommChannelAvailable().\tSocket Exists: " + std::to_string(open));
  const bool available = m_routerIP == 0xFFFFFFFFu || open;
  Log().Log(llmLxVerboseDebug, "Exiting IsCommChannelAvailable().\tSocket Exists: " + std::to_string(open));
  return available;
}

LxStatus RtrProtocolTessel::OpenCommChannel(bool logOpenErrors) {
  std::lock_guard guard(m_commandLock);
  Log().Log(llmLxVerboseDebug, "Entering RtrProtocolTessel::OpenCommChannel() Primary IP= " + DottedAddress(m_routerIP) +
                                   "  Socket Exists: " + std::to_string(m_conn.SocketExists()));
  LxStatus result = sLxRouterOffline;
  if (m_routerIP != 0xFFFFFFFFu && !m_conn.SocketExists()) {
    if (m_conn.OpenTCPSocket(m_port, m_routerIP)) {
      result = sLxSuccess;
      Log().Log(llmLxSystemEvents, "Opened a TCP connection on IP= " + DottedAddress(m_routerIP));
    } else {
      CountCommLinkError();
      if (logOpenErrors) Log().Log(llmLxSystemEvents, "Failed to open a TCP connection on IP= " + DottedAddress(m_routerIP));
    }
  }
  Log().Log(llmLxVerboseDebug, "Exiting OpenCommChannel().\tSocket Exists: " + std::to_string(m_conn.SocketExists()));
  return result;
}

LxStatus RtrProtocolTessel::CloseCommChannel() {
  std::lock_guard guard(m_commandLock);
  Log().Log(llmLxVerboseDebug, "Entering CloseCommChannel().\tSocket Exists: " + std::to_string(m_conn.SocketExists()));
  m_conn.CloseSocket();
  Log().Log(llmLxVerboseDebug, "Exiting CloseCommChannel().\tSocket Exists: " + std::to_string(m_conn.SocketExists()));
  return sLxSuccess;
}

void RtrProtocolTessel::ReceiveLPRData(const LprData& data) {
  m_destinations.Upsert({data.level, data.port}, [&](DestinationData& d) {
    d.ownerUserID = data.ownerUserID;
    d.requestUserID = data.requestUserID;
    d.requestedOp = static_cast<RequestedOp>(data.requestedOp);
    d.lprState = data.lprState;
    d.srcPort = data.srcPort;
  });
  Log().Log(llmLxDebug, "RtrProtocolTessel::ReceiveLPRData updated DestinationDataContainer, DST: " +
                            std::to_string(data.port) + " State: " + std::to_string(data.lprState));
}

LxStatus RtrProtocolTessel::PerformDetectRouter() { return m_conn.SocketExists() ? sLxSuccess : sLxFailed; }

LxStatus RtrProtocolTessel::PerformInitializeRouter() {
  if (m_options.rcl) return InitializeRclRouter();
  std::lock_guard guard(m_commandLock);
  return InitializeNativeRouter();
}

void RtrProtocolTessel::RequestStop() {
  {
    std::lock_guard guard(m_stopLock);
    m_stopping = true;
  }
  m_stopSignal.notify_all();
}

bool RtrProtocolTessel::PauseUnlessStopped(std::chrono::steady_clock::duration pause) {
  std::unique_lock guard(m_stopLock);
  return !m_stopSignal.wait_for(guard, pause, [this] { return m_stopping; });
}

LxStatus RtrProtocolTessel::Exchange(const std::string& command, const char* expected, LxStatus onTimeout) {
  if (SendCommandText(command) != Tx::Sent) return sLxFailed;
  CNPMessage reply = NewMessage();
  switch (GetResponse(reply, expected)) {
    case Rx::Frame: return sLxSuccess;
    case Rx::Socket: return sLxNotActive;
    default: return onTimeout;
  }
}

LxStatus RtrProtocolTessel::InitializeRclRouter() {
  constexpr int kRaTries = 5;
  constexpr auto kRaRetryPause = std::chrono::seconds(10);
  std::unique_lock guard(m_commandLock);
  m_rclSession[0] = m_rclSession[1] = '0';
  CNPMessage reply = NewMessage();
  for (int attempt = 1;; ++attempt) {
    if (SendCommandText("RC") != Tx::Sent) return sLxFailed;
    reply.Clear();
    const Rx rx = GetResponse(reply, "RA");
    if (rx == Rx::Frame) break;
    if (rx == Rx::Socket) return sLxNotActive;
    Log().Log(llmLxErrors, "Message RA timeout in PerformInitializeRouter.");
    if (attempt == kRaTries) return sLxNotActive;
    guard.unlock();
    if (!PauseUnlessStopped(kRaRetryPause)) return sLxNotActive;
    guard.lock();
  }
  std::string session;
  reply.RewindFields();
  reply.GetFieldText(session);
  if (session.size() >= 2) std::copy_n(session.begin(), 2, m_rclSession);
  m_rclSequence = 1;
  if (const LxStatus s = Exchange("BK\tf\tFFFF", "ER\t00\tBK", sLxFailed); s != sLxSuccess) return s;
  return Exchange("BK\tD", "ER\t00\tBK", sLxNotActive);
}

LxStatus RtrProtocolTessel::InitializeNativeRouter() {
  if (const LxStatus s = Exchange("BK\tI\t30", "KB\tI\t30", sLxFailed); s != sLxSuccess) return s;
  const bool byIndex = m_options.quadrel || m_options.vtqx;
  if (byIndex) {
    if (const LxStatus s = Exchange("BK\tE\tOFF", "KB\tE\tOFF", sLxFailed); s != sLxSuccess) return s;
    // The switcher and router variants may leave this one unanswered.
    if (const LxStatus s = Exchange("BK\tf\tFFFF", "ER\t00\tBK", sLxSuccess); s != sLxSuccess) return s;
  } else {
    if (const LxStatus s = Exchange("BK\tE\tON", "KB\tE\tON", sLxFailed); s != sLxSuccess) return s;
    if (const LxStatus s = Exchange("BK\tf\tFFFF", "ER\t00\tBK", sLxFailed); s != sLxSuccess) return s;
  }
  return Exchange("BK\tD", "ER\t00\tBK", sLxFailed);
}

}  // namespace lx::tessel
