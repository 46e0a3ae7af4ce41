/*
 * Lets many callers share one UDP client while a watchdog thread polls the role with it. Whatever
 * uses the instance first takes the semaphore, because the watchdog replaces the instance after a
 * poll without an answer. Role reads take no lock: TakeAnswer leaves the last answer in atomics,
 * and its age decides whether it still holds. Health and per-address answers go through a
 * process-wide cache whose mutex is taken inside the semaphore and held during the request. The
 * thread starts last in the constructor and is joined before the log is closed.
 */
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "Platform/Sys/TickCount.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogCaught.h"

using namespace lx::ctrlstatus;

namespace {

constexpr std::uint32_t kHealthRefreshMs = 500;
constexpr std::uint32_t kStateRefreshMs = 1000;
constexpr std::uint32_t kHealthChangesNeeded = 2;  // the third differing answer is taken
constexpr auto kLockWait = std::chrono::milliseconds(5000);
constexpr auto kFirstPollDelay = std::chrono::milliseconds(1000);
constexpr auto kPollPeriod = std::chrono::milliseconds(500);

// kIdle still standing after a poll round means the instance could not be locked. kActive and
// kNotActive are real answers; the other values make the watchdog replace the instance.
enum ProgressState : std::uint32_t { kIdle = 0, kInitiated = 1, kSent = 2, kActive = 3, kNotActive = 4, kNoAnswer = 5 };

// 64-bit and independent of changes to the wall clock, so the age of an answer needs no wrap
// handling, unlike the 32-bit tick counts used for the caches.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Hex(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

// Answers shared by every reader/writer of the process.
struct ProcessCaches {
  std::mutex lock;
  bool health = false;
  bool healthRefreshed = false;
  std::uint32_t healthRefreshTime = 0;
  // Differing answers in a row; one answer that agrees with `health` sets it back to 0.
  std::uint32_t healthChanges = 0;
  struct State {
    bool active = false;
    bool healthy = false;
    std::uint32_t time = 0;
  };
  // Per address, so that an answer about one controller is never given for another.
  std::map<std::string, State> states;
};

// Built on first use, which the language makes thread-safe for a function's static.
ProcessCaches& Caches() {
  static ProcessCaches caches;
  return caches;
}

}  // namespace

// ---- instance ---------------------------------------------------------------------------------

LxControllerStateReaderWriterInst::LxControllerStateReaderWriterInst(CLocalLogFile2* log, std::string clientName)
    : m_stats(GetTickCount()), m_log(log), m_clientName(std::move(clientName)) {}

LxControllerStateReaderWriterInst::~LxControllerStateReaderWriterInst() {
  LxepUdpResult result;
  m_connector.Close(result);
}

void LxControllerStateReaderWriterInst::WriteLog(LxLocalLogMode level, const std::string& message) {
  if (m_log != nullptr) m_log->WriteEntry(level, "", message);
}

std::string LxControllerStateReaderWriterInst::Identity() const { return Hex(this); }

// The port appears only once it was announced, so the first line logged by GetUDPStats has none
// and a port change line still shows the old one.
std::string LxControllerStateReaderWriterInst::DescribeClient() const {
  std::string text = "Address: " + Identity();
  if (!m_clientName.empty()) text += ", Class: " + m_clientName;
  if (m_announcedPort != 0) text += ", Port: " + std::to_string(m_announcedPort);
  return text;
}

// A throw counts as no answer, so the watchdog's loop sees it as a state and not as an exception.
// The instance's own flag drops at once then, while the reader/writer keeps its last answer for
// kSilenceHeld.
std::uint32_t LxControllerStateReaderWriterInst::PollControllerActive() {
  std::uint32_t state = kInitiated;
  try {
    Bytes reply;
    if (m_connector.SendToLocalHost(reply)) {
      state = WordAt(reply, 28) == 0 ? kActive : kNotActive;
    } else {
      state = kNoAnswer;
    }
  } catch (...) {
    state = kNoAnswer;
  }
  m_active.store(state == kActive);
  m_stats.RecordRequest(GetTickCount());
  GetUDPStats();
  return state;
}

