/*
 * Drives a Panasonic router over one TCP link. Initialize loads the port names and takes address
 * and timeout from the init string, OpenCommChannel connects, and PerformInitializeRouter clears
 * the line for the first query. Status reads and takes share one pattern: build a frame, send it,
 * then read frames until one answers the command, passing over a limited number of others. Because
 * late answers can arrive at any time, the bus number in an answer is compared with the output
 * asked for. A failed send drops the link, and later calls then report the router offline.
 */
#include "LxRtrProtocolPanasonicCO/RtrProtocolPanasonic.h"

#include <cctype>
#include <utility>

#include "Utilities/Comm/EnetConnLxep.h"

using lx::panasonic::CPanasonicMsg;
using lx::tessel::Side;

namespace {

constexpr std::size_t kMaxStrayBytes = 256;  // dropped before an STX, then the receive gives up
// Stands in for the source name when the lookup knows no source at that port.
const std::string kTieline = "Tieline";

// A field that is a decimal number and nothing else.
std::optional<std::int32_t> Decimal(const std::string& text) {
  // Nine digits at most keep the value, up to 999999999, within 32 bits. A leading 0 does no harm:
  // "07" gives 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The number after the first capital T, blanks before it skipped; 0 when none follows.
std::optional<std::uint32_t> TimeoutToken(const std::string& initString) {
  std::size_t at = initString.find('T');
  if (at == std::string::npos) return std::nullopt;
  // "T 500" gives 500. A T with no number after it gives 0, which Initialize raises to the
  // minimum.
  for (++at; at < initString.size() && initString[at] == ' ';) ++at;
  std::uint64_t value = 0;
  // The loop stops once the value has passed 32 bits, so the 64-bit sum cannot overflow; the
  // result is then cut to 0xFFFFFFFF.
  for (; at < initString.size() && std::isdigit(static_cast<unsigned char>(initString[at])) && value <= 0xFFFFFFFF;
       ++at) {
    value = value * 10 + static_cast<std::uint64_t>(initString[at] - '0');
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFF));
}

}  // namespace

RtrProtocolPanasonic::RtrProtocolPanasonic() : CRtrProtocolTcpDevice(kRouterPort, kConnectTimeout) {}

std::uint32_t RtrProtocolPanasonic::SetReceiveTimeout(std::uint32_t timeoutMs) {
  // Returns the previous timeout, so that a caller can put it back.
  return std::exchange(m_receiveTimeoutMs, timeoutMs);
}

LxStatus RtrProtocolPanasonic::Initialize(std::int32_t controlPointID, const std::string& initString) {
  SetInitString(initString);
  m_controlPointID = controlPointID;
  // The router ID must be known first, as the port names are loaded by it.
  if (!lx::tessel::CMnemonicLookup::ReadRouterId(Log(), controlPointID, m_routerID)) {
    Log().Log(llmLxErrors, "Error initializing Panasonic interface - could not determine the router ID.");
    return sLxADO;
  }
  if (!m_lookup.Load(Log(), m_routerID, "Panasonic")) return sLxADO;
  // Forgotten before the string is parsed, so that a string that fails to parse does not leave the
  // address of an earlier call in use.
  SetRouterAddress(lx::rtrprotocol::kNoRouterAddress);
  m_setSourceNames = initString.find("!SRC") != std::string::npos;
  std::uint32_t address = lx::rtrprotocol::kNoRouterAddress;
  if (!CEnetConnLxep::ParseInitString(initString, address, m_receiveTimeoutMs)) return sLxInvalidArgument;
  SetRouterAddress(address);
  // Applied after ParseInitString, which is handed the same member, so a T token has the last
  // word.
  if (const auto token = TimeoutToken(initString)) m_receiveTimeoutMs = *token;
  m_receiveTimeoutMs = std::max(m_receiveTimeoutMs, kMinReceiveTimeoutMs);
  Log().Log(llmLxWarnings,
            "RtrProtocolPanasonic::Initialize: m_uReceiveTimeoutMs value = " + std::to_string(m_receiveTimeoutMs));
  return HasRouterAddress() ? sLxSuccess : sLxInvalidArgument;
}

