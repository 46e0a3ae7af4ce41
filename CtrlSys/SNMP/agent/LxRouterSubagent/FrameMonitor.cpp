/*
 * Turns the status replies of a frame's control cards into table rows and health events. Poll
 * drives each cycle: PollCurrent asks the card m_current points at, the reply is matched to a
 * frame model, run through the fan debounce and compared with the stored rows. The card rows, card
 * health and connection state are then brought up to date even when no usable reply came. Rows
 * start at kUnknownState so that a first reply counts as a change. BuildAttributes fixes the order
 * of the element rows and UpdateAttributes walks the same order by index, so the two must be
 * changed together.
 */
#include "LxRouterSubagent/FrameMonitor.h"

#include <bit>
#include <utility>

#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Comm/EnetConnectionStatus.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::snmp::router {

namespace {

constexpr std::int32_t kCardSourceId = 12;

// Swaps the bytes only on a little-endian host: 0x01020304 becomes 0x04030201 there and stays as
// it is on a big-endian one. CardLink keeps its address in host order and converts it just for
// Open.
std::uint32_t NetworkOrder(std::uint32_t hostOrder) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(hostOrder);
  return hostOrder;
}

// Expects host order, since the top byte is printed first. The shift binds tighter than the mask:
// for 0x0A0B0C0D, >> 16 leaves 0x0A0B and & 0xFF then picks 11.
std::string Dotted(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::int32_t CardHealth(std::uint32_t word) { return word == 1 ? 1 : 5; }

// Gives null for a slot with no address or with the all-ones address, so callers must test the
// pointer. A card that fails to connect is still returned, with connection 2, and so goes on being
// polled.
std::unique_ptr<CardLink> MakeCard(const CardSlot& slot, std::uint16_t port, const FrameLog& log) {
  if (!slot.address || *slot.address == 0xFFFFFFFFu) return nullptr;
  auto card = std::make_unique<CardLink>(*slot.address, port);
  std::string problem;
  if (!card->Connect(problem)) {
    log.print("Couldn't connect to " + card->AddressText() + (problem.empty() ? "" : ": " + problem));
  }
  return card;
}

// The order of the two rows matters: UpdateCardRow takes index 0 as the active state and index 1
// as the connection.
ModuleRow CardModule(const std::string& prefix) {
  ModuleRow module{prefix + "Control Card", 5, {}};
  module.attributes.push_back({prefix + "Control Card Active State", 1, kUnknownState, "Offline", 5});
  module.attributes.push_back({prefix + "Connection State", 1, kUnknownState, "Not Connected", 5});
  return module;
}

}  // namespace

CardLink::CardLink(std::uint32_t address, std::uint16_t port)
    : m_address(address), m_port(port), m_link(std::make_unique<CEnetConnLxep>()) {}

// Defined here because the header only forward-declares CEnetConnLxep, and destroying the
// unique_ptr needs the complete type.
CardLink::~CardLink() { m_link->Close(); }

std::string CardLink::AddressText() const { return Dotted(m_address); }

// Catches whatever Open throws, so a card that cannot be reached does not abort the FrameMonitor
// constructor. When Open merely returns false, `problem` is left untouched, which is why MakeCard
// adds its text only if there is some.
bool CardLink::Connect(std::string& problem) {
  m_link->SetTcpMode(true);
  m_link->SetAutoReconnect(true);
  m_link->SetSourceId(kCardSourceId);
  CEnetConnectionStatus status;
  bool connected = false;
  try {
    connected = m_link->Open(m_port, NetworkOrder(m_address), 0, status);
  } catch (...) {
    connected = false;
    problem = lx::CaughtExceptionText();
  }
  // Either value differs from the initial previousConnection of 0, so the first Poll reports the
  // frame's connection even if nothing has changed since the constructor.
  connection = connected ? 1 : 2;
  return connected;
}

