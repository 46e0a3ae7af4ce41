// One router frame as the subagent watches it: its one or two control cards (an LXEP link each,
// asked in turn, one per cycle), its model once a card has answered, and its rows: one per
// monitored element of the frame, and per card a module with an active-state and a connection
// row. Each poll applies the answering card's status to the rows and reports every change as a
// health event. A monitor is used by one thread (the polling thread) only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LxRouterSubagent/FrameStatus.h"
#include "LxRouterSubagent/FrameTables.h"
#include "LxRouterSubagent/RouterList.h"

class CEnetConnLxep;

namespace lx::snmp::router {

inline constexpr std::uint32_t kUnknownState = 0xBEADFEED;  // no first status seen yet

struct AttributeRow {
  std::string name;
  std::uint32_t element = 0;
  std::uint32_t state = kUnknownState;
  std::string text;
  std::int32_t health = 5;
};

struct ModuleRow {
  std::string name;
  std::int32_t health = 5;
  std::vector<AttributeRow> attributes;
};

struct FrameView {
  std::string name, model;
  std::uint32_t connectedCards = 0;
  std::int32_t connectionHealth = 5;
  std::vector<AttributeRow> attributes;
  std::vector<ModuleRow> modules;
};

struct HealthEvent {
  enum class Kind { kFrame, kFrameAttribute, kModule, kModuleAttribute };
  Kind kind = Kind::kFrame;
  std::size_t row = 0;        // attribute of the frame, or module
  std::size_t attribute = 0;  // attribute of the module
  std::string name, text;
  std::int32_t health = 0;
  std::uint32_t connectedCards = 0;
};

// Where a monitor writes: its printed trace and its state-change log lines.
struct FrameLog {
  std::function<void(const std::string&)> print;
  std::function<void(const std::string&)> log;
};

// One control card: its LXEP link and what the frame's replies say of it.
class CardLink {
 public:
  static constexpr std::uint32_t kReplyTimeoutMs = 500;
  CardLink(std::uint32_t address, std::uint16_t port);
  ~CardLink();
  // Connects; the connection state is 1 on success, else 2. An exception on the way is told in
  // `problem`.
  bool Connect(std::string& problem);
  // One status query; sets the connection state. Null when the card did not answer or answered
  // with a record that does not hold what it announces or the query raised (`problem` says which).
  std::optional<FrameStatus> QueryStatus(std::string& problem);
  std::uint32_t Address() const { return m_address; }
  std::string AddressText() const;

  std::uint32_t connection = 0, previousConnection = 0;
  std::uint32_t activeState = 2;  // "Offline"
  std::int32_t health = 0, previousHealth = 0;

 private:
  std::uint32_t m_address;
  std::uint16_t m_port;
  std::unique_ptr<CEnetConnLxep> m_link;
};

class FrameMonitor {
 public:
  // Connects to the frame's cards (the caller holds no lock another thread needs).
  FrameMonitor(std::string routerName, const FrameEntry& entry, std::uint16_t cardPort, FrameLog log);
  ~FrameMonitor();

  // One cycle. A frame that now reports another model or another number of elements has its
  // rows made again from that status, as at its first answer; no other frame is touched.
  void Poll(std::uint32_t fanThreshold, std::vector<HealthEvent>& events);
  FrameView View() const;

 private:
  bool PollCurrent(FrameStatus& status);
  // Drops the model, the rows of the frame's elements and their fan debounce.
  void Forget();
  void TrackActiveCard(const FrameStatus& status);
  void SelectNextCard();
  void BuildAttributes(const FrameStatus& status);
  void UpdateAttributes(const FrameStatus& status, std::vector<HealthEvent>& events);
  void ChangeRow(std::size_t row, std::uint32_t value, const std::string& text, std::int32_t health,
                 const std::string& recordText, const std::string& logText, std::vector<HealthEvent>& events);
  void UpdateCardRows(std::vector<HealthEvent>& events);
  void UpdateCardRow(std::size_t module, std::uint32_t active, bool connected, std::vector<HealthEvent>& events);
  void ReportCardHealth(std::vector<HealthEvent>& events);
  void ReportConnectionChange(std::vector<HealthEvent>& events);
  std::uint32_t ConfiguredCards() const;
  std::uint32_t ConnectedCards() const;

  std::string m_router;
  std::string m_name;
  FrameLog m_log;
  std::unique_ptr<CardLink> m_primary, m_secondary;
  bool m_primaryNamed = false, m_secondaryNamed = false;
  CardLink* m_current = nullptr;
  const FrameModel* m_model = nullptr;
  std::uint32_t m_deviceCode = 0;
  std::string m_modelName = "Unknown";
  std::vector<AttributeRow> m_attributes;
  std::vector<ModuleRow> m_modules;
  FanDebounce m_debounce;
};

}  // namespace lx::snmp::router