bool RtrProtocolPanasonic::IsCommChannelAvailable() {
  Log().Log(llmLxVerboseDebug, "Entering IsCommChannelAvailable().\tSocket Exists: " + SocketExists());
  // With no address there is nothing to open, and the channel counts as available.
  const bool available = !HasRouterAddress() || Link().IsOpen();
  Log().Log(llmLxVerboseDebug, "Exiting IsCommChannelAvailable().\tSocket Exists: " + SocketExists());
  return available;
}

LxStatus RtrProtocolPanasonic::OpenCommChannel(bool logErrors) {
  const std::string address = lx::rtrprotocol::DottedRouterAddress(RouterAddress());
  Log().Log(llmLxVerboseDebug,
            "Entering RtrProtocolPanasonic::OpenCommChannel() Primary IP= " + address + "  Socket Exists: " + SocketExists());
  LxStatus status = sLxRouterOffline;
  // Connects only when an address is known and the link is down; on the other paths the result
  // stays sLxRouterOffline.
  if (HasRouterAddress() && !Link().IsOpen()) {
    if (Connect(logErrors)) {
      status = sLxSuccess;
      Log().Log(llmLxSystemEvents, "Opened a TCP connection on IP= " + address);
    } else if (logErrors) {
      Log().Log(llmLxSystemEvents, "Failed to open a TCP connection on IP= " + address);
    }
  }
  Log().Log(llmLxVerboseDebug, "Exiting OpenCommChannel().\tSocket Exists: " + SocketExists());
  return status;
}

void RtrProtocolPanasonic::LogUnexpectedError(int code, const char* where) {
  // Codes 1 and 2 are left out of the log; the callers still treat the frame as an error.
  if (code == 1 || code == 2) return;
  Log().Log(llmLxErrors,
            "Unexpected error response " + std::to_string(code) + " in RtrProtocolPanasonic::" + std::string(where));
}

LxStatus RtrProtocolPanasonic::PerformInitializeRouter() {
  if (SendPanasonicCommand("SPST:0:00") != sLxSuccess || SendPanasonicCommand("QKRS") != sLxSuccess) return sLxFailed;
  // The answer to QKRS, past anything the router says to SPST: a frame left unread here would
  // be taken for the answer to the first query.
  CPanasonicMsg frame;
  for (int passed = 0; passed <= kMaxFramesPassedOver; ++passed) {
    frame.Clear();
    if (!RecievePanasonicMessage(frame)) {
      Log().Log(llmLxWarnings, "Timed out in Receive Panasonic Message in PerformInitializeRouter()");
      // Silence is not a failure here: both commands were sent, and nothing is left unread.
      return sLxSuccess;
    }
    if (!frame.IsValidFrame()) {
      Log().Log(llmLxErrors, "Message format error in PerformInitializeRouter()");
      // A malformed frame uses up one of the passes, so a noisy line cannot hold this loop for
      // ever.
      continue;
    }
    if (frame.IsCommand("AKRS")) {
      std::string field;
      // The acknowledgement must carry at least one field; its content is not looked at.
      return frame.GetFieldString(field) ? sLxSuccess : sLxFailed;
    }
    if (frame.IsCommand("EROR")) {
      LogUnexpectedError(frame.GetErrorCode(), "PerformInitializeRouter()");
      return sLxFailed;
    }
  }
  // Reached when the allowed frames held neither AKRS nor EROR, and treated like silence.
  return sLxSuccess;
}

bool RtrProtocolPanasonic::Build(CPanasonicMsg& message, std::string_view command,
                                 std::initializer_list<std::string> fields) const {
  // Clearing first lets a caller build again in the same message after a failed try, as
  // SendSourceName does.
  message.Clear();
  if (!message.SetCommand(command)) return false;
  for (const std::string& field : fields) {
    if (!message.AppendField(field)) return false;
  }
  return message.Finalize();
}