// Waits at most kReplyTimeoutMs for the reply, as passed to the link, and lets no exception from
// the query through.
std::optional<FrameStatus> CardLink::QueryStatus(std::string& problem) {
  std::vector<std::uint32_t> words;
  CEnetConnLxepStatus status;
  bool answered = false;
  try {
    answered = m_link->QueryValues(kStatusQuery, words, status, kReplyTimeoutMs);
  } catch (...) {
    answered = false;
    problem = lx::CaughtExceptionLine("the status query of " + AddressText());
  }
  std::optional<FrameStatus> decoded;
  if (answered) decoded = DecodeFrameStatus(words, problem);
  // A reply that cannot be decoded counts as no connection, just like a missing one.
  connection = decoded ? 1 : 2;
  return decoded;
}

FrameMonitor::FrameMonitor(std::string routerName, const FrameEntry& entry, std::uint16_t cardPort, FrameLog log)
    : m_router(std::move(routerName)), m_name(entry.name), m_log(std::move(log)) {
  m_primaryNamed = entry.primary.named;
  m_secondaryNamed = entry.secondary.named;
  // Passes m_log, not the parameter `log`, which has already been moved from.
  m_primary = MakeCard(entry.primary, cardPort, m_log);
  m_secondary = MakeCard(entry.secondary, cardPort, m_log);
  m_current = m_primary ? m_primary.get() : m_secondary.get();
  // Primary comes before secondary, and a slot that is not named gets no module. A lone secondary
  // card is therefore module 0, which UpdateCardRows and ReportCardHealth both rely on.
  if (m_primaryNamed) m_modules.push_back(CardModule("Primary "));
  if (m_secondaryNamed) m_modules.push_back(CardModule("Secondary "));
}

FrameMonitor::~FrameMonitor() = default;

// Counts named slots, not CardLink objects: a named slot without a usable address still counts,
// and keeps the frame from reaching full connection health.
std::uint32_t FrameMonitor::ConfiguredCards() const { return (m_primaryNamed ? 1 : 0) + (m_secondaryNamed ? 1 : 0); }

std::uint32_t FrameMonitor::ConnectedCards() const {
  std::uint32_t count = 0;
  for (const CardLink* card : {m_primary.get(), m_secondary.get()}) {
    if (card && card->connection == 1) ++count;
  }
  return count;
}

FrameView FrameMonitor::View() const {
  FrameView view{m_name, m_modelName, ConnectedCards(), 5, m_attributes, m_modules};
  // With two cards configured, two connected give 1, one gives 2, and none leaves the 5 set above.
  if (view.connectedCards > 0) view.connectionHealth = view.connectedCards == ConfiguredCards() ? 1 : 2;
  return view;
}

// The order of the steps matters: the model and row count are checked before the rows are indexed,
// and the move to the next card comes last.
void FrameMonitor::Poll(std::uint32_t fanThreshold, std::vector<HealthEvent>& events) {
  FrameStatus status;
  if (PollCurrent(status)) {
    if (m_model && status.deviceId != m_deviceCode) {
      m_log.print("Frame ID != Response's Frame ID (" + std::to_string(m_deviceCode) + " != " +
                  std::to_string(status.deviceId) + ")");
      // Clearing the model here makes the block below identify the frame again from this same
      // reply, so no cycle is lost.
      Forget();
    } else if (m_model && status.ElementCount() != m_attributes.size()) {
      // UpdateAttributes indexes m_attributes without a bounds check, so the rows must match the
      // element count of the reply before it runs.
      m_log.print("New response size != old response size");
      Forget();
    }
    if (!m_model) {
      m_model = FindFrameModel(status.deviceId, status.frameId);
      if (m_model) {
        m_log.print("A heretofore unconnected frame connected: " + m_name);
        m_deviceCode = status.deviceId;
        m_modelName = FrameModelName(status.deviceId, status.frameId);
        BuildAttributes(status);
        TrackActiveCard(status);
      } else {
        m_log.print(m_name + " answers with device code " + std::to_string(status.deviceId) + ", which no frame model has");
      }
    }
    if (m_model) {
      std::vector<std::string> lines;
      // Edits the status in place, so it must run before UpdateAttributes; otherwise a suppressed
      // fan failure would reach the rows and events.
      DebounceFanAlarm(status, m_debounce, fanThreshold, lines);
      for (const std::string& line : lines) m_log.print(line);
      UpdateAttributes(status, events);
    }
  }
  UpdateCardRows(events);
  ReportCardHealth(events);
  ReportConnectionChange(events);
  // Must stay last, because ReportCardHealth and ReportConnectionChange still look at m_current as
  // the card of this cycle.
  SelectNextCard();
}

