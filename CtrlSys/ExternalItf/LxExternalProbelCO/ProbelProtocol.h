// CProbelProtocol: the engine of the Probel interface. It owns the transport, runs one receive
// thread (SW-P-02 or SW-P-08, chosen by the setup text), serves the outside controller's
// requests only while this controller is the active one, carries them out through the router
// interface, and tells the controller of every crosspoint change of its levels.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ExternalProtocol.h"
#include "Platform/Service/ServingMark.h"
#include "Platform/Sys/ReplaceableCallback.h"
#include "ProbelConfig.h"
#include "ProbelLevels.h"
#include "ProbelTransport.h"
#include "Utilities/SwpProtocol/SwpMessages.h"

class CLogFileManager2;
class LxControllerStateReaderWriter;
class ProbelServingEngines;

class CProbelProtocol final : public CGenericExternalProtocol {
 public:
  // Whether this controller is the active one; the controller-state service by default.
  using ActiveQuery = std::function<bool()>;
  // Changes reported this soon after a take of this interface are not told with "PRES_HACK".
  static constexpr std::uint32_t kEchoSuppressionMs = 250;

  // `serving` (may be null): where the engine tells whether it serves the application `appId`
  // (ProbelServing.h).
  explicit CProbelProtocol(CLogFileManager2* log, ActiveQuery isActive = {}, ProbelServingEngines* serving = nullptr,
                           std::int32_t appId = 0);
  ~CProbelProtocol() override;

  void SetRouterInterface(CLxRouterInterface* routerInterface) override;
  void OnRouterPortNotify(const std::vector<LxRtrNotifyData3>& records) override;
  bool Initialize(const std::string& setupText) override;
  bool Stop() override;

  CProbelTransport& GetTransport() { return m_transport; }
  bool IsStarted() const { return m_started.load(); }
  // Whether the outside controller is served now: running and started, the line or port open,
  // this controller active; absent while its serial line does not open.
  lx::ServingState Serving();
  // Called whenever Serving() may have changed (on the engine's threads or the controller-state
  // client's). Setting another (or none) waits for a call under way.
  void SetServingListener(std::function<void()> listener);

 private:
  using Bytes = lx::swp::Bytes;

  // Configuration and tables (ProbelProtocol.cpp).
  void LoadAllPhysLevels();
  void BuildPhysLevelDetails();
  bool ResolveLevels();
  bool MayActOn(std::int32_t physLevelId) const;

  // Receive loops and dispatch (ProbelProtocol.cpp).
  void ReceiveLoop();
  void ReceiveP8Loop();
  bool WaitUntilStarted();
  bool ReopenTransport();
  void NoteActive(bool active, bool p485);
  void DispatchP2Message(const ProbelMessage& message);
  void DispatchP8Message(const Bytes& payload);

  // Crosspoints and tallies (ProbelCrosspoints.cpp).
  void ExecuteTake(std::uint32_t destination, std::uint32_t source);
  void ExecuteP8Take(const lx::swp::CrosspointRequest& request);
  void SendConnectedMessage(std::uint32_t destination, std::uint32_t source);
  void SendP8ConnectedMessage(std::uint32_t destination, std::uint32_t source, std::uint32_t matrix,
                              std::uint32_t level, bool extended);
  void SendTally(std::uint32_t destination);
  void SendP8Tally(const lx::swp::CrosspointRequest& request);
  void HandleCrossPointTallyDump(const lx::swp::TallyDumpRequest& request);
  std::vector<std::uint16_t> ReadTalliesForDestinations(std::uint32_t first, std::uint32_t count, std::int32_t level);
  // The input feeding an output: the router's input, or the logical input of a tieline.
  std::uint32_t SourcePort(const LxOutputXPT& xpt, bool* tieline);
  bool GetLogicalInput(LxRtrPort2* input);
  void NotifyRecord(const LxRtrNotifyData3& record);
  void MarkTake();

  // Protect, names and controller status (ProbelProtectNames.cpp).
  void HandleProtect(const lx::swp::CrosspointRequest& request);
  void HandleProtectInterrogate(const lx::swp::CrosspointRequest& request);
  void HandleNames(const lx::swp::NameRequest& request);
  void SendSingleName(const lx::swp::NameRequest& request, std::int32_t level, std::uint32_t number);
  std::int32_t NameLevel(const lx::swp::NameRequest& request) const;
  void HandleDCStatusRequest();

  bool SendP8(const Bytes& frame, const char* handler);
  // A frame that tells the state of one destination: kept for the controller while it reads too slowly.
  bool SendP8State(const CProbelTransport::DestinationKey& key, const Bytes& frame, const char* handler);
  void Log(LxLocalLogMode level, const std::string& text);
  bool LogsAt(LxLocalLogMode level) const;

  CLogFileManager2* const m_log;
  std::unique_ptr<LxControllerStateReaderWriter> m_controllerState;  // "CProbelProtocol"
  ActiveQuery m_isActive;
  CProbelTransport m_transport;
  CLxRouterInterface* m_routerInterface = nullptr;
  ProbelServingEngines* const m_serving;
  lx::ReplaceableCallback<> m_servingListener;

  std::mutex m_stateLock;                 // started and running, with the loop's waits
  std::condition_variable m_stateChanged;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_started{false};
  std::thread m_receiveThread;

  std::string m_parameterText;
  std::string m_setupText;
  bool m_p8Mode = false;
  probel::ProbelParameters m_parameters;
  std::set<std::int32_t> m_allowedLevels;  // SW-P-08: the levels named by "LS={", else every level
  std::set<std::int32_t> m_plan;
  std::uint32_t m_asyncConnectedMatrix = 1;
  probel::ProbelLevelTable m_levels;
  std::map<std::int32_t, std::string> m_sourceNames;
  std::map<std::int32_t, std::string> m_destinationNames;
  std::atomic<std::uint32_t> m_lastTakeTime{0};
  bool m_communicating = true;

  std::mutex m_notifyLock;  // serialises OnRouterPortNotify
};
