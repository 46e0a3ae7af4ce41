/*
 * Keeps one component's process running and its interface pointers current. A round enters through
 * CheckLiveComponent, which questions the component it holds or, holding none, looks for a process
 * of the type and then attaches to it or starts one. Starting, attaching and initialising record
 * how far they got in the history, and the history decides whether a later round may start the
 * component again. Shut-downs and the agent's notifications write the same history from outside
 * the round. Log must not be called with m_lock held, because it takes that lock itself through
 * Tag.
 */
#include "ComponentRep.h"

#include <sstream>
#include <thread>
#include <utility>

#include "ComponentTypes.h"
#include "Interfaces/LXDBLib.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/LxStatusName.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::master {

namespace {

constexpr int kFindRetries = 10;
constexpr std::chrono::milliseconds kFindPause{200};
constexpr std::chrono::milliseconds kDyingWait{50};
constexpr std::chrono::milliseconds kNotReadyWait{100};
constexpr std::chrono::milliseconds kAfterStartWait{200};

std::string HresultLine(HRESULT hr, const std::string& text) { return CLogFileManager2::GetHresultText(hr) + text; }

long long ThreadNumber() {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return std::stoll(text.str());
}

}  // namespace

CComponentRep::CComponentRep(const ComponentRepContext& context, std::int32_t type, bool attachCountsAsStarted,
                             std::int32_t appId)
    : m_context(context), m_type(type), m_appId(appId), m_attachCountsAsStarted(attachCountsAsStarted) {}

CComponentRep::~CComponentRep() = default;

// Takes m_lock, which is not recursive, so a caller must not hold it. The process part is left out
// while the ID is 0. With process 812 and application 7 the tag ends in ",proc#812  of AppID 7)",
// the suffix bringing a blank of its own.
std::string CComponentRep::Tag() const {
  std::string tag = " (type " + ComponentTypeName(m_type);
  std::int32_t processId = 0;
  {
    std::lock_guard guard(m_lock);
    processId = m_processId;
  }
  if (processId > 0) tag += ",proc#" + std::to_string(processId);
  return tag + " " + DescriptionSuffix() + ")";
}

// The level is tested first, so a line that is switched off costs neither the lock nor the
// building of the tag. Without a log object the line is dropped.
void CComponentRep::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_context.log && m_context.log->IsLevelEnabled(level)) m_context.log->Log(level, text + Tag());
}

void CComponentRep::LogValue(LxLocalLogMode level, const std::string& text, long long value) const {
  if (m_context.log && m_context.log->IsLevelEnabled(level)) {
    m_context.log->Log(level, text + std::to_string(value) + Tag());
  }
}

void CComponentRep::LogHresult(LxLocalLogMode level, HRESULT hr, const std::string& text) const {
  if (m_context.log && m_context.log->IsLevelEnabled(level)) m_context.log->LogHresult(level, hr, text, Tag());
}

void CComponentRep::WaitOnWakeUp(std::chrono::milliseconds time) {
  if (m_context.wakeUp) {
    m_context.wakeUp->Wait(static_cast<std::uint32_t>(time.count()));
  } else {
    std::this_thread::sleep_for(time);
  }
}

// Process ID and history are read under one lock, so they belong to the same moment. A type that
// FindComponentType does not know gives an all-zero CLSID.
ComponentDescription CComponentRep::GetDescription() const {
  const ComponentTypeInfo* info = FindComponentType(m_type);
  std::lock_guard guard(m_lock);
  return {m_appId, m_processId, info ? info->clsid : CLSID{}, m_history};
}

LxComponentHealthState CComponentRep::ReportedHealth() const {
  std::lock_guard guard(m_lock);
  return m_reportedHealth;
}

// The copy holds a reference of its own, so the caller can go on using it after another thread has
// dropped the member.
ComPtr<ILxComponent3Itf> CComponentRep::ComponentItf() const {
  std::lock_guard guard(m_lock);
  return m_component;
}

