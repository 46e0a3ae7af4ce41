// The interface's life: construction, the receive loop, the link errors, the command table and
// the way frames go out.
#include "LxspExtProtocol.h"

#include <array>

#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

using namespace lx::lxsp_ext;

namespace {

constexpr const char* kHas485 = "!485";
constexpr int kFrameLongerThanBuffer = 27;

// One row of the table that HandleLinkStatus searches by status.
struct LinkError {
  int status;
  const char* text;
  ErrorByte error;
};

// The link statuses of a receive that failed, with their log text and error byte; any other
// status but the time-out is "LXSP External Interface error :<status>", error 2.
constexpr LinkError kLinkErrors[] = {
    {lx::lxsp::kByteCountTooBig, "LXSP External Interface error - Byte Count.", ErrorByte::kCountError},
    {lx::lxsp::kErrorCountError, "LXSP External Interface error - Byte Count.", ErrorByte::kCountError},
    // The link's name for a length byte that leaves the frame longer than the buffer.
    {kFrameLongerThanBuffer, "LXSP External Interface error - Byte Count.", ErrorByte::kCountError},
    {lx::lxsp::kInvalidChecksum, "LXSP External Interface error - checksum.", ErrorByte::kChecksum},
    {11, "LXSP External Interface error - checksum.", ErrorByte::kChecksum},
    {lx::lxsp::kInvalidData, "LXSP External Interface error - invalid data.", ErrorByte::kInvalidData},
    {lx::lxsp::kErrorInvalidData, "LXSP External Interface error - invalid data.", ErrorByte::kInvalidData},
    {lx::lxsp::kErrorUnknownCommand, "LXSP External Interface error - unknown command.", ErrorByte::kUnknownCommand},
    {15, "LXSP External Interface error - couldn't decode to valid map.", ErrorByte::kUnmapped},
    {16, "LXSP External Interface error - parity error.", ErrorByte::kParity},
    {lx::lxsp::kErrorCommandNotSupported, "LXSP External Interface error - command not supported.",
     ErrorByte::kNotSupported},
};

}  // namespace

// Command rows indexed directly by command code. Entries that the .def file does not set keep a
// null handler, which ParseMessage answers as an unknown command. A code in the .def file must be
// below kCommands, or the constructor writes past the arrays.
struct CLxspExtProtocol::CommandTable {
  static constexpr std::size_t kCommands = 0x70;
  std::array<Command, kCommands> commands{};
  std::array<bool, kCommands> unsupported{};

