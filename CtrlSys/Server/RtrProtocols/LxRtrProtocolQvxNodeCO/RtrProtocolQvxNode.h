// The device class of the node-router plug-in: the LXEP device with a configurable pause
// before each batch of takes ("!DELAY=<ms>"), a shorter standby pulse, and takes refused for
// an invalid source reported as failed.
#pragma once

#include "LxepRtrProtocol/RtrProtocolLxep.h"

class RtrProtocolQvxNode : public RtrProtocolLxep {
 public:
  static constexpr std::uint32_t kStandbyPauseMs = 100;

  RtrProtocolQvxNode() : RtrProtocolLxep("RtrProtocolQvxNode") {}

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString) override;
  LxStatus GoStandby() override { return PulseStandby(kStandbyPauseMs); }
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes,
                         std::span<LxStatus> statuses) override;

  std::uint32_t TakeDelayMs() const { return m_takeDelayMs; }

 protected:
  LxStatus EntryStatus(std::uint32_t code) override;
  void LogPartialSuccess(const std::string& operation, std::span<const LxStatus> statuses) override;

 private:
  void ReadTakeDelay(const std::string& initString);

  std::uint32_t m_takeDelayMs = 0;
};