// Process ID and history stay as they are: IsOurDyingOrDead needs both to recognise the process
// after its pointers are gone.
void CComponentRep::DropPointers() {
  ComPtr<ILxComponent3Itf> component;
  ComPtr<ILxMajorComponentItf> major;
  {
    std::lock_guard guard(m_lock);
    component = std::move(m_component);
    major = std::move(m_major);
    m_component = nullptr;
    m_major = nullptr;
    m_reportedHealth = chsLxUninitialized;
  }
  // Released here, outside the lock.
}

void CComponentRep::SetAttached(ComPtr<ILxComponent3Itf> component, ComPtr<ILxMajorComponentItf> major,
                                std::int32_t processId) {
  bool same = false;
  {
    std::lock_guard guard(m_lock);
    m_component = std::move(component);
    m_major = std::move(major);
    same = m_processId == processId;
    m_processId = processId;
    // The flag serves one attach only. A representation created with it records its first attach
    // as started and a later one, after the component was lost, as attached.
    m_history = m_attachCountsAsStarted ? kHistoryStarted : kHistoryAttached;
  }
  m_attachCountsAsStarted = false;
  if (same) Log(llmLxVerboseDebug, "Attach: ProcIDs were already the same");
}

// A round returns 0 while a shut-down is pending, questions the component when it is held, or else
// searches for a process. A component whose call fails is only dropped here; the search for it is
// left to the next round.
std::int32_t CComponentRep::CheckLiveComponent() {
  ComPtr<ILxComponent3Itf> component;
  ComPtr<ILxMajorComponentItf> major;
  bool pending = false;
  {
    std::lock_guard guard(m_lock);
    pending = m_history == kHistoryShutdownPending;
    component = m_component;
    major = m_major;
  }
  if (pending) {
    Log(llmLxDebug, "Host Unwell or shutdown pending FAILED.");
    return 0;
  }
  // The master is held without a major interface, as CoCreate and the attach do not query one for
  // its type. For it the component pointer alone is enough.
  if (component && (major || m_type == kMasterType)) {
    LxComponentData data{};
    LxStatus status = sLxFailed;
    const HRESULT hr = component->GetComponentData(&data, &status);
    if (FAILED(hr)) {
      Log(llmLxVerboseDebug, "GetComponentData Failed");
      LogHresult(llmLxWarnings, hr, "GetComponentData()");
      DropPointers();
      return GetDescription().processId;
    }
    // Here the component did answer, so its pointers are kept and the next round asks again. The
    // health reported before stays in place.
    if (status != sLxSuccess) {
      if (m_context.log) m_context.log->LogStatus(llmLxWarnings, status, "Component refused to give its Data", Tag());
      return GetDescription().processId;
    }
    bool initialize = false;
    std::int32_t processId = 0;
    {
      std::lock_guard guard(m_lock);
      m_reportedHealth = data.eHealthState;
      // TryToStartComponent sets the ID to 0 after a start, and this first answer fills it in. An
      // ID that is already known is not overwritten.
      if (m_history == kHistoryStarted && m_processId == 0) m_processId = data.lProcessID;
      // Test and claim happen under one lock: m_busy keeps a start or a second initialisation from
      // running at the same time. The master has no m_major and so is not initialised here, and
      // after a failure the component is left alone until the pause has passed.
      initialize = data.eHealthState == chsLxUninitialized && m_major && !m_busy &&
                   !m_retry.Waiting(std::chrono::steady_clock::now());
      if (initialize) m_busy = true;
      processId = m_processId;
    }
    if (initialize) {
      std::string why;
      const bool initialised = InitializeComponent(&why);
      if (initialised) {
        OnStarted();
      } else {
        OnStartFailed(why);
      }
      // Asked again at once, so that what waits for the component to be through its start (the
      // panel servers and applications) need not wait for the next round to hear it.
      LxComponentData after{};
      const bool answered = initialised && SUCCEEDED(component->GetComponentData(&after, &status)) && status == sLxSuccess;
      std::lock_guard guard(m_lock);
      // The lock was free during the call, so a notification may have dropped the component
      // meanwhile. Its late answer must then not overwrite the health that was reset.
      if (answered && m_component == component) m_reportedHealth = after.eHealthState;
      m_busy = false;
    }
    return processId;
  }
  // One pointer without the other is of no use to the branch above, so both are dropped and the
  // search starts from nothing.
  if (component || major) {
    if (major && !component) Log(llmLxWarnings, "Internal--m_pMajorComponentItf ptr non-null when it shouldnt be");
    if (component && !major) Log(llmLxWarnings, "Internal--m_pLxComponent2Itf ptr non-null when it shouldnt be");
    DropPointers();
  }
  FindOrStartProcess();
  return GetDescription().processId;
}

