// The procedures of the Stagetec Nexus link on the device's serial port: read one frame or
// acknowledgement, send one command and wait for its acknowledgement, wait for the Nexus's node
// information, read all crosspoints and send takes. Crosspoint reports that arrive while a
// procedure waits for something else land in the list it is handed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "LxRtrProtocolStagetecCO/NexusFrames.h"

class CLogFileManager2;
class CSerialRouterPort;

class CStageTecNexusUtils {
 public:
  static constexpr std::uint32_t kFirstBytesTimeoutMs = 1000;
  static constexpr std::uint32_t kNextByteTimeoutMs = 100;
  // A frame whose end byte does not come within this is given up.
  static constexpr std::chrono::milliseconds kLongestFrame{1000};
  static constexpr int kCommandTries = 3;
  static constexpr int kRefusedSends = 3;
  static constexpr int kAckMisses = 4;
  static constexpr int kConnectMisses = 8;
  static constexpr int kCrosspointMisses = 3;
  // Frames a wait passes over without counting a miss, at most.
  static constexpr int kFramesPassedOver = 64;

  CStageTecNexusUtils(CSerialRouterPort& port, CLogFileManager2& log) : m_port(port), m_log(log) {}

  // One frame (un-stuffed, acknowledged) or one acknowledgement.
  bool ReadBuffer(std::string& frame);
  bool SendNexusCmdMessage(std::vector<nexus::CrosspointPair>& reports, const std::string& payload);
  bool GetAck(std::vector<nexus::CrosspointPair>& reports);
  // Waits for the node information the Nexus sends by itself and learns the node addresses.
  bool ConnectToNexus();
  bool GetAllNexusXpts(std::vector<nexus::CrosspointPair>& pairs);
  // Sends the takes in frames of up to 15; false when not even the first was acknowledged.
  bool SwitchNexusXpts(const std::vector<nexus::CrosspointPair>& takes, std::vector<nexus::CrosspointPair>& reports,
                       std::size_t& acknowledged);
  bool ParseNexusXptGroups(const std::string& frame, std::vector<nexus::CrosspointPair>& pairs) const {
    return nexus::ParseCrosspointGroups(frame, m_controlNodeAddr, pairs);
  }
  void LogBaseDeviceError(const std::string& frame);
  void LogNodeInformation(const std::string& frame);

  std::string Header(std::uint16_t code) const { return nexus::Header(code, m_controlNodeAddr); }
  std::uint8_t ControlNodeAddr() const { return m_controlNodeAddr; }

 private:
  // Whether a received frame with a header is addressed to this end.
  bool IsForUs(const std::string& frame) const {
    return frame.size() > 4 && nexus::DestinationNode(frame) == m_controlNodeAddr;
  }
  std::string Dump(std::string_view bytes) const;

  CSerialRouterPort& m_port;
  CLogFileManager2& m_log;
  std::uint8_t m_controlNodeAddr = 0;
  std::uint8_t m_xcpuNodeAddr = 0;
};
