// The device class of the ISIS plug-in: a multi-level router on a serial port, read one output
// (all its levels) at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolMultiLvlBase.h"
#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

class CRtrProtocolIsis : public CRtrProtocolSerialDevice<CRtrProtocolMultiLvlBase> {
 public:
  // The status of output 1 answers.
  LxStatus PerformDetectRouter() override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) override;

 private:
  // Sends `request` and reads the reply; the router's error, or sLxRouterOffline for a failed
  // exchange or silence, else sLxSuccess.
  LxStatus Exchange(const std::string& request, std::string& reply);
};
