/*
 * Drives an ES-Bus controller or, with !E in the init string, a Euphonix console over one or two
 * serial ports. Takes are only queued when they are made; the regular call for crosspoint changes
 * sends them, then reads what the far end reports and hands over the collected updates.
 * PerformDetectRouter has to succeed first, because takes and polls are refused while m_online is
 * false. Polling clears that flag again when the far end stays quiet and then fails a check. The
 * two modes differ in how a frame counts as delivered: the console must acknowledge it, while the
 * controller proves itself by its status reply.
 */
#include "LxRtrProtocolPellEsbusCO/RtrProtocolEsbP.h"

#include <cstdio>

namespace lx::pellton {
namespace {

// The total number of writes of one frame, the first one included.
constexpr int kSendAttempts = 7;
constexpr std::uint8_t kUpdateMark = '#';
constexpr std::uint8_t kEntryMark = 'G';
// A take group is 7 bytes, so a full frame carries 210 data bytes, which fits the one-byte count
// of a frame.
constexpr std::size_t kTakeGroupsPerFrame = 30;

// These arrays hold the data part only; Frame wraps them before they are sent.
const std::uint8_t kMute[] = {0x3F, 0x09};
const std::uint8_t kStatusRead[] = {0x22, 0x27};
// Compared with the first two data bytes of a received frame, reply[2] and reply[3].
const std::uint8_t kStatusReply[] = {0xA2, 0x27};
// Frames read while waiting for the status reply, other frames (updates) before it included.
constexpr int kStatusReadFrames = 8;
const std::uint8_t kInitialisePresets[] = {0x60, 0x41, 0xFF, 0x60, 0x42, 0xFF, 0x60, 0x44, 0xFF, 0xFF, 0x3F, 0x07, 0x47};
const std::uint8_t kLinkCheck[] = {0x20};

std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> data) { return lx::esbus::BuildFrame(data); }

// High byte first: 300 goes out as 01 2C. Bits above the lower 16 are lost.
void PutWord(std::vector<std::uint8_t>& out, std::int32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Seven bytes, with the input before the output. The level is passed separately because the
// Euphonix path sends 0xFF in place of the take's own level.
void PutTakeGroup(std::vector<std::uint8_t>& data, std::uint8_t level, const EsBusTakeRecord& take) {
  data.insert(data.end(), {0x42, 0x00, level});
  PutWord(data, take.input);
  PutWord(data, take.output);
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  // Exactly two digits, the space and the terminating null.
  char digits[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  return text;
}

}  // namespace

// Takes a whole frame: start byte, count, data, checksum. A frame that is too short or is no
// update gives an empty list, so callers may pass whatever they have read.
std::vector<EsBusUpdateRecord> DecodeUpdateFrame(std::span<const std::uint8_t> frame) {
  std::vector<EsBusUpdateRecord> updates;
  if (frame.size() < 4 || frame[2] != kUpdateMark) return updates;
  // The data starts at index 2, so end is one past its last byte. The smaller of the two limits
  // keeps a count larger than the bytes at hand from leading past the span.
  const std::size_t count = frame[1], end = std::min<std::size_t>(count + 2, frame.size());
  const auto word = [&](std::size_t at) { return static_cast<std::int32_t>((frame[at] << 8) | frame[at + 1]); };
  // One entry: 'G', a byte not used, level, output (2), count k (2), k inputs (2 each).
  const auto entry = [&](std::size_t at) -> std::size_t {
    if (at + 7 > end || frame[at] != kEntryMark) return 0;
    // The entry's size depends on k. With one input it is 9 bytes: an entry at 3 in a frame with
    // count 10 ends at 12, which is just the end of the data.
    const std::size_t inputs = static_cast<std::size_t>(word(at + 5)), size = 7 + 2 * inputs;
    if (at + size > end) return 0;  // an entry cut short is not guessed at
    const std::int32_t level = frame[at + 2], output = word(at + 3);
    // Of several inputs only the first is reported. An entry without inputs is still recorded,
    // with hasInput false, so that the output is seen to have lost its source.
    updates.push_back(inputs == 0 ? EsBusUpdateRecord{level, output, 0, false} : EsBusUpdateRecord{level, output, word(at + 7), true});
    return size;
  };
  // Two layouts: a single entry directly after the update mark, or a 0x01 byte followed by entries
  // back to back from index 4.
  if (frame[3] == kEntryMark) {
    entry(3);
  } else if (frame[3] == 0x01) {
    for (std::size_t at = 4; at < count;) {
      const std::size_t size = entry(at);
      // Size 0 means no readable entry here. Without the break the loop would stay at the same
      // place; the entries before it are kept.
      if (size == 0) break;
      at += size;
    }
  }
  return updates;
}

// Splits the takes in their order: 65 takes become frames of 30, 30 and 5, and no takes give no
// frames. SendPendingTakes relies on this split to know which takes a sent frame covered.
std::vector<std::vector<std::uint8_t>> BuildControllerTakeFrames(std::span<const EsBusTakeRecord> takes) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t first = 0; first < takes.size(); first += kTakeGroupsPerFrame) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = first; i < std::min(takes.size(), first + kTakeGroupsPerFrame); ++i)
      PutTakeGroup(data, static_cast<std::uint8_t>(takes[i].level), takes[i]);
    frames.push_back(Frame(data));
  }
  return frames;
}