std::string RtrProtocolPanasonic::SourceName(std::int32_t level, std::int32_t input, std::int32_t& displayIndex) const {
  std::string name;
  return m_lookup.GetNameByPort(Side::Source, level, input, name, displayIndex) ? name : kTieline;
}

LxStatus RtrProtocolPanasonic::GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  if (!Link().IsOpen()) return sLxRouterOffline;
  for (std::size_t k = 0; k < xpts.size(); ++k) {
    const std::int32_t output = startOutput + static_cast<std::int32_t>(k);
    std::string destination;
    std::int32_t index = 1;
    if (!m_lookup.GetNameByPort(Side::Destination, level, output, destination, index)) {
      // An output without a configured destination is marked and skipped without asking the
      // router; the loop goes on with the next one.
      xpts[k] = {-1, sLxUnknownPortStatus};
      continue;
    }
    CPanasonicMsg query;
    // A one-digit output is padded by AppendField: output 5 is sent as "QBSC:05".
    if (!Build(query, "QBSC", {std::to_string(output)})) return sLxInvalidArgument;
    Log().Log(llmLxAllEvents, "Querying bus " + std::to_string(output) + " (With command:  " + query.ToText());
    if (SendPanasonicMessage(query) != sLxSuccess) {
      xpts[k] = {65535, sLxUnknownPortStatus};
      Log().Log(llmLxErrors, "Send of oMsg failed");
      // The first failed query ends the whole call, and the entries after this one stay as the
      // caller passed them.
      return sLxFailed;
    }
    LxStatus status = sLxSuccess;
    bool answered = false;
    CPanasonicMsg frame;
    // One receive more than kMaxFramesPassedOver: that many foreign frames may come before the
    // answer.
    for (int passed = 0; passed <= kMaxFramesPassedOver && !answered; ++passed) {
      frame.Clear();
      if (!RecievePanasonicMessage(frame)) {
        Log().Log(llmLxWarnings, "Timed out in Receive Panasonic Message in GetPanasonicXPTChanges.");
        break;
      }
      if (!frame.IsValidFrame()) {
        Log().Log(llmLxErrors, "Message format error in GetQBSCResponse:" + frame.ToText() + ".  From within GetOutputXPTs.");
      }
      answered = QueryAnswer(frame, output, k, xpts[k], status);
    }
    // A query the router left unanswered tells nothing of the output: it fails like one not sent.
    if (!answered) {
      xpts[k] = {65535, sLxUnknownPortStatus};
      return sLxFailed;
    }
    if (status != sLxSuccess) return status;
  }
  return sLxSuccess;
}

// True means that the wait for this output is over, not that it went well; the outcome is in
// status and entry. False makes the caller read another frame.
bool RtrProtocolPanasonic::QueryAnswer(CPanasonicMsg& frame, std::int32_t output, std::size_t index,
                                       LxOutputXPT& entry, LxStatus& status) {
  if (frame.IsCommand("EROR")) {
    LogUnexpectedError(frame.GetErrorCode(), "GetPanasonicXPTChanges");
    status = sLxFailed;
    return true;
  }
  if (!frame.IsCommand("ABSC")) return false;
  const auto answer = ProcessABSCMsg(frame);
  if (!answer) {
    Log().Log(llmLxWarnings, "Get ABSC Response: Unknown Source: " + frame.ToText());
    // An unreadable answer marks this output only. The status stays success, so the remaining
    // outputs are still queried.
    entry = {-1, sLxUnknownPortStatus};
    return true;
  }
  // A late answer about another bus is not this output's source.
  if (answer->bus != output) return false;
  entry = {answer->source, sLxSuccess};
  Log().Log(llmLxAllEvents, "GetPanasonicXPTChanges success.  Source: " + std::to_string(answer->source) +
                                " is routed to Destination:  " + std::to_string(output) + ", and index i:  " +
                                std::to_string(index));
  return true;
}