void CComponentRep::FindOrStartProcess() {
  FoundProcess found;
  // A false answer ends the round without touching the history. Only an answer with found.found
  // false counts as absence and may lead to a start.
  if (!m_context.agent->FindProcessOfType(m_type, kFindRetries, kFindPause, &found)) return;
  if (!found.found) {
    bool told = false;
    {
      std::lock_guard guard(m_lock);
      // Once until a process is found again: a component waiting for its start permission is
      // looked for at every round, every 5 ms during the start-up.
      told = std::exchange(m_toldNotFound, true);
      if (m_history == kHistoryNew) m_history = kHistoryNotFound;
      // That no process is left confirms what was under way. A shut-down goes from 8 to 9, which
      // IsOkToStart refuses, so the component stays down; a rogue goes from 10 to 11, which it
      // lets through, so the attempt below may start the component again.
      if (m_history == kHistoryShuttingDown) m_history = kHistoryShutDown;
      if (m_history == kHistoryRogue) m_history = kHistoryKilled;
    }
    if (!told) Log(llmLxDebug, "No running process of our type was found.");
    bool bePatient = false, alreadyStarting = false;
    TryToStartComponent(&bePatient, &alreadyStarting);
    return;
  }
  {
    std::lock_guard guard(m_lock);
    m_toldNotFound = false;
    m_startRefusalTold.clear();
  }
  Log(llmLxDebug, "found running process of our type");
  // Asked before any attach, because a process that was told to shut down can still be listed for
  // a while, and attaching would take hold of a component that is about to end.
  if (IsOurDyingOrDead(found.processId)) {
    Log(llmLxDebug, "--is our dead or dying.");
    WaitOnWakeUp(kDyingWait);
    return;
  }
  if (found.status != psLxOk) {
    if (found.status == psLxRogue) {
      // The ID is stored along with the history because KillIfRogue does nothing without one.
      std::lock_guard guard(m_lock);
      m_history = kHistoryRogue;
      m_processId = found.processId;
    }
    LogValue(llmLxDebug, "proc not healthy or not ready, ignore, =", found.status);
    WaitOnWakeUp(kNotReadyWait);
    return;
  }
  Log(llmLxDebug, "ok, try attaching to running proc");
  // The attach runs as an argument of the log call, so it takes place whatever level is enabled.
  LogHresult(llmLxDebug, AttachToRunningProcess(found.processId), "attached to running");
}

// Only the process whose ID is remembered can be the dying one. If 812 was shut down and is still
// listed, the answer is true and the round waits; if 900 is found instead, it is a new process and
// may be attached.
bool CComponentRep::IsOurDyingOrDead(std::int32_t processId) {
  ComponentHistory history;
  {
    std::lock_guard guard(m_lock);
    if (processId != m_processId) return false;
    history = m_history;
  }
  switch (history) {
    case kHistoryNew:
    case kHistoryNotFound:
    case kHistoryStarting:
    case kHistoryAttached:
    case kHistoryStarted: return false;
    case kHistoryShuttingDown:
    case kHistoryShutDown:
    case kHistoryRogue:
    case kHistoryKilled:
    case kHistoryDisappeared: Log(llmLxVerboseDebug, "\nOurDyingOrDead."); return true;
    default: Log(llmLxVerboseDebug, "Cant decipher history"); return false;
  }
}

// The lock is given up before Log, which takes it again for the tag.
void CComponentRep::LogStartRefusal(LxLocalLogMode level, const std::string& text) {
  {
    std::lock_guard guard(m_lock);
    if (m_startRefusalTold == text) return;
    m_startRefusalTold = text;
  }
  Log(level, text);
}

