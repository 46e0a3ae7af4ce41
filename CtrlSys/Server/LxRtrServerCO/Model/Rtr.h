// One router of the router server: its state, its own log, its physical levels, its control
// points through the control point manager, its command queue, the background thread that
// executes the queued commands and polls the router, and with two control points a thread that
// exercises the standby one. How the router is polled is up to the three capability classes
// (RtrPolling.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "Platform/Sys/SyncObjects.h"
#include "RtrCmdQueue.h"
#include "RtrControlPtMgr.h"
#include "RtrLvlConfig.h"
#include "RtrState.h"
#include "Utilities/Log/LogFileManager2.h"

class CRtrPhysLvl;
class IRtrControllerState;
class CDeviceLookup;
class CRtrChangeSink;

// What the router's status queries report of it and its control points.
struct RtrObjStatus {
  bool muted = false, active = false, online = false;
  LxComponentRunTimeRole runTimeRole = rtrLxStandby;
  LxComponentHealthState health = chsLxUninitialized;
  LxErrSeverity severity = nesLxCritical;
  std::int32_t numCtlPts = 0, numCtlPtsOnline = 0;
  CRtrControlPtMgr::CtlPtStatus primary, secondary;
  bool activeCtlPtOnline = false, standbyCtlPtOnline = false;
};

class CRtr : public IRtrStateOwner {
 public:
  // The background thread is waited for this long at shutdown.
  static constexpr std::uint32_t kBackgroundStopMs = 2000;
  static constexpr std::int32_t kInitialStandbyPollMs = 30000;
  // How long the background thread waits at its start for the controller's role, so that its
  // first round takes the role the controller has instead of standby for want of an answer.
  static constexpr std::chrono::milliseconds kFirstRoleWait{1000};

  // `controllerState` null: the router makes its own link to the controller-state service.
  CRtr(std::int32_t routerId, IUnknown* database, IRtrControllerState* controllerState = nullptr);
  ~CRtr() override;
  CRtr(const CRtr&) = delete;
  CRtr& operator=(const CRtr&) = delete;

  void SetPrimaryControlPoint(CRtrControlPt* controlPoint);
  void SetSecondaryControlPoint(CRtrControlPt* controlPoint);

  // Reads the router and its levels from the database, then starts the router.
  LxStatus Initialize(IUnknown* database, CRtrChangeSink* sink, CDeviceLookup* lookup,
                      std::map<std::int32_t, CRtrPhysLvl*>* serverLevels);
  // The same from configurations read elsewhere (level ID, configuration).
  LxStatus InitializeFromConfig(const std::string& name, const std::vector<std::pair<std::int32_t, RtrLvlConfig>>& levels,
                                CRtrChangeSink* sink, CDeviceLookup* lookup,
                                std::map<std::int32_t, CRtrPhysLvl*>* serverLevels);
  void ShutdownPendingNotify();
  void StartShutdown();
  void Shutdown();

  std::int32_t GetRtrID() const { return m_state.GetRtrID(); }
  const std::string& GetName() const { return m_name; }
  CRtrState& State() { return m_state; }
  CRtrCmdQueue& Queue() { return m_queue; }
  CRtrControlPtMgr& ControlPtMgr() { return m_manager; }
  CLogFileManager2& Log() { return m_log; }
  std::int32_t GetProtocol() const { return m_protocol; }

  std::vector<std::int32_t> GetPhysLvlIDs() const;
  CRtrPhysLvl* GetPhysLvlByID(std::int32_t id) const;
  CRtrPhysLvl* GetPhysLvlByNumber(std::int32_t number) const;
  std::int32_t GetPhysLvlIDByNumber(std::int32_t number) const;
  LxStatus GetAllPhysLvlInfo(std::vector<LxPhysLvlInfo3>& infos, std::vector<std::string>& names) const;
  void GetHealthStatus(LxComponentHealthState& health, LxErrSeverity& severity, std::string& text) const;
  LxStatus GetRtrObjStatus(RtrObjStatus& status) const;
  // Made active or standby through the server: a router that becomes active tells its whole state.
  LxStatus SetRtrActive(bool active);
  LxStatus SetOutputChop(LxTakeMode mode, std::int32_t user, std::int32_t levelNumber, std::int32_t firstInput,
                         std::int32_t secondInput, std::int32_t output, std::int32_t interval);
  void NotifyAll() override;
  // Called after every command and poll: 0 online, 28 offline (counted while active).
  void SetOnlineState(LxStatus status, bool force);
  void LogWithRtrID(LxLocalLogMode level, const std::string& text);