std::optional<RtrProtocolPanasonic::BusSource> RtrProtocolPanasonic::ProcessABSCMsg(CPanasonicMsg& frame) {
  std::string busText, sourceText;
  // The bus comes first and its source second: "ABSC:05:12" says that bus 5 carries source 12.
  if (!frame.GetFieldString(busText) || !frame.GetFieldString(sourceText)) return std::nullopt;
  const auto bus = Decimal(busText);
  const auto source = Decimal(sourceText);
  if (!bus || !source) return std::nullopt;
  std::int32_t sourceIndex = 1, busIndex = 1;
  std::string sourceName, busName;
  // The names serve the log only. A port missing from the lookup is logged, but its numbers are
  // still returned.
  if (!m_lookup.GetNameByPort(Side::Source, 1, *source, sourceName, sourceIndex)) {
    sourceName = kTieline;
    Log().Log(llmLxAllEvents, " RtrProtocolPanasonic::ProcessABSCMsg - On Destination port:  " + busText +
                                  ", Level:  1 SRC Port:  " + sourceText + ", Level:  " + std::to_string(sourceIndex) +
                                  ", not found in SE-Configuration.");
  }
  if (!m_lookup.GetNameByPort(Side::Destination, 1, *bus, busName, busIndex)) {
    Log().Log(llmLxWarnings, " RtrProtocolPanasonic::ProcessABSCMsg -  On Destination port:  " + busText + ", Level:  " +
                                 std::to_string(busIndex) + ", SRC Port:  " + sourceText + ", Level:  " +
                                 std::to_string(sourceIndex) + ", not found in SE-Configuration.");
  }
  Log().Log(llmLxAllEvents, "ProcessABSCMsg:Updating dst " + busName + " (Level= " + std::to_string(busIndex) +
                                ", Port= " + busText + ") to src " + sourceName + " (Level= " +
                                std::to_string(sourceIndex) + ", Port= " + sourceText + ").");
  return BusSource{*bus, *source};
}

LxStatus RtrProtocolPanasonic::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                            std::int32_t output) {
  return SetPanasonicOutputXPT(level, input, output);
}

LxStatus RtrProtocolPanasonic::SetPanasonicOutputXPT(std::int32_t level, std::int32_t input, std::int32_t output) {
  // Checked before the lookup, so a closed link is reported as offline even for an unknown output.
  if (!Link().IsOpen()) return sLxRouterOffline;
  std::string destination;
  std::int32_t destinationIndex = 1, sourceIndex = 1;
  // An output without a destination device cannot be switched: the take is refused, not
  // answered as made.
  if (!m_lookup.GetNameByPort(Side::Destination, level, output, destination, destinationIndex)) return sLxInvalidDst;
  const std::string source = SourceName(level, input, sourceIndex);
  const std::string in = std::to_string(input), out = std::to_string(output);
  Log().Log(llmLxSystemEvents, "Switching src " + source + " (Port " + in + ") to dst " + destination + " (Port " + out +
                                   ") on level " + std::to_string(level) + ".");
  CPanasonicMsg take;
  // Output first, then input: input 7 to output 12 is sent as "SBUS:12:07".
  const bool built = Build(take, "SBUS", {out, in});
  Log().Log(llmLxAllEvents,
            "Switching src " + source + " (Port " + in + ") to Bus " + destination + " (Port " + out + " using SBUS.");
  if (!built) return sLxInvalidArgument;
  // The failed send has already dropped the link, hence offline and not a plain failure.
  if (SendPanasonicMessage(take) != sLxSuccess) return sLxRouterOffline;
  CPanasonicMsg frame;
  for (int passed = 0; passed <= kMaxFramesPassedOver; ++passed) {
    frame.Clear();
    if (!RecievePanasonicMessage(frame)) {
      // No answer to the take: ask the router what the bus carries now.
      CPanasonicMsg verify;
      // Drops what a broken-off receive left behind. RecievePanasonicMessage looks for STX only
      // while the message is empty, so old bytes would be joined to the new frame.
      frame.Clear();
      // When the verifying query is answered, its frame goes through the same checks below as a
      // direct answer, since TakeAnswer accepts ABSC as well as ABUS.
      if (!Build(verify, "QBSC", {out}) || SendPanasonicMessage(verify) != sLxSuccess ||
          !RecievePanasonicMessage(frame)) {
        Log().Log(llmLxErrors, "RtrProtocolPanasonic::SetPanasonicOutputXPT: failed to verify source (ABSC)");
        return sLxFailed;
      }
    }
    if (!frame.IsValidFrame()) {
      // A take whose answer cannot be read has not been confirmed.
      Log().Log(llmLxErrors, "Message format error in RtrProtocolPanasonic::SetPanasonicOutputXPT.");
      return Link().IsOpen() ? sLxFailed : sLxRouterOffline;
    }
    // An empty result means that the frame was not about this take, and the loop reads the next
    // one.
    if (const auto answer = TakeAnswer(frame, level, input, output)) return *answer;
    // TakeAnswer may itself send name messages, and a send that fails closes the link.
    if (!Link().IsOpen()) return sLxRouterOffline;
  }
  return sLxFailed;
}

