// The link to the router: init string, open and close, detection, standby, traffic log, and
// the mapping of LXEP codes with its log lines.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "LxepRtrProtocol/RtrProtocolLxep.h"
#include "Utilities/Core/LxStatusName.h"
#include "Utilities/Log/LogCaught.h"

namespace {

constexpr char kCoherentOption[] = "!COHERENT";

struct StatusRow {
  std::int32_t code;
  LxStatus status;
  const char* text;
  LxLocalLogMode level;
  bool counts;
};

constexpr StatusRow kStatusRows[] = {
#define LXEP_STATUS(code, status, text, level, counts) {code, status, text, level, counts},
#include "LxepRtrProtocol/LxepStatusMap.def"
#undef LXEP_STATUS
};

const StatusRow* FindRow(std::int32_t code) {
  for (const StatusRow& row : kStatusRows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// A custom-port field: "H" or "h", then the decimal port from its fourth character.
bool PortFromField(const std::string& field, std::uint16_t& port) {
  if (field.size() < 4 || (field[0] != 'H' && field[0] != 'h')) return false;
  std::uint32_t value = 0;
  std::size_t i = 3;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(field[i] - '0');
    if (value > 0xFFFF) return false;
  }
  if (i == 3) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1) {
    fields.push_back(text.substr(from, comma - from));
  }
  fields.push_back(text.substr(from));
  return fields;
}

}  // namespace

RtrProtocolLxep::RtrProtocolLxep(const char* className)
    : m_className(className), m_address(CEnetConnection::kNoAddress) {
  m_conn.SetHostNotice([this](const std::string& text) { LogAt(llmLxWarnings, text); });
}

RtrProtocolLxep::~RtrProtocolLxep() { m_signalTypes.clear(); }

void RtrProtocolLxep::UseUdp() {
  m_tcpMode = false;
  m_conn.SetTcpMode(false);
}

void RtrProtocolLxep::LogAt(LxLocalLogMode level, const std::string& text) {
  if (Log().IsLevelEnabled(level)) Log().Log(level, text);
}

