// Every frame of the router list, polled once per polling period (a polling source of the
// subagent's poller). A cycle asks each frame's current card, then hands a picture of all rows
// and the health events of the cycle to the MIB. The list is read, and every card connected,
// while there are no frames yet; a frame that changes its model or its number of elements makes
// its own rows again (FrameMonitor). All of it
// happens on the polling thread, with no lock that a request to the MIB waits for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Frame/Poller.h"
#include "LxRouterSubagent/FrameMonitor.h"

namespace lx::snmp::router {

struct RouterSnapshot {
  struct Router {
    std::string name;
    std::vector<FrameView> frames;
  };
  std::vector<Router> routers;
};

// A health event with the frame it concerns (positions counted from 0).
struct RoutedEvent {
  HealthEvent event;
  std::size_t router = 0, frame = 0;
  std::string routerName, frameName, model;
};

class RouterFrames : public PollingSource {
 public:
  using Sink = std::function<void(std::shared_ptr<const RouterSnapshot>, std::vector<RoutedEvent>)>;
  RouterFrames(std::string listPath, std::uint16_t cardPort, FrameLog log, Sink sink);
  ~RouterFrames() override;
  bool Poll() override;

 private:
  struct Router {
    std::string name;
    std::vector<std::unique_ptr<FrameMonitor>> frames;
  };
  void Rebuild();
  std::shared_ptr<const RouterSnapshot> Snapshot() const;

  std::string m_listPath;
  std::uint16_t m_cardPort;
  FrameLog m_log;
  Sink m_sink;
  std::vector<Router> m_routers;
  std::uint32_t m_fanThreshold = 0;
  std::vector<std::string> m_lastReport;  // what the last reading of the list logged
};

}  // namespace lx::snmp::router