// Permission is asked first, then the history, then the retry pause. *bePatient is set where the
// refusal passes by itself and is otherwise left alone, so the caller must clear it beforehand.
// Killed and disappeared components are not refused by their history, which is how they come back.
bool CComponentRep::IsOkToStart(bool* bePatient) {
  if (!IsOkToRunType()) {
    LogStartRefusal(llmLxVerboseDebug, "Not OK to start this (yet?): -Not OK (yet) To Start this type-");
    return false;
  }
  ComponentHistory history;
  {
    std::lock_guard guard(m_lock);
    history = m_history;
  }
  switch (history) {
    case kHistoryShuttingDown:
      LogStartRefusal(llmLxDebug, "Be patient...still trying to shut down");
      *bePatient = true;
      return false;
    case kHistoryRogue:
      LogStartRefusal(llmLxDebug, "Be patient...still trying to kill");
      *bePatient = true;
      return false;
    case kHistoryShutdownPending:
      LogStartRefusal(llmLxVerboseDebug, "Not OK to start this (yet?): a shutdown is pending");
      return false;
    case kHistoryShutDown: LogStartRefusal(llmLxVerboseDebug, ": (was deliberately shut down.)"); return false;
    default: break;
  }
  if (IsWaitingToRetry()) {
    LogStartRefusal(llmLxVerboseDebug, "Be patient...waiting before starting it again");
    *bePatient = true;
    return false;
  }
  {
    // Forgotten once a start is allowed, so the same reason is logged again if it returns later.
    std::lock_guard guard(m_lock);
    m_startRefusalTold.clear();
  }
  Log(llmLxVerboseDebug, "OK to Start.");
  LogValue(llmLxVerboseDebug, "history =", history);
  return true;
}

bool CComponentRep::TryToStartComponent(bool* bePatient, bool* alreadyStarting) {
  *bePatient = false;
  *alreadyStarting = false;
  if (!IsOkToStart(bePatient)) return false;
  {
    std::lock_guard guard(m_lock);
    // Checked and claimed in one step, so of two callers only one starts the component. m_busy
    // alone also refuses, as a round may be initialising a running component.
    if (m_starting || m_busy) {
      *alreadyStarting = true;
    } else {
      m_starting = m_busy = true;
      m_history = kHistoryStarting;
    }
  }
  if (*alreadyStarting) {
    LogValue(llmLxDebug, " (trying already to start or init.)", GetDescription().processId);
    return false;
  }
  LogValue(llmLxDebug, " (trying to start)-thread=", ThreadNumber());
  std::string why;
  const bool started = StartComponent(&why);
  {
    std::lock_guard guard(m_lock);
    if (started) {
      m_history = kHistoryStarted;
      m_processId = 0;  // the next check takes it from the component's data
    }
    // After a failure the history stays as the start left it, and both flags are cleared so that a
    // later round can try again.
    m_starting = m_busy = false;
  }
  if (started) {
    OnStarted();
  } else {
    Log(llmLxDebug, " start failed.");
    OnStartFailed(why);
  }
  return started;
}

bool CComponentRep::IsWaitingToRetry() const {
  std::lock_guard guard(m_lock);
  return m_retry.Waiting(std::chrono::steady_clock::now());
}

// The first failure of a series explains the doubling pause. Later ones give their count, and
// those that m_retry marks as not worth telling go to the debug level only.
void CComponentRep::OnStartFailed(const std::string& why) {
  StartRetry::Failure failure{};
  {
    std::lock_guard guard(m_lock);
    failure = m_retry.Failed(std::chrono::steady_clock::now());
  }
  const std::string next = "the next try in " + std::to_string(failure.pause.count()) + " s";
  if (!failure.tell) {
    Log(llmLxDebug, why + "; failed start " + std::to_string(failure.count) + " in a row, " + next);
  } else if (failure.count == 1) {
    Log(llmLxWarnings, why + "; " + next + ", the pause doubling while it fails (up to " +
                           std::to_string(StartRetry::kPauses.longest.count()) + " s)");
  } else {
    Log(llmLxWarnings, why + "; " + std::to_string(failure.count) + " failed starts in a row, " + next);
  }
}

void CComponentRep::OnStarted() {
  std::uint64_t failures = 0;
  {
    std::lock_guard guard(m_lock);
    failures = m_retry.Succeeded(std::chrono::steady_clock::now());
  }
  if (failures > 0) Log(llmLxSystemEvents, "Started after " + std::to_string(failures) + " failed starts in a row");
}

