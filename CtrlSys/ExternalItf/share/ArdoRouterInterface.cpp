#include "ArdoRouterInterface.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <sstream>

#include "Platform/Com/Activation.h"
#include "Utilities/Core/ItemStatuses.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace {

constexpr int kAttempts = 2;

// Lives for one physical take attempt: registered for the first take's output, it is set when
// the router reports that output on the take's input. Reference-counted like any sink, so that
// a notification still in flight after the attempt ended reaches a live object.
class CRtrTakeCompletionWatcher final : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  CRtrTakeCompletionWatcher(const LxRtrTakeData2& take) : m_take(take) {}

  // The registration's status (sLxFailed without a source).
  LxStatus Register(const ComPtr<ILxRtrPortNotifySource4Itf>& source) {
    m_source = source;
    if (!m_source) return sLxFailed;
    LxRtrNotifyRequest2 request{m_take.lPhysLevelID, m_take.lDstPort, rncLxOutputXPT};
    LxStatus status = sLxFailed;
    if (FAILED(m_source->RtrPortRegisterNotify(this, {request}, &status))) return sLxFailed;
    return status;
  }
  void Unregister() {
    if (!m_source) return;
    LxStatus status = sLxFailed;
    m_source->RtrPortCancelNotify(this, &status);
    m_source = nullptr;
  }
  bool WaitConfirmed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    return m_confirmed.wait_for(lock, timeout, [this] { return m_done; });
  }

  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& records, LxStatus* peStatus) override {
    for (const LxRtrNotifyData3& record : records) {
      if (record.lInput == m_take.lSrcPort && record.lOutput == m_take.lDstPort &&
          record.lPhysLvlID == m_take.lPhysLevelID) {
        {
          std::lock_guard lock(m_lock);
          m_done = true;
        }
        m_confirmed.notify_all();
        break;
      }
    }
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }

 private:
  const LxRtrTakeData2 m_take;
  ComPtr<ILxRtrPortNotifySource4Itf> m_source;
  std::mutex m_lock;
  std::condition_variable m_confirmed;
  bool m_done = false;
};

const char* DirectionText(LxDevDirection direction) { return direction != 0 ? "output" : "input"; }

}  // namespace

CArdoRouterInterface::CArdoRouterInterface(CLogFileManager2* log) : m_log(log) {}

CArdoRouterInterface::~CArdoRouterInterface() = default;

void CArdoRouterInterface::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log) m_log->Log(level, text);
}

bool CArdoRouterInterface::LogsAt(LxLocalLogMode level) const { return m_log && m_log->IsLevelEnabled(level); }

void CArdoRouterInterface::SetConfiguration(const std::string& appParams, const std::string& setupText) {
  if (!appParams.empty()) m_appParams = appParams;
  if (!setupText.empty()) m_setupText = setupText;
}

void CArdoRouterInterface::SetLocalDB(ComPtr<ILxLocalDB6Itf> localDb) { m_localDb = std::move(localDb); }

bool CArdoRouterInterface::LoadPhysLevelTables() {
  LxIntTable ids;
  LxStatus status = CLxDbUtils::ReadIntTable(m_localDb.Get(), "select physlevel_number, physlevel_id from physlevel", 2,
                                             &ids, m_log);
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return false;
  for (const auto& row : ids) m_levelIds[static_cast<std::uint32_t>(row[0])] = row[1];
  LxIntTable dimensions;
  status = CLxDbUtils::ReadIntTable(m_localDb.Get(),
                                    "select physlevel_id, physlevel_inputstart, physlevel_inputend, "
                                    "physLevel_outputstart, physLevel_outputend from physlevel",
                                    5, &dimensions, m_log);
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return false;
  for (const auto& row : dimensions) {
    m_levelDimensions[static_cast<std::uint32_t>(row[0])] =
        LxPhysLevelDimensions{static_cast<std::uint16_t>(row[1]), static_cast<std::uint16_t>(row[2]),
                              static_cast<std::uint16_t>(row[3]), static_cast<std::uint16_t>(row[4])};
  }
  return true;
}

void CArdoRouterInterface::ReleaseBindings() {
  {
    std::lock_guard lock(m_bindingLock);
    m_binding = Binding{};
    m_distributor = nullptr;
  }
  m_localDb = nullptr;
}

void CArdoRouterInterface::OnRtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& records) {
  if (LogsAt(llmLxAllEvents)) Log(llmLxAllEvents, "RtrPortNotifyEvent called for " + std::to_string(records.size()) + " changes.");
  std::shared_lock lock(m_protocolLock);
  if (m_protocol) m_protocol->OnRouterPortNotify(records);
}

