// CFreeSrcTielineMonitor: watches both ends of every tieline and, once a tieline feeds no
// destination any more (directly, or only through further tielines that feed nothing), routes
// its level's safe input onto the tieline's upstream port, so that the source it carried is
// free. It changes crosspoints only; reservations stay as they are. One per run, started by
// the first FREESRC; its checks run once a second on the command line's timers.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "LX4000CommandLineInterpreter/OwnedSink.h"

namespace lx::cli {

class CLX4000CommandLine;

class CFreeSrcTielineMonitor : public COwnedSink<ILxRtrPortNotifySink4Itf> {
 public:
  // A port: (physical level ID, port number).
  using Port = std::pair<std::int32_t, std::int32_t>;
  // One port binding of a tieline: tieline ID, level, port.
  using Binding = std::vector<std::int32_t>;
  // Nested tielines deeper than this count as free without being examined.
  static constexpr int kMaxDepth = 16;

  explicit CFreeSrcTielineMonitor(CLX4000CommandLine& commandLine) : m_commandLine(commandLine) {}
  ~CFreeSrcTielineMonitor() override;
  CFreeSrcTielineMonitor(const CFreeSrcTielineMonitor&) = delete;
  CFreeSrcTielineMonitor& operator=(const CFreeSrcTielineMonitor&) = delete;

  // The safe input of a level; the first one given for a level stays.
  void AddSafeInput(std::int32_t level, std::int32_t input) { m_safeInputs.emplace(level, input); }
  bool IsStarted() const { return m_started; }

  // Reads the tieline ports, registers for their changes, reads their crosspoints and starts
  // the checks. 0 on success, else the status of the step that failed (nothing is watched).
  LxStatus Initialize();
  // The check of every changed downstream port.
  void OnTimer();

  // ILxRtrPortNotifySink4Itf
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* status) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* status) override;

 private:
  struct UpstreamPort {
    std::int32_t tieline = 0;
    std::int32_t input = -1;  // names no input port until read
  };
  struct DownstreamPort {
    std::int32_t tieline = 0;
    bool changed = false;
    std::set<std::int32_t> outputs{};
  };

  LxStatus LoadPorts(std::int32_t direction);
  LxStatus RegisterForNotifications();
  LxStatus ReadUpstreamInputs();
  LxStatus ReadDownstreamOutputs();
  bool IsTielineFree(int depth, std::set<std::int32_t>& visited, const Port& port) const;
  const Port* DownstreamPortOf(std::int32_t tieline) const;
  // The tieline feeding `tieline`'s upstream port when that one is free then, else 0.
  std::int32_t FeedingFreeTieline(std::int32_t tieline) const;
  void FreeTielines(const std::set<std::int32_t>& tielines);

  CLX4000CommandLine& m_commandLine;
  std::map<Port, UpstreamPort> m_upstream;
  std::map<Port, DownstreamPort> m_downstream;
  std::map<std::int32_t, std::set<Port>> m_upstreamOfTieline;
  std::map<std::int32_t, std::int32_t> m_safeInputs;
  // Guards the port records: notifications arrive on the client's thread.
  std::mutex m_lock;
  ILxRtrPortNotifySource4Itf* m_source = nullptr;
  std::uint32_t m_timer = 0;
  bool m_started = false;
};

}  // namespace lx::cli