// `health` starts false, so a healthy service reads as unhealthy at first: with calls 600 ms apart
// that each get a healthy answer, the results are false, false, true. Calls inside the refresh
// time return the cached value and do not count as a further answer.
bool LxControllerStateReaderWriterInst::RefreshHealthyState() {
  ProcessCaches& caches = Caches();
  // Held across the request, so that concurrent callers in the process wait for one answer and do
  // not each send their own.
  std::lock_guard lock(caches.lock);
  const std::uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: a refresh at 0xFFFFFF00 and a call
  // at 100 give 356 ms, still within the 500.
  if (!caches.healthRefreshed || now - caches.healthRefreshTime > kHealthRefreshMs) {
    Bytes reply;
    bool answer = false;
    try {
      answer = m_connector.SendToLocalHost(reply) && WordAt(reply, 24) == 1;
    } catch (...) {
      answer = false;
    }
    m_stats.RecordRequest(now);
    if (answer == caches.health) {
      caches.healthChanges = 0;
    } else if (++caches.healthChanges > kHealthChangesNeeded) {
      caches.health = answer;
      ControllerState(nullptr, &answer);
    }
    caches.healthRefreshed = true;
    // Set after a failed request too, so a silent service is asked no more often than an answering
    // one.
    caches.healthRefreshTime = now;
  }
  GetUDPStats();
  return caches.health;
}

void LxControllerStateReaderWriterInst::QueryControllerState(const std::string& address, bool& active, bool& healthy) {
  ProcessCaches& caches = Caches();
  std::lock_guard lock(caches.lock);
  const std::uint32_t now = GetTickCount();
  const auto found = caches.states.find(address);
  if (found == caches.states.end() || now - found->second.time > kStateRefreshMs) {
    ProcessCaches::State state;
    try {
      m_connector.QueryStatus(address, state.active, state.healthy);
    } catch (...) {
      // Drops whatever the query had filled in before it threw. The false/false answer is cached
      // like any other, so a controller that fails is not asked again for the next 1000 ms.
      state = {};
    }
    m_stats.RecordRequest(now);
    state.time = now;
    caches.states[address] = state;
  }
  // The answer is about the controller asked; this process's own active flag stays the
  // watchdog's, so a standby never acts as active because it asked about its partner.
  active = caches.states[address].active;
  healthy = caches.states[address].healthy;
  GetUDPStats();
}

// Not cached: each call sends a request of its own.
bool LxControllerStateReaderWriterInst::QueryVerbose(const std::string& address, Bytes& reply) {
  bool answered = false;
  try {
    answered = m_connector.SendVerboseStatusRequest(address, reply);
  } catch (...) {
    answered = false;
  }
  m_stats.RecordRequest(GetTickCount());
  return answered;
}

// Works on a copy, so the caller's fault keeps its full texts. Exceptions end here and become a
// log line.
void LxControllerStateReaderWriterInst::SendFault(const LxControllerFault& fault, bool post) {
  // Posts and clears cut a fault alike, so that the clear of a cut fault finds it.
  LxControllerFault fitted = fault;
  if (FitFaultToDatagram(fitted)) {
    WriteLog(llmLxWarnings, std::string(post ? "PostSystemFault()" : "ClearSystemFault()") +
                                " fault texts cut to fit one message: " + fitted.GetTypeName() + ":\t" +
                                fitted.GetDescription());
  }
  try {
    post ? m_connector.PostFault(fitted) : m_connector.ClearFault(fitted);
  } catch (...) {
    // A lost post is not reported to the caller, so the log tells of it.
    WriteLog(llmLxErrors, lx::CaughtExceptionLine(post ? "PostSystemFault()" : "ClearSystemFault()"));
  }
}

// A null pointer means that value is not known and stays as it is. Only changes are logged, so
// repeated equal answers do not fill the log.
void LxControllerStateReaderWriterInst::ControllerState(const bool* active, const bool* healthy) {
  const std::string prefix = "LxControllerStateReaderWriterInst::ControllerState() class: " + DescribeClient();
  if (active != nullptr && *active != m_active.load()) {
    WriteLog(llmLxSystemEvents, prefix + (*active ? " controller is now ACTIVE" : " controller is now INACTIVE"));
    m_active.store(*active);
  }
  if (healthy != nullptr && *healthy != m_healthy) {
    WriteLog(llmLxSystemEvents, prefix + (*healthy ? " controller is now HEALTHY" : " controller is now UNHEALTHY"));
    m_healthy = *healthy;
  }
}

