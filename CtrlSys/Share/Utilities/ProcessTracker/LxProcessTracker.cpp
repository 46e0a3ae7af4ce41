/*
 * Follows processes by host and kind, joining what the host agent answers when asked with the
 * state changes it pushes. Track stores a record with the current process ID; a notification then
 * goes to OnGone, which matches records by host and process ID, or to OnRunning, which finds the
 * kind from the image name and renews the ID. m_lock guards the owner, the records and the source,
 * and is not held during calls to the agent or the owner, which may take long or call back into
 * the tracker.
 */
#include "Utilities/ProcessTracker/LxProcessTracker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <thread>

#include "Platform/Bus/Bus.h"
#include <vector>

namespace {

// The position in the array is the kind number, so the order must not change.
constexpr std::array<const char*, CLxProcessTracker::kKinds> kKindNames = {"LXRT", "LXDB", "LXDI", "LXMA",
                                                                          "LXCP", "LXEX", "LXPR", "LXTI"};
constexpr auto kProcessListRetry = std::chrono::milliseconds(25);
constexpr auto kImageNameRetry = std::chrono::milliseconds(250);

ComPtr<ILxAgent2Itf> Agent() {
  ComPtr<ILxAgent2Itf> agent;
  if (FAILED(CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_SERVER, ILxAgent2Itf::kIid, agent.PutVoid())))
    return nullptr;
  return agent;
}

// The process ID the agent lists for (host, kind): the last of that kind; 0 when none.
std::int32_t CurrentProcessId(const std::string& hostName, std::int32_t kind) {
  ComPtr<ILxAgent2Itf> agent = Agent();
  if (!agent) return 0;
  std::vector<LxAgentProcessImageData> processes;
  std::int32_t count = 0;
  LxStatus status = sLxRetry;
  // The status starts as sLxRetry so that the first request is made; the loop ends when the agent
  // gives another status or the call fails.
  while (status == sLxRetry) {
    if (FAILED(agent->GetProcessesForHost(hostName, &count, &processes, &status))) return 0;
    if (status == sLxRetry) std::this_thread::sleep_for(kProcessListRetry);
  }
  std::int32_t id = 0;
  if (status != sLxSuccess) return 0;
  // An image of another program yields an empty optional, which equals no kind.
  for (const LxAgentProcessImageData& p : processes)
    if (CLxProcessTracker::KindOfImage(p.tbsImageName) == kind) id = p.lProcessID;
  return id;
}

// The image name of a process; empty when the agent cannot tell.
std::string ImageName(const std::string& hostName, std::int32_t processId) {
  ComPtr<ILxAgent2Itf> agent = Agent();
  if (!agent) return {};
  // The entry is both question and answer: it goes out with an empty image name, which is read
  // back from the same place.
  std::vector<LxAgentProcessImageData> asked{{hostName, "", processId, psLxOk}};
  LxStatus status = sLxRetry;
  while (status == sLxRetry) {
    if (FAILED(agent->GetArdoProcessInfo(1, &asked, &status))) return {};
    if (status == sLxRetry) std::this_thread::sleep_for(kImageNameRetry);
  }
  return status == sLxSuccess && asked.size() == 1 ? asked[0].tbsImageName : std::string();
}

}  // namespace

CLxProcessTracker::CLxProcessTracker(ILxProcessTrackerOwner* owner) : m_owner(owner) {}

CLxProcessTracker::~CLxProcessTracker() { Stop(); }

HRESULT CLxProcessTracker::Start() {
  ComPtr<ILxProcessNotifySourceItf> source;
  HRESULT hr = CoCreateInstance(CLSID_ProcessNotifySourceImpl, nullptr, CLSCTX_LOCAL_SERVER,
                                ILxProcessNotifySourceItf::kIid, source.PutVoid());
  if (FAILED(hr)) return hr;
  hr = source->RegisterForAllProcessChanges(this);
  // The source is kept only after a successful registration, so Stop has nothing to unregister
  // after a failed one.
  if (SUCCEEDED(hr)) {
    std::lock_guard guard(m_lock);
    m_source = std::move(source);
  }
  return hr;
}

// Clearing the owner first silences notifications that have not yet read it. Moving the source out
// under the lock makes a second call, such as the destructor's after an explicit Stop, return
// early. The owner is not restored by a later Start.
void CLxProcessTracker::Stop() {
  ComPtr<ILxProcessNotifySourceItf> source;
  {
    std::lock_guard guard(m_lock);
    m_owner = nullptr;
    source = std::move(m_source);
  }
  if (!source) return;
  source->UnregisterForAllProcessChanges(this);
  source = nullptr;
  CoDisconnectObject(static_cast<ILxProcessNotifySinkItf*>(this), 0);
}