  bool IsBackgroundRunning() const { return m_backgroundRunning; }
  bool InitialSweepDone() const { return m_initialSweep; }

 protected:
  virtual LxStatus PerformBackgroundStatus() = 0;
  virtual LxStatus PerformStbyBackgroundStatus() = 0;
  virtual LxStatus PerformGetStateOfAllLevels() = 0;
  // What a capability class adds once the levels exist.
  virtual void OnLevelsReady() {}
  LxStatus PerformBackgroundRouterCommunications();
  LxStatus RunBackgroundThread();

  const std::vector<std::unique_ptr<CRtrPhysLvl>>& Levels() const { return m_levels; }
  void SetInitialSweep(bool done) { m_initialSweep = done; }
  bool WaitForStop(std::uint32_t milliseconds) { return m_stop.Wait(milliseconds); }
  IRtrControllerState& ControllerState() { return *m_controllerState; }

 private:
  void InitLogFile(IUnknown* database);
  // The level class of a signal type.
  std::unique_ptr<CRtrPhysLvl> MakeLevel(std::int32_t levelId, std::int32_t signalType);
  LxStatus AddLevel(std::unique_ptr<CRtrPhysLvl> level, std::map<std::int32_t, CRtrPhysLvl*>* serverLevels,
                    CDeviceLookup* lookup);
  LxStatus Start();
  // Whether the background thread's next poll is due; only that thread reads or sets it.
  bool PollIsDue() const;
  void DrainCommands(LxStatus& lastStatus);
  void PollOnce(LxStatus& lastStatus, std::uint32_t interval, std::uint32_t partner);
  // Takes the controller's role; a router that becomes active tells its subscribers its whole
  // state (`everything`) or the changes its ports withheld while it was standby.
  void TakeRole(bool active, bool everything);
  // The poll at the thread's start, before the router takes the controller's role.
  void FirstPoll(LxStatus& lastStatus, std::uint32_t partner);
  bool StandbyMayPoll(std::uint32_t partner);
  // A poll; its status in `lastStatus` (`after` ends the line of an exception).
  void Poll(LxStatus& lastStatus, const char* after);
  // The standby's plug-in of a shared line answered "not active": it kept off the line.
  bool IsStandbyKeptOffTheLine(LxStatus status) const;
  void StandbyPollLoop();
  void StopThread(std::thread& thread, lx::Event& exited, std::uint32_t milliseconds, const std::string& name);

  std::string m_name;
  std::unique_ptr<IRtrControllerState> m_ownControllerState;
  IRtrControllerState* m_controllerState;
  CLogFileManager2 m_log;
  CRtrState m_state;
  std::vector<std::unique_ptr<CRtrPhysLvl>> m_levels;
  std::map<std::int32_t, CRtrPhysLvl*> m_levelsById;
  std::map<std::int32_t, CRtrPhysLvl*> m_levelsByNumber;
  CRtrControlPtMgr m_manager;
  std::atomic<bool> m_backgroundRunning{false};
  lx::Event m_stop{true, false};
  std::atomic<bool> m_initialSweep{false};
  std::chrono::steady_clock::time_point m_nextPoll{};
  CRtrCmdQueue m_queue;
  std::thread m_background;
  lx::Event m_backgroundExited{true, false};
  std::thread m_standby;
  std::atomic<bool> m_standbyRunning{false};
  lx::Event m_standbyExited{true, false};
  std::atomic<std::int32_t> m_standbyPollInterval{kInitialStandbyPollMs};
  std::string m_idText;
  std::atomic<std::int32_t> m_protocol{lxrpVirtual};
};