void CArdoRouterInterface::OnRtrPortNotifyDisconnect() {
  std::lock_guard lock(m_bindingLock);
  m_binding.source = nullptr;
}

void CArdoRouterInterface::SetProtocol(CGenericExternalProtocol* protocol) {
  std::unique_lock lock(m_protocolLock);
  m_protocol = protocol;
}

CArdoRouterInterface::Binding CArdoRouterInterface::CurrentBinding() {
  std::lock_guard lock(m_bindingLock);
  return m_binding;
}

bool CArdoRouterInterface::ConnectToControl() {
  try {
    {
      std::lock_guard lock(m_bindingLock);
      m_binding = Binding{};
      m_distributor = nullptr;
    }
    ComPtr<IUnknown> distributor;
    HRESULT hr = CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, IUnknown::kIid, distributor.PutVoid());
    if (FAILED(hr) || !distributor) {
      if (m_log) m_log->LogHresult(llmLxErrors, hr, "ConnectToControl:", "cannot create the distributor object");
      return false;
    }
    Binding binding;
    const bool bound = SUCCEEDED(distributor.As(binding.control)) && SUCCEEDED(distributor.As(binding.source));
    const ComPtr<ILxRtrPortNotifySource4Itf> source = binding.source;
    {
      std::lock_guard lock(m_bindingLock);
      m_distributor = std::move(distributor);
      m_binding = std::move(binding);
    }
    if (!bound) return false;
    const LxStatus renewed = RenewRegistrations(source);
    m_registrationsLost = renewed != sLxSuccess;
    if (renewed != sLxSuccess && m_log) {
      m_log->LogStatus(llmLxErrors, renewed, "ConnectToControl:", "the distributor refused to renew the change registrations");
    }
    return renewed == sLxSuccess;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("ConnnectToControl()"));
    return false;
  }
}

CArdoRouterInterface::RegistrationKey CArdoRouterInterface::KeyOf(const LxRtrNotifyRequest2& request) {
  return {request.lPhysLvlID, request.lPort, static_cast<std::int32_t>(request.eCriteria)};
}

LxStatus CArdoRouterInterface::RenewRegistrations(const ComPtr<ILxRtrPortNotifySource4Itf>& source) {
  std::vector<LxRtrNotifyRequest2> requests;
  {
    std::lock_guard lock(m_registrationsLock);
    requests.reserve(m_registrations.size());
    for (const auto& [level, port, criteria] : m_registrations) {
      requests.push_back(LxRtrNotifyRequest2{level, port, static_cast<LxRtrNotifyCriteria>(criteria)});
    }
  }
  if (requests.empty() || !m_sink) return sLxSuccess;
  LxStatus status = sLxFailed;
  if (FAILED(source->RtrPortRegisterNotify(m_sink, requests, &status))) return sLxFailed;
  if (status == sLxSuccess) Log(llmLxDebug, "Renewed " + std::to_string(requests.size()) + " change registrations.");
  return status;
}

template <class Attempt>
LxStatus CArdoRouterInterface::WithReconnect(const char* reconnectFailure, Attempt attempt) {
  for (int i = 0; i < kAttempts; ++i) {
    if (std::optional<LxStatus> result = attempt()) return *result;
    if (i + 1 < kAttempts && !ConnectToControl()) {
      Log(llmLxErrors, reconnectFailure);
      return sLxFailed;
    }
  }
  return sLxFailed;
}

LxStatus CArdoRouterInterface::ExecuteSalvo(std::int32_t salvoId) {
  try {
    return WithReconnect("CArdoRouterInterface:Take: Unable to reconnect to control interface after failed Take",
                         [&]() -> std::optional<LxStatus> {
                           ComPtr<ILxDevControl2Itf> devices;
                           const Binding binding = CurrentBinding();
                           if (!binding.control || FAILED(binding.control.As(devices))) return std::nullopt;
                           Log(llmLxTransactions, "Executing salvo ID " + std::to_string(salvoId) + ".");
                           LxStatus status = sLxFailed;
                           // What the distributor decided, not just that the call went through.
                           if (FAILED(devices->ExecuteSalvo(UserID(), lxbTrue, salvoId, nullptr, &status))) return std::nullopt;
                           return status;
                         });
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CArdoRouterInterface::ExecuteSalvo"));
    return sLxFailed;
  }
}

