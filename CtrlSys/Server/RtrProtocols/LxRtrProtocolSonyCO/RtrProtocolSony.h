// The device class of the Sony plug-in: one router on a serial port, polled in blocks of
// destinations on one level at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

class CRtrProtocolSony : public CRtrProtocolSerialDevice<RtrProtocolBase> {
 public:
  static constexpr std::uint32_t kReportTimeoutMs = 500;
  static constexpr int kFurtherReads = 11;

  // Polls one destination: the first of the last poll, output 1 before any.
  LxStatus PerformDetectRouter() override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;

 private:
  // Reads a report of up to `maxBytes` that may arrive in parts.
  LxStatus ReadReport(std::size_t maxBytes, std::string& report);

  std::int32_t m_lastPolledLevel = -1;
  std::int32_t m_lastPolledFirst = -1;
};