// The wait follows a failed initialisation too, but not a failed creation. TryToStartComponent
// keeps m_busy set throughout.
bool CComponentRep::StartComponent(std::string* why) {
  if (!CoCreate(why)) return false;
  const bool initialized = InitializeComponent(why);
  WaitOnWakeUp(kAfterStartWait);
  return initialized;
}

bool CComponentRep::CoCreate(std::string* why) {
  const ComponentTypeInfo* info = FindComponentType(m_type);
  if (info == nullptr || info->clsid == CLSID{}) {
    *why = "Cant find ClsID for componenttype" + std::to_string(m_type);
    return false;
  }
  bool held = false;
  {
    std::lock_guard guard(m_lock);
    held = m_major || m_component;
  }
  if (held) {
    Log(llmLxWarnings, "Nonnull m_pMajorComponentItf at Start?");
    Log(llmLxWarnings, "Nonnull m_pLxComponent2Itf at Start?");
  }
  DropPointers();
  ComPtr<ILxComponent3Itf> component;
  HRESULT hr = CoCreateInstance(info->clsid, nullptr, CLSCTX_ALL, ILxComponent3Itf::kIid, component.PutVoid());
  if (FAILED(hr) || !component) {
    *why = HresultLine(hr, "CoCreate() failed.");
    return false;
  }
  ComPtr<ILxMajorComponentItf> major;
  if (m_type != kMasterType) {
    hr = component.As(major);
    if (FAILED(hr)) {
      *why = HresultLine(hr, "QI for MajorComponent");
      return false;
    }
  }
  // Both pointers are stored together and only after each step succeeded, so a failure leaves none
  // held rather than half a pair.
  std::lock_guard guard(m_lock);
  m_component = std::move(component);
  m_major = std::move(major);
  return true;
}

// Called for an attached component and within a start. The history shows kHistoryInitializing
// meanwhile; on success an attached or started one is put back, while within a start
// TryToStartComponent writes the final value.
bool CComponentRep::InitializeComponent(std::string* why) {
  ComponentHistory kept;
  ComPtr<ILxMajorComponentItf> major;
  {
    std::lock_guard guard(m_lock);
    kept = m_history;
    m_history = kHistoryInitializing;
    major = m_major;
  }
  if (!major) {
    *why = "No MajorComponentItf to initialize";
    return false;
  }
  ComPtr<IUnknown> data;
  HRESULT hr = CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, IUnknown::kIid, data.PutVoid());
  if (FAILED(hr)) {
    *why = HresultLine(hr, "Get DB Unk Itf pointer");
    return false;
  }
  LxStatus status = sLxFailed;
  hr = major->Initialize(data.Get(), m_appId, &status);
  // The call itself can succeed while the component refuses through its status, so both are
  // checked.
  if (FAILED(hr) || status != sLxSuccess) {
    if (m_appId != 0) {
      // An application that refuses to start is shut down and started again after a pause.
      Log(llmLxDebug, FAILED(hr) ? "Couldn't init, shutting down2" : "Couldn't init, shutting down1");
      CommenceShutdown(false);
    }
    *why = FAILED(hr) ? HresultLine(hr, "Initialize")
                      : std::string("LxStatus: ") + GetLxStatusNameOrUnknown(status) + ", Initialize";
    std::lock_guard guard(m_lock);
    // CommenceShutdown left an application at kHistoryShuttingDown, which IsOkToStart refuses and
    // which the next search would turn into a lasting shut-down. Overwriting it with
    // kHistoryDisappeared lets the application start again after the pause. An implicit component
    // keeps its pointers and its former history.
    m_history = m_appId != 0 ? kHistoryDisappeared : kept;
    return false;
  }
  bool assigned = false;
  {
    std::lock_guard guard(m_lock);
    assigned = kept == kHistoryAttached || kept == kHistoryStarted;
    if (assigned) m_history = kept;
  }
  if (!assigned) Log(llmLxDebug, "Initialized--not assigned a History yet.");
  return true;
}

