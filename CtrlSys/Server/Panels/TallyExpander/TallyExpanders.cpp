/*
 * Turns panel rows into running expanders and hands them out from one list guarded by m_lock.
 * Start leaves the whole build-up to the start-up thread, which lists an expander once it is
 * usable and its own thread is started. Stop ends the start-up before it takes the list, so that
 * no expander is added afterwards. The lock is not held while expanders are built, stopped or
 * stood down.
 */
#include "TallyExpanders.h"

#include "Platform/Paths/InstallPaths.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

// The order follows the select list of kQuery and must change with it; kColumns comes out as 5,
// the fewest cells a row needs.
enum Column : std::size_t { kPath, kPanelId, kPanelName, kUserName, kUserId, kColumns };

// The Linux path of a configuration file as the database holds it ("\quorvex\...", on drive C).
std::string ConfigFile(const std::string& databasePath) {
  // The leading backslash is added only where it is absent: quorvex\a.cfg becomes C:\quorvex\a.cfg
  // before the conversion. A path that cannot be converted becomes empty.
  const std::string rooted = databasePath.rfind('\\', 0) == 0 ? databasePath : "\\" + databasePath;
  return lx::ToLinuxPath("C:" + rooted).value_or("");
}

}  // namespace

void CTallyExpanders::Start(ComPtr<ILxLocalDB6Itf> localDb, CLogFileManager2& log) {
  m_localDb = std::move(localDb);
  // The thread borrows the raw pointer, so m_localDb must keep its reference until the start-up
  // has ended; the log is borrowed too.
  m_startup.Start([this, &log](lx::Event& stop) { StartAll(m_localDb.Get(), log, stop); });
}

std::vector<TallyExpanderRecord> CTallyExpanders::ReadRecords(ILxLocalDB6Itf* localDb, CLogFileManager2& log) {
  LxDataset rows;
  if (CLxDbUtils::ReadDataset(localDb, kQuery, &rows, &log) != sLxSuccess) return {};
  std::vector<TallyExpanderRecord> records;
  for (const auto& row : rows) {
    if (row.size() < kColumns) continue;
    records.push_back({ConfigFile(row[kPath].m_strValue), row[kPanelId].m_lValue, row[kUserId].m_lValue,
                       row[kUserName].m_strValue, row[kPanelName].m_strValue});
  }
  return records;
}

void CTallyExpanders::StartAll(ILxLocalDB6Itf* localDb, CLogFileManager2& log, lx::Event& stop) {
  for (const TallyExpanderRecord& record : ReadRecords(localDb, log)) {
    if (stop.IsSet()) return;
    auto expander = MakeComObject<CLxTallyExpanderPanel>(record, localDb, m_services, m_timing);
    if (!expander->Usable()) {
      log.Log(llmLxErrors, "Tally expander panel " + std::to_string(record.panelId) +
                               " is not used: " + expander->FailureReason() + ".");
      expander->Stop();
      continue;
    }
    log.Log(llmLxSystemEvents, "Tally expander panel " + std::to_string(record.panelId) + " started.");
    expander->StartThread();
    std::lock_guard guard(m_lock);
    m_expanders.push_back(std::move(expander));
  }
}

void CTallyExpanders::Stop() {
  m_startup.Stop();
  std::vector<ComPtr<CLxTallyExpanderPanel>> expanders;
  {
    std::lock_guard guard(m_lock);
    // A second call, such as the destructor's after an explicit Stop, finds the list empty and
    // stops nothing twice.
    expanders.swap(m_expanders);
  }
  for (const auto& expander : expanders) expander->Stop();
  m_localDb = nullptr;
}

std::size_t CTallyExpanders::Count() const {
  std::lock_guard guard(m_lock);
  return m_expanders.size();
}

void CTallyExpanders::GoStandby() {
  std::vector<ComPtr<CLxTallyExpanderPanel>> expanders;
  {
    std::lock_guard guard(m_lock);
    // The copied references keep the expanders alive through the calls below even if Stop empties
    // the list meanwhile.
    expanders = m_expanders;
  }
  LxStatus status = sLxFailed;
  for (const auto& expander : expanders) expander->GoStandby(&status);
}

std::vector<CTallyExpanders::Listing> CTallyExpanders::PresentExpanders() const {
  std::vector<Listing> listed;
  std::lock_guard guard(m_lock);
  for (const auto& expander : m_expanders) {
    if (expander->Present()) listed.push_back({expander->Record(), expander->Address(), expander->LogPath()});
  }
  return listed;
}

std::vector<ComPtr<ILxComponent3Itf>> CTallyExpanders::PresentComponents() const {
  std::vector<ComPtr<ILxComponent3Itf>> components;
  std::lock_guard guard(m_lock);
  for (const auto& expander : m_expanders) {
    ComPtr<ILxComponent3Itf> component;
    if (expander->Present() && SUCCEEDED(expander->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()))) {
      components.push_back(std::move(component));
    }
  }
  return components;
}

bool CTallyExpanders::WaitForStartup(std::uint32_t timeoutMs) { return m_startup.WaitForExit(timeoutMs); }

}  // namespace lx::panel