LxStatus CArdoRouterInterface::Take(std::int32_t dstDeviceId, const LxDevTakeData2& take) {
  try {
    return WithReconnect("CArdoRouterInterface:Take: Unable to reconnect to control interface after failed Take",
                         [&]() -> std::optional<LxStatus> {
                           ComPtr<ILxDevControl2Itf> devices;
                           const Binding binding = CurrentBinding();
                           if (!binding.control || FAILED(binding.control.As(devices))) return std::nullopt;
                           if (LogsAt(llmLxTransactions)) {
                             std::ostringstream line;
                             line << "Calling take for source device " << take.lSrcDevID << " and virtual level "
                                  << take.lSrcVLID << " to destination device " << dstDeviceId << " on virtual level "
                                  << take.lDstVLID << ".";
                             Log(llmLxTransactions, line.str());
                           }
                           std::vector<LxStatus> statuses;
                           LxStatus status = sLxFailed;
                           const HRESULT hr = devices->TakeByMode(UserID(), dstDeviceId, lxbTrue, {take}, &statuses, &status);
                           if (FAILED(hr)) return std::nullopt;
                           if (status != sLxSuccess) return status;
                           return lx::ItemStatuses(hr, statuses, status, 1).front();
                         });
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CArdoRouterInterface:Take(2)"));
    return sLxFailed;
  }
}

LxStatus CArdoRouterInterface::Take(const std::vector<LxRtrTakeData2>& takes) { return PhysicalTake(takes, true); }

LxStatus CArdoRouterInterface::TakeAsDecided(const std::vector<LxRtrTakeData2>& takes) {
  return PhysicalTake(takes, false);
}

LxStatus CArdoRouterInterface::PhysicalTake(const std::vector<LxRtrTakeData2>& takes, bool awaitCrosspoint) {
  if (takes.empty()) {
    Log(llmLxWarnings, "TakeData size in CArdoRouterInterface::Take is 0 or less");
    return sLxSuccess;
  }
  try {
    if (LogsAt(llmLxTransactions)) {
      for (const LxRtrTakeData2& take : takes) {
        Log(llmLxTransactions, "Calling take for input " + std::to_string(take.lSrcPort) + " to output " +
                                   std::to_string(take.lDstPort) + " on level " + std::to_string(take.lPhysLevelID) + ".");
      }
    }
    if (LogsAt(llmLxAllEvents)) Log(llmLxAllEvents, "Calling Take for " + std::to_string(takes.size()) + " switches.");
    return WithReconnect("ConnectToControl failed in CArdoRouterInterface::Take", [&] { return TakeAttempt(takes, awaitCrosspoint); });
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CArdoRouterInterface:Take"));
    return sLxFailed;
  }
}

std::optional<LxStatus> CArdoRouterInterface::TakeAttempt(const std::vector<LxRtrTakeData2>& takes,
                                                          bool awaitCrosspoint) {
  const Binding binding = CurrentBinding();
  if (!binding.control) return std::nullopt;
  ComPtr<CRtrTakeCompletionWatcher> watcher = MakeComObject<CRtrTakeCompletionWatcher>(takes.front());
  const LxStatus registration = awaitCrosspoint ? watcher->Register(binding.source) : sLxFailed;
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  const HRESULT hr = binding.control->TakeByMode(UserID(), takes, &statuses, &status);
  if (FAILED(hr)) {
    watcher->Unregister();
    return std::nullopt;
  }
  statuses = lx::ItemStatuses(hr, std::move(statuses), status, takes.size());
  // A take the distributor refused is answered with its refusal at once; an accepted one when
  // the router reports its first crosspoint made.
  LxStatus result = status != sLxSuccess ? status : statuses.front();
  if (result == sLxSuccess && awaitCrosspoint) {
    const bool confirmed = registration == sLxSuccess &&
                           watcher->WaitConfirmed(std::chrono::milliseconds(kTakeConfirmTimeoutMs));
    result = confirmed || CrosspointIsMade(binding, takes.front()) ? sLxSuccess : sLxFailed;
  }
  watcher->Unregister();
  if (result != sLxSuccess) LogTakeStatuses(takes, statuses);
  return result;
}

bool CArdoRouterInterface::CrosspointIsMade(const Binding& binding, const LxRtrTakeData2& take) {
  std::vector<LxOutputXPT> results;
  LxStatus status = sLxFailed;
  const HRESULT hr = binding.control->GetXPTForOutputs({LxRtrPort2{take.lPhysLevelID, take.lDstPort}}, &results, &status);
  return SUCCEEDED(hr) && status == sLxSuccess && results.size() == 1 && results[0].eOutputStatus == sLxSuccess &&
         results[0].lInput == take.lSrcPort;
}

