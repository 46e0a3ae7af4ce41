/*
 * Carries out the exchanges with the Nexus on top of a single routine that reads one frame and
 * answers it. Every wait is a loop around that routine that gives up after a set number of misses.
 * Because the Nexus may report crosspoints at any moment, a wait for an acknowledgement stores
 * such reports instead of dropping them. Connecting comes first: it learns the node addresses that
 * go into outgoing headers and decide which incoming frames are meant for this end.
 */
#include "LxRtrProtocolStagetecCO/StageTecNexusUtils.h"

#include <algorithm>
#include <cstdio>

#include "RtrProtocolFramework/SerialRouterPort.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {
constexpr char kNoAck[] = "Nexus COMM error - did not recieve ACK.";
}  // namespace

std::string CStageTecNexusUtils::Dump(std::string_view bytes) const {
  // Saves the formatting when the text would not be logged; callers can pass Dump to Log without a
  // check of their own.
  if (!m_log.IsLevelEnabled(llmLxDebug)) return {};
  std::string dump;
  char hex[4];
  for (char c : bytes) {
    std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    dump += hex;
  }
  return dump;
}

bool CStageTecNexusUtils::ReadBuffer(std::string& frame) {
  frame.clear();
  std::string raw;
  // Two bytes are enough to tell an acknowledgement from a frame: stuffing lets FE be followed
  // only by 00 or 01 inside a frame, so FE FE and FE FD cannot begin one.
  if (!m_port.Read(2, raw, kFirstBytesTimeoutMs)) {
    m_log.Log(llmLxDebug, "Received in ReadBuffer() returned 'false'");
    return false;
  }
  if (raw.size() < 2) {
    m_log.Log(llmLxDebug, raw.empty() ? "No bytes Received in ReadBuffer()"
                                      : "Received in ReadBuffer() only 1 byte: " + Dump(raw));
    return false;
  }
  // Acknowledgements are passed on without an answer; only frames are answered.
  if (nexus::IsAcknowledgement(raw)) {
    frame = raw;
    return true;
  }
  // The rest of the frame, byte by byte up to its end byte, within the raw frame's size and
  // time: a frame that never ends is given up.
  const auto deadline = std::chrono::steady_clock::now() + kLongestFrame;
  std::string next;
  while (static_cast<std::uint8_t>(raw.back()) != nexus::kEnd) {
    // Checked only while the end byte is still missing, so a frame of exactly 133 bytes that ends
    // in FF is accepted.
    if (raw.size() == nexus::kMaxRawFrame || std::chrono::steady_clock::now() >= deadline) {
      m_log.Log(llmLxDebug, "Received in ReadBuffer() no end byte: " + Dump(raw));
      return false;
    }
    // A byte that does not come in time is not an error yet; the loop tries again until the
    // deadline.
    if (m_port.Read(1, next, kNextByteTimeoutMs)) raw += next;
  }
  m_log.Log(llmLxDebug, "Received in ReadBuffer(): " + Dump(raw) + "\n ");
  const std::optional<std::string> valid = nexus::Validate(raw);
  // The answer goes out before the caller looks at the frame, so frames for other nodes are
  // acknowledged as well. After a bad check word the frame stays empty and the caller sees a
  // failed read.
  m_port.Send(valid ? nexus::kAck : nexus::kNak);
  m_log.Log(llmLxDebug, valid ? "Received Message was Validated" : "Received Message was not Validated");
  if (!valid) return false;
  frame = *valid;
  return true;
}

bool CStageTecNexusUtils::SendNexusCmdMessage(std::vector<nexus::CrosspointPair>& reports, const std::string& payload) {
  if (payload.size() < 4) return false;
  const std::string wire = nexus::Frame(payload);
  m_log.Log(llmLxDebug, "Sending Nexus Cmd: " + Dump(wire) + "\n");
  int refused = 0;
  // Only a send that went out and was not acknowledged uses up a try. Sends the port refuses have
  // their own count, which runs across all tries and ends the command at the third. Each try
  // repeats the same bytes.
  for (int attempt = 0; attempt < kCommandTries;) {
    if (!m_port.Send(wire)) {
      if (++refused == kRefusedSends) return false;
      continue;
    }
    if (GetAck(reports)) return true;
    ++attempt;
  }
  return false;
}

bool CStageTecNexusUtils::GetAck(std::vector<nexus::CrosspointPair>& reports) {
  int misses = 0;
  std::string frame;
  // Two limits end the wait: four misses for a silent or unhelpful line, and 64 frames for a Nexus
  // that keeps talking without acknowledging.
  for (int passedOver = 0; misses < kAckMisses && passedOver < kFramesPassedOver;) {
    if (!ReadBuffer(frame)) {
      ++misses;
      continue;
    }
    m_log.Log(llmLxDebug, "Received in GetAck(): " + Dump(frame) + "\n");
    if (frame == nexus::kAck) return true;
    // A refusal ends the wait at once, and SendNexusCmdMessage goes on to its next try.
    if (frame == nexus::kNak) {
      m_log.Log(llmLxWarnings, kNoAck);
      return false;
    }
    if (nexus::IsNullMessage(frame)) {
      ++misses;
      continue;
    }
    ++passedOver;
    if (frame.size() == 4) continue;
    if (!IsForUs(frame)) {
      ++misses;
      continue;
    }
    switch (nexus::Code(frame)) {
      // The Nexus may report before it acknowledges; these pairs reach the caller through the list
      // and cost no miss.
      case nexus::kCrosspoints: ParseNexusXptGroups(frame, reports); break;
      case nexus::kBaseDeviceError: LogBaseDeviceError(frame); break;
      case nexus::kNodeInformation: LogNodeInformation(frame); break;
      default: ++misses;
    }
  }
  m_log.Log(llmLxWarnings, kNoAck);
  return false;
}

