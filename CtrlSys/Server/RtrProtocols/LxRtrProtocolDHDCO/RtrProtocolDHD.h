// The device class of the DHD plug-in: one level of a DHD router on a serial port, its port
// numbers translated through the router's lookup files. The level numbers asked for are not used.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "LxRtrProtocolDHDCO/DhdMessages.h"
#include "LxRtrProtocolDHDCO/LxLookupTable.h"
#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

class CRtrProtocolDHD : public CRtrProtocolSerialDevice<RtrProtocolBase> {
 public:
  static constexpr std::uint32_t kReplyTimeoutMs = 1500;  // of silence
  // However busy the router is with other destinations, a wait ends after this.
  static constexpr std::uint32_t kLongestWaitMs = 5000;
  // The folder of the lookup files, "dhd_<name>.src" and "dhd_<name>.dst".
  static constexpr char kLookupFolder[] = "C:\\quorvex\\ardo\\lookup\\";

  // The serial part, then the option "T<name>": the lookup files' name.
  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  LxStatus PerformDetectRouter() override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;

  // The lookup files' path without ".src" or ".dst", once initialised.
  const std::string& LookupBasePath() const { return m_lookupBasePath; }

 private:
  // Sends `request` and waits for the router's frame about DHD destination `destination`,
  // acknowledging every frame it receives. sLxRouterOffline when the port fails or the router
  // stays silent.
  LxStatus Exchange(const std::string& request, std::uint16_t destination, dhd::Frame& reply);
  // The next whole frame the router sends; false on silence or a failed read.
  bool ReceiveFrame(std::string& frame, std::chrono::steady_clock::time_point deadline);
  std::optional<std::uint16_t> DhdDestination(std::int32_t output) const;

  std::unique_ptr<CLxLookupTable> m_lookup = std::make_unique<CLxLookupTable>("");
  std::string m_lookupBasePath;
};
