/*
 * Reads the options out of the init string, opens the line they describe and carries messages
 * between the router and the status table. Initialize has to come before OpenCommChannel, since it
 * picks TCP or serial, the dialect and the addressing that later calls rely on. Requests leave
 * through SendWithRetries, whose result says only that the bytes went out. Reports come back
 * through OnCrosspoint, OnProtect and OnTallyDump, which file them in m_table under the level key
 * that m_addressing computes. With the RS-485 option, the shared controller state decides whether
 * this controller counts as active.
 */
#include "LxRtrProtocolProBelCO/RtrProtocolProBel.h"

#include <cctype>
#include <sstream>
#include <thread>

#include "Utilities/CtrlState/ControllerStateReaderWriter.h"

namespace lx::probel {

namespace {

// The decimal number in at most `width` characters from `at`; nothing when none starts there.
std::optional<std::uint32_t> Number(const std::string& text, std::size_t at, std::size_t width) {
  // Callers pass a width of at most 9, and 999999999 still fits in 32 bits. Digits beyond the
  // width are ignored: "25000" read with width 4 gives 2500.
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; digits < width && at + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[at + digits]));
       ++digits) {
    value = value * 10 + static_cast<std::uint32_t>(text[at + digits] - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// The option `key` by its last occurrence: its value when it is a number of at least `minimum`.
std::uint32_t NumericOption(const std::string& text, const std::string& key, std::size_t width,
                            std::uint32_t minimum, std::uint32_t fallback) {
  // A value below the minimum is replaced by the fallback, not raised to the minimum: "T=500"
  // gives 1000 because that is the default. "HB=-20" has no digit after the key and also falls
  // back.
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return fallback;
  const auto value = Number(text, at + key.size(), width);
  return value && *value >= minimum ? *value : fallback;
}

bool Has(const std::string& text, const char* option) { return text.find(option) != std::string::npos; }

}  // namespace

ProBelOptions ParseProBelOptions(const std::string& initString) {
  ProBelOptions options;
  const std::size_t comma = initString.rfind(',');
  if (comma != std::string::npos) {
    // A negative factor is no number here: the factor only ever lengthens bounded waits.
    options.timeoutFactor = Number(initString, comma + 1, 9).value_or(0);
  }
  options.swp08 = Has(initString, "!P8") || Has(initString, "!p8");
  options.zmx2400 = Has(initString, "!ZMX");
  options.rs485 = Has(initString, "!485") && !Has(initString, "E,");
  if (options.swp08) options.mode = ParseAddressingMode(initString);
  options.responseTimeoutMs = NumericOption(initString, "T=", 4, 1000, options.responseTimeoutMs);
  options.heartbeatMs = NumericOption(initString, "HB=", 4, 0, options.heartbeatMs);
  options.tallyDumpMinutes = NumericOption(initString, "TD=", 2, 0, options.tallyDumpMinutes);
  return options;
}

}  // namespace lx::probel

using namespace lx::probel;

namespace {

std::string Seconds(std::uint32_t milliseconds) {
  std::ostringstream text;
  // 500 gives "0.5 secs", 1000 gives "1 sec" and 2500 gives "2.5 secs".
  text << milliseconds / 1000.0 << (milliseconds == 1000 ? " sec" : " secs");
  return text.str();
}

}  // namespace

// The transport gets this object as its report sink and a callback that looks up the standby state
// at each call, so a change of the active controller needs no new transport.
RtrProtocolProBel::RtrProtocolProBel()
    : CRtrProtocolBaseSerial(&Log()), m_transport(Log(), *this, [this] { return IsInactiveWith485Control(); }) {}

// Closing here, while every member still exists, matters: m_controllerState is declared after
// m_transport and so is destroyed before it, yet the transport's callback reads it.
RtrProtocolProBel::~RtrProtocolProBel() { m_transport.Close(); }

LxStatus RtrProtocolProBel::Initialize(std::int32_t controlPointID, const std::string& initString) {
  SetInitString(initString);
  m_controlPointID = controlPointID;
  Log().Log(llmLxVerboseDebug, "Entering RtrProtocolProBel::Initialize");
  // With both forms or neither, no line settings are read and initialization still succeeds; only
  // a single, malformed form is refused.
  const bool serial = initString.find("S,") != std::string::npos;
  const bool ethernet = initString.find("E,") != std::string::npos;
  if (serial && !ethernet) {
    if (const LxStatus status = ParseInitString(initString); status != sLxSuccess) return status;
  } else if (ethernet && !serial) {
    const auto address = ParseEthernetInitString(initString);
    if (!address) return sLxInvalidArgument;
    m_transport.UseTcp(*address);
  }
  // The options come first, because the addressing, the transport's dialect and the controller
  // state below are all set from them.
  m_options = ParseProBelOptions(initString);
  m_addressing = Addressing(m_options.swp08, m_options.mode);
  m_transport.SetSwp08(m_options.swp08);
  // A repeated Initialize keeps the reader it already has.
  if (m_options.rs485 && !m_controllerState) {
    m_controllerState =
        std::make_unique<LxControllerStateReaderWriter>("RtrProtocolProBel, ID: " + std::to_string(controlPointID));
  }
  if (const std::string mode = DescribeAddressingMode(m_options.mode); !mode.empty()) Log().Log(llmLxWarnings, mode);
  std::string line = "Timeout for Probel Response is " + Seconds(m_options.responseTimeoutMs) +
                     ", Heartbeat frequency is every " + Seconds(m_options.heartbeatMs);
  if (m_options.swp08 && m_options.tallyDumpMinutes != 0) {
    line += ", Tally Dump frequency is every " + std::to_string(m_options.tallyDumpMinutes) + " minute" +
            (m_options.tallyDumpMinutes == 1 ? "" : "s");
  }
  Log().Log(llmLxWarnings, line);
  Log().Log(llmLxVerboseDebug, "Leaving RtrProtocolProBel::Initialize");
  return sLxSuccess;
}

