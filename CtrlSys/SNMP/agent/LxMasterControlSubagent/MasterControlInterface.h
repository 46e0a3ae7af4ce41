// The device side of the master-control subagent: one link per processor whose address a manager
// gave, every processor polled once per polling period (a polling source of the subagent's
// poller), each change of a processor's connection state handed on as a report together with a
// picture of all rows. Addresses are set and removed from the agent's request threads: they only
// record the change under a short lock, and the polling thread applies it before its next poll,
// so a manager's write never waits for a processor.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Frame/Poller.h"
#include "LxMasterControlSubagent/MasterControlLink.h"
#include "LxMasterControlSubagent/MasterControlState.h"

namespace lx::snmp {

// One processor as the tables show it. Health: 1 OK, 5 fault; a fault until the processor's set-up
// status tells otherwise, and again whenever it is not connected. Attributes only while connected.
struct ControllerRow {
  std::uint32_t index = 0;
  std::uint32_t address = 0;  // network order
  std::uint32_t connectionState = MasterControlLink::kNotConnected;
  std::uint32_t health = 5;
  std::string model = "Unknown";
  std::string location = "Unknown";
  std::vector<MasterControlState::Attribute> attributes;
};

// The reports of one poll. Each names its processor by a row without attributes, as it was after
// the change.
struct ConnectionReport {
  ControllerRow row;  // row.connectionState is the new state
};
struct HealthReport {
  ControllerRow row;  // row.health is the new health
};
struct AttributeReport {
  ControllerRow row;
  MasterControlState::AttributeChange change;
};
struct PollReports {
  std::vector<ConnectionReport> connections;
  std::vector<HealthReport> health;
  std::vector<AttributeReport> attributes;
};

class MasterControlInterface : public PollingSource {
 public:
  static constexpr std::size_t kMaxControllers = 256;
  using Sink = std::function<void(std::vector<ControllerRow> rows, PollReports reports)>;

  MasterControlInterface(std::uint16_t processorPort, Sink sink);
  ~MasterControlInterface() override;

  // From a request thread. False when the text is not a dotted IPv4 address or when the table is
  // full (kMaxControllers rows); the change takes effect at the next poll.
  bool SetAddress(std::uint32_t index, const std::string& dotted);
  // Both dropped when kMaxControllers changes are already waiting for the next poll.
  void RemoveAddress(std::uint32_t index);
  void SetLocation(std::uint32_t index, const std::string& location);

  // One poll of every processor in ascending index order (status list, then each bus and its
  // source status, stopping at the first unanswered request), then the picture and the reports.
  bool Poll() override;

 private:
  struct Controller {
    ControllerRow row;  // without its attributes: the state holds them
    std::unique_ptr<MasterControlLink> link;
    MasterControlState state;
    std::vector<std::uint32_t> changes;  // states reported by the link during this poll
    bool opened = false;                 // the same address again keeps the connection
  };
  struct Pending {
    std::optional<std::uint32_t> address;  // none: remove
    std::optional<std::string> location;
    bool setAddress = false;
  };

  void ApplyPending();
  void PollOne(Controller& c, PollReports& reports);
  void Enter(Controller& c, std::uint32_t state, PollReports& reports);

  std::uint16_t m_port;
  Sink m_sink;
  std::mutex m_pendingMutex;  // m_pending only; never held during traffic
  std::map<std::uint32_t, Pending> m_pending;
  std::map<std::uint32_t, Controller> m_controllers;  // polling thread only
};

}  // namespace lx::snmp