// Runs after requests, since the local port is known only while the connector is open. A first
// port is announced to the service with the client's name, and again whenever the port differs:
// after 50000, a socket reopened on 50001 logs the change and sends the name once more.
void LxControllerStateReaderWriterInst::GetUDPStats() {
  const std::uint16_t port = m_connector.IsOpen() ? m_connector.GetLocalPort() : 0;
  if (port == 0 || port == m_announcedPort) return;
  if (m_announcedPort != 0) {
    WriteLog(llmLxSystemEvents, "LxControllerStateReaderWriterInst::GetUDPStats() class: " + DescribeClient() +
                                    ", UDP port change old port: " + std::to_string(m_announcedPort));
  } else {
    WriteLog(llmLxSystemEvents, "LxControllerStateReaderWriterInst::GetUDPStats() client: " + DescribeClient());
  }
  // Stored only after the log lines above, which need the old value.
  m_announcedPort = port;
  m_connector.SendClientName(BuildClientNameXml(port, m_clientName));
}

// ---- reader/writer ----------------------------------------------------------------------------

void LxInstanceSemaphore::lock() {
  std::unique_lock lock(m_lock);
  m_released.wait(lock, [this] { return !m_held; });
  m_held = true;
}

// False on timeout, with nothing held, so the caller must not unlock.
bool LxInstanceSemaphore::try_lock_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  if (!m_released.wait_for(lock, timeout, [this] { return !m_held; })) return false;
  m_held = true;
  return true;
}

void LxInstanceSemaphore::unlock() {
  {
    std::lock_guard lock(m_lock);
    m_held = false;
  }
  // Notified outside the mutex, so the woken thread need not wait for it. One waiter is enough, as
  // only one can take the semaphore.
  m_released.notify_one();
}

LxControllerStateReaderWriter::LxControllerStateReaderWriter() : LxControllerStateReaderWriter("Unknown") {}

LxControllerStateReaderWriter::LxControllerStateReaderWriter(const std::string& clientName)
    : LxControllerStateReaderWriter(clientName, FirstPoll::kAfterStartDelay) {}

LxControllerStateReaderWriter::LxControllerStateReaderWriter(const std::string& clientName, FirstPoll firstPoll)
    : m_clientName(clientName), m_log(std::make_unique<CLocalLogFile2>(false)), m_startMs(SteadyMs()),
      m_firstPoll(firstPoll) {
  m_log->SetFileName(GetSystemPath(kLxPathLogs, IsPredecessorProduct()) + "LxCrtlState.log");
  m_log->SetLogMode(llmLxAllEvents);
  m_log->Open();
  // The log is open by now because the instance writes to it, and the instance exists before the
  // thread that polls with it.
  m_instance = std::make_unique<LxControllerStateReaderWriterInst>(m_log.get(), m_clientName);
  m_watchdog = std::thread([this] { WatchdogThread(); });
}

LxControllerStateReaderWriter::~LxControllerStateReaderWriter() {
  m_running.store(false);
  {
    // The empty locked block keeps the wake-up from being lost: a thread that has just seen
    // m_running true is either already waiting or has not yet taken the lock and will see false.
    std::lock_guard lock(m_wakeLock);
  }
  m_wake.notify_all();
  if (m_watchdog.joinable()) m_watchdog.join();
  WriteLog(llmLxSystemEvents, "LxControllerStateReaderWriter::WatchdogThread Shutdown Success: 0");
  m_log->Close(false);
}

void LxControllerStateReaderWriter::WriteLog(LxLocalLogMode level, const std::string& message) {
  m_log->WriteEntry(level, "", message);
}

std::string LxControllerStateReaderWriter::Identity() const { return Hex(this); }