// Gives the final status of the take, or nothing when the frame belongs to something else. The
// fields are read through the frame's cursor, so a frame can be judged only once.
std::optional<LxStatus> RtrProtocolPanasonic::TakeAnswer(CPanasonicMsg& frame, std::int32_t level, std::int32_t input,
                                                         std::int32_t output) {
  if (frame.IsCommand("EROR")) {
    LogUnexpectedError(frame.GetErrorCode(), "SetOutputXPT");
    return sLxFailed;
  }
  std::string busText, sourceText;
  const bool answersTake = frame.IsCommand("ABUS") || frame.IsCommand("ABSC");
  if (answersTake) {
    frame.GetFieldString(busText);
    frame.GetFieldString(sourceText);
  }
  // An answer about another bus is a late one to an earlier command: passed over.
  if (!answersTake || Decimal(busText) != output) {
    Log().Log(llmLxErrors, "Unexpected response " + frame.ToText() + " in RtrProtocolPanasonic::SetOutputXPT");
    return std::nullopt;
  }
  // The names are exchanged before the source is compared, so a failed exchange gives sLxFailed
  // whatever source the answer shows.
  if (m_setSourceNames) {
    std::int32_t index = 1;
    const std::string name = lx::tessel::CMnemonicLookup::ShortName(SourceName(level, input, index));
    if (!SetSourceNameMsg(input, name) || !SetSourceNameMsg(input, name)) return sLxFailed;
  }
  // Compared as numbers, so "07" confirms input 7. A field that is not a number equals no input
  // and fails the take.
  return Decimal(sourceText) == input ? sLxSuccess : sLxFailed;
}

bool RtrProtocolPanasonic::SetSourceNameMsg(std::int32_t input, const std::string& name) {
  CPanasonicMsg query;
  if (!Build(query, "QSNM", {"00", std::to_string(input)}) || SendPanasonicMessage(query) != sLxSuccess) return false;
  // True means that there is nothing to write: the router already has this name, or no ASNM answer
  // came.
  if (ProcessASNMMessage(name)) return true;
  return SendSourceName(input, name);
}

bool RtrProtocolPanasonic::SendSourceName(std::int32_t input, const std::string& name) {
  CPanasonicMsg write;
  // A name too long for the frame is left out of it.
  const bool built = Build(write, "SSNM", {"00", std::to_string(input), name}) ||
                     Build(write, "SSNM", {"00", std::to_string(input)});
  if (!built || SendPanasonicMessage(write) != sLxSuccess) {
    Log().Log(llmLxErrors, "Error setting source name in RtrProtocolPanasonic::SetSourceNameMsg");
    return false;
  }
  // Takes the router's answer off the line so that the next command does not meet it. The name in
  // it is not checked again.
  ProcessASNMMessage(name);
  return true;
}

bool RtrProtocolPanasonic::ProcessASNMMessage(const std::string& name) {
  CPanasonicMsg answer;
  // A missing answer counts as a match, so a router that does not answer name queries does not
  // fail the take.
  if (!GetPanasonicResponse(answer, "ASNM")) return true;
  std::string first, second, third;
  answer.GetFieldString(first);
  answer.GetFieldString(second);
  answer.GetFieldString(third);
  // The name is the third field; the two before it are read only to move the cursor.
  return third == name;
}

