// One component the master manages on its controller: its type, application ID, process ID and
// the two interface pointers to it, and the history of what the master last did or saw. The host
// representation's rounds check it (attach to a running process, start it, initialise it); its
// shut-down and the agent's process notifications (rogue, gone) change it.
//
// The round thread and the threads that deliver the agent's notifications meet here: the fields
// are guarded by the representation's lock, and a call into the component is made on a copy of
// its pointer taken under the lock, so a notification that drops the pointers never frees one
// that a call is using.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "AgentRep.h"
#include "Interfaces/LxCommon.h"
#include "Platform/Sys/SyncObjects.h"
#include "StartPermissions.h"
#include "StartRetry.h"

class CLogFileManager2;

namespace lx::master {

enum ComponentHistory : std::int32_t {
  kHistoryNew = 0,
  kHistoryNotFound = 1,
  kHistoryStarting = 3,
  kHistoryInitializing = 4,
  kHistoryAttached = 5,
  kHistoryStarted = 6,
  kHistoryShutdownPending = 7,
  kHistoryShuttingDown = 8,
  kHistoryShutDown = 9,
  kHistoryRogue = 10,
  kHistoryKilled = 11,
  kHistoryDisappeared = 12,
};

struct ComponentDescription {
  std::int32_t appId = 0;
  std::int32_t processId = 0;
  CLSID clsid{};
  ComponentHistory history = kHistoryNew;
};

// What every representation is given by the host representation (none of it owned).
struct ComponentRepContext {
  CLxAgentRep* agent = nullptr;
  CLogFileManager2* log = nullptr;
  const StartPermissions* permissions = nullptr;
  Event* wakeUp = nullptr;  // the host representation's: waits end early when it is set
};

class CComponentRep {
 public:
  CComponentRep(const ComponentRepContext& context, std::int32_t type, bool attachCountsAsStarted,
                std::int32_t appId);
  virtual ~CComponentRep();
  CComponentRep(const CComponentRep&) = delete;
  CComponentRep& operator=(const CComponentRep&) = delete;

  virtual bool IsApp() const { return false; }
  virtual bool IsMasterRep() const { return false; }
  std::int32_t Type() const { return m_type; }

  // One round's check: asks a live component for its data (initialising one that reports itself
  // uninitialised), else looks for its process and attaches to it or starts it. The process ID.
  std::int32_t CheckLiveComponent();
  // Shuts the component down; requested: a deliberate shut-down that keeps it down.
  virtual bool CommenceShutdown(bool requested);
  void NotifyOfPendingShutdown();
  // At the stop, once the bus's activation of the components is held and the starts requested
  // before are through: takes the component's copy that runs though the representation holds
  // none of it (the bus started it for a client's call after the process it held had ended), so
  // that the stop asks it to shut down too. Nothing for an application: a creation reaches its
  // process, but not the object its start made.
  virtual void TakeCopyStartedForAClient() {}
  // The agent said the process is rogue or gone.
  void OnProcessState(LxProcessStatus status);
  // Kills the process when it is rogue; true when it tried.
  bool KillIfRogue();
  ComponentDescription GetDescription() const;
  // The health the component gave at the last round's look; uninitialised until it answered and
  // once its pointers were dropped.
  LxComponentHealthState ReportedHealth() const;
  // The component's ILxComponent3Itf, when the representation holds it.
  ComPtr<ILxComponent3Itf> ComponentItf() const;

  // The line's tag: " (type <name>[,proc#<pid>] <suffix>)".
  std::string Tag() const;

 protected:
  virtual bool IsOkToRunType() const = 0;
  virtual HRESULT AttachToRunningProcess(std::int32_t processId) = 0;
  virtual std::string DescriptionSuffix() const { return ""; }
  // Each false answer below puts the reason in *why.
  virtual bool StartComponent(std::string* why);
  virtual bool IsOkToStart(bool* bePatient);