  CommandTable() {
#define LXSP_COMMAND(code, handler, length, least, needs, trace) \
  commands[code] = {&CLxspExtProtocol::handler, #handler, length, least, needs, Trace::trace};
#define LXSP_UNSUPPORTED(code) unsupported[code] = true;
#include "LxspExtCommands.def"
#undef LXSP_COMMAND
#undef LXSP_UNSUPPORTED
  }
};

const CLxspExtProtocol::CommandTable& CLxspExtProtocol::Commands() {
  // Built on the first call and shared by every interface. C++ makes this initialisation happen
  // once even with several threads.
  static const CommandTable table;
  return table;
}

// m_services is set in the initialiser list, so Log already works in the body. Without a
// distributor the object still runs, and Dispatch answers the commands that need one with error 2.
CLxspExtProtocol::CLxspExtProtocol(LxspExtServices services) : m_services(std::move(services)) {
  Log(llmLxVerboseDebug, "Entering CLXSPExtProtocol().");
  m_deviceLogic = std::make_unique<CLxDeviceLogicProcessor>(m_services.localDb, m_services.mapper);
  if (m_services.makeDistributor) m_rtrControl = m_services.makeDistributor();
  if (!m_rtrControl) {
    Log(llmLxErrors, "CLXSPExtProtocol(): Error creating connection to router control subsystem.");
  }
  Log(llmLxVerboseDebug, "Leaving CLXSPExtProtocol().");
}

// Defined here because the header only declares CLxDeviceLogicProcessor, and the unique_ptr needs
// the full type to delete it.
CLxspExtProtocol::~CLxspExtProtocol() = default;

bool CLxspExtProtocol::OpenDevicePath(const std::string& path, int port, std::uint32_t baud) {
  return OpenFullDevice(path, port, baud, 0, 8, ONESTOPBIT, NOPARITY, 6, 5, 1);
}

// Reads the setup, registers for router changes, then receives and answers one frame at a time on
// the calling thread until Stop or a closed port. m_running is not set here, so a Stop that came
// before Run makes it skip the loop and go straight to the cancelling.
void CLxspExtProtocol::Run(const std::string& setupParams) {
  Log(llmLxVerboseDebug, "Entering Run().");
  Log(llmLxSystemEvents, "Starting LXSP Interface on COM" + std::to_string(GetPort()) + ".");
  m_setup = setupParams;
  std::string rejected;
  // Mapping is on as soon as a list is present, even if no entry is usable. With "!ELS={}" every
  // request is answered with the unmapped error.
  m_levelMapping = m_levelMaps.Parse(m_setup, &rejected);
  if (!rejected.empty()) {
    Log(llmLxErrors, "LXSP external level list entries not used (levels 0 to 47, at most 32 entries): " + rejected);
  }
  if (m_running && IsOpen()) RegisterForRouterChanges();
  // Found anywhere in the setup text.
  const bool standbySilent = m_setup.find(kHas485) != std::string::npos;
  while (m_running && IsOpen()) {
    Frame frame{};
    const int status = ReceiveOne(frame.data(), frame.size(), kReceiveTimeoutMs);
    // Stop may have come during the receive. A frame that arrived meanwhile is dropped without an
    // answer.
    if (!m_running) break;
    // With "!485" set, a missing controllerActive callback counts as not active. The check follows
    // the receive and is repeated each round, so a change of the active controller takes effect
    // with the next frame.
    if (standbySilent && !(m_services.controllerActive && m_services.controllerActive())) {
      DiscardInput(0);
      continue;
    }
    if (status == lx::lxsp::kSuccess) {
      // The dump is built only when an echo client is connected.
      if (m_services.trafficEcho && m_services.trafficEcho->GetClientCount() > 0) {
        EchoTraffic(llmLxDebug, TrafficDump("RECEIVED: ", frame.data(), FrameSize(frame)));
      }
      Log(llmLxDebug, "Got LXSP message, attempting to parse.");
      ParseMessage(frame);
    } else if (status != lx::lxsp::kResponseTimeout) {
      HandleLinkStatus(status);
    }
  }
  CancelRegistrations();
  Log(llmLxVerboseDebug, "Leaving Run().");
}

// Logs and echoes the failure and sends its error byte. No frame is passed in, so the answer goes
// to the fixed bytes FE, 00 instead of to a sender.
void CLxspExtProtocol::HandleLinkStatus(int status) {
  std::string text = "LXSP External Interface error :" + std::to_string(status);
  ErrorByte error = ErrorByte::kCannotExecute;
  for (const LinkError& e : kLinkErrors) {
    if (e.status == status) {
      text = e.text;
      error = e.error;
    }
  }
  if (m_services.log && m_services.log->GetLogMode() > llmLxNone) Log(llmLxErrors, text);
  EchoTraffic(llmLxErrors, text);
  SendErrorMessage(0xFE, 0x00, error);
}

// Translates the level, then picks the handler by command code. The level comes first, so an
// unmapped level is reported even when the command is unknown too.
void CLxspExtProtocol::ParseMessage(Frame& frame) {
  Log(llmLxVerboseDebug, "Entering ParseMessage().");
  const CommandTable& table = Commands();
  if (m_levelMapping) {
    const std::optional<std::uint8_t> internal = m_levelMaps.Internal(frame[2]);
    if (!internal) {
      // An external level that the list does not map.
      SendRequesterError(frame, ErrorByte::kUnmapped);
      Log(llmLxVerboseDebug, "Leaving ParseMessage().");
      return;
    }
    // From here on handlers see the internal level, and Reply turns it back. With external 3
    // mapped to 17, byte 2 becomes 17 and the reply carries 'C' and 3.
    frame[2] = *internal;
  }
  const std::uint8_t code = lx::lxsp_ext::Command(frame);
  // Must come before the lookups below, since both arrays end at 0x6F.
  if (code >= CommandTable::kCommands) {
    SendUnknownCmdError();
  } else if (table.unsupported[code]) {
    SendUnsupportedCmdError();
  } else if (table.commands[code].handler == nullptr) {
    SendUnknownCmdError();
  } else {
    Dispatch(table.commands[code], frame);
  }
  Log(llmLxVerboseDebug, "Leaving ParseMessage().");
}

// Checks length and distributor for the handlers, which read their data bytes without looking at
// n. A row's length or leastLength must therefore cover all that its handler reads.
void CLxspExtProtocol::Dispatch(const Command& command, Frame& frame) {
  const std::string name = command.name;
  if (command.trace == Trace::kClassEnter) {
    Log(llmLxVerboseDebug, "Entering CLXSPExtProtocol::" + name + "().");
  } else if (command.trace != Trace::kSilent) {
    Log(llmLxVerboseDebug, "Entering " + name + "().");
  }
  const std::uint8_t n = Length(frame);
  // A length of 0 means no exact length is asked for. n includes the command byte, so a command
  // with two 16-bit values has n = 5.
  if ((command.length != 0 && n != command.length) || n < command.leastLength) {
    if (command.handler == &CLxspExtProtocol::HandleTakeCmd) {
      Log(llmLxErrors, "CLXSPExtProtocol::HandleTakeCmd() : ERROR - Byte count error.");
    }
    SendRequesterError(frame, ErrorByte::kCountError);
  } else if (command.needsDistributor && !m_rtrControl) {
    if (command.handler == &CLxspExtProtocol::HandleTakeCmd) {
      Log(llmLxErrors, "CLXSPExtProtocol::HandleTakeCmd() : ERROR - NO CONNECTION TO ROUTER CONTROL SUBSYSTEM.");
    }
    SendRequesterError(frame, ErrorByte::kCannotExecute);
  } else {
    (this->*command.handler)(frame);
  }
  // kEnterOnly rows log the entry but not the exit.
  if (command.trace == Trace::kPlain || command.trace == Trace::kClassEnter) {
    Log(llmLxVerboseDebug, "Leaving " + name + "().");
  }
}

std::optional<std::uint8_t> CLxspExtProtocol::ExternalLevel(std::uint8_t internal) const {
  if (!m_levelMapping) return std::nullopt;
  // No value means mapping is off and the header keeps the request's level. With mapping on, an
  // internal level outside the list is sent as 0xFF.
  return m_levelMaps.External(internal).value_or(0xFF);
}

// Finishes and sends a reply whose data is already in place from byte 7. It changes the frame, so
// call it once per buffer and send any requester error before it, as that reads the sender from
// bytes 3 and 4.
void CLxspExtProtocol::Reply(Frame& f, std::uint8_t code, std::size_t dataBytes) {
  // The level must be taken from byte 2 before the swap, which puts a sender byte there.
  SwapHeaders(f, ExternalLevel(f[2]));
  FinishReply(f, code, dataBytes);
  SendMessage(f);
}

void CLxspExtProtocol::SendMessage(const Frame& f) {
  if (m_services.trafficEcho && m_services.trafficEcho->GetClientCount() > 0) {
    EchoTraffic(llmLxDebug, TrafficDump("SENT: ", f.data(), FrameSize(f)));
  }
  // Only the used part of the buffer goes out, with its size taken from byte 5.
  SendFrame(std::span<const std::uint8_t>(f.data(), FrameSize(f)));
}

void CLxspExtProtocol::SendErrorMessage(std::uint8_t a, std::uint8_t b, ErrorByte error) {
  Log(llmLxWarnings, "Sending LXSP Error response " + std::to_string(static_cast<int>(error)) + ".");
  SendMessage(ErrorFrame(a, b, error));
}

void CLxspExtProtocol::SendStatusError(const Frame& f, LxStatus status) {
  const bool invalid = status == sLxInvalidRouterPort || status == sLxInvalidLevel;
  SendRequesterError(f, invalid ? ErrorByte::kInvalidData : ErrorByte::kCannotExecute);
}

void CLxspExtProtocol::Log(LxLocalLogMode level, const std::string& text) {
  if (m_services.log) m_services.log->Log(level, text);
}

void CLxspExtProtocol::LogStatusWarning(LxStatus status, const std::string& text) {
  // Returns early so that the database is not asked for a text nobody will log.
  if (!m_services.log || m_services.log->GetLogMode() < llmLxWarnings) return;
  std::string message;
  if (!m_services.localDb || FAILED(m_services.localDb->GetLongLxErrorMessageByID(status, &message))) {
    // Also covers a missing database, so the warning is written in any case.
    message = "Unknown error.";
  }
  Log(llmLxWarnings, text + " - " + message);
}

std::string CLxspExtProtocol::PortSource() const { return "COMM" + std::to_string(GetPort()); }

void CLxspExtProtocol::EchoTraffic(LxLocalLogMode level, const std::string& text) {
  if (!m_services.trafficEcho) return;
  std::string written;
  m_services.trafficEcho->WriteEntry(level, PortSource(), text, written);
}

// Only reports success and leaves the registration state alone. The caller may pass null for the
// status.
HRESULT CLxspExtProtocol::DevNotifyDisconnect(LxStatus* peStatus) {
  Log(llmLxVerboseDebug, "Entering DevNotifyDisconnect().");
  if (peStatus) *peStatus = sLxSuccess;
  Log(llmLxVerboseDebug, "Leaving DevNotifyDisconnect().");
  return S_OK;
}

HRESULT CLxspExtProtocol::RtrPortNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus) *peStatus = sLxSuccess;
  return S_OK;
}
