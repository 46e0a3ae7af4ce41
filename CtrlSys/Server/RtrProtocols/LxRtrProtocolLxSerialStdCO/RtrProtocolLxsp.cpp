// Init string, the serial port, the status mapping and the reads.
#include "LxRtrProtocolLxSerialStdCO/RtrProtocolLxsp.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "Utilities/EECP/EECPStatus.h"

using namespace lx::lxsprtr;

namespace {

constexpr char kRs485Option[] = "!485";

// Input values that stand for a port status rather than an input.
struct InputMarker {
  std::uint16_t value;
  LxStatus status;
};
constexpr InputMarker kInputMarkers[] = {
    {0xF3F3, sLxFreeSrc},
    {0xFF80, sLxMCPortSlavePointToPoint},
    {0xFFFF, sLxUnknownPortStatus},
};

// Compares the whole 16-bit value: 0xFFFF gives sLxUnknownPortStatus, while 5 is an ordinary input
// with sLxSuccess. The readers store the raw value beside the status, markers included.
LxStatus StatusOfInput(std::uint16_t input) {
  for (const InputMarker& m : kInputMarkers) {
    if (m.value == input) return m.status;
  }
  return sLxSuccess;
}

// The link statuses with an LxStatus of their own; every other one is sLxRouterOffline.
struct LinkStatusRow {
  int link;
  LxStatus status;
};
// Both "not supported" codes must stay mapped to sLxFeatureNotSupported, because GetOutputXPTs
// gives up the block read with status on exactly that value.
constexpr LinkStatusRow kLinkStatuses[] = {
    {lx::lxsp::kSuccess, sLxSuccess},
    {lx::lxsp::kErrorUnknownCommand, sLxFeatureNotSupported},
    {lx::lxsp::kErrorCommandNotSupported, sLxFeatureNotSupported},
    {kSourceLocked, sLxSourceLocked},
    {kSourceProtected, sLxSourceProtected},
    {kDestLocked, sLxDstLocked},
    {kDestProtected, sLxDstProtected},
};

}  // namespace

RtrProtocolLxsp::RtrProtocolLxsp() : m_link(std::make_unique<CSerialCommLxspRtr>()) {}

RtrProtocolLxsp::~RtrProtocolLxsp() {
  m_levels.clear();
  m_addresses.clear();
  m_link.reset();
  m_controllerState.reset();
}

LxStatus RtrProtocolLxsp::Initialize(std::int32_t controlPointID, const std::string& initString) {
  SetInitString(initString);
  m_clientName = "RtrProtocolLxsp, ID: " + std::to_string(controlPointID);
  m_rs485 = initString.find(kRs485Option) != std::string::npos;
  // Only an RS-485 router needs to know whether this controller is the active one.
  if (m_rs485 && !m_controllerState) {
    // Kept when Initialize runs again, even with an init string that no longer has the option;
    // m_rs485 decides whether it is consulted.
    m_controllerState = std::make_unique<LxControllerStateReaderWriter>(m_clientName);
  }
  if (!SerialComm::ParseSerialInitStringPortBaud(initString, m_comPort, m_baud)) {
    return sLxInvalidArgument;
  }
  if (const std::size_t bang = initString.find('!'); bang != std::string::npos) {
    // The number after the first '!' is the time-out. With no digits there, or a number too large
    // for 32 bits, from_chars leaves this at 0 and m_timeoutMs keeps its value; anything smaller
    // than kDefaultTimeoutMs is raised to it.
    std::uint32_t timeout = 0;
    const char* begin = initString.data() + bang + 1;
    std::from_chars(begin, initString.data() + initString.size(), timeout);
    if (timeout > 0) m_timeoutMs = std::max(timeout, kDefaultTimeoutMs);
  }
  return sLxSuccess;
}

LxStatus RtrProtocolLxsp::OpenCommChannel(bool logOpenErrors) {
  if (m_link->Open(m_comPort, m_baud)) {
    Log().Log(llmLxSystemEvents, "Opened the comm port " + std::to_string(m_comPort));
    // Holds the caller for kOpenPauseMs, so no command goes out directly after the port opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(kOpenPauseMs));
    return sLxSuccess;
  }
  if (logOpenErrors && Log().IsLevelEnabled(llmLxErrors)) {
    Log().Log(llmLxErrors, "Failed to open the comm port " + std::to_string(m_comPort));
    CountCommLinkError();
  }
  return sLxFailedCommPort;
}