  bool TryToStartComponent(bool* bePatient, bool* alreadyStarting);
  bool CoCreate(std::string* why);
  bool InitializeComponent(std::string* why);
  // Takes the pointers of an attached component, with its process ID.
  void SetAttached(ComPtr<ILxComponent3Itf> component, ComPtr<ILxMajorComponentItf> major, std::int32_t processId);
  void DropPointers();
  void WaitOnWakeUp(std::chrono::milliseconds time);

  void Log(LxLocalLogMode level, const std::string& text) const;
  // `text` logged unless it is the refusal told last (m_startRefusalTold).
  void LogStartRefusal(LxLocalLogMode level, const std::string& text);
  void LogValue(LxLocalLogMode level, const std::string& text, long long value) const;
  void LogHresult(LxLocalLogMode level, HRESULT hr, const std::string& text) const;

  ComponentRepContext m_context;
  const std::int32_t m_type;
  const std::int32_t m_appId;
  bool m_attachCountsAsStarted;  // used by the round thread only

  mutable std::mutex m_lock;  // the fields below
  std::int32_t m_processId = 0;
  ComponentHistory m_history = kHistoryNew;
  LxComponentHealthState m_reportedHealth = chsLxUninitialized;
  ComPtr<ILxMajorComponentItf> m_major;
  ComPtr<ILxComponent3Itf> m_component;
  bool m_starting = false;
  bool m_busy = false;
  bool m_toldNotFound = false;  // "No running process" told since a process was last found
  // Why the last round did not start it, told once until the reason changes, it may start, or
  // a process of its type is found: the rounds ask at every round, every 5 ms during the start-up.
  std::string m_startRefusalTold;
  StartRetry m_retry;

 private:
  void FindOrStartProcess();
  // A start, or the initialisation of a running component, failed or succeeded: the pause before
  // the next try, and the lines that tell of a series of failures.
  void OnStartFailed(const std::string& why);
  void OnStarted();
  bool IsWaitingToRetry() const;
  bool IsOurDyingOrDead(std::int32_t processId);
};

// A component configured by a row of the App table (the external interfaces).
class CComponentRepApp final : public CComponentRep {
 public:
  CComponentRepApp(const ComponentRepContext& context, std::int32_t type, std::int32_t appId)
      : CComponentRep(context, type, false, appId) {}
  bool IsApp() const override { return true; }

 protected:
  bool IsOkToRunType() const override;
  HRESULT AttachToRunningProcess(std::int32_t processId) override;
  std::string DescriptionSuffix() const override { return " of AppID " + std::to_string(m_appId); }
};

// A component every controller has (router server, database server, distributor, panel server).
class CComponentRepImplicit : public CComponentRep {
 public:
  CComponentRepImplicit(const ComponentRepContext& context, std::int32_t type, bool attachCountsAsStarted)
      : CComponentRep(context, type, attachCountsAsStarted, 0) {}
  void TakeCopyStartedForAClient() override;

 protected:
  bool IsOkToRunType() const override;
  HRESULT AttachToRunningProcess(std::int32_t processId) override;
  // After the attach created the component's object itself (no process had registered one).
  virtual void AfterCreatedOnAttach() {}
};

// The master itself: attaches to its own object and registers it with its process object.
class CComponentRepLxMaster final : public CComponentRepImplicit {
 public:
  explicit CComponentRepLxMaster(const ComponentRepContext& context);
  ~CComponentRepLxMaster() override;
  bool IsMasterRep() const override { return true; }
  bool CommenceShutdown(bool) override { return true; }
  void TakeCopyStartedForAClient() override {}

 protected:
  bool IsOkToRunType() const override { return true; }
  bool IsOkToStart(bool*) override { return true; }
  bool StartComponent(std::string*) override { return true; }
  void AfterCreatedOnAttach() override;

 private:
  ComPtr<ILxComponent3Itf> m_registered;  // what it added to this process's components
};

}  // namespace lx::master