RtrProtocolEsbP::RtrProtocolEsbP() : CRtrProtocolBaseSerial(&Log()) {}

// Closing also sends the mute message if the first port is still open.
RtrProtocolEsbP::~RtrProtocolEsbP() { CloseCommChannel(); }

LxStatus RtrProtocolEsbP::Initialize(std::int32_t, const std::string& initString) {
  SetInitString(initString);
  if (const LxStatus status = ParseInitString(initString); status != sLxSuccess) return status;
  // The digits directly after '&' are the second port's number, so "&12" gives 12. Without '&' or
  // digits it stays 0, which means no second port everywhere in this class. The limit in the loop
  // stops the number at six digits, before it could overflow.
  m_secondPort = 0;
  if (const std::size_t amp = initString.find('&'); amp != std::string::npos) {
    for (std::size_t at = amp + 1; at < initString.size() && initString[at] >= '0' && initString[at] <= '9' &&
                                   m_secondPort < 100000;
         ++at)
      m_secondPort = m_secondPort * 10 + (initString[at] - '0');
  }
  m_euphonixMode = initString.find("!E") != std::string::npos || initString.find("!e") != std::string::npos;
  return sLxSuccess;
}

bool RtrProtocolEsbP::OpenPort(CSerialRouterPort& port, int number, bool logOpenErrors) {
  // A copy of the serial settings with another port number: both ports open with the same
  // settings, and comPort itself stays unchanged.
  CRtrProtocolBaseSerial settings = *this;
  settings.comPort = number;
  if (port.Open(settings)) return true;
  if (logOpenErrors) {
    Log().Log(llmLxErrors, "Failed to open the comm port " + std::to_string(number));
    CountCommLinkError();
  }
  return false;
}

LxStatus RtrProtocolEsbP::OpenCommChannel(bool logOpenErrors) {
  if (!OpenPort(m_port1, comPort, logOpenErrors)) return sLxFailedCommPort;
  if (m_secondPort != 0 && !OpenPort(m_port2, m_secondPort, logOpenErrors)) return sLxFailedCommPort;
  Log().Log(llmLxSystemEvents, "Opened the comm port " + std::to_string(comPort) +
                                   (m_secondPort != 0 ? " and port " + std::to_string(m_secondPort) : ""));
  return sLxSuccess;
}

// With a second port configured, both must be open; one alone counts as not available.
bool RtrProtocolEsbP::IsCommChannelAvailable() {
  return m_port1.IsOpen() && (m_secondPort == 0 || m_port2.IsOpen());
}

LxStatus RtrProtocolEsbP::CloseCommChannel() {
  // The mute has to go out before the port closes. Its result is not looked at, so a dead line
  // does not stop the closing.
  if (m_port1.IsOpen()) SendMuteMessage();
  m_port1.Close();
  if (m_secondPort != 0) m_port2.Close();
  return sLxSuccess;
}