void CArdoRouterInterface::LogTakeStatuses(const std::vector<LxRtrTakeData2>& takes, const std::vector<LxStatus>& statuses) {
  if (!LogsAt(llmLxWarnings)) return;
  Log(llmLxWarnings, "Switching operation was not fully successful.");
  for (std::size_t i = 0; i < takes.size(); ++i) {
    m_log->LogStatus(llmLxWarnings, i < statuses.size() ? statuses[i] : sLxFailed,
                     "Switching input " + std::to_string(takes[i].lSrcPort) + " to " + std::to_string(takes[i].lDstPort),
                     "on level " + std::to_string(takes[i].lPhysLevelID) + ".");
  }
}

LxStatus CArdoRouterInterface::SetLPR(const std::vector<LxRtrLPRSetData>& entries) {
  if (LogsAt(llmLxTransactions)) {
    for (const LxRtrLPRSetData& entry : entries) {
      Log(llmLxTransactions, std::string("Calling SetLockProtect for ") + DirectionText(entry.eDirection) + " port " +
                                 std::to_string(entry.sPort) + " on level " + std::to_string(entry.lPhysLevelID) + ".");
    }
  }
  if (entries.empty()) {
    Log(llmLxWarnings, "LPRData size in SetLPR was 0 or less");
    return sLxFailed;
  }
  try {
    if (LogsAt(llmLxAllEvents)) Log(llmLxAllEvents, "Calling SetLockProtect for " + std::to_string(entries.size()) + " ports.");
    return WithReconnect("ConnectToControl failed in SetLPR", [&]() -> std::optional<LxStatus> {
      const Binding binding = CurrentBinding();
      if (!binding.control) return std::nullopt;
      std::vector<LxStatus> statuses;
      LxStatus status = sLxFailed;
      const HRESULT hr = binding.control->SetLPR(UserID(), entries, &statuses, &status);
      if (FAILED(hr)) return std::nullopt;
      if (status != sLxSuccess) return status;
      // Every entry must have been applied for the lock/protect to count as done.
      for (LxStatus item : lx::ItemStatuses(hr, std::move(statuses), status, entries.size())) {
        if (item != sLxSuccess) return item;
      }
      return sLxSuccess;
    });
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CArdoRouterInterface:SetLPR"));
    return sLxFailed;
  }
}

LxStatus CArdoRouterInterface::GetXPTStatus(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* results) {
  try {
    if (LogsAt(llmLxDebug)) {
      for (const LxRtrPort2& port : outputs) {
        Log(llmLxTransactions, "Calling GetXPTStatus for port " + std::to_string(port.lPort) + " on level id " +
                                   std::to_string(port.lPhysLvlID) + ".");
      }
    }
    if (outputs.empty()) return sLxFailed;
    return WithReconnect("ConnectToControl failed in GetXPTStatus", [&]() -> std::optional<LxStatus> {
      const Binding binding = CurrentBinding();
      if (!binding.control) return std::nullopt;
      results->assign(outputs.size(), LxOutputXPT{});
      LxStatus status = sLxFailed;
      const HRESULT hr = binding.control->GetXPTForOutputs(outputs, results, &status);
      if (FAILED(hr)) return std::nullopt;
      // A refused query leaves no crosspoint to report.
      if (status == sLxSuccess && results->size() != outputs.size()) return sLxFailed;
      return status;
    });
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CArdoRouterInterface:GetXPTStatus"));
    return sLxFailed;
  }
}

LxStatus CArdoRouterInterface::GetLPRStatus(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* results) {
  try {
    if (LogsAt(llmLxTransactions)) {
      for (const LxRtrLPRRequest& request : requests) {
        Log(llmLxTransactions, std::string("Calling GetLockProtectInfo for ") + DirectionText(request.eDirection) +
                                   " port " + std::to_string(request.sPort) + " on level id " +
                                   std::to_string(request.lPhysLevelID) + ".");
      }
    }
    if (requests.empty()) return sLxSuccess;
    const Binding binding = CurrentBinding();
    if (!binding.control) return sLxFailed;
    LxStatus status = sLxFailed;
    const HRESULT hr = binding.control->GetLPRInfo(requests, results, &status);
    if (FAILED(hr) || results->size() != requests.size()) return sLxFailed;
    return status;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CArdoRouterInterface:GetLPRStatus"));
    return sLxFailed;
  }
}

template <class Call>
std::optional<LxStatus> CArdoRouterInterface::OnSource(Call call) {
  const Binding binding = CurrentBinding();
  // Told of the distributor's disconnection: there is nothing to register with.
  if (!binding.source || !m_sink) return sLxFailed;
  LxStatus status = sLxFailed;
  if (FAILED(call(binding.source.Get(), &status))) return std::nullopt;
  return status;
}

