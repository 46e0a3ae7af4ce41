/*
 * Parses the init string, opens and closes the TCP channel to the peer, and carries a request
 * through one exchange whose result becomes an LxStatus. Initialize has to run before
 * OpenCommChannel, because it stores the address, port and time-out that the open and the
 * exchanges use. m_active answers whether the channel is available, while m_socketOpen mirrors the
 * connection's own state. A failed Exchange closes the channel, so the next request needs a new
 * OpenCommChannel; Outcome then turns the exchange status into a log line, an error count and a
 * result.
 */
#include "LxRtrProtocolCtrlSysCO/RtrProtocolCtrlSys.h"

#include <algorithm>
#include <cctype>

#include "LxRtrProtocolCtrlSysCO/CtrlSysReplies.h"
#include "LxRtrProtocolCtrlSysCO/CtrlSysStatusTable.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Log/LogCaught.h"

using namespace lx::ctrlsys;

namespace {

constexpr std::int32_t kAttemptLogInterval = 20;
constexpr int kRetries = 3;
constexpr std::uint32_t kRetryDelayMs = 10;
constexpr std::int32_t kRouterType = 90;

// The decimal number at `at` (0 when there is none; values past the port range count as none).
std::uint32_t NumberAt(const std::string& text, std::size_t at) {
  std::uint32_t value = 0;
  // The bound is tested before the multiplication, so the value stays below 167772160 and cannot
  // overflow. A longer run of digits stops at a number above 0xFFFF, which the port check in
  // Initialize refuses.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && value <= 0xFFFFFF; ++at) {
    value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
  }
  return value;
}

}  // namespace

RtrProtocolCtrlSys::RtrProtocolCtrlSys() { m_conn.SetSourceId(static_cast<std::int32_t>(kProtocolId)); }

LxStatus RtrProtocolCtrlSys::Initialize(std::int32_t, const std::string& initString) {
  try {
    const LxStatus stored = SetInitString(initString);
    if (stored != sLxSuccess) return stored;
    const std::size_t name = initString.find("NAME");
    if (name != std::string::npos) {
      m_nameMode = true;
      // The offset 5 skips "NAME" and the one character after it, so "NAME=77" gives level 77. The
      // maps are loaded here once and not read again on a later open.
      m_vlID = static_cast<std::int32_t>(NumberAt(initString, name + 5));
      m_names = LoadNameMaps(m_vlID, Log());
    }
    const std::size_t colon = initString.find(':');
    std::uint32_t timeout = m_timeoutMs;
    if (!CEnetConnLxep::ParseInitString(initString.substr(0, colon), m_address, timeout)) return sLxInvalidArgument;
    if (colon != std::string::npos) {
      const std::uint32_t port = NumberAt(initString, colon + 1);
      // A port of 0, or one above 65535, leaves m_port as it was, which is kDefaultPort on a new
      // object.
      if (port > 0 && port <= 0xFFFF) m_port = static_cast<std::uint16_t>(port);
    }
    // A configured 100 is logged as given and then raised to 500. m_timeoutMs is written after
    // this check, so it does not hold a value below the minimum.
    if (timeout < kMinTimeoutMs) {
      Log().Log(llmLxErrors, "Time out input error (RtrProtocolCtrlSys::Initialize): Configured value = " +
                                 std::to_string(timeout) + ",  resetting to default of 500 msec.");
      timeout = kMinTimeoutMs;
    }
    m_timeoutMs = timeout;
    return sLxSuccess;
  } catch (...) {
    return sLxUnknownSWError;
  }
}

std::string RtrProtocolCtrlSys::AddressText() const { return lx::FormatDottedIPv4(lx::NetworkToHostOrder(m_address)); }

std::string RtrProtocolCtrlSys::States(const char* socketLabel, const char* activeLabel) const {
  return std::string(socketLabel) + (m_socketOpen ? "1" : "0") + "  " + activeLabel + (m_active ? "1" : "0");
}