LxStatus RtrProtocolLxsp::CloseCommChannel() {
  m_link->Close();
  return sLxSuccess;
}

LxStatus RtrProtocolLxsp::StartCommLog(const std::string& fileName) {
  return m_link->OpenLog(fileName) ? sLxSuccess : sLxFailedFileIO;
}

LxStatus RtrProtocolLxsp::StopCommLog() {
  m_link->CloseLog();
  return sLxSuccess;
}

// Turns a link status into an LxStatus and does the error accounting for it. A code without a row,
// a time-out among them, becomes sLxRouterOffline and counts as a link error even when logging is
// off. A locked destination is logged but not counted. A time-out is logged only if both flags are
// set, so logTimeouts = false silences time-outs alone.
LxStatus RtrProtocolLxsp::Map(int linkStatus, bool logTimeouts, bool logOthers) {
  LxStatus status = sLxRouterOffline;
  for (const LinkStatusRow& row : kLinkStatuses) {
    if (row.link == linkStatus) status = row.status;
  }
  if (status == sLxRouterOffline) CountCommLinkError();
  const bool errors = Log().IsLevelEnabled(llmLxErrors);
  if (linkStatus == lx::lxsp::kResponseTimeout) {
    if (logTimeouts && logOthers && errors) {
      Log().Log(llmLxErrors, "LXSP Command failed due to response timeout");
    }
  } else if (linkStatus != lx::lxsp::kSuccess && logOthers && errors) {
    Log().Log(llmLxErrors, "LXSP Command failed due to SerialCommLxsp Error # " +
                               std::to_string(linkStatus) + ", " +
                               SerialCommLxsp::SerialStatusName(linkStatus));
  }
  return status;
}

bool RtrProtocolLxsp::IsStandbyOnRs485() {
  if (!m_rs485 || (m_controllerState && m_controllerState->GetControllerActive())) return false;
  // More than a check: input that arrives on standby is thrown away here, so it cannot be taken
  // for a reply once this controller becomes active.
  m_link->DiscardInput(0);
  return true;
}

// An entry left by GetPhysLvlInfoFromRtr is used without asking the router, even if it holds
// kAnyRouter from a failed query. For a level without an entry each call sends a query, and its
// result is not kept.
std::uint8_t RtrProtocolLxsp::RouterTypeOf(std::int32_t level) {
  if (const auto it = m_addresses.find(level); it != m_addresses.end()) return it->second.routerType;
  LevelInfo info;
  const int status = m_link->GetLevelInfo(static_cast<std::uint8_t>(level), info, m_timeoutMs);
  return Map(status, false) == sLxSuccess ? info.routerType : kAnyRouter;
}

LxStatus RtrProtocolLxsp::ReadOneByOne(std::int32_t level, std::int32_t startOutput,
                                       std::span<LxOutputXPT> xpts) {
  for (std::size_t i = 0; i < xpts.size(); ++i) {
    std::uint16_t input = 0, owner = 0;
    LockState lock;
    // Added in 64 bits and then narrowed; GetOutputXPTs has checked the range before it calls
    // this.
    const auto output = static_cast<std::uint16_t>(startOutput + static_cast<std::int64_t>(i));
    const int status = WithBusyRetry([&] {
      return m_link->GetOutputInput(static_cast<std::uint8_t>(level), output, input, lock, owner,
                                    m_timeoutMs);
    });
    if (status != lx::lxsp::kSuccess) {
      xpts[i] = {0, sLxSuccess};
      // The first failure ends the read. Entries before it hold real values and those after it are
      // as the caller passed them, so the returned status has to be checked before the entries are
      // used.
      return Map(status);
    }
    xpts[i] = {input, StatusOfInput(input)};
  }
  return sLxSuccess;
}