bool RtrProtocolPanasonic::ReceiveByte(std::uint8_t& byte) {
  using Read = lx::rtrprotocol::CTcpRouterLink::Read;
  // The deadline is set anew for each byte, so a slow frame may take longer in all than
  // m_receiveTimeoutMs.
  const auto deadline = lx::rtrprotocol::CTcpRouterLink::Clock::now() + std::chrono::milliseconds(m_receiveTimeoutMs);
  const Read read = Link().ReceiveExact(std::span(&byte, 1), deadline);
  if (read == Read::kTimedOut) Log().Log(llmLxErrors, "RecvByte timeout " + std::to_string(m_receiveTimeoutMs) + " ms.");
  if (read == Read::kClosed) Log().Log(llmLxErrors, "recv() failed in RtrProtocolPanasonic: the connection is gone");
  return read == Read::kData;
}

LxStatus RtrProtocolPanasonic::SendPanasonicMessage(const CPanasonicMsg& message) {
  if (!Link().Send(message.Bytes())) {
    Log().Log(llmLxErrors, "send() failed in RtrProtocolPanasonic::SendPanasonicMessage: the connection is gone");
    // Dropping the link makes IsCommChannelAvailable report the channel as down, after which
    // OpenCommChannel can connect again.
    Disconnect();
    return sLxFailed;
  }
  if (Log().IsLevelEnabled(llmLxDebug)) Log().Log(llmLxDebug, "Sent:\t" + message.ToText());
  return sLxSuccess;
}

// Expects a cleared message. Bytes before STX are dropped, then bytes are stored up to and
// including ETX. On false the message may hold part of a frame, so clear it before the next
// receive.
bool RtrProtocolPanasonic::RecievePanasonicMessage(CPanasonicMsg& message) {
  std::size_t dropped = 0;
  for (;;) {
    std::uint8_t byte = 0;
    if (!ReceiveByte(byte)) return false;
    if (message.Empty()) {
      if (byte == lx::panasonic::kStx) {
        message.PushByte(byte);
      } else if (dropped++ == 0) {
        // Logged for the first stray byte only, which keeps a noisy line from filling the log. The
        // 257th stray byte ends the receive.
        Log().Log(llmLxErrors, "Missing STX in RecievePanasonicMessage.");
      } else if (dropped > kMaxStrayBytes) {
        return false;  // a router that sends no frame at all is no answer
      }
      continue;
    }
    // Refused once the buffer's 56 bytes are in use without an ETX; the rest of that frame stays
    // on the line.
    if (!message.PushByte(byte)) {
      Log().Log(llmLxErrors, "Received message too long in RecievePanasonicMessage.");
      return false;
    }
    if (byte == lx::panasonic::kEtx) {
      if (Log().IsLevelEnabled(llmLxDebug)) Log().Log(llmLxDebug, "Received:\t" + message.ToText());
      return true;
    }
  }
}

bool RtrProtocolPanasonic::GetPanasonicResponse(CPanasonicMsg& message, std::string_view command) {
  for (int passed = 0; passed <= kMaxFramesPassedOver; ++passed) {
    // Each pass starts empty, or the next frame would be added to the one passed over.
    message.Clear();
    if (!RecievePanasonicMessage(message)) return false;
    if (!message.IsValidFrame()) {
      Log().Log(llmLxErrors, "Message checksum or format error in GetPanasonicResponse.");
      continue;
    }
    // An empty command accepts the first valid frame, whatever it is; otherwise frames with other
    // commands are passed over.
    if (command.empty() || message.IsCommand(command)) return true;
  }
  return false;
}

LxStatus RtrProtocolPanasonic::SendPanasonicCommand(std::string_view text) {
  CPanasonicMsg message;
  // The text goes out as written, fields included. In "SPST:0:00" the single 0 is therefore not
  // padded, as AppendField would do.
  if (!message.SetCommand(text) || !message.Finalize()) return sLxInvalidArgument;
  return SendPanasonicMessage(message);
}