bool CLxProcessTracker::Track(const std::string& hostName, std::int32_t kind) {
  // The agent is asked before the lock is taken, since the query may sleep between retries and
  // notifications need the lock meanwhile. Tracking a pair again replaces its record.
  LxTrackedProcess record{hostName, kind, CurrentProcessId(hostName, kind)};
  std::lock_guard guard(m_lock);
  m_tracked[{hostName, kind}] = record;
  return true;
}

// True also when the pair was not tracked.
bool CLxProcessTracker::Untrack(const std::string& hostName, std::int32_t kind) {
  std::lock_guard guard(m_lock);
  m_tracked.erase({hostName, kind});
  return true;
}

std::optional<LxTrackedProcess> CLxProcessTracker::Find(const std::string& hostName, std::int32_t kind) const {
  std::lock_guard guard(m_lock);
  const auto it = m_tracked.find({hostName, kind});
  if (it == m_tracked.end()) return std::nullopt;
  return it->second;
}

bool CLxProcessTracker::IsHostHealthy(const std::string& hostName) {
  ComPtr<ILxAgent2Itf> agent = Agent();
  LxBoolean healthy = lxbFalse;
  LxStatus status = sLxUnknownSWError;
  // An agent that cannot be created and a call that fails both count as not healthy.
  return agent && SUCCEEDED(agent->GetHostState(hostName, &healthy, &status)) && healthy == lxbTrue;
}

std::optional<std::int32_t> CLxProcessTracker::KindOfImage(const std::string& imageName) {
  if (imageName.size() < 4) return std::nullopt;
  std::string code = imageName.substr(0, 4);
  // toupper is undefined for negative values, hence the unsigned char parameter. "LxDistributorCO"
  // is cut to "LxDi", becomes "LXDI" and gives 2.
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
  for (std::int32_t kind = 0; kind < kKinds; ++kind)
    if (code == kKindNames[kind]) return kind;
  return std::nullopt;
}

std::string CLxProcessTracker::KindName(std::int32_t kind) {
  return kind >= 0 && kind < kKinds ? kKindNames[kind] : "";
}

HRESULT CLxProcessTracker::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_NOINTERFACE;
  *ppv = nullptr;
  if (riid != IUnknown::kIid && riid != ILxProcessNotifySinkItf::kIid) return E_NOINTERFACE;
  *ppv = static_cast<ILxProcessNotifySinkItf*>(this);
  return S_OK;
}

// The list's own length is used, not the count passed with it. Entries without a host and statuses
// other than the three tested are passed over.
HRESULT CLxProcessTracker::NotifyProcessStateChange(std::int32_t, const std::vector<LxProcessData>& poProcessData) {
  for (const LxProcessData& data : poProcessData) {
    if (data.tbsHostName.empty()) continue;
    if (data.eProcessStatus == psLxGone) OnGone(data);
    if (data.eProcessStatus == psLxPending || data.eProcessStatus == psLxOk) OnRunning(data);
  }
  return S_OK;
}

// The owner is called outside the lock: it may track and untrack meanwhile.
void CLxProcessTracker::OnGone(const LxProcessData& data) {
  // Matches are copied out so that the owner can be called after the lock is released. The records
  // themselves stay, with the old process ID, until OnRunning replaces it or Untrack removes them.
  std::vector<LxTrackedProcess> gone;
  ILxProcessTrackerOwner* owner = nullptr;
  {
    std::lock_guard guard(m_lock);
    owner = m_owner;
    for (const auto& [key, record] : m_tracked)
      if (record.processId == data.lProcessID && record.hostName == data.tbsHostName) gone.push_back(record);
  }
  if (owner == nullptr) return;
  for (const LxTrackedProcess& record : gone) owner->ProcessGone(record, record.kind, data.eProcessStatus);
}

void CLxProcessTracker::OnRunning(const LxProcessData& data) {
  {
    // Without an owner the agent is not asked, and the record keeps its old ID.
    std::lock_guard guard(m_lock);
    if (m_owner == nullptr) return;
  }
  const auto kind = KindOfImage(ImageName(data.tbsHostName, data.lProcessID));
  if (!kind) return;
  ILxProcessTrackerOwner* owner = nullptr;
  {
    std::lock_guard guard(m_lock);
    // The image name was fetched without the lock, so the pair may have been untracked or the
    // owner cleared meanwhile; both are read afresh here. The ID is stored before the owner is
    // told, so a Find from within ProcessAppeared returns the new one.
    const auto it = m_tracked.find({data.tbsHostName, *kind});
    if (it == m_tracked.end()) return;
    it->second.processId = data.lProcessID;
    owner = m_owner;
  }
  if (owner) owner->ProcessAppeared(data.tbsHostName, *kind, data.eProcessStatus);
}