LxStatus RtrProtocolLxsp::GetOutputXPTs(std::int32_t level, std::int32_t startOutput,
                                        std::span<LxOutputXPT> xpts) {
  // The standby controller of an RS-485 router has no data: saying so keeps the caller from
  // taking the untouched entries for crosspoints.
  if (IsStandbyOnRs485()) return sLxNotActive;
  // The narrowing casts below rely on this check.
  if (!FitsLevel(level) || !FitsBlock(startOutput, static_cast<std::int64_t>(xpts.size()))) {
    return sLxInvalidArgument;
  }
  if (m_public) return ReadOneByOne(level, startOutput, xpts);
  const auto lvl = static_cast<std::uint8_t>(level);
  const auto first = static_cast<std::uint16_t>(startOutput);
  const auto count = static_cast<std::uint16_t>(xpts.size());
  // Only a level that GetPhysLvlInfoFromRtr has recorded can use the block read with status; any
  // other goes straight to the plain read further down.
  if (auto it = m_addresses.find(level); it != m_addresses.end() && it->second.blockRead) {
    std::vector<StatusEntry> entries;
    const LxStatus status = Map(WithBusyRetry([&] {
      return m_link->GetBlockStatus(BlockType::kCrosspoints, lvl, first, count, entries, m_timeoutMs);
    }));
    if (status == sLxSuccess) {
      for (std::size_t i = 0; i < xpts.size(); ++i) {
        // Relies on a successful read giving one entry for each output asked.
        xpts[i] = {entries[i].input, EECPStatusToLxStatus(entries[i].status)};
      }
    }
    // Success and real failures both end here. Only "not supported" goes on, so the same call
    // still delivers its data through the plain read.
    if (status != sLxFeatureNotSupported) return status;
    // Later calls for this level skip the query the router refused. GetPhysLvlInfoFromRtr updates
    // the same entry without setting the flag again.
    it->second.blockRead = false;
    Log().Log(llmLxErrors, "The router does not support the block read with status; "
                           "reading level " + std::to_string(level) + " without it from now on");
  }
  std::vector<std::uint16_t> inputs;
  const LxStatus status = Map(WithBusyRetry([&] {
    return m_link->GetBlockInputs(lvl, first, count, inputs, m_timeoutMs);
  }));
  if (status != sLxSuccess) return status;
  // The plain read brings no status, so it is derived from the input: 0xF3F3 becomes sLxFreeSrc.
  for (std::size_t i = 0; i < xpts.size(); ++i) xpts[i] = {inputs[i], StatusOfInput(inputs[i])};
  return sLxSuccess;
}

LxStatus RtrProtocolLxsp::ReadStatusBlock(std::int32_t level, std::int32_t startOutput,
                                          std::int32_t count,
                                          std::vector<RtrStatusBlockEntry>& block) {
  // Cleared before any check, so the caller finds an empty block after every failure.
  block.clear();
  if (IsStandbyOnRs485()) return sLxNotActive;
  if (!FitsLevel(level) || !FitsBlock(startOutput, count)) return sLxInvalidArgument;
  std::vector<StatusEntry> entries;
  // Sent without the busy retry that GetOutputXPTs uses, so a busy router is reported at once.
  const LxStatus status = Map(m_link->GetBlockStatus(
      BlockType::kWithLocks, static_cast<std::uint8_t>(level), static_cast<std::uint16_t>(startOutput),
      static_cast<std::uint16_t>(count), entries, m_timeoutMs));
  if (status != sLxSuccess) return status;
  for (const StatusEntry& e : entries) block.push_back({e.status, e.input, e.lockCode, e.userId});
  return sLxSuccess;
}

LxStatus RtrProtocolLxsp::GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) {
  if (m_public) return sLxFeatureNotSupported;
  if (!FitsLevel(level)) return sLxInvalidLevel;
  LevelInfo li;
  const int query = m_link->GetLevelInfo(static_cast<std::uint8_t>(level), li, m_timeoutMs);
  // The entry is made even when the query failed, with kAnyRouter as its type. m_levels changes
  // only on success, so a failed query leaves the last good level data in place.
  LevelAddress& address = m_addresses[level];
  address.routerType = query == lx::lxsp::kSuccess ? li.routerType : kAnyRouter;
  if (query != lx::lxsp::kSuccess) return Map(query);
  m_levels[level] = li;
  lx::lxsp::ValueRecord card;
  const lx::lxsp::Address header{address.routerType, static_cast<std::uint8_t>(level), 0, 0};
  // The card type is optional: if this read fails the level is still reported, with card type 0,
  // and no link error is counted because the status bypasses Map.
  const bool cardRead = m_link->Read13(header, card) == lx::lxsp::kSuccess;
  info.lInputStart = li.systemFirstInput;
  // The last input is counted from the level's base: lastInput 128 with inputBase 129 ends at 256,
  // and with inputBase 1 at 128. Outputs work the same way.
  info.lInputEnd = li.lastInput + li.inputBase - 1;
  info.lOutputStart = li.systemFirstOutput;
  info.lOutputEnd = li.lastOutput + li.outputBase - 1;
  info.lRtrType = address.routerType;
  info.lSignalType = li.signalType;
  info.lCntrlCardType = cardRead ? card.value : 0;
  return sLxSuccess;
}
