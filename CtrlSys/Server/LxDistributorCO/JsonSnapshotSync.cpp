/*
 * Reads the controller's role once a round on a thread and starts or stops copying the snapshot
 * folder's files once that role has held. Each reading goes through CJsonSyncRule, which answers a
 * change with one Start or Stop; the loop carries it out on a synchroniser that lives as long as
 * the run. A failed round stops the synchroniser and resets the rule together, so both agree that
 * nothing is running.
 */
#include "JsonSnapshotSync.h"

#include <filesystem>

#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

constexpr const char* kSnapshotFolder = "snapshots/";
constexpr std::string_view kSnapshotExtension = ".json";
constexpr std::uint32_t kStopWaitMs = 5000;
constexpr std::uint32_t kSettleMs = 20000;     // before the first round
constexpr std::uint32_t kFirstRoundMs = 5000;  // before the first round, and again after a failure
constexpr std::uint32_t kRoundMs = 1000;

}  // namespace

std::string CJSONFileSynchronizer::GetLocalDirectory() { return GetSystemPath(kLxPathFtpRoot, false) + kSnapshotFolder; }

bool CJSONFileSynchronizer::AcceptFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // The strict comparison refuses a file named just ".json"; "a.json" (6 > 5) passes, "a.JSON"
  // does not.
  return name.size() > kSnapshotExtension.size() && name.ends_with(kSnapshotExtension);
}

CJsonSyncRule::Action CJsonSyncRule::Round(bool active) {
  if (active != m_lastActive) {
    m_lastActive = active;
    m_stableRounds = 0;
    return Action::None;
  }
  // From a fresh rule, a first active reading only sets the count to 0; the next five raise it to
  // 5, and the last of them returns Start.
  if (m_stableRounds < kStableRounds) ++m_stableRounds;
  if (m_stableRounds < kStableRounds || active == m_syncing) return Action::None;
  m_syncing = active;
  return active ? Action::Start : Action::Stop;
}

void CJsonSnapshotThread::Start(CLogFileManager2& log, Check ready, Check active) {
  m_thread.Start([this, &log, ready = std::move(ready), active = std::move(active)](lx::Event& stop) {
    Run(stop, log, ready, active);
  });
}

void CJsonSnapshotThread::Stop() {
  m_thread.RequestStop();
  m_thread.WaitForExit(kStopWaitMs);
}

void CJsonSnapshotThread::Run(lx::Event& stop, CLogFileManager2& log, const Check& ready, const Check& active) {
  if (stop.Wait(kSettleMs)) return;
  CJSONFileSynchronizer synchronizer;
  CJsonSyncRule rule;
  std::uint32_t wait = kFirstRoundMs;
  while (!stop.Wait(wait)) {
    wait = kRoundMs;
    // One reading of not ready ends the thread, not just the round.
    if (!ready()) break;
    try {
      switch (rule.Round(active())) {
        case CJsonSyncRule::Action::Start:
          log.Log(llmLxSystemEvents, "Beginning Sync of JSON files from Active System");
          synchronizer.Start();
          break;
        case CJsonSyncRule::Action::Stop:
          log.Log(llmLxSystemEvents, "Ending Sync of JSON files from Active System");
          synchronizer.Stop();
          break;
        case CJsonSyncRule::Action::None:
          break;
      }
    } catch (...) {
      lx::LogCaught(log, "CJsonSnapshotThread::Run()");
      synchronizer.Stop();
      // The rule forgets that it was syncing, so a role still active earns a new Start.
      rule.Reset();
      wait = kFirstRoundMs;
    }
  }
  synchronizer.Stop();
  log.Log(llmLxSystemEvents, "Exiting Sync of JSON files from Active System");
}