// The debounce goes too, since its counters are per fan and mean nothing for another set of fans.
// Card links and module rows are kept.
void FrameMonitor::Forget() {
  m_model = nullptr;
  m_deviceCode = 0;
  m_modelName = "Unknown";
  m_attributes.clear();
  m_debounce = FanDebounce{};
}

bool FrameMonitor::PollCurrent(FrameStatus& status) {
  if (!m_current) return false;
  std::string problem;
  std::optional<FrameStatus> reply = m_current->QueryStatus(problem);
  if (!reply) {
    if (!problem.empty()) m_log.print(m_name + ": " + problem);
    return false;
  }
  // QueryStatus has already set connection to 1, so a standby card still counts as connected
  // although its record is dropped.
  if (reply->ctrlState != 0) return false;  // a card that is not active is not believed
  if (m_primary) {
    // Only an active card gets this far, so the reply's own words describe the active slot and the
    // other* words its partner. With activeCard 1, health 1, otherState 1 and otherHealth 2, the
    // primary gets state 0 and health 1, the secondary state 1 and health 5.
    const bool primaryActive = reply->activeCard == 1;
    m_primary->activeState = primaryActive ? 0 : reply->otherState;
    m_primary->health = CardHealth(primaryActive ? reply->health : reply->otherHealth);
  }
  if (m_secondary) {
    const bool secondaryActive = reply->activeCard == 0;
    m_secondary->activeState = secondaryActive ? reply->ctrlState : reply->otherState;
    m_secondary->health = CardHealth(secondaryActive ? reply->health : reply->otherHealth);
  }
  status = std::move(*reply);
  return true;
}

// Fits the two slots to the frame's own numbering, where activeCard 1 is the primary and 0 the
// secondary. If the card in the primary slot answers with activeCard 0, the slots trade places.
// Poll calls this only when a model has just been found.
void FrameMonitor::TrackActiveCard(const FrameStatus& status) {
  const bool swap = (status.activeCard == 0 && m_current == m_primary.get()) ||
                    (status.activeCard == 1 && m_current == m_secondary.get());
  if (swap) {
    // Swapping the unique_ptrs leaves the CardLink objects where they are, so m_current stays
    // valid. With a single card now in the secondary slot, it still points at that card.
    std::swap(m_primary, m_secondary);
    std::swap(m_primaryNamed, m_secondaryNamed);
    if (m_primary) m_current = m_primary.get();
  }
  if (status.ctrlState != 0) SelectNextCard();
}

// Alternates between two cards and stays put with one. With no cards m_current equals the null
// m_primary and remains null.
void FrameMonitor::SelectNextCard() {
  if (m_current == m_primary.get()) {
    if (m_secondary) m_current = m_secondary.get();
  } else {
    m_current = m_primary ? m_primary.get() : m_secondary.get();
  }
}

// Makes one row per element: alarms, then two rows per power supply (presence, temperature), then
// fans, video, AES and TDM references. The total must equal ElementCount, or Poll would rebuild
// the rows each cycle.
void FrameMonitor::BuildAttributes(const FrameStatus& status) {
  m_attributes.clear();
  const auto add = [&](std::string name, std::uint32_t element, std::string text, std::int32_t health) {
    m_attributes.push_back({std::move(name), element, kUnknownState, std::move(text), health});
  };
  for (const Alarm& alarm : status.alarms) add(std::string(AlarmCodeText(alarm.code)) + " Alarm", alarm.code, "On/Off", 5);
  for (std::uint32_t n = 1; n <= status.powerSupplies.size(); ++n) {
    add("Power Supply " + std::to_string(n), n, "Presence", 1);
    add("Power Supply Temperature " + std::to_string(n), n, "OK, or Minor/Major alarm", 1);
  }
  const std::pair<const std::vector<std::uint32_t>*, const char*> references[] = {
      {&status.fans, "Fan "}, {&status.videoRefs, "Video Reference "}, {&status.aesRefs, "AES Reference "},
      {&status.tdmRefs, "TDM Reference "}};
  for (const auto& [list, label] : references) {
    for (std::uint32_t n = 1; n <= list->size(); ++n) add(label + std::to_string(n), n, "Presence", 1);
  }
}