LxStatus RtrProtocolEsbP::StartCommLog(const std::string& fileName) {
  return m_port1.StartTrace(fileName) ? sLxSuccess : sLxFailedFileIO;
}

LxStatus RtrProtocolEsbP::StopCommLog() {
  m_port1.StopTrace();
  return sLxSuccess;
}

// Brings the router online in a fixed order: mute, status read, presets. In Euphonix mode the
// acknowledged mute is the proof that the console is there, since the status read is skipped;
// otherwise the mute only shows that the write worked, and the status reply is the proof.
LxStatus RtrProtocolEsbP::PerformDetectRouter() {
  if (!IsCommChannelAvailable()) return sLxFailedCommPort;
  m_port1.DiscardPendingInput();
  if (!SendMuteMessage()) {
    if (m_secondPort != 0) m_port2.DiscardPendingInput();
    m_port1.DiscardPendingInput();
    return sLxRouterOffline;
  }
  if (!SendJXStatusRead()) {
    // Updates read while waiting for the reply are dropped, so that an offline router leaves none
    // behind for a later poll.
    m_updates.clear();
    return sLxRouterOffline;
  }
  m_online = true;
  InitializePresets();
  return sLxSuccess;
}

bool RtrProtocolEsbP::SendMuteMessage() {
  Log().Log(llmLxDebug, "Mute msg sent");
  return SendSetUpFrame(Frame(kMute));
}

bool RtrProtocolEsbP::SendJXStatusRead() {
  if (m_euphonixMode) return true;
  // A status reply still waiting from earlier would otherwise pass for the answer to this request.
  TakePort().DiscardPendingInput();
  if (!lx::esbus::SendFrame(TakeLine(), Frame(kStatusRead))) return false;
  Log().Log(llmLxSystemEvents, " JX Status Read msg sent");
  // The status reply is the controller's only answer the plug-in reads: with none the controller
  // is off or unplugged, whatever the writes said. Update frames read on the way are kept.
  for (int frames = 0; frames < kStatusReadFrames; ++frames) {
    lx::esbus::Frame reply{};
    if (!lx::esbus::ReadFrame(TakeLine(), reply, 3, 100)) break;
    // The count covers the data only; the start byte, the count itself and the checksum make the
    // other three.
    const std::span<const std::uint8_t> bytes(reply.data(), std::size_t{reply[1]} + 3);
    // At least 4 data bytes are needed because reply[5], read below, is the fourth of them.
    if (reply[1] < 4 || reply[2] != kStatusReply[0] || reply[3] != kStatusReply[1]) {
      for (const EsBusUpdateRecord& u : DecodeUpdateFrame(bytes)) RecordAsyncUpdate(u);
      continue;
    }
    // This byte only decides what is logged. A controller that is not active has still answered,
    // so it counts as online.
    if (reply[5] == 2)
      Log().Log(llmLxSystemEvents, "JX5000 is responding, and is showing active.");
    else
      Log().Log(llmLxWarnings, "JX5000 is responding, but is not showing active.");
    return true;
  }
  Log().Log(llmLxErrors, "JX5000 did not answer the status read.");
  return false;
}

bool RtrProtocolEsbP::InitializePresets() {
  if (!SendMuteMessage()) {
    Log().Log(llmLxWarnings, m_euphonixMode ? "Failed to mute Euphonix." : "Failed to mute JX5000.");
    return false;
  }
  if (!SendSetUpFrame(Frame(kInitialisePresets))) {
    Log().Log(llmLxWarnings, m_euphonixMode ? "Failed to Preset Pointers." : "Failed to start updates in JX5000");
    return false;
  }
  Log().Log(llmLxSystemEvents, "Initialize Preset msg sent");
  return true;
}

// Success means accepted, not sent: the take goes out with the next GetXPTChanges. A full queue
// refuses the new take and leaves the waiting ones alone.
LxStatus RtrProtocolEsbP::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                       std::int32_t output) {
  if (!IsCommChannelAvailable()) return sLxFailedCommPort;
  if (!m_online) return sLxRouterOffline;
  if (m_pendingTakes.size() >= kMaxPendingTakes) {
    Log().Log(llmLxErrors, "Take refused: " + std::to_string(kMaxPendingTakes) + " takes already wait to be sent.");
    return sLxFailed;
  }
  // The record's order is level, output, input, unlike the parameters.
  m_pendingTakes.push_back({level, output, input});
  return sLxSuccess;
}

