// One native-protocol application's link to the controller on this host: its control point's
// settings, its client-protocol connection (port 9193 on 127.0.0.1) with the registrations for
// its destinations' crosspoint changes and for configuration changes, its name tables from the
// control database, and a watchdog thread that follows the connection and the controller's role.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ExternalItf/NativeProtocol/NpLink.h"
#include "Interfaces/LxTypes.h"
#include "Platform/Sys/ReplaceableCallback.h"
#include "ExternalItf/share/ReconnectLoop.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace lx::np {

using NpLogSink = std::function<void(LxLocalLogMode level, const std::string& text)>;
// The service log: lines of an application (0: of the server itself).
using NpAppLogSink = std::function<void(std::int32_t appId, LxLocalLogMode level, const std::string& text)>;

struct NpApplication {
  std::int32_t appId = 0;
  std::int32_t controlPointId = 0;
  int position = 0;  // the App row's place at start-up: its tables load position x 15 s later
};

class NpController final : public INpLink, public ILxDevNotifySink2Itf, public CEECPSocketClient {
 public:
  // `controllerActive`: whether this controller is the active one (the controller-state service
  // when not given).
  NpController(const NpApplication& application, NpLogSink log, std::uint16_t controllerPort = 9193,
               std::function<bool()> controllerActive = {});
  ~NpController() override;
  NpController(const NpController&) = delete;
  NpController& operator=(const NpController&) = delete;

  const std::string& PeerAddress() const { return m_setup.peerAddress; }
  bool Initialised() const { return m_initialised; }
  // Called on the watchdog's thread when the peer must be let go: the controller link was lost
  // or the controller went standby.
  void SetPeerShutdown(std::function<void()> shutdown);
  // Whether a peer is served now: the link is initialised on an active controller.
  bool Serving() { return m_initialised && ControllerActive(); }
  // Called (on the watchdog's or the controller-state thread) whenever Serving() may have
  // changed. Setting another (or none) waits for a call under way.
  void SetServingListener(std::function<void()> listener);

  // INpLink
  std::int32_t AppId() const override { return m_app.appId; }
  NpLinkModes Modes() const override { return m_setup.modes; }
  std::shared_ptr<const NpTables> Tables() const override;
  bool TablesLoading() const override { return m_loading; }
  bool ControllerActive() override { return m_controllerActive(); }
  int RefreshDestination(std::int32_t destinationId) override;
  int RefreshAllIfDue() override;
  void ClearFullStatusFlag() override { m_fullStatusSent = false; }
  NpStatusTable Status(bool clear) override;
  std::uint32_t ChangeFlags() const override { return m_changeFlags; }
  void ClearChangeFlags(std::uint32_t mask) override;
  bool ExecuteTake(const NpTake& take) override;
  int SetProtect(std::int32_t destinationId, const std::vector<std::int32_t>& levels, bool protect) override;

  // ILxDevNotifySink2Itf: the crosspoint changes of the registered destinations.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) override;
  HRESULT DevNotifyDisconnect(LxStatus* status) override;

  // CEECPSocketClient
  void ConnectionLost() override {}
  void ConnectionMade() override {}
  void DatabaseChanged() override;
  void MnemonicsChanged() override;

 private:
  void Log(LxLocalLogMode level, const std::string& text) const { m_log(level, text); }
  // The watchdog's steps: the link to the controller opened (false while it cannot be), and one
  // round over it (false once it is lost).
  bool Reconnect();
  bool Round();
  bool Initialise();
  bool Register();
  void ShutDownPeer();
  // The controller-state service's word that the role changed: the watchdog looks at once.
  void RoleChanged();
  void LoadTables();
  int Refresh(const NpTables& tables, std::int32_t destinationId);

  const NpApplication m_app;
  const NpLogSink m_log;
  const std::uint16_t m_port;
  NpSetup m_setup;
  LxControllerStateReaderWriter m_state;
  std::function<bool()> m_controllerActive;
  std::unique_ptr<CEECPProtocolClient> m_client;

  mutable std::mutex m_tablesLock;
  std::shared_ptr<const NpTables> m_tables;
  std::atomic<bool> m_loading{true};
  std::atomic<bool> m_reloadWanted{false};

  std::mutex m_statusLock;
  NpStatusTable m_status;
  std::atomic<bool> m_fullStatusSent{true};
  std::atomic<std::uint32_t> m_changeFlags{0x7f00};

  lx::ReplaceableCallback<> m_peerShutdown;
  lx::ReplaceableCallback<> m_servingListener;
  std::atomic<bool> m_initialised{false};
  bool m_lostLogged = false;
  bool m_everConnected = false;  // the controller was reached once: a failure after is a loss
  bool m_registrationLogged = false;
  std::unique_ptr<extitf::ReconnectLoop> m_watchdog;
};

}  // namespace lx::np
