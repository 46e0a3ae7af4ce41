// The JSON snapshots of a redundant system, kept in step from the active controller to the
// standby one: the synchroniser of the snapshot folder, the rule that says when it runs, and the
// distributor's thread that applies the rule to the controller's role.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Sys/StoppableThread.h"
#include "Utilities/Sync/DirectorySynchronizer.h"

class CLogFileManager2;

// "snapshots/" under the FTP root, files named "*.json".
class CJSONFileSynchronizer final : public CDirectorySynchronizer {
 public:
  // No start delay of its own: the thread that starts it has waited for a settled role.
  CJSONFileSynchronizer() : CDirectorySynchronizer(0) {}
  ~CJSONFileSynchronizer() override { StopAndWait(); }

  std::string GetLocalDirectory() override;
  bool AcceptFile(const std::string& path) override;
};

// When the synchroniser runs: on the active controller, once it has seen the same role in five
// rounds in a row, so that a role change in progress moves no file.
class CJsonSyncRule {
 public:
  enum class Action { None, Start, Stop };
  static constexpr int kStableRounds = 5;

  // One round's reading of the controller's role.
  Action Round(bool active);
  // After a failure: the synchroniser was stopped, the role is read afresh.
  void Reset() { *this = CJsonSyncRule(); }

 private:
  bool m_lastActive = false;
  int m_stableRounds = 0;
  bool m_syncing = false;
};

// The distributor's JSON thread: waits for the system to settle, then reads the role every
// second and starts or stops the synchroniser by the rule, while the distributor is ready.
class CJsonSnapshotThread {
 public:
  using Check = std::function<bool()>;

  // `ready`: whether the distributor serves calls; `active`: whether this controller is active.
  void Start(CLogFileManager2& log, Check ready, Check active);
  // Asks the thread to end and waits up to 5 s for it.
  void Stop();

 private:
  void Run(lx::Event& stop, CLogFileManager2& log, const Check& ready, const Check& active);

  lx::StoppableThread m_thread;
};
