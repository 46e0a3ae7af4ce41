#include "Server/LxAgent/ProcessTable.h"

#include <utility>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::agent {

namespace {

constexpr const char* kLogSource = "LXAGENT";
constexpr std::uint32_t kRoundsPerLogFlush = 4;

ProcessCriteria CriteriaOf(std::int32_t processId) { return {processId, kLocalHostName}; }

}  // namespace

ProcessTableSettings ProcessTableSettings::FromRegistry() {
  ProcessTableSettings settings;
  if (const std::uint32_t period = ReadCtrlSysConfigDword("AgentPollingPeriod"); period != 0) {
    settings.pollPeriod = std::chrono::milliseconds(period);
  }
  settings.standalone = ReadCtrlSysConfigDword("MuteAgent") != 0;
  settings.installedVersion = ReadCtrlSysConfigString("InstalledVersion");
  settings.programFolder = GetSystemPath(kLxPathBin, IsPredecessorProduct());
  return settings;
}

ProcessTable::ProcessTable(ProcessTableSettings settings, std::unique_ptr<IMachineProcesses> machine,
                           CLocalLogFile2* log)
    : m_settings(std::move(settings)), m_programs(m_settings.programFolder), m_machine(std::move(machine)), m_log(log) {
  m_host.SetInstalledVersion(m_settings.installedVersion);
  m_dispatch = std::make_unique<ProcessNotifyDispatch>([this](ILxProcessNotifySinkItf* sink) {
    ComPtr<ILxProcessNotifySinkItf> released;  // released outside the lock
    std::lock_guard guard(m_lock);
    const auto found = m_allChangesSinks.find(sink);
    if (found == m_allChangesSinks.end()) return;
    released = std::move(found->second);
    m_allChangesSinks.erase(found);
  });
}

ProcessTable::~ProcessTable() { Stop(); }

void ProcessTable::Start() {
  Log(std::string("LxAgent initialized, standalone = ") + (m_settings.standalone ? "TRUE" : "FALSE") + ".");
  m_pollThread.Start([this](Event& stop) { PollThread(stop); });
}

void ProcessTable::Stop() {
  m_pollThread.Stop();
  std::unique_ptr<ProcessNotifyDispatch> dispatch;
  {
    std::lock_guard guard(m_lock);
    dispatch = std::move(m_dispatch);
  }
  if (dispatch) Log("Stopping LxAgent");
  // Destroyed outside the lock: a worker finishing a failed delivery takes the table's lock.
}

void ProcessTable::PollThread(Event& stop) {
  ScanProcesses();
  for (std::uint32_t rounds = 1; !stop.Wait(static_cast<std::uint32_t>(m_settings.pollPeriod.count())); ++rounds) {
    PollRound();
    if (m_log != nullptr && rounds % kRoundsPerLogFlush == 0) m_log->Flush();
  }
}

void ProcessTable::PollRound() {
  std::vector<std::pair<std::int32_t, ComPtr<ILxProcessItf>>> objects;
  {
    std::lock_guard guard(m_lock);
    for (ProcessRecord* record : m_host.GetProcesses()) {
      if (record->processObject) objects.emplace_back(record->processId, record->processObject);
    }
  }
  // The objects are asked outside the lock and without holding the notifications: a hung process
  // holds up only this pass, not the changes that scans and registrations announce meanwhile.
  std::vector<std::pair<HRESULT, LxProcessData>> answers;
  for (auto& [processId, object] : objects) {
    LxProcessData data;
    HRESULT hr = E_FAIL;
    try {
      hr = object->GetProcessData(&data);
    } catch (...) {
      Log(lx::CaughtExceptionLine("ProcessTable::PollRound() asking process " + std::to_string(processId) +
                                  " for its data"));
      hr = E_FAIL;
    }
    answers.emplace_back(hr, std::move(data));
  }
  // The pass's changes reach each sink in one delivery.
  std::vector<ComPtr<ILxProcessItf>> forgotten;  // released outside the lock
  {
    std::lock_guard guard(m_lock);
    if (m_dispatch) m_dispatch->SetHold(true);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      ProcessRecord* record = m_host.FindProcess(objects[i].first);
      if (record == nullptr || record->processObject != objects[i].second) continue;
      const auto& [hr, data] = answers[i];
      if (FAILED(hr)) {
        forgotten.push_back(std::move(record->processObject));
        SetStateLocked(*record, psLxGone);
      } else {
        record->age = 0;
        SetStateLocked(*record, data.eProcessStatus);
      }
    }
    AgeLocked();
    if (m_dispatch) m_dispatch->SetHold(false);
  }
  if (++m_round >= m_settings.roundsPerScan) {
    m_round = 0;
    ScanProcesses();
  }
}

