/*
 * Names the folder to synchronise, leaves log files out, and turns readings of the controller's
 * role into start and stop actions once the role has settled.
 */
#include "ConfigFileSynchronizer.h"

#include <algorithm>

#include "Utilities/Core/SystemPath.h"

namespace lx::panel {

std::string CConfigFileSynchronizer::GetLocalDirectory() {
  return GetSystemPath(kLxPathPanels, IsPredecessorProduct());
}

bool CConfigFileSynchronizer::AcceptFile(const std::string& path) { return ShouldSynchronize(path); }

bool ShouldSynchronize(const std::string& fileName) {
  static const std::string kLogSuffix = ".log";
  return fileName.size() < kLogSuffix.size() ||
         fileName.compare(fileName.size() - kLogSuffix.size(), kLogSuffix.size(), kLogSuffix) != 0;
}

CPartnerSyncRule::Action CPartnerSyncRule::Reading(bool active) {
  // A changed reading itself counts as 0. From the initial state the fifth inactive reading starts
  // the copying; later the first active one only resets the count, and the fifth after it stops
  // the copying.
  if (active != m_lastActive) {
    m_lastActive = active;
    m_equalReadings = 0;
    return Action::kNone;
  }
  m_equalReadings = std::min(m_equalReadings + 1, kStableReadings);
  if (m_equalReadings < kStableReadings) return Action::kNone;
  if (active && m_synchronising) {
    m_synchronising = false;
    return Action::kStop;
  }
  if (!active && !m_synchronising) {
    m_synchronising = true;
    return Action::kStart;
  }
  return Action::kNone;
}

}  // namespace lx::panel