LxStatus RtrProtocolCtrlSys::OpenCommChannel(bool logOpenErrors) {
  Log().Log(llmLxVerboseDebug, "Entering RtrProtocolCtrlSys::OpenCommChannel() Primary IP= " + AddressText() + "  " +
                                   States("Socket Exists: ", "Active State: "));
  // With no address, or with a socket already open, nothing is tried and the result simply follows
  // m_active.
  if (m_address != CEnetConnection::kNoAddress && !m_conn.IsOpen()) {
    try {
      CEnetConnectionStatus status;
      if (m_conn.OpenTcp(m_port, m_address, 0, status)) {
        if (m_conn.IsOpen()) {
          m_active = true;
          m_attempts = 0;
          Log().Log(llmLxSystemEvents, "Opened a IP connection on IP= " + AddressText());
        } else {
          CountCommLinkError();
          Log().Log(llmLxErrors,
                    "Attempted to open a TCP connection on IP= " + AddressText() + " but socket no longer exists");
          m_active = false;
        }
      } else {
        CountCommLinkError();
        ++m_attempts;
        m_active = false;
        if (logOpenErrors) {
          Log().Log(llmLxErrors, "Failed to open a TCP connection on IP= " + AddressText());
        } else if (m_attempts % kAttemptLogInterval == 0) {
          Log().Log(llmLxDebug, "There have been " + std::to_string(m_attempts) + " connection attempts.");
        }
      }
    } catch (...) {
      CountCommLinkError();
      m_active = false;
      Log().Log(llmLxErrors, lx::CaughtExceptionLine("OpenCommChannel()"));
    }
    NoteSocketState();
  }
  Log().Log(llmLxVerboseDebug,
            "Exiting OpenCommChannel().\t" + States("Primary Socket Exists: ", "Primary Active State: "));
  return m_active ? sLxSuccess : sLxRouterOffline;
}

LxStatus RtrProtocolCtrlSys::CloseCommChannel() {
  Log().Log(llmLxVerboseDebug, "Entering CloseCommChannel().\t");
  if (m_conn.IsOpen()) m_conn.CloseTcp();
  m_active = false;
  NoteSocketState();
  Log().Log(llmLxVerboseDebug, "Exiting CloseCommChannel().\t");
  return sLxSuccess;
}

std::int32_t RtrProtocolCtrlSys::Exchange(std::uint32_t code, const Body& body, ReplyFields& reply) {
  const std::vector<std::uint32_t> request = BuildRequest(m_conn, code, body);
  std::vector<std::uint32_t> buffer(lx::lxep::kMaxMessageWords, 0);
  CEnetConnLxepStatus status;
  const bool ok = m_conn.Transact(request, ReplyTo(code), std::span<std::uint32_t>(buffer), status, m_timeoutMs,
                                  kRetries, kRetryDelayMs);
  NoteSocketState();
  if (!ok) {
    CloseCommChannel();
    // For an error reply the peer's own code, in m_errorId, decides the status; for other failures
    // the connection's status is returned as it is.
    return status.m_status == lx::lxep::kStatusErrorReply
               ? CEnetConnLxep::ErrorReplyStatus(static_cast<std::uint32_t>(status.m_errorId))
               : status.m_status;
  }
  // The header words are in host order now; the fields are as they came.
  const std::uint32_t length = buffer[lx::lxep::kLength];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  // The length counts bytes from the start of the header, so it marks the end of the range. Offset
  // 0 of the fields is the first byte after the answered sequence number.
  reply = ReplyFields({bytes + lx::lxep::kMinReplyBytes, bytes + length});
  return lx::lxep::kStatusSuccess;
}

LxStatus RtrProtocolCtrlSys::Outcome(std::int32_t exchangeStatus) {
  // Text, level, counting and result are separate entries of the mapping: a locked destination is
  // logged without being counted as a link error, while a missing socket is both logged and
  // counted.
  const ExchangeMapping mapping = MapExchangeStatus(exchangeStatus);
  if (mapping.text != nullptr) {
    Log().Log(mapping.level, "LXEP Error (" + AddressText() + "): " + mapping.text);
  }
  if (mapping.counted) CountCommLinkError();
  return mapping.result;
}

LxStatus RtrProtocolCtrlSys::GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) {
  ReplyFields reply;
  // The request has an empty body and names no level; ReadPhysLevel picks the wanted one out of
  // the reply. The router type and card type are set here, not read from the peer.
  const std::int32_t status = Exchange(kGetPhysLevelDims, Body(), reply);
  if (status != lx::lxep::kStatusSuccess) return Outcome(status);
  if (ReadPhysLevel(reply, level, info)) {
    info.lRtrType = kRouterType;
    info.lCntrlCardType = 0;
  }
  return sLxSuccess;
}