void ProcessTable::AgeLocked() {
  for (ProcessRecord* record : m_host.GetProcesses()) {
    if (record->processObject) continue;
    if (++record->age > m_settings.rogueAfterRounds && record->state != psLxRogue) SetStateLocked(*record, psLxRogue);
  }
}

void ProcessTable::ScanProcesses() {
  const std::optional<std::vector<std::int32_t>> pids = m_machine->ListProcessIds();
  if (!pids) {
    // The table stays as it is: a failed listing says nothing about the processes.
    if (!std::exchange(m_scanFailureLogged, true)) Log("Could not list the processes of this machine.");
    return;
  }
  m_scanFailureLogged = false;
  std::map<std::int32_t, std::string> found;
  for (const std::int32_t pid : *pids) {
    if (std::optional<std::string> image = SystemImageOf(pid)) found.emplace(pid, std::move(*image));
  }
  std::vector<ComPtr<ILxProcessItf>> released;
  std::lock_guard guard(m_lock);
  for (ProcessRecord* record : m_host.GetProcesses()) record->seen = false;
  for (const auto& [pid, image] : found) AddFoundProcessLocked(pid, image).seen = true;
  for (ProcessRecord* record : m_host.GetProcesses()) {
    // A process that started after the listing is kept until the next scan.
    if (record->seen || SystemImageOf(record->processId)) continue;
    record->state = psLxGone;
    NotifyLocked(*record);
    released.push_back(m_host.RemoveProcess(record->processId));
  }
}

void ProcessTable::TerminateStragglers() {
  Log("Terminating straggler processes.");
  Log("Terminating stragglers");
  std::vector<std::pair<std::int32_t, std::string>> snapshot;
  {
    std::lock_guard lock(m_lock);
    for (const ProcessRecord* record : m_host.GetProcesses()) snapshot.emplace_back(record->processId, record->imageName);
  }
  for (const auto& [processId, imageName] : snapshot) {
    Log("Terminating process ID " + std::to_string(processId) + " and type " + imageName);
    // Never KillProcess: a reserved ID must not take the host down.
    KillSystemProcess(processId);
  }
}

std::optional<std::string> ProcessTable::SystemImageOf(std::int32_t processId) {
  const std::optional<std::string> path = m_machine->ProgramPath(processId);
  if (!path || !m_programs.IsSystemProgram(*path) || !m_machine->OfThisInstall(processId)) return std::nullopt;
  return ImageNameOf(*path);
}

ProcessRecord& ProcessTable::AddFoundProcessLocked(std::int32_t processId, const std::string& imageName) {
  if (ProcessRecord* record = m_host.FindProcess(processId)) return *record;
  ProcessRecord record;
  record.imageName = imageName;
  record.processId = processId;
  ProcessRecord& added = m_host.AddProcess(std::move(record));
  if (!m_dispatch) return added;
  for (const auto& [pointer, sink] : m_allChangesSinks) m_dispatch->Register(CriteriaOf(added.processId), sink.Get());
  NotifyLocked(added);
  return added;
}

void ProcessTable::SetStateLocked(ProcessRecord& record, LxProcessStatus state) {
  if (record.state == state) return;
  record.state = state;
  NotifyLocked(record);
}

void ProcessTable::NotifyLocked(const ProcessRecord& record) {
  if (m_dispatch) m_dispatch->Notify(CriteriaOf(record.processId), {kLocalHostName, record.processId, record.state});
}

LxStatus ProcessTable::EnumerateProcesses(std::vector<LxAgentProcessImageData>& processes) {
  std::lock_guard guard(m_lock);
  processes.clear();
  for (const ProcessRecord* record : m_host.GetProcesses()) {
    processes.push_back({kLocalHostName, record->imageName, record->processId, record->state});
  }
  return processes.empty() ? sLxFailed : sLxSuccess;
}

LxStatus ProcessTable::GetProcessInfo(LxAgentProcessImageData& entry) {
  std::lock_guard guard(m_lock);
  const ProcessRecord* record = m_host.FindProcess(entry.lProcessID);
  if (record == nullptr) return sLxInvalidArgument;
  entry = {kLocalHostName, record->imageName, record->processId, record->state};
  return sLxSuccess;
}