// A registration answers what the distributor decided; without a link to it (never made, or
// gone since the distributor told of its disconnection) it fails. One the distributor made is
// kept, to be renewed with every new binding.
LxStatus CArdoRouterInterface::RegisterPortNotify(const std::vector<LxRtrNotifyRequest2>& requests) {
  if (requests.empty()) return sLxSuccess;
  const LxStatus status = WithReconnect("ConnectToControl failed in RegisterPortNotify", [&] {
    return OnSource([&](ILxRtrPortNotifySource4Itf* source, LxStatus* result) {
      return source->RtrPortRegisterNotify(m_sink, requests, result);
    });
  });
  if (status == sLxSuccess) {
    std::lock_guard lock(m_registrationsLock);
    for (const LxRtrNotifyRequest2& request : requests) m_registrations.insert(KeyOf(request));
  }
  return status;
}

LxStatus CArdoRouterInterface::UnregisterPortNotify(const std::vector<LxRtrNotifyRequest2>& requests) {
  if (requests.empty()) return sLxSuccess;
  {
    // Not renewed again, whatever the distributor answers.
    std::lock_guard lock(m_registrationsLock);
    for (const LxRtrNotifyRequest2& request : requests) m_registrations.erase(KeyOf(request));
  }
  return WithReconnect("ConnectToControl failed in UnregisterPortNotify", [&] {
    return OnSource([&](ILxRtrPortNotifySource4Itf* source, LxStatus* result) {
      return source->RtrPortUnregisterNotify(m_sink, requests, result);
    });
  });
}

LxStatus CArdoRouterInterface::CancelPortNotify() {
  {
    std::lock_guard lock(m_registrationsLock);
    m_registrations.clear();
  }
  const Binding binding = CurrentBinding();
  if (!binding.source || !m_sink) return sLxFailed;
  LxStatus status = sLxFailed;
  if (FAILED(binding.source->RtrPortCancelNotify(m_sink, &status))) return sLxFailed;
  return status;
}

LxStatus CArdoRouterInterface::SetUserID(std::int32_t userId) {
  m_userId = userId;
  return sLxSuccess;
}

std::int32_t CArdoRouterInterface::LookupPhysLevelID(std::int32_t physLevelNumber) {
  const auto found = m_levelIds.find(static_cast<std::uint32_t>(physLevelNumber));
  return found == m_levelIds.end() ? 0 : found->second;
}

std::vector<std::int32_t> CArdoRouterInterface::GetPhysLevelIDs() {
  std::vector<std::int32_t> ids;
  // Level numbers repeat across routers; the IDs do not.
  for (const auto& [id, dimensions] : m_levelDimensions) ids.push_back(static_cast<std::int32_t>(id));
  return ids;
}

bool CArdoRouterInterface::LookupPhysLevelDimensions(std::int32_t physLevelId, LxPhysLevelDimensions* dimensions) {
  const auto found = m_levelDimensions.find(static_cast<std::uint32_t>(physLevelId));
  if (found == m_levelDimensions.end()) return false;
  *dimensions = found->second;
  return true;
}

bool CArdoRouterInterface::GetControlPointSetupParams(std::string* text) {
  *text = m_setupText;
  return !text->empty();
}

bool CArdoRouterInterface::GetAppParams(std::string* text) {
  *text = m_appParams;
  return !text->empty();
}

LxStatus CArdoRouterInterface::GetDestinationSource(const LxDevIDAndVLID& destination, LxDevDstXPTInfo* info) {
  const Binding binding = CurrentBinding();
  ComPtr<ILxDevControl2Itf> devices;
  if (!binding.control || FAILED(binding.control.As(devices))) return sLxFailed;
  std::vector<LxDevDstXPTInfo> results;
  LxStatus status = sLxFailed;
  if (FAILED(devices->GetXPTForDsts({destination}, &results, &status)) || results.size() != 1) return sLxFailed;
  *info = results[0];
  return status;
}

LxStatus CArdoRouterInterface::GetLogicalSource(const LxRtrPort2& input, LxGetLogicalSrcData3* info) {
  const Binding binding = CurrentBinding();
  if (!binding.control) return sLxFailed;
  std::vector<LxGetLogicalSrcData3> results;
  LxStatus status = sLxFailed;
  if (FAILED(binding.control->GetLogicalSrcForInputs({input}, &results, &status)) || results.size() != 1) return sLxFailed;
  *info = results[0];
  return status;
}
