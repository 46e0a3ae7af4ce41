// The diagnostic tool's one document: the serial link to the router frame and what several
// views share — the router type (255 until a configuration read accepts the router), the
// serial protocol, the control card record, the level records and the scramble-map mode.
// Changes of the router type and of the scramble-map mode notify the views.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "OmniDiag/Core/ConfigurationRules.h"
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

// The configuration view's controls as the write takes them.
struct ConfigurationForm {
  std::uint8_t startupMode = 0;  // 1 for "Last known state"
  std::uint8_t scrambleMapMode = 0;
  std::uint8_t cardAddress = 0;
  std::uint8_t replyMode = 0, rearMode = 0, baudIndex = 0;
  bool port1Enabled = true, port2Enabled = false;
  bool ethernetEnabled = false;
  std::array<std::uint8_t, 4> address{}, mask{};
  bool master = false, slave = false;
  std::uint8_t expansionIndex = 0;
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
  // A long exchange (a flash download) owns the link: polling views skip their turn meanwhile.
  bool LinkBusy() const { return m_linkBusy; }
  void SetLinkBusy(bool busy) { m_linkBusy = busy; }
  const std::array<PartitionRecord, kLevelRecords>& Levels() const { return m_levels; }
  void SetLevel(std::size_t row, const PartitionRecord& level) { m_levels.at(row) = level; }

  // The router check and read of the configuration: versions, card record, identity (a router
  // that is not the maker's keeps type 255), serial settings, on Ethernet-capable cards the
  // Ethernet and expansion settings, card address and levels. Each failure is shown; false
  // when the read stopped.
  bool ReadConfiguration(ConfigurationRead& read);
  // Writes partitions, card address, serial settings and, on Ethernet-capable cards, the
  // Ethernet and expansion settings the card supports, stopping at the first failure (what was
  // written stays). Refused without a valid router, and before anything is sent for an IP
  // address of 0.0.0.0 or 255.255.255.255. A card that refuses Ethernet or expansion settings
  // has them marked unsupported in `state`.
  bool WriteConfiguration(const ConfigurationForm& form, ConfigurationRead& state);
  // Asks `question`; on Yes resets the controller.
  void AskAndReset(const std::string& question);

 private:
  void Fail(const std::string& text);
  void ReadEthernetAndExpansion(ConfigurationRead& read);
  Partitions PartitionsToWrite(const ConfigurationForm& form) const;
  SerialParameters SerialToWrite(const ConfigurationForm& form, const SerialParameters& read) const;
  bool WriteEthernetAndExpansion(const ConfigurationForm& form, ConfigurationRead& state);

  IMessageSink& m_sink;
  DiagnosticCommPort m_port;
  std::function<void()> m_viewsChanged;
  std::uint8_t m_routerType = kNoRouterType;
  int m_protocol = 255;
  CardRecord m_card;
  std::array<PartitionRecord, kLevelRecords> m_levels;
  std::uint8_t m_scrambleMapMode = 0;
  bool m_linkBusy = false;
};

}  // namespace lx::omnidiag
