// The panel configuration files of a redundant pair kept the same on both controllers: the
// user-local panels folder, log files left out. The rule says when it runs: on the standby
// controller, once it has read the same role five times in a row, so that a role change in
// progress moves no file.
#pragma once

#include <string>

#include "Utilities/Sync/DirectorySynchronizer.h"

namespace lx::panel {

class CConfigFileSynchronizer final : public CDirectorySynchronizer {
 public:
  // The thread that starts it has waited for a settled role.
  CConfigFileSynchronizer() : CDirectorySynchronizer(0) {}
  ~CConfigFileSynchronizer() override { StopAndWait(); }

  std::string GetLocalDirectory() override;
  bool AcceptFile(const std::string& path) override;
};

// Whether a file of the panels folder is copied: every file but "*.log".
bool ShouldSynchronize(const std::string& fileName);

class CPartnerSyncRule {
 public:
  enum class Action { kNone, kStart, kStop };
  static constexpr int kStableReadings = 5;

  // One reading of the controller's role.
  Action Reading(bool active);
  void Reset() { *this = CPartnerSyncRule(); }
  bool Synchronising() const { return m_synchronising; }

 private:
  bool m_lastActive = false;
  int m_equalReadings = 0;
  bool m_synchronising = false;
};

}  // namespace lx::panel
