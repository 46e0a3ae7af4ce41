// The diagnostic tool's one document: the serial link to the router frame and what several
// views share — the router type (255 until a configuration read accepts the router), the
// serial protocol, the control card record, the level records and the scramble-map mode.
// Changes of the router type and of the scramble-map mode notify the views.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "OmniDiag/Core/DiagnosticCommPort.h"
#include "OmniDiag/Core/RouterTables.h"

namespace lx::omnidiag {

inline constexpr std::size_t kLevelRecords = 4;
inline constexpr std::uint8_t kEmptyLevel = 255;

// What the configuration read brings besides the document's shared state.
struct ConfigurationRead {
  std::vector<VersionEntry> versions;
  SerialParameters serial;
  std::vector<EthernetRecord> ethernet;
  bool ethernetSupported = true;
  Expansion expansion{255, 0};
  bool expansionSupported = true;
  std::uint8_t cardAddress = 0;
  std::uint8_t startupMode = 0;  // the partitions' first flag
};

class DiagDocument {
 public:
  explicit DiagDocument(IMessageSink& sink);

  DiagnosticCommPort& Port() { return m_port; }
  void SetViewsChanged(std::function<void()> notify) { m_viewsChanged = std::move(notify); }

  std::uint8_t RouterType() const { return m_routerType; }
  void SetRouterType(std::uint8_t type);
  bool IsValid() const { return m_routerType != kNoRouterType; }
  int Protocol() const { return m_protocol; }
  const CardRecord& Card() const { return m_card; }
  // Control cards 263, 353 and 374.
  bool IsEthernetCapableCard() const;
  std::uint8_t ScrambleMapMode() const { return m_scrambleMapMode; }
  void SetScrambleMapMode(std::uint8_t mode);
  const std::array<PartitionRecord, kLevelRecords>& Levels() const { return m_levels; }

  // The router check and read of the configuration: versions, card record, identity (a router
  // that is not the maker's keeps type 255), serial settings, on Ethernet-capable cards the
  // Ethernet and expansion settings, card address and levels. Each failure is shown; false
  // when the read stopped.
  bool ReadConfiguration(ConfigurationRead& read);

 private:
  void Fail(const std::string& text);
  void ReadEthernetAndExpansion(ConfigurationRead& read);

  IMessageSink& m_sink;
  DiagnosticCommPort m_port;
  std::function<void()> m_viewsChanged;
  std::uint8_t m_routerType = kNoRouterType;
  int m_protocol = 255;
  CardRecord m_card;
  std::array<PartitionRecord, kLevelRecords> m_levels;
  std::uint8_t m_scrambleMapMode = 0;
};

}  // namespace lx::omnidiag
