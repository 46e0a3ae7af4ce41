/*
 * Starts the process tracker lazily on the first question, seeds an atomic state from its list,
 * and lets the tracker's callbacks overwrite that state; later questions only read it.
 */
#include "LxCtrlSysSubagent/MasterWatch.h"

#include <utility>

namespace lx::snmp::ctrlsys {

MasterWatch::MasterWatch(std::string hostName) : m_host(std::move(hostName)) {}

MasterWatch::~MasterWatch() { m_tracker.Stop(); }

std::optional<bool> MasterWatch::MasterRunning() {
  if (!m_started) {
    if (FAILED(m_tracker.Start())) return std::nullopt;
    m_started = true;
    m_tracker.Track(m_host, kSystemMaster);
    const auto tracked = m_tracker.Find(m_host, kSystemMaster);
    // A notification that came meanwhile is newer than the list.
    int unknown = kUnknown;
    // Swaps only while the state is still kUnknown: if ProcessGone already stored kGone, a listed
    // nonzero process id does not turn it back into kRunning.
    m_state.compare_exchange_strong(unknown, tracked && tracked->processId != 0 ? kRunning : kGone);
  }
  const int state = m_state;
  if (state == kUnknown) return std::nullopt;
  return state == kRunning;
}

void MasterWatch::ProcessAppeared(const std::string& hostName, std::int32_t kind, LxProcessStatus) {
  if (hostName == m_host && kind == kSystemMaster) m_state = kRunning;
}

void MasterWatch::ProcessGone(const LxTrackedProcess& process, std::int32_t kind, LxProcessStatus) {
  if (process.hostName == m_host && kind == kSystemMaster) m_state = kGone;
}

}  // namespace lx::snmp::ctrlsys