void FrameMonitor::ChangeRow(std::size_t row, std::uint32_t value, const std::string& text, std::int32_t health,
                             const std::string& recordText, const std::string& logText,
                             std::vector<HealthEvent>& events) {
  AttributeRow& attribute = m_attributes[row];
  // Text and health follow from the value, so an equal value means there is nothing to store, log
  // or send.
  if (attribute.state == value) return;
  attribute.state = value;
  attribute.text = text;
  attribute.health = health;
  m_log.log(m_router + " Changed State: " + logText);
  events.push_back({HealthEvent::Kind::kFrameAttribute, row, 0, attribute.name, recordText, health, 0});
}

// Needs m_model set and as many rows as the status has elements; Poll ensures both. The running
// `row` is the only link between an element and its row.
void FrameMonitor::UpdateAttributes(const FrameStatus& status, std::vector<HealthEvent>& events) {
  std::size_t row = 0;
  for (const Alarm& alarm : status.alarms) {
    const StateCode code = AlarmOnOffCode(alarm.on);
    ChangeRow(row++, alarm.on, code.text, code.health, std::string("Alarm is ") + code.text,
              std::string(AlarmCodeText(alarm.code)) + " Alarm: " + code.text, events);
  }
  struct Supply {
    std::size_t row;
    bool present, changed;
  };
  std::vector<Supply> supplies;
  for (std::size_t i = 0; i < status.powerSupplies.size(); ++i) {
    const PowerSupply& supply = status.powerSupplies[i];
    AttributeRow& presence = m_attributes[row];
    // Presence bypasses ChangeRow because its health depends on the other supply of the pair,
    // which may not have been read yet. The change is remembered and its event sent at the end.
    const bool changed = presence.state != supply.presence;
    if (changed) {
      presence.state = supply.presence;
      presence.text = PowerSupplyPosition(m_model, i) + ": " + PresenceCode(supply.presence).text;
      m_log.log(m_router + " Changed State: PowerSupply[" + std::to_string(row) + "] " + PresenceCode(supply.presence).text);
    }
    supplies.push_back({row, supply.presence == 1, changed});
    ++row;
    const StateCode temperature = TemperatureCode(supply.temperature);
    ChangeRow(row, supply.temperature, temperature.text, temperature.health, temperature.text,
              "Temperature Status[" + std::to_string(row) + "] " + temperature.text, events);
    ++row;
  }
  for (std::size_t f = 0; f < status.fans.size(); ++f, ++row) {
    const std::uint32_t value = status.fans[f];
    const std::string text = FanPosition(m_model, f) + (value == 1 ? ": Present" : ": Problem");
    ChangeRow(row, value, text, PresenceCode(value).health, text,
              "Fan[" + std::to_string(f) + "] " + PresenceCode(value).text, events);
  }
  const std::pair<const std::vector<std::uint32_t>*, const char*> references[] = {
      {&status.videoRefs, "VidRef["}, {&status.aesRefs, "AESRef["}, {&status.tdmRefs, "TDMStatus["}};
  for (const auto& [list, label] : references) {
    for (std::uint32_t value : *list) {
      const StateCode code = PresenceCode(value);
      ChangeRow(row, value, code.text, code.health, code.text, label + std::to_string(row) + "] " + code.text, events);
      ++row;
    }
  }
  std::vector<bool> present;
  for (const Supply& supply : supplies) present.push_back(supply.present);
  // The result is either empty or holds one entry per supply, so indexing `supplies` with it stays
  // in range.
  const std::vector<std::int32_t> health = PowerSupplyHealth(*m_model, present);
  for (std::size_t i = 0; i < health.size(); ++i) {
    AttributeRow& presence = m_attributes[supplies[i].row];
    // Health is rewritten even for an unchanged supply, as its partner may have come or gone; the
    // event goes out only with the supply's own presence change.
    presence.health = health[i];
    if (supplies[i].changed) {
      events.push_back(
          {HealthEvent::Kind::kFrameAttribute, supplies[i].row, 0, presence.name, presence.text, presence.health, 0});
    }
  }
}