bool CStageTecNexusUtils::ConnectToNexus() {
  std::string frame;
  for (int misses = 0, passedOver = 0; misses < kConnectMisses && passedOver < kFramesPassedOver;) {
    if (!ReadBuffer(frame)) {
      ++misses;
      continue;
    }
    m_log.Log(llmLxDebug, "Received in ConnectToNexus(): " + Dump(frame) + "\n");
    if (frame.size() < 5) {
      if (nexus::IsNullMessage(frame)) ++misses;
      continue;
    }
    ++passedOver;
    const std::uint16_t code = nexus::Code(frame);
    if (code == nexus::kNodeInformation) {
      // Seen from this end the roles are swapped: the destination of the Nexus's frame is our own
      // address, its source the other side's. No address check is possible before this point, and
      // the log call below prints both values.
      m_controlNodeAddr = static_cast<std::uint8_t>(frame[3]);
      m_xcpuNodeAddr = static_cast<std::uint8_t>(frame[2]);
      LogNodeInformation(frame);
      return true;
    }
    if (code == nexus::kBaseDeviceError && frame.size() >= 6) LogBaseDeviceError(frame);
  }
  return false;
}

bool CStageTecNexusUtils::GetAllNexusXpts(std::vector<nexus::CrosspointPair>& pairs) {
  // The list is handed over here too, so crosspoint frames that overtake the acknowledgement are
  // kept.
  if (!SendNexusCmdMessage(pairs, Header(nexus::kRequestAllCrosspoints))) return false;
  bool taken = false;
  std::string frame;
  // No frame marks the end of the list, so reading stops at the third miss. Misses add up over the
  // whole read; a crosspoint frame does not reset them.
  for (int misses = 0; misses < kCrosspointMisses;) {
    if (!ReadBuffer(frame) || frame.size() < 5) {
      ++misses;
      continue;
    }
    const std::uint16_t code = nexus::Code(frame);
    if (code == nexus::kCrosspoints) {
      // The parse has to stand on the left of the ||. The other way round, it would be skipped
      // once taken is true and the later pairs would be lost.
      taken = ParseNexusXptGroups(frame, pairs) || taken;
      continue;
    }
    if (IsForUs(frame) && code == nexus::kNodeInformation) LogNodeInformation(frame);
    if (IsForUs(frame) && code == nexus::kBaseDeviceError && frame.size() >= 6) LogBaseDeviceError(frame);
    ++misses;
  }
  return taken;
}

bool CStageTecNexusUtils::SwitchNexusXpts(const std::vector<nexus::CrosspointPair>& takes,
                                          std::vector<nexus::CrosspointPair>& reports, std::size_t& acknowledged) {
  acknowledged = 0;
  if (takes.empty()) return false;
  for (std::size_t offset = 0; offset < takes.size(); offset += nexus::kMaxTakesPerFrame) {
    // 15 takes make 64 payload bytes, 66 with the check word. If every one needs stuffing that is
    // 132, and 133 with the end byte, which equals kMaxRawFrame.
    const std::size_t count = std::min(nexus::kMaxTakesPerFrame, takes.size() - offset);
    std::string payload = Header(nexus::kCrosspoints);
    for (std::size_t i = offset; i < offset + count; ++i) {
      const nexus::CrosspointPair& take = takes[i];
      // Input 7 to output 20 goes out as 00 07 00 14.
      payload += {static_cast<char>(take.source >> 8), static_cast<char>(take.source),
                  static_cast<char>(take.destination >> 8), static_cast<char>(take.destination)};
    }
    m_log.Log(llmLxDebug, "Switch Nexus Xpts: Number of Takes = " + std::to_string(takes.size()) + "\tTempXptCount =  " +
                              std::to_string(count) + " XptOffset = " + std::to_string(offset) + "\n");
    // Stopping at the first failure keeps the acknowledged takes a run from the front of the list,
    // which the caller relies on when it erases that many.
    if (!SendNexusCmdMessage(reports, payload)) return acknowledged > 0;
    m_log.Log(llmLxTransactions, "Send Take Successful, number of takes = " + std::to_string(count) +
                                     "\tAsyncVectorSize =  " + std::to_string(reports.size()) + "\n");
    acknowledged += count;
  }
  return true;
}

void CStageTecNexusUtils::LogBaseDeviceError(const std::string& frame) {
  m_log.Log(llmLxErrors, nexus::BaseDeviceErrorText(frame));
}

void CStageTecNexusUtils::LogNodeInformation(const std::string& frame) {
  // Logs one list and returns its length. A frame too short for the masks gives 0 for both lists,
  // so no mismatch is reported for it.
  const auto list = [&](bool available) {
    const std::vector<int> devices = nexus::BaseDevices(frame, available);
    if (frame.size() >= nexus::kNodeInformationSize) {
      std::string line = available ? "Available base device nodes: " : "Configured base device nodes: ";
      for (int device : devices) line += std::to_string(device) + " ";
      m_log.Log(llmLxDebug, line);
    }
    return devices.size();
  };
  const std::size_t configured = list(false), available = list(true);
  m_log.Log(llmLxSystemEvents, "Node Information: Control node address = " + std::to_string(m_controlNodeAddr) +
                                   " XCPU node address = " + std::to_string(m_xcpuNodeAddr) +
                                   " Configured Base Devices = " + std::to_string(configured) +
                                   " Available Base Devices = " + std::to_string(available));
  if (configured != available) {
    m_log.Log(llmLxWarnings, "Configured Base Devices = " + std::to_string(configured) + ", available Base Devices = " +
                                 std::to_string(available) + "!\n");
  }
}