// With nothing held this counts as success and leaves the history alone. Otherwise the pointers
// are dropped even when Shutdown fails, and only the result tells the caller.
bool CComponentRep::CommenceShutdown(bool requested) {
  Log(llmLxVerboseDebug, ".... Entering ShutdownLiveComponent()");
  ComPtr<ILxComponent3Itf> component;
  ComPtr<ILxMajorComponentItf> major;
  {
    std::lock_guard guard(m_lock);
    component = m_component;
    major = m_major;
    if (component) m_history = kHistoryShuttingDown;
  }
  if (!component) {
    Log(llmLxSystemEvents, "Already was Shutdown (or didnt start) Succeeded.");
    DropPointers();
    return true;
  }
  Log(llmLxDebug, ".... calling Shutdown on the ComponentItf");
  const HRESULT hr = major ? major->Shutdown() : E_NOINTERFACE;
  // A requested shut-down is final at once. Without the request the history stays at
  // kHistoryShuttingDown until the caller, the agent's notice or a search replaces it.
  if (SUCCEEDED(hr) && requested) {
    std::lock_guard guard(m_lock);
    m_history = kHistoryShutDown;
  }
  LogHresult(llmLxSystemEvents, hr, "CommenceShutdown");
  DropPointers();
  Log(llmLxVerboseDebug, ".... Exiting ShutdownLiveComponent()");
  return SUCCEEDED(hr);
}

void CComponentRep::NotifyOfPendingShutdown() {
  ComPtr<ILxComponent3Itf> component;
  ComPtr<ILxMajorComponentItf> major;
  {
    std::lock_guard guard(m_lock);
    // Set even when no component is held, and before the component is told, so a round that begins
    // during the call returns early and starts nothing.
    m_history = kHistoryShutdownPending;
    component = m_component;
    major = m_major;
  }
  if (component && major) {
    Log(llmLxDebug, "NotifyOfPendingShutdown");
    major->ShutdownPendingNotify();
  }
}

// A status other than rogue or gone changes nothing. The text is chosen under the lock and logged
// after it.
void CComponentRep::OnProcessState(LxProcessStatus status) {
  ComPtr<ILxComponent3Itf> component;
  ComPtr<ILxMajorComponentItf> major;
  const char* line = nullptr;
  LxLocalLogMode level = llmLxDebug;
  {
    std::lock_guard guard(m_lock);
    if (status == psLxRogue) {
      m_history = kHistoryRogue;
      line = "Rogue component; try to kill it";
      level = llmLxSystemEvents;
    } else if (status == psLxGone) {
      const bool held = m_component || m_major;
      component = std::move(m_component);
      major = std::move(m_major);
      m_component = nullptr;
      m_major = nullptr;
      switch (m_history) {
        case kHistoryShuttingDown:
          m_history = kHistoryShutDown;
          line = "Reported successfully shutdown";
          break;
        case kHistoryRogue:
          m_history = kHistoryKilled;
          line = "Reported successfully killed";
          break;
        case kHistoryShutDown:
        case kHistoryKilled:
          // An end that was expected is not worth a line unless pointers were still held.
          if (held) line = "Reported shutdown or killed unexpectedly";
          break;
        // An end nobody asked for: a started component goes from 6 to 12, from which a later round
        // may start it again.
        default:
          m_history = kHistoryDisappeared;
          line = "Component disappeared";
          level = llmLxSystemEvents;
          break;
      }
    }
  }
  if (line) Log(level, line);
  // Cleared only after the line was logged, so that its tag still names the process that ended.
  if (status == psLxGone) {
    std::lock_guard guard(m_lock);
    m_processId = 0;
  }
  // The pointers of a process that went away are released here, outside the lock, without calls.
}

// True means that a kill was sent, not that it worked. The history stays rogue until the agent
// reports the process gone or a search finds none.
bool CComponentRep::KillIfRogue() {
  std::int32_t processId = 0;
  {
    std::lock_guard guard(m_lock);
    if (m_history != kHistoryRogue || m_processId == 0) return false;
    processId = m_processId;
  }
  Log(llmLxDebug, "Killing (Rogue(?))");
  m_context.agent->Kill(processId);
  return true;
}

}  // namespace lx::master