LxStatus RtrProtocolProBel::OpenCommChannel(bool logOpenErrors) {
  if (m_transport.IsTcp()) {
    if (!m_transport.OpenEthernet()) return sLxFailed;
    Log().Log(llmLxSystemEvents, "Opened Ethernet Com Channel");
    return sLxSuccess;
  }
  // Set before opening, and on this path only: TCP returns above without using the factor.
  m_transport.SetTimeoutFactor(m_options.timeoutFactor);
  if (!m_transport.OpenSerial(*this)) {
    if (logOpenErrors) Log().Log(llmLxErrors, "Failed to open the comm port " + std::to_string(comPort));
    return sLxFailedCommPort;
  }
  Log().Log(llmLxSystemEvents, "Opened the comm port " + std::to_string(comPort));
  return sLxSuccess;
}

LxStatus RtrProtocolProBel::CloseCommChannel() {
  m_transport.Close();
  return sLxSuccess;
}

LxStatus RtrProtocolProBel::PerformDetectRouter() {
  // A standby controller reports success without probing, so detection puts nothing on the shared
  // line.
  if (IsInactiveWith485Control()) return sLxSuccess;
  if (m_options.zmx2400) ZmxProbe();
  return m_transport.IsOpen() ? sLxSuccess : sLxRouterOffline;
}

bool RtrProtocolProBel::IsInactiveWith485Control() {
  // Without a controller state object the answer is false, so the controller counts as active.
  return m_options.rs485 && m_controllerState && !m_controllerState->GetControllerActive();
}

void RtrProtocolProBel::OnCrosspoint(std::uint32_t matrix, std::uint32_t level, std::int32_t destination,
                                     std::int32_t source) {
  // In the direct mode the exchanges read the replies themselves, with the numbers as sent.
  if (m_options.zmx2400) return;
  // The key has to be the level number the polls use, or the report would be filed where no poll
  // looks. With matrix and level combined, matrix 1 and level 16 give 272.
  m_table.RecordCrosspoint(m_addressing.LevelKey(matrix, level), destination, source);
}

void RtrProtocolProBel::OnProtect(std::uint32_t matrix, std::uint32_t level, std::int32_t destination,
                                  std::int32_t device, std::uint32_t state) {
  m_table.RecordProtect(m_addressing.LevelKey(matrix, level), destination, device, state);
}

void RtrProtocolProBel::OnTallyDump(std::uint32_t matrix, std::uint32_t level, DumpKind kind) {
  m_table.MarkTallyDumpSupported(m_addressing.LevelKey(matrix, level), kind);
}

// An empty message means the builder could not encode the numbers, so nothing is tried. Pauses
// fall between attempts only: three attempts 100 ms apart add at most 200 ms.
bool RtrProtocolProBel::SendWithRetries(const std::optional<lx::swp::Bytes>& message, int attempts,
                                        std::chrono::milliseconds pause) {
  if (!message) return false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(pause);
    if (m_transport.Send(*message)) return true;
    // A TCP send has already tried to connect again, within its own bound: no more tries on a
    // line that is down.
    if (!m_transport.IsOpen()) return false;
  }
  return false;
}

bool RtrProtocolProBel::SendCrosspointRequest(bool connect, std::int32_t level, std::int32_t destination,
                                              std::int32_t source) {
  constexpr auto kPause = std::chrono::milliseconds(50);
  // The system counts from 1, the wire from 0. A 0 wraps to a huge value here, but it is never
  // sent: the check below returns first, and an interrogation ignores the source.
  const auto d = static_cast<std::uint32_t>(destination - 1);
  const auto s = static_cast<std::uint32_t>(source - 1);
  if (destination < 1 || (connect && source < 1)) return false;
  if (!m_options.swp08) {
    // SW-P-02 messages carry no level, so `level` is dropped here.
    return SendWithRetries(connect ? lx::swp::BuildP2Connect(d, s) : lx::swp::BuildP2Interrogate(d), 3, kPause);
  }
  // An interrogation passes source 0, so that only the level and destination can call for the
  // extended form.
  const lx::swp::MatrixLevel where = m_addressing.Where(level, connect ? source : 0, destination);
  return SendWithRetries(connect ? lx::swp::BuildP8Connect(where, d, s) : lx::swp::BuildP8Interrogate(where, d), 3,
                         kPause);
}

bool RtrProtocolProBel::SendCrosspointTallyDumpRequest() {
  // Asks for the level held in m_levelKey, so the poll has to set that first. Source and
  // destination 0 leave the level alone to decide the form.
  return SendWithRetries(lx::swp::BuildP8TallyDumpRequest(m_addressing.Where(m_levelKey, 0, 0)), 3,
                         std::chrono::milliseconds(100));
}

bool RtrProtocolProBel::SendProtectTallyDumpRequest(std::int32_t firstDestination) {
  const lx::swp::MatrixLevel where = m_addressing.Where(m_levelKey, 0, 0);
  // Both 0 and 1 ask for the dump from the first destination, which is 0 on the wire.
  const auto first = static_cast<std::uint32_t>(std::max(firstDestination - 1, 0));
  return SendWithRetries(lx::swp::BuildP8ProtectMessage(lx::swp::kP8ProtectTallyDumpRequest, where.matrix,
                                                        where.level, first, 0),
                         3, std::chrono::milliseconds(100));
}
