// The device class of the Sierra Video plug-in: a multi-level router on a serial port, one
// command and its answer per exchange, no retries.
#pragma once

#include <cstdint>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolMultiLvlBase.h"
#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

class CRtrProtocolSierraVideo : public CRtrProtocolSerialDevice<CRtrProtocolMultiLvlBase> {
 public:
  static constexpr std::uint32_t kStatusTimeoutMs = 500;

  // A status read of output 1.
  LxStatus PerformDetectRouter() override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) override;
};