// Waiting takes go first, then one poll. The two lists are filled in step, so entry i of both
// belongs to the same update. If the router is found offline during this call, the next call
// reports it.
LxStatus RtrProtocolEsbP::GetXPTChanges(std::vector<std::int32_t>& outputs, std::vector<LxLvlNumAndPortNum>& levels) {
  if (!m_online) return sLxRouterOffline;
  // Noted before sending, as sending empties the queue. In Euphonix mode each take sent has
  // already asked for its own output, so the round of presets pauses for this call.
  const bool hadTakes = !m_pendingTakes.empty();
  if (hadTakes) SendPendingTakes();
  if (!m_euphonixMode)
    CheckForUpdateFromJX();
  else if (!hadTakes)
    RequestNextPresetUpdate();
  for (const EsBusUpdateRecord& u : m_updates) {
    outputs.push_back(u.output);
    // An output without a source is reported as -1.
    levels.push_back({u.level, u.hasInput ? u.input : -1});
  }
  m_updates.clear();
  return sLxSuccess;
}

void RtrProtocolEsbP::SendPendingTakes() {
  for (const EsBusTakeRecord& t : m_pendingTakes) {
    Log().Log(llmLxTransactions, "Sending queued take: src=" + std::to_string(t.input) + " dst=" +
                                     std::to_string(t.output) + " level=" + std::to_string(t.level));
  }
  // A frame that cannot be sent keeps its takes, and those after it, for the next call: a take
  // answered as accepted is never dropped.
  std::size_t sent = 0;
  if (!m_euphonixMode) {
    // The span that the frame builder takes needs contiguous storage.
    const std::vector<EsBusTakeRecord> takes(m_pendingTakes.begin(), m_pendingTakes.end());
    for (const auto& frame : BuildControllerTakeFrames(takes)) {
      if (!lx::esbus::SendFrame(TakeLine(), frame)) break;
      // The last frame may be partly filled: with 35 takes, sent goes to 30 and then to 35, not
      // 60.
      sent = std::min(takes.size(), sent + kTakeGroupsPerFrame);
    }
  } else {
    for (const EsBusTakeRecord& t : m_pendingTakes) {
      std::vector<std::uint8_t> data;
      PutTakeGroup(data, 0xFF, t);
      if (!SendFrameWithRetries(true, TakeLine(), Frame(data))) break;
      ++sent;
      SendPresetUpdateRequest(t.output);
    }
  }
  // Takes are sent from the front, so the first ones are exactly those that went out.
  m_pendingTakes.erase(m_pendingTakes.begin(), m_pendingTakes.begin() + static_cast<std::ptrdiff_t>(sent));
  if (!m_pendingTakes.empty()) {
    Log().Log(llmLxErrors, "Take frame not sent; " + std::to_string(m_pendingTakes.size()) +
                               " takes kept for the next call.");
  }
}

// Reads at most one frame from the first port. Any frame resets the count of failed polls, whether
// it is an update or not.
bool RtrProtocolEsbP::CheckForUpdateFromJX() {
  lx::esbus::Frame frame{};
  const bool read = lx::esbus::ReadFrame(m_line1, frame, 5, 50);
  if (read) {
    const std::span<const std::uint8_t> bytes(frame.data(), std::size_t{frame[1]} + 3);
    // The mode is checked first so that the hex text is not built on each poll for nothing.
    if (Log().GetLogMode() >= llmLxDebug) Log().Log(llmLxDebug, HexBytes(bytes));
    if (frame[2] == kUpdateMark) {
      Log().Log(llmLxVerboseDebug, "Got I/F read response from JX5000.");
      for (const EsBusUpdateRecord& u : DecodeUpdateFrame(bytes)) RecordAsyncUpdate(u);
    }
  }
  // Counts failures in a row. The fourth one leads to a link check in Euphonix mode, the 201st to
  // a status read otherwise; the result becomes m_online, and the count starts again.
  m_failedPolls = read ? 0 : m_failedPolls + 1;
  if (m_euphonixMode && m_failedPolls > 3) {
    m_failedPolls = 0;
    m_online = SendLinkCheck();
  } else if (!m_euphonixMode && m_failedPolls > 200) {
    m_failedPolls = 0;
    m_online = SendJXStatusRead();
  }
  return read;
}

