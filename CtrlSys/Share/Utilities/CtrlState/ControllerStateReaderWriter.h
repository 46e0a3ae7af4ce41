// The client through which every server process asks its own host's controller-state service
// whether this controller is active and healthy, posts and clears faults there, and asks any
// controller's service by address. A watchdog thread refreshes the active answer every 500 ms,
// the first time 1.5 s after the start, or at once for a client made to ask at once. A service that stops answering (its agent being restarted) does not
// change the role: the last answer holds for kSilenceHeld, and only then does the controller
// read as not active.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Interfaces/LxTypes.h"
#include "Platform/Sys/ReplaceableCallback.h"
#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/ClientRequestStats.h"
#include "Utilities/CtrlState/ControllerFault.h"

class CLocalLogFile2;

class LxControllerStateReaderWriterInst {
 public:
  LxControllerStateReaderWriterInst(CLocalLogFile2* log, std::string clientName);
  virtual ~LxControllerStateReaderWriterInst();

  // "Address: <identity>[, Class: <name>][, Port: <announced port>]".
  std::string DescribeClient() const;
  std::string Identity() const;
  void SetClientName(std::string name) { m_clientName = std::move(name); }

  // The watchdog's request: plain status query to this host; returns the progress state
  // (3 active, 4 not active, 5 no answer).
  std::uint32_t PollControllerActive();
  // Health of this host's service, refreshed at most every 500 ms and changed only after three
  // differing answers in a row.
  bool RefreshHealthyState();
  // Role and health of the controller at the address, each address cached for 1000 ms.
  void QueryControllerState(const std::string& address, bool& active, bool& healthy);
  bool QueryVerbose(const std::string& address, lx::ctrlstatus::Bytes& reply);
  // Posts (or clears) the fault at this host's service, its texts cut to fit one datagram.
  void SendFault(const LxControllerFault& fault, bool post);

 private:
  void ControllerState(const bool* active, const bool* healthy);
  void GetUDPStats();
  void WriteLog(LxLocalLogMode level, const std::string& message);

  LxControllerClientRequestStats m_stats;
  LxControllerStateUDPClientConnector m_connector;
  CLocalLogFile2* m_log;
  std::string m_clientName;
  std::uint16_t m_announcedPort = 0;
  std::atomic<bool> m_active{false};
  bool m_healthy = false;
};

// A binary semaphore with a timed wait, built on a mutex and a condition variable so that its
// hand-overs are visible to thread checkers. Usable with std::unique_lock and std::lock_guard.
class LxInstanceSemaphore {
 public:
  void lock();
  bool try_lock_for(std::chrono::milliseconds timeout);
  void unlock();

 private:
  std::mutex m_lock;
  std::condition_variable m_released;
  bool m_held = false;
};

class LxControllerStateReaderWriter {
 public:
  LxControllerStateReaderWriter();
  explicit LxControllerStateReaderWriter(const std::string& clientName);
  // When the watchdog first asks: after the start delay (the components whose start follows the
  // role later), or at once (a server that answers its clients by the role from its start).
  enum class FirstPoll { kAfterStartDelay, kAtOnce };
  LxControllerStateReaderWriter(const std::string& clientName, FirstPoll firstPoll);
  ~LxControllerStateReaderWriter();
  LxControllerStateReaderWriter(const LxControllerStateReaderWriter&) = delete;
  LxControllerStateReaderWriter& operator=(const LxControllerStateReaderWriter&) = delete;

  // How long the last answer of this host's service holds while it answers no more.
  static constexpr std::chrono::milliseconds kSilenceHeld{10000};

  void AppendClientId(std::int32_t id);
  // The role this host's service last gave; false before its first answer and once it has been
  // silent longer than kSilenceHeld.
  bool GetControllerActive();
  // The same, but nullopt while the service has not answered yet: a caller that must not take
  // "not known yet" for a change of role (the master) waits for the first answer.
  std::optional<bool> GetControllerRole();
  // Waits for the service's first answer, at most until `limit` has passed since this
  // reader/writer was made: a server that must not answer "not active" only because its first
  // poll has not come back yet calls it before it reads the role. Returns at once after the first
  // answer, and once that time is past.
  void WaitForFirstAnswer(std::chrono::milliseconds limit);
  // Called on the watchdog's thread as soon as the role GetControllerActive reads changes (the
  // first active answer, a new answer, a silence past kSilenceHeld), so that a server that serves
  // only while active starts then, not at its own next look. Setting another (or none) waits for a
  // call under way; a listener must not set one itself, and hears only the changes after it was set.
  void SetRoleListener(std::function<void(bool active)> listener);
  void PostSystemFault(const LxControllerFault& fault);
  void ClearSystemFault(const LxControllerFault& fault);
  bool QueryControllerHealthyState();
  // Always false; the outs carry the answer.
  bool QueryControllerState(const std::string& address, bool& active, bool& healthy);
  bool QueryVerboseControllerStatus(const std::string& address, lx::ctrlstatus::Bytes& reply);

  const std::string& GetClientName() const { return m_clientName; }
  std::string DescribeClient();

 private:
  // Holds the instance for one operation; false when it could not be had within 5000 ms.
  std::unique_lock<LxInstanceSemaphore> LockInstance(const char* operation);
  void WatchdogThread();
  // Keeps a poll's answer (active or not); no answer changes nothing.
  void TakeAnswer(std::uint32_t state);
  // Tells the listener when the role read is no longer the one it was last told.
  void TellRoleChange();
  // Sleeps, returning false as soon as the reader/writer is being destroyed.
  bool SleepWhileRunning(std::chrono::milliseconds duration);
  void WriteLog(LxLocalLogMode level, const std::string& message);
  std::string Identity() const;

  std::string m_clientName;
  std::unique_ptr<CLocalLogFile2> m_log;
  std::unique_ptr<LxControllerStateReaderWriterInst> m_instance;
  LxInstanceSemaphore m_semObjectDeleted;
  std::atomic<bool> m_running{true};
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  std::atomic<std::uint32_t> m_ProgressState{0};
  // The service's last answer and when it came (steady clock, ms); only the watchdog writes them.
  std::atomic<bool> m_answered{false};
  std::atomic<bool> m_active{false};
  std::atomic<std::int64_t> m_answerTimeMs{0};
  const std::int64_t m_startMs;  // steady clock, ms
  const FirstPoll m_firstPoll;
  lx::ReplaceableCallback<bool> m_listener;
  bool m_toldActive = false;             // the watchdog's
  std::thread m_watchdog;
};
