// The device class of the RCP-1 plug-in: a multi-level router on a serial port, one crosspoint
// per take and one output on all levels per status read, each with up to 8 tries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolMultiLvlBase.h"
#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

class RtrProtocolRcp1 : public CRtrProtocolSerialDevice<CRtrProtocolMultiLvlBase> {
 public:
  static constexpr std::uint32_t kReadTimeoutMs = 600;
  static constexpr std::uint32_t kFollowingReadMs = 50;
  static constexpr int kTries = 8;
  static constexpr int kRepliesReadPerTry = 8;
  static constexpr std::size_t kMaxStatusAnswer = 512;
  static constexpr std::int32_t kMinTimeBetweenBackgroundPolls = 1200;  // ms

  RtrProtocolRcp1() : CRtrProtocolSerialDevice(kReadTimeoutMs) {}

  // The router is taken to be there; the polls tell.
  LxStatus PerformDetectRouter() override { return sLxSuccess; }
  // Sends the set-up commands; a failure is logged, never answered.
  LxStatus PerformInitializeRouter() override;
  std::int32_t GetMinTimeBetweenBackgroundPolls() override { return kMinTimeBetweenBackgroundPolls; }
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  // Falls back for good to the matrix status request once the plain one goes unanswered and
  // the matrix one is answered.
  LxStatus GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) override;

  bool UsesMatrixStatusRequest() const { return m_useMatrixStatusRequest; }

 private:
  bool SendRcp1Message(const std::string& bytes);
  LxStatus QueryRcp1OutputStatus(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels);
  // One status request and what arrives for it, at most kMaxStatusAnswer bytes.
  bool ReceiveStatusAnswer(std::int32_t output, std::string& answer);

  bool m_useMatrixStatusRequest = false;
};