// The log shows src=0 for an output without a source, where GetXPTChanges reports -1.
void RtrProtocolEsbP::RecordAsyncUpdate(const EsBusUpdateRecord& update) {
  Log().Log(m_euphonixMode ? llmLxDebug : llmLxTransactions,
            "Got async update: src=" + std::to_string(update.hasInput ? update.input : 0) +
                " dst=" + std::to_string(update.output) + " level=" + std::to_string(update.level));
  m_updates.push_back(update);
}

void RtrProtocolEsbP::SendPresetUpdateRequest(std::int32_t destination) {
  Log().Log(llmLxVerboseDebug, "Sending Update message for preset destination " + std::to_string(destination));
  std::vector<std::uint8_t> data{0x01, 0x60, 0x44};
  PutWord(data, destination);
  data.insert(data.end(), {0x02, 0x01, 0x3F, 0x07, 0x47, 0x02});
  // The result is not used: if the request fails, no answer comes and the read below counts a
  // failed poll.
  SendFrameWithRetries(true, m_line1, Frame(data));
  CheckForUpdateFromJX();
}

// Asks for one destination per call and wraps to 0 after the last, so a change at the console may
// take a whole round to be noticed.
void RtrProtocolEsbP::RequestNextPresetUpdate() {
  SendPresetUpdateRequest(m_presetCursor);
  m_presetCursor = (m_presetCursor + 1) % kPresetDestinations;
}

bool RtrProtocolEsbP::SendLinkCheck() { return SendSetUpFrame(Frame(kLinkCheck)); }

// Without the wait, success only says that the write went through.
bool RtrProtocolEsbP::SendSetUpFrame(std::span<const std::uint8_t> frame) {
  // The console's answer to a frame not waited for would still be on its way when the next frame
  // goes out, and be taken for that frame's: a refused take would count as made and be dropped.
  return SendFrameWithRetries(m_euphonixMode, m_line1, frame);
}

bool RtrProtocolEsbP::SendFrameWithRetries(bool waitForAck, lx::esbus::Line& line, std::span<const std::uint8_t> frame) {
  // The port belonging to the line is found by the line's address; it is needed to discard input,
  // which the line is not used for here.
  CSerialRouterPort& port = &line == &m_line1 ? m_port1 : m_port2;
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    // The far end acknowledges every frame, also those sent without waiting: an acknowledgement
    // still on the line is not this frame's.
    if (waitForAck) port.DiscardPendingInput();
    if (line.Write(frame.data(), frame.size()) && (!waitForAck || WaitForAck(line, port))) return true;
  }
  return false;
}

// Silence, a NAK and any other byte all return false, which makes the caller send the frame again
// while attempts are left.
bool RtrProtocolEsbP::WaitForAck(lx::esbus::Line& line, CSerialRouterPort& port) {
  std::uint8_t byte = 0;
  std::size_t count = 0;
  if (!line.Read(&byte, 1, count, 100) || count == 0) return false;
  if (byte == lx::esbus::kAck) {
    Log().Log(count == 1 ? llmLxDebug : llmLxVerboseDebug, "got ack, Count read was " + std::to_string(count));
    return true;
  }
  if (byte == lx::esbus::kNak) {
    Log().Log(llmLxWarnings, "EsBus returned a NACK, check device health and cables.");
    return false;
  }
  char text[96];
  std::snprintf(text, sizeof text, "EsBus returned %02X, expected ACK.Count read was %zu", byte, count);
  Log().Log(llmLxWarnings, text);
  // The stray byte may be the start of something longer, whose rest must not be read as the answer
  // to the next attempt.
  port.DiscardPendingInput();
  return false;
}

}  // namespace lx::pellton