// The returned lock may be empty, so callers must check owns_lock() before they touch m_instance.
// The wait can block a caller for the full 5 seconds.
std::unique_lock<LxInstanceSemaphore> LxControllerStateReaderWriter::LockInstance(const char* operation) {
  std::unique_lock lock(m_semObjectDeleted, kLockWait);
  if (!lock.owns_lock()) {
    // Going on without the lock would let two requests share one socket; the operation gives
    // its failure answer instead.
    WriteLog(llmLxErrors, std::string("Instance busy for 5000 ms in method: ") + operation + "(); request not sent.");
  }
  return lock;
}

// Both copies of the name change: the instance uses its own now, and the watchdog passes
// m_clientName to the next instance. The service hears the new name only with the next port
// announcement.
void LxControllerStateReaderWriter::AppendClientId(std::int32_t id) {
  std::lock_guard lock(m_semObjectDeleted);
  m_clientName += ", ID: " + std::to_string(id);
  m_instance->SetClientName(m_clientName);
}

std::string LxControllerStateReaderWriter::DescribeClient() {
  std::lock_guard lock(m_semObjectDeleted);
  return m_instance->DescribeClient();
}

bool LxControllerStateReaderWriter::GetControllerActive() { return GetControllerRole().value_or(false); }

// nullopt stands only for "never answered". After an active answer at 20000 ms the role reads true
// up to 30000 ms and false from 30001 ms, not nullopt.
std::optional<bool> LxControllerStateReaderWriter::GetControllerRole() {
  if (!m_answered.load()) return std::nullopt;
  const std::int64_t silentMs = SteadyMs() - m_answerTimeMs.load();
  return silentMs <= kSilenceHeld.count() && m_active.load();
}

// The limit counts from construction, not from this call: with a limit of 2000 ms, a call made
// 1500 ms after construction waits at most 500 ms. Destruction ends the wait too.
void LxControllerStateReaderWriter::WaitForFirstAnswer(std::chrono::milliseconds limit) {
  if (m_answered.load()) return;
  const auto waited = std::chrono::milliseconds(SteadyMs() - m_startMs);
  if (waited >= limit) return;
  std::unique_lock lock(m_wakeLock);
  m_wake.wait_for(lock, limit - waited, [this] { return m_answered.load() || !m_running.load(); });
}

// Role and time are stored before m_answered, so a reader that sees the flag set finds a real
// answer behind it.
void LxControllerStateReaderWriter::TakeAnswer(std::uint32_t state) {
  if (state != kActive && state != kNotActive) return;
  m_active.store(state == kActive);
  m_answerTimeMs.store(SteadyMs());
  if (m_answered.load()) return;
  {
    // Under the lock, so that a waiter between its look at the flag and its wait hears it.
    std::lock_guard lock(m_wakeLock);
    m_answered.store(true);
  }
  m_wake.notify_all();
}

void LxControllerStateReaderWriter::SetRoleListener(std::function<void(bool active)> listener) {
  m_listener.Set(std::move(listener));
}

// Runs after each poll round, answered or not, because only this look notices that the silence has
// outlasted kSilenceHeld. m_toldActive starts false, so a first "not active" answer calls no one.
// A slow listener delays the next poll.
void LxControllerStateReaderWriter::TellRoleChange() {
  const bool active = GetControllerActive();
  if (active == m_toldActive) return;
  m_toldActive = active;
  m_listener(active);
}

void LxControllerStateReaderWriter::PostSystemFault(const LxControllerFault& fault) {
  const auto lock = LockInstance("PostSystemFault");
  if (lock.owns_lock()) m_instance->SendFault(fault, true);
}

void LxControllerStateReaderWriter::ClearSystemFault(const LxControllerFault& fault) {
  const auto lock = LockInstance("ClearSystemFault");
  if (lock.owns_lock()) m_instance->SendFault(fault, false);
}

bool LxControllerStateReaderWriter::QueryControllerHealthyState() {
  const auto lock = LockInstance("QueryControllerHealthyState");
  if (!lock.owns_lock()) return false;
  WriteLog(llmLxDebug, "QueryControllerHealthyState() called by client: " + m_instance->DescribeClient());
  return m_instance->RefreshHealthyState();
}

