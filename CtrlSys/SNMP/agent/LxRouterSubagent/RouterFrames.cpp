/*
 * Turns the router list into FrameMonitor objects and runs polling cycles over them. Poll rebuilds
 * the set while it holds no frame, polls each monitor in turn, tags the health events with router
 * and frame positions, and ends by giving the sink a snapshot with those events. m_routers and
 * m_fanThreshold carry over between cycles without a lock, so Poll has to stay on one thread.
 */
#include "LxRouterSubagent/RouterFrames.h"

#include "LxRouterSubagent/RouterList.h"

namespace lx::snmp::router {

RouterFrames::RouterFrames(std::string listPath, std::uint16_t cardPort, FrameLog log, Sink sink)
    : m_listPath(std::move(listPath)), m_cardPort(cardPort), m_log(std::move(log)), m_sink(std::move(sink)) {}

RouterFrames::~RouterFrames() = default;

void RouterFrames::Rebuild() {
  // Cleared before the list is read, so an unreadable list leaves no routers and a threshold of 0.
  m_routers.clear();
  m_fanThreshold = 0;
  std::vector<std::string> report;
  const std::optional<RouterList> list = ReadRouterList(m_listPath);
  if (!list) report.push_back("The router list " + m_listPath + " cannot be read");
  if (list) {
    m_fanThreshold = list->fanAlarmThreshold;
    for (const LogicalRouterEntry& entry : list->routers) {
      report.push_back("Logical Router: " + entry.name);
      Router router{entry.name, {}};
      for (const FrameEntry& frame : entry.frames) {
        report.push_back("  Description: " + frame.name + "  IP1:" + frame.primary.text + "  IP2:" + frame.secondary.text);
        router.frames.push_back(std::make_unique<FrameMonitor>(entry.name, frame, m_cardPort, m_log));
      }
      m_routers.push_back(std::move(router));
    }
  }
  // A list without frames is read again at every cycle: what it says is told once, and again
  // only when it changes.
  if (report == m_lastReport) return;
  for (const std::string& line : report) m_log.print(line);
  // A readable list without frames gives an empty report: it prints nothing but still replaces
  // m_lastReport, so a later read failure is printed again.
  m_lastReport = std::move(report);
}

std::shared_ptr<const RouterSnapshot> RouterFrames::Snapshot() const {
  auto snapshot = std::make_shared<RouterSnapshot>();
  for (const Router& router : m_routers) {
    RouterSnapshot::Router view{router.name, {}};
    for (const auto& frame : router.frames) view.frames.push_back(frame->View());
    snapshot->routers.push_back(std::move(view));
  }
  return snapshot;
}

bool RouterFrames::Poll() {
  bool anyFrame = false;
  for (const Router& router : m_routers) anyFrame |= !router.frames.empty();
  if (!anyFrame) Rebuild();
  std::vector<RoutedEvent> events;
  for (std::size_t r = 0; r < m_routers.size(); ++r) {
    for (std::size_t f = 0; f < m_routers[r].frames.size(); ++f) {
      FrameMonitor& frame = *m_routers[r].frames[f];
      std::vector<HealthEvent> frameEvents;
      frame.Poll(m_fanThreshold, frameEvents);
      // Taken after the poll, so the events carry the model as this poll left it.
      const FrameView view = frame.View();
      for (HealthEvent& event : frameEvents) {
        events.push_back({std::move(event), r, f, m_routers[r].name, view.name, view.model});
      }
    }
  }
  // Runs even with no frames, so a missing list reaches the MIB as zero routers. The r and f of
  // the events match the snapshot, as m_routers has not changed since the loop.
  m_sink(Snapshot(), std::move(events));
  return true;
}

}  // namespace lx::snmp::router