void FrameMonitor::UpdateCardRows(std::vector<HealthEvent>& events) {
  std::size_t module = 0;
  const std::pair<bool, const CardLink*> slots[] = {{m_primaryNamed, m_primary.get()},
                                                    {m_secondaryNamed, m_secondary.get()}};
  for (const auto& [named, card] : slots) {
    // `module` advances only for named slots, matching how the constructor filled m_modules.
    if (!named || module >= m_modules.size()) continue;
    // A named slot with no CardLink is shown as state 2, "Offline", and not connected.
    UpdateCardRow(module++, card ? card->activeState : 2, card && card->connection == 1, events);
  }
}

void FrameMonitor::UpdateCardRow(std::size_t module, std::uint32_t active, bool connected,
                                 std::vector<HealthEvent>& events) {
  std::vector<AttributeRow>& rows = m_modules[module].attributes;
  if (rows[0].state != active) {
    const StateCode code = ActiveStateCode(active);
    rows[0].state = active;
    rows[0].text = code.text;
    // "Not Active" carries health 2 in the table, but a standby card that is connected is in its
    // normal state, so it is raised to 1.
    rows[0].health = code.health == 2 && connected ? 1 : code.health;
    events.push_back({HealthEvent::Kind::kModuleAttribute, module, 0, rows[0].name, rows[0].text, rows[0].health, 0});
  }
  const std::uint32_t connection = connected ? 1 : 0;
  if (rows[1].state != connection) {
    const StateCode code = ConnectionCode(connection);
    rows[1].state = connection;
    rows[1].text = code.text;
    rows[1].health = code.health;
    events.push_back({HealthEvent::Kind::kModuleAttribute, module, 1, rows[1].name, rows[1].text, rows[1].health, 0});
  }
}

void FrameMonitor::ReportCardHealth(std::vector<HealthEvent>& events) {
  // Both values start at 0, so nothing is reported until a reply from an active card has set the
  // health.
  if (!m_current || m_current->health == m_current->previousHealth) return;
  m_current->previousHealth = m_current->health;
  const bool isPrimary = m_current == m_primary.get();
  // The secondary is module 1 only if a primary module stands before it.
  const std::size_t module = m_primaryNamed && !isPrimary ? 1 : 0;
  const std::int32_t health = m_current->health == 1 ? 1 : 5;
  m_log.print("Controller (" + m_current->AddressText() + ") is " + (health == 1 ? "healthy" : "unhealthy"));
  if (module < m_modules.size()) m_modules[module].health = health;
  events.push_back({HealthEvent::Kind::kModule, module, 0,
                    std::string(isPrimary ? "Primary " : "Secondary ") + "Control Card", "", health, 0});
}

void FrameMonitor::ReportConnectionChange(std::vector<HealthEvent>& events) {
  bool changed = false;
  for (CardLink* card : {m_primary.get(), m_secondary.get()}) {
    if (!card || (!(m_primary && m_secondary) && card != m_current)) continue;
    // Uses |= without a short cut, so both cards are looked at and two changes in one cycle give a
    // single frame event.
    changed |= card->previousConnection != card->connection;
    card->previousConnection = card->connection;
  }
  if (!changed) return;
  const std::uint32_t connected = ConnectedCards();
  const std::int32_t health = connected == ConfiguredCards() ? 1 : connected > 0 ? 2 : 5;
  events.push_back({HealthEvent::Kind::kFrame, 0, 0, m_name, "", health, connected});
}

}  // namespace lx::snmp::router
