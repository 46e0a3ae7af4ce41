// The device class of the Klotz plug-in: one router on a serial port, switched and polled one
// output at a time. The router has one level; the level numbers asked for are not used.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

class CRtrProtocolKlotz : public CRtrProtocolSerialDevice<RtrProtocolBase> {
 public:
  LxStatus PerformDetectRouter() override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;

 private:
  // Sends `request` after dropping what is pending and reads up to `replySize` bytes.
  bool Exchange(const std::string& request, std::size_t replySize, std::string& reply);
  // Queries one output; true when the router answered for it.
  bool QueryOutput(std::int32_t output, LxOutputXPT& entry);
};