bool LxControllerStateReaderWriter::QueryControllerState(const std::string& address, bool& active, bool& healthy) {
  // Cleared before the lock is tried, so a caller that finds the instance busy reads false for
  // both.
  active = healthy = false;
  const auto lock = LockInstance("QueryControllerState");
  if (!lock.owns_lock()) return false;
  WriteLog(llmLxDebug, "QueryControllerState(wstring, bool, bool) called by client: " + m_instance->DescribeClient());
  m_instance->QueryControllerState(address, active, healthy);
  return false;
}

bool LxControllerStateReaderWriter::QueryVerboseControllerStatus(const std::string& address, Bytes& reply) {
  const auto lock = LockInstance("QueryVerboseControllerStatus");
  if (!lock.owns_lock()) return false;
  WriteLog(llmLxDebug, "QueryVerboseControllerStatus() called by client: " + m_instance->DescribeClient());
  return m_instance->QueryVerbose(address, reply);
}

// The first answer notifies the same condition variable, but the predicate looks only at
// m_running, so that does not cut a sleep short.
bool LxControllerStateReaderWriter::SleepWhileRunning(std::chrono::milliseconds duration) {
  std::unique_lock lock(m_wakeLock);
  return !m_wake.wait_for(lock, duration, [this] { return !m_running.load(); });
}

void LxControllerStateReaderWriter::WatchdogThread() {
  WriteLog(llmLxSystemEvents, "LxControllerStateReaderWriter::WatchdogThread Started, address " + Identity() +
                                  " using instance: " + DescribeClient());
  // 1000 + 500 = 1500 ms. The result can be ignored because the loop condition checks m_running
  // before the first poll.
  if (m_firstPoll == FirstPoll::kAfterStartDelay) SleepWhileRunning(kFirstPollDelay + kPollPeriod);
  for (bool first = true; m_running.load() && (first || SleepWhileRunning(kPollPeriod)); first = false) {
    m_ProgressState.store(kIdle);
    {
      // Released before the answer is passed on, so the listener runs without the semaphore and
      // may itself post faults or send queries through this object.
      const auto lock = LockInstance("PollControllerActive");
      if (lock.owns_lock()) m_ProgressState.store(m_instance->PollControllerActive());
    }
    const std::uint32_t state = m_ProgressState.load();
    TakeAnswer(state);
    TellRoleChange();
    // kIdle is passed over as well: a busy instance was not polled, which says nothing against its
    // socket.
    if (state == kIdle || state == kActive || state == kNotActive) continue;
    std::string stateText;
    switch (state) {
      case kInitiated: stateText = " request initiated "; break;
      case kSent: stateText = " request sent  "; break;
      case kNoAnswer: stateText = " request sent but error received "; break;
      default: stateText = " undefined value for m_ProgressState: " + std::to_string(state) + " "; break;
    }
    // Held to the end of this round, so no caller can be using the instance while it is replaced;
    // it is released before the next sleep.
    std::unique_lock lock(m_semObjectDeleted, kLockWait);
    const std::string instanceText = lock.owns_lock() ? m_instance->DescribeClient() : "(instance busy)";
    WriteLog(llmLxErrors, "pLxControllerStateReaderWriter " + Identity() + " using: " + instanceText +
                              ", stuck in state: " + stateText + ". Restarting.");
    if (!lock.owns_lock()) {
      WriteLog(llmLxErrors, "m_semObjectDeleted WaitForSingleObject return value: WAIT_TIMEOUT");
      continue;
    }
    WriteLog(llmLxWarnings, "mp_oLxControllerStateReaderWriterInstance " + m_instance->Identity() + " being deleted.");
    // The new instance is built before the old one is destroyed, so their logged addresses differ.
    // It has announced no port yet and therefore sends the client name again once its socket is
    // open.
    m_instance = std::make_unique<LxControllerStateReaderWriterInst>(m_log.get(), m_clientName);
    WriteLog(llmLxWarnings,
             "mp_oLxControllerStateReaderWriterInstance: " + m_instance->DescribeClient() + ", being started.");
  }
  // Waits without a limit for an operation still under way before the instance goes.
  std::lock_guard lock(m_semObjectDeleted);
  m_instance.reset();
}
