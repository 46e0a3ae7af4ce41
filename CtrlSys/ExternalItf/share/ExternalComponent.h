// CLxExternalComponent: what the component objects of the external interfaces (Probel, ES-Bus)
// share. The master creates one object per configured application; the object answers the
// component interfaces, serves as its engine's router interface (bound to the distributor) and
// as the sink of that engine's router-port registrations, and ends the server process when the
// last object is shut down. The interface's own class reads its rows, builds its engine and hands
// it over; a failed start answers the failure and keeps nothing running.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ArdoRouterInterface.h"
#include "Interfaces/LxExternalItf.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Log/LogFileManager2.h"

class CLxExternalComponent
    : public ILxComponent2Impl<CLxExternalComponent, ILxRtrPortNotifySink4Itf, ILxMajorComponentItf, ILxExternal>,
      public CArdoRouterInterface {
 public:
  ~CLxExternalComponent() override;

  // The program's end: waits for the tear-downs that shut-downs started, which may still be
  // letting go of their objects, so that none runs on after main.
  static void JoinTearDowns();

  // ILxMajorComponentItf (Initialize is the interface's own). Shutdown starts the tear-down on
  // a thread of its own, once.
  HRESULT Shutdown() override;
  HRESULT ShutdownPendingNotify() override { return S_OK; }

  // ILxExternal
  HRESULT GetControlPointParameters(std::string* pbsParameters) override;

  // ILxRtrPortNotifySink4Itf
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override;

 protected:
  // The application's row of the App table.
  struct AppRow {
    bool found = false;
    std::int32_t controlPoint = 0;
    std::int32_t type = -1;
    std::string params;
  };

  explicit CLxExternalComponent(const char* componentName);

  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

  // Reads the application's row (its run priority and log mode take effect at once); false when
  // the query failed.
  bool ReadAppRow(IUnknown* poLxData, std::int32_t appId, AppRow* row);
  // Reads the control point's setup text (empty without a row); false when the query failed.
  bool ReadControlPointRow(IUnknown* poLxData, std::int32_t controlPoint);
  // Creates and loads the local database object the router interface reads.
  HRESULT UseLocalDB();
  // What the component reports: marginal while it runs with its change registrations lost.
  LxComponentHealthState Health() const;
  // The engine runs: the object is initialised and listed in the process object.
  void MarkInitialised(std::int32_t appId);
  // Stops and drops the engine.
  void StopEngine();
  // Stops the engine and drops every binding; the last object's tear-down ends the server.
  void TearDown();

  CLogFileManager2 m_logFile;
  std::mutex m_lifeLock;  // Initialize and tear-down
  std::unique_ptr<CGenericExternalProtocol> m_engine;
  std::atomic<LxComponentHealthState> m_health{chsLxUninitialized};
  std::atomic<std::int32_t> m_appId{0};
  std::string m_setupText;
  bool m_tornDown = false;

 private:
  bool m_tearDownStarted = false;  // under m_lifeLock
};
