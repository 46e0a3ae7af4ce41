// CLxPanelServer: the class LxPanelServer. Every client gets an object of its own; all of them
// front the one panel server of the process (CPanelServer), which the first successful
// Initialize starts and Shutdown, or the program's end, takes down before main returns.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Interfaces/LxCPServer.h"
#include "PanelServer.h"
#include "PanelServerPort.h"
#include "Platform/Service/ServingMark.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

// The controller-state service of this host, as the panel server asks it: from the start, so
// that panels are answered as soon as this controller is active.
class CControllerStateLink final : public IControllerState {
 public:
  CControllerStateLink() : m_link("LxCPServer", LxControllerStateReaderWriter::FirstPoll::kAtOnce) {}
  bool IsActive() override { return m_link.GetControllerActive(); }
  // Called as soon as the role IsActive reads changes (LxControllerStateReaderWriter::SetRoleListener).
  void SetRoleListener(std::function<void(bool active)> listener) { m_link.SetRoleListener(std::move(listener)); }
  void PostDroppedPanel(std::int32_t panelId) override;
  void ClearDroppedPanel(std::int32_t panelId) override;

 private:
  LxControllerStateReaderWriter m_link;
};

PanelModelRegistry& RegisteredPanelModels();

// What the process holds for its one panel server. It is marked as serving its panels
// (Platform/Service/ServingMark.h) while the server runs and this controller is active.
struct PanelServerProcess {
  PanelServerProcess();
  ~PanelServerProcess();
  PanelServerProcess(const PanelServerProcess&) = delete;
  PanelServerProcess& operator=(const PanelServerProcess&) = delete;

  // Runs `start` (the server's and its port's start) unless the process has stopped; sLxShuttingDown
  // once it has. A stop waits for a start under way, so that nothing is started after it.
  LxStatus StartUnlessStopped(const std::function<LxStatus()>& start);
  // Stops the LXEP port and the server, logs the exit and closes the log, letting go of the log
  // file server; once, by whichever end comes first.
  void Stop();
  // The mark, as the server and the role are now.
  void TellServing();
  // The shut-down: on a thread of its own, stops and then ends the process. A second one, or one
  // asked for once the program's end has begun, starts nothing.
  void BeginShutdown();
  // The program's end, once it is told to quit: waits for the shut-down's thread, or stops
  // itself when no shut-down came (a signal, the bus gone), so that no thread of the panel
  // server outlives main and the statics it uses.
  void End();

  CLogFileManager2 log;
  CControllerStateLink controller;
  CPanelServer server{log, controller, RegisteredPanelModels()};
  std::unique_ptr<CLxepIOCPServer> port;
  std::atomic<LxComponentHealthState> health{chsLxUninitialized};
  lx::ServingMark serving{"LxCPServer"};

 private:
  std::mutex m_lifeLock;  // a start and the stop, one at a time
  bool m_stopped = false;  // under m_lifeLock
  std::mutex m_shutdownLock;
  std::thread m_shutdown;  // joined at the program's end
  bool m_ending = false;   // the program's end has begun: no shut-down thread is started
};
PanelServerProcess& ThePanelServer();

}  // namespace lx::panel

class CLxPanelServer final
    : public ILxComponent2Impl<CLxPanelServer, ILxMajorComponentItf, ILxPanelServer3Itf> {
 public:
  CLxPanelServer();

  // ILxMajorComponentItf
  HRESULT Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) override;
  HRESULT Shutdown() override;
  HRESULT ShutdownPendingNotify() override;

  // ILxPanelServer3Itf
  HRESULT ShutdownPanel(std::int32_t nPanelAD) override;
  HRESULT GetPanelData(std::int32_t* plAppID, std::string* pbsHostName, std::int32_t* pNumPanels,
                       std::vector<LxPanelData3>* ppPanelData) override;
  HRESULT UpdatePanel(std::int32_t lPanelID, std::int32_t lFTPServerIP, std::int32_t lProcessorID,
                      std::int32_t lSoftwareID, const std::string& tbsFilePath, const std::string& tbsUserName,
                      const std::string& tbsPassword) override;
  HRESULT GetServerCOMParams(std::int32_t* plCOMPort, std::int32_t* plIPAddress) override;
  HRESULT ChangePanelID(std::int32_t lOldPanelID, std::int32_t lNewPanelID) override;
  HRESULT ReloadPanelConfig(std::int32_t lPanelID) override;
  HRESULT IPChangePanelID(std::int32_t lPanelID, std::int32_t lIPAddress) override;
  HRESULT IPRestartPanel(std::int32_t lIPAddress) override;
  HRESULT IPUpdatePanel(std::int32_t lPanelIPAddress, std::int32_t lFTPServerIP, std::int32_t lProcessorID,
                        std::int32_t lSoftwareID, const std::string& tbsFilePath, const std::string& tbsUserName,
                        const std::string& tbsPassword) override;
  HRESULT GetNetworkErrors(std::int32_t* pNumErrors, std::vector<LxPanelNetworkErrorData>* ppNetworkErrors) override;
  HRESULT GetPanelCount(std::int32_t* plNumPanels) override;
  HRESULT RegisterForPanelChanges(IUnknown* poNotificationSink) override;
  HRESULT UnregisterForPanelChanges(IUnknown* poNotificationSink) override;

  // ILxComponent3Itf, the parts this component supplies
  HRESULT SetLocalLogMode(LxLocalLogMode eLogMode, LxStatus* peStatus) override;
  // The tally expanders that are present; before the server runs, the shared default.
  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                           LxStatus* peStatus) override;
  HRESULT GoStandby(LxStatus* peStatus) override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;
  LxStatus GetRoleTransitionTime(LxSystemTime* poTime) override;

 private:
  LxComponentHealthState Health() const;

  lx::panel::PanelServerProcess& m_process;
};
