// The device class of the Pesa plug-in: a multi-level router on a serial port. Detection learns
// how many levels the router switches; a take carries one input field per level, and a status
// read returns the input of one output on every level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolMultiLvlBase.h"
#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

class RtrProtocolPesa : public CRtrProtocolSerialDevice<CRtrProtocolMultiLvlBase> {
 public:
  static constexpr std::uint32_t kReadTimeoutMs = 200;  // per character
  static constexpr int kStatusReads = 3;

  RtrProtocolPesa() : CRtrProtocolSerialDevice(kReadTimeoutMs) {}

  // Forgets the levels of an earlier detection.
  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  // Detection, once more when the first attempt fails.
  LxStatus PerformDetectRouter() override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) override;

  std::uint32_t LevelsDetected() const { return m_levelsDetected; }
  std::uint32_t LevelsUsed() const { return m_levelsUsed; }

 private:
  LxStatus InternalPerformDetectRouter();
  bool SendMessageToRouter(const std::string& text);
  // One message up to its CR LF, with a right check sum.
  bool ReadMessageFromRouter(std::string& message);
  bool Exchange(const std::string& text, std::string& answer) {
    return SendMessageToRouter(text) && ReadMessageFromRouter(answer);
  }

  std::uint32_t m_levelsDetected = 0;
  std::uint32_t m_levelsUsed = 0;
};