LxStatus ProcessTable::GetProcessItf(std::int32_t processId, ComPtr<ILxProcessItf>& object) {
  std::lock_guard guard(m_lock);
  const ProcessRecord* record = m_host.FindProcess(processId);
  if (record == nullptr) return sLxRetry;
  object = record->processObject;
  return object ? sLxSuccess : sLxRetry;
}

LxStatus ProcessTable::RegisterLxProcess(ILxProcessItf* object, const LxProcessData& data) {
  if (object == nullptr) return sLxSuccess;
  const std::optional<std::string> image = SystemImageOf(data.lProcessID);
  std::lock_guard guard(m_lock);
  ProcessRecord* record = m_host.FindProcess(data.lProcessID);
  if (record == nullptr) {
    // Only the system's own programs are taken in.
    if (!image) return sLxSuccess;
    record = &AddFoundProcessLocked(data.lProcessID, *image);
  }
  if (!record->processObject) record->processObject = object;
  record->age = 0;
  SetStateLocked(*record, data.eProcessStatus);
  return sLxSuccess;
}

LxStatus ProcessTable::UnregisterLxProcess(const LxProcessData& data) {
  ComPtr<ILxProcessItf> released;
  std::lock_guard guard(m_lock);
  ProcessRecord* record = m_host.FindProcess(data.lProcessID);
  if (record == nullptr) return sLxSuccess;
  record->state = psLxGone;
  NotifyLocked(*record);
  released = m_host.RemoveProcess(data.lProcessID);
  return sLxSuccess;
}

void ProcessTable::KillProcess(std::int32_t processId) {
  if (processId == kRestartHostId || processId == kPowerOffHostId) {
    const bool restart = processId == kRestartHostId;
    Log(restart ? "Restarting the host." : "Powering off the host.");
    const lx::ServiceControlResult result =
        m_machine->ShutDown(restart ? lx::HostShutdown::kRestart : lx::HostShutdown::kPowerOff);
    if (!result.ok) Log(std::string(restart ? "Restarting" : "Powering off") + " the host failed: " + result.error + ".");
    return;
  }
  KillSystemProcess(processId);
}

void ProcessTable::KillSystemProcess(std::int32_t processId) {
  const std::string id = std::to_string(processId);
  if (!SystemImageOf(processId)) {
    Log("Terminating process " + id + "...not a process of this system...not terminated.");
    return;
  }
  Log(m_machine->Kill(processId) ? "Terminating process " + id
                                 : "Terminating process " + id + "...could not terminate.");
}

const std::string& ProcessTable::InstalledVersion() { return m_host.InstalledVersion(); }

void ProcessTable::RegisterForProcessChanges(std::int32_t processId, ILxProcessNotifySinkItf* sink) {
  std::lock_guard guard(m_lock);
  if (m_dispatch) m_dispatch->Register(CriteriaOf(processId), sink);
}

void ProcessTable::UnregisterForProcessChanges(std::int32_t processId, ILxProcessNotifySinkItf* sink) {
  std::lock_guard guard(m_lock);
  if (m_dispatch) m_dispatch->Unregister(CriteriaOf(processId), sink);
}

void ProcessTable::CancelProcessChangeRegistrations(ILxProcessNotifySinkItf* sink) {
  std::lock_guard guard(m_lock);
  if (m_dispatch) m_dispatch->CancelRegistrations(sink);
}

void ProcessTable::RegisterForAllProcessChanges(ILxProcessNotifySinkItf* sink) {
  if (sink == nullptr) return;
  std::lock_guard guard(m_lock);
  if (!m_dispatch) return;
  for (const ProcessRecord* record : m_host.GetProcesses()) m_dispatch->Register(CriteriaOf(record->processId), sink);
  m_allChangesSinks.emplace(sink, sink);
}

void ProcessTable::UnregisterForAllProcessChanges(ILxProcessNotifySinkItf* sink) {
  ComPtr<ILxProcessNotifySinkItf> released;
  std::lock_guard guard(m_lock);
  if (m_dispatch) m_dispatch->CancelRegistrations(sink);
  const auto found = m_allChangesSinks.find(sink);
  if (found == m_allChangesSinks.end()) return;
  released = std::move(found->second);
  m_allChangesSinks.erase(found);
}

std::string ProcessTable::GetImageName(std::int32_t processId) {
  std::lock_guard guard(m_lock);
  const ProcessRecord* record = m_host.FindProcess(processId);
  return record == nullptr ? std::string() : record->imageName;
}

void ProcessTable::Log(const std::string& text) {
  if (m_log != nullptr) m_log->WriteEntry(llmLxSystemEvents, kLogSource, text);
}

}  // namespace lx::agent