std::string RtrProtocolLxep::AddressText() const {
  in_addr a{};
  a.s_addr = m_address;
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string RtrProtocolLxep::PortSuffix() const {
  return m_customPortGiven ? " Port:" + std::to_string(m_customPort) : "";
}

std::string RtrProtocolLxep::ConnectionState() const {
  return std::string("Primary Socket Exists: ") + (m_conn.IsOpen() ? "1" : "0") +
         "  Primary Active State: " + (IsActive() ? "1" : "0");
}

LxStatus RtrProtocolLxep::ParseAddressAndOptions(const std::string& initString) {
  m_address = CEnetConnection::kNoAddress;
  const auto fields = Fields(initString);
  const bool portIsLast = fields.size() > 2 && PortFromField(fields.back(), m_customPort);
  const bool portBeforeTimeout =
      !portIsLast && fields.size() > 3 && PortFromField(fields[fields.size() - 2], m_customPort);
  std::uint32_t timeout = m_timeoutMs;
  std::uint32_t address = CEnetConnection::kNoAddress;
  if (!CEnetConnLxep::ParseInitString(initString, address, timeout)) return sLxInvalidArgument;
  m_address = address;
  // A port in the last field is no time-out.
  if (!portIsLast) {
    if (timeout < kMinTimeoutMs) {
      LogAt(llmLxErrors, "Time out input error (" + m_className + "::Initialize): Configured value = " +
                             std::to_string(timeout) + ",  resetting to default of 500 msec.");
      timeout = kMinTimeoutMs;
    }
    m_timeoutMs = timeout;
  }
  m_customPortGiven = portIsLast || portBeforeTimeout;
  if (m_customPortGiven) {
    LogAt(llmLxWarnings, "(" + m_className + "::Initialize): Found Custom Router Port = " +
                             std::to_string(m_customPort) + ", ");
  }
  return sLxSuccess;
}

LxStatus RtrProtocolLxep::Initialize(std::int32_t, const std::string& initString) {
  try {
    const LxStatus stored = SetInitString(initString);
    const bool coherent = initString.find(kCoherentOption) != std::string::npos;
    m_conn.SetCoherentTakes(coherent);
    if (coherent) LogAt(llmLxWarnings, "Coherent Takes Enabled");
    if (stored != sLxSuccess) return stored;
    return ParseAddressAndOptions(initString);
  } catch (...) {
    LogAt(llmLxErrors, lx::CaughtExceptionLine(m_className + "::Initialize"));
    return sLxUnknownSWError;
  }
}

LxStatus RtrProtocolLxep::OpenCommChannel(bool logOpenErrors) {
  LogAt(llmLxVerboseDebug, "Entering " + m_className + "::OpenCommChannel() Primary IP= " +
                               AddressText() + "  " + ConnectionState());
  try {
    if (m_address != CEnetConnection::kNoAddress && !m_conn.IsOpen()) {
      const std::uint16_t port = m_customPortGiven && m_customPort != 0
                                     ? m_customPort
                                     : lx::lxeprtr::kDefaultRouterPort;
      CEnetConnectionStatus status;
      const bool opened = m_tcpMode ? m_conn.OpenTcp(port, m_address, 0, status)
                                    : m_conn.OpenUdp(port, m_address, 0, status);
      const std::string where = "IP= " + AddressText() + PortSuffix();
      if (opened && m_conn.IsOpen()) {
        m_conn.SetConnected(true);
        m_openAttempts = 0;
        LogAt(llmLxSystemEvents, "Opened a IP connection on " + where);
      } else if (opened) {
        CountCommLinkError();
        LogAt(llmLxErrors, "Attempted to open a TCP connection on " + where +
                               " but socket no longer exists");
        m_conn.SetConnected(false);
      } else {
        CountCommLinkError();
        ++m_openAttempts;
        m_conn.SetConnected(false);
        if (logOpenErrors) {
          LogAt(llmLxSystemEvents, "Failed to open a TCP connection on " + where + ": " + status.GetText());
        } else if (m_openAttempts % 20 == 0) {
          LogAt(llmLxDebug, "There have been " + std::to_string(m_openAttempts) +
                                " connection attempts.");
        }
      }
    }
  } catch (...) {
    CountCommLinkError();
    LogAt(llmLxErrors, lx::CaughtExceptionLine("OpenCommChannel()"));
    return sLxRouterOffline;
  }
  LogAt(llmLxVerboseDebug, "Exiting OpenCommChannel().\t" + ConnectionState());
  return IsActive() ? sLxSuccess : sLxRouterOffline;
}

LxStatus RtrProtocolLxep::CloseCommChannel() {
  LogAt(llmLxVerboseDebug, "Entering CloseCommChannel().\t" + ConnectionState());
  if (m_conn.IsOpen()) {
    m_conn.Close();
    m_conn.SetConnected(false);
  }
  LogAt(llmLxVerboseDebug, "Exiting CloseCommChannel().\t" + ConnectionState());
  return sLxSuccess;
}

bool RtrProtocolLxep::IsCommChannelAvailable() {
  // Asked without the plug-in's lock, beside a reconnect: it only reads. The link flag is the
  // locked calls' to set, or a reconnect could be marked inactive on an open socket for good.
  // Without an address there is no router to reach: not available (and so not healthy).
  if (m_address == CEnetConnection::kNoAddress) return false;
  return m_conn.IsOpen();
}

LxStatus RtrProtocolLxep::PerformDetectRouter() {
  LogAt(llmLxVerboseDebug, "Entering PerformDetectRouter().\t" + ConnectionState());
  std::int32_t code = lx::lxep::kStatusUnknown;
  try {
    code = m_conn.DetectRouter(m_timeoutMs);
  } catch (...) {
    LogAt(llmLxErrors, lx::CaughtExceptionLine(m_className + "::PerformDetectRouter"));
    code = lx::lxep::kStatusUnknown;
  }
  const LxStatus result = MapStatus(0, code);
  LogAt(llmLxVerboseDebug, "Exiting PerformDetectRouter(), Status= " + std::to_string(result));
  return result;
}

LxStatus RtrProtocolLxep::PulseStandby(std::uint32_t pauseMs) {
  if (!m_tcpMode) return sLxFeatureNotSupported;
  CEnetConnLxepStatus first, second;
  m_conn.SetStandbyControl(2, first, kStandbyTimeoutMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  m_conn.SetStandbyControl(3, second, kStandbyTimeoutMs);
  return MapStatus(0, second.m_status);
}

LxStatus RtrProtocolLxep::GoStandby() { return PulseStandby(1000); }

LxStatus RtrProtocolLxep::StartCommLog(const std::string& fileName) {
  return m_conn.OpenLog(fileName) ? sLxSuccess : sLxFailedFileIO;
}

LxStatus RtrProtocolLxep::StopCommLog() {
  m_conn.CloseLog();
  return sLxSuccess;
}

LxStatus RtrProtocolLxep::MapStatus(std::int32_t level, std::int32_t code) {
  const auto signal = m_signalTypes.find(level);
  const bool embedded = signal != m_signalTypes.end() && signal->second == kSignalTypeEmbedded;
  if (code == 4 && embedded) return sLxUnknownPortStatus;
  if (code == 41) return signal == m_signalTypes.end() || embedded ? sLxEmbedderBypassed : sLxSuccess;
  const StatusRow* row = FindRow(code);
  if (row == nullptr) return sLxRouterOffline;
  if (row->text[0] != '\0') LogAt(row->level, "LXEP Error (" + AddressText() + "): " + row->text);
  if (row->counts) CountCommLinkError();
  return row->status;
}

LxStatus RtrProtocolLxep::MapRequestStatus(std::int32_t level, const CEnetConnLxepStatus& status) {
  if (status.m_status != lx::lxep::kStatusErrorReply) return MapStatus(level, status.m_status);
  return MapStatus(level, CEnetConnLxep::ErrorReplyStatus(static_cast<std::uint32_t>(status.m_errorId)));
}

void RtrProtocolLxep::LogFailure(const std::string& text, LxStatus status,
                                 const CEnetConnLxepStatus& conn) {
  if (!Log().IsLevelEnabled(llmLxErrors)) return;
  std::string line = text + " Status returned = " + GetLxStatusNameOrUnknown(status) + " (" +
                     std::to_string(status) + "), Comm Error Status = " +
                     std::to_string(conn.m_status) + ".";
  std::string connText;
  GetStatusText(conn, connText);
  if (!connText.empty()) line += ", Comm Error String = " + connText + ".";
  // One line per failure: a text of several lines is joined.
  std::replace(line.begin(), line.end(), '\n', ' ');
  Log().Log(llmLxErrors, line);
}

bool RtrProtocolLxep::RetryAfter(const CEnetConnLxepStatus& status, int attemptsMade) const {
  return attemptsMade < kAttempts && (status.m_status == lx::lxep::kStatusBusy || !m_tcpMode);
}

void RtrProtocolLxep::PauseBeforeAttempt(int attempt) {
  if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kAttemptPauseMs));
}

bool RtrProtocolLxep::SendWithAttempts(const std::string& method, const std::string& callText,
                                       CEnetConnLxepStatus& status,
                                       const std::function<bool(CEnetConnLxepStatus&)>& send,
                                       RetryRule rule) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    PauseBeforeAttempt(attempt);
    if (!IsActive()) {
      LogAt(llmLxVerboseDebug, "No active connection in " + method +
                                   ".\tbreaking iAttempt loop with no active socket");
      status.m_status = lx::lxep::kStatusNoSocket;
      return false;
    }
    LogAt(llmLxVerboseDebug, callText + "\tAttempt Number: " + std::to_string(attempt));
    status = CEnetConnLxepStatus();
    if (send(status)) return true;
    const bool retry = rule == RetryRule::busyOnly ? status.m_status == lx::lxep::kStatusBusy
                                                   : RetryAfter(status, attempt + 1);
    if (!retry) return false;
  }
  return false;
}
