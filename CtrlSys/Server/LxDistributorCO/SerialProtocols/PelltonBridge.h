// CPelltonBridge: keeps a Pellton control system (its controller, a JX5000, on an ES-Bus serial
// line) in step with this one where the two share routers.
//
// From the JX5000: crosspoint commands (Pellton level, input, output) become device takes
// through the distributor and are answered with a crosspoint report. Towards it: crosspoint
// changes of every configured destination device, on a mapped level, go to the Pellton bridge
// protocol plug-in of the router whose control point uses protocol 14. Two pending sets keep
// the echoes out: a take made for the JX5000 is expected back as a notification, a change passed
// to it is expected back as a crosspoint command; entries not confirmed within 5 s are dropped
// with a warning (checked once the line has run a minute).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "EsBusFrame.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrProtocol.h"
#include "PelltonBridgeConfig.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Comm/SerialComm.h"
#include "Utilities/Log/LogFileManager2.h"

// The application row of the bridge.
struct PelltonBridgeRow {
  std::int32_t appId = 0;
  std::int32_t controlPointId = 0;
  std::string appParams;  // "PATH=<Path_ID>" names the configuration file
  LxLocalLogMode logMode = llmLxAllEvents;
  std::string setupParams;  // "S,<port>,<baud>,<parity><data bits><stop bits>"
};

struct PelltonBridgeServices {
  // Runs a query of the configuration database.
  std::function<LxStatus(const std::string& sql, LxDataset* rows)> readDataset;
  std::function<ComPtr<ILxDevControl2Itf>()> makeDistributor;
  // The protocol object of the router's primary control point; null when not found.
  std::function<ComPtr<ILxRtrProtocol4Itf>(std::int32_t routerId)> locateProtocol;
  std::string logDirectory;  // where "PelltonBridge.log" goes; empty: the logs directory
  std::chrono::milliseconds agingStart{60000};
  std::chrono::milliseconds pendingLifetime{5000};
  std::chrono::milliseconds registrationRetry{1000};
};

class CPelltonBridge : public ComObject<ILxDevNotifySink2Itf>, public SerialComm {
 public:
  static constexpr int kReadAttempts = 10;
  static constexpr std::uint32_t kReadTimeoutMs = 20;
  static const char* const kRowQuery;
  static const char* const kRouterQuery;

  explicit CPelltonBridge(PelltonBridgeServices services);
  ~CPelltonBridge() override;

  // Reads the configuration and the port settings, opens the port, finds the bridge router
  // and starts the serial thread; false, with the reason logged, when any of it failed.
  bool Initialize(const PelltonBridgeRow& row);
  // Asks the serial thread to end and waits for it.
  void Stop();
  CLogFileManager2& Log() { return m_log; }

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* peStatus) override;
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override;

  // One received frame, as the serial thread hands it on (the fuzz target drives it).
  void HandleEsBusMessage(const lx::esbus::Frame& frame);

 private:
  using Clock = std::chrono::steady_clock;
  // (destination device, virtual level, source device).
  using Change = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

  bool ReadConfigFile(const std::string& appParams);
  bool FindBridgeRouter();
  // The protocol object, looked for again while it is not known.
  ComPtr<ILxRtrProtocol4Itf> PelltonProtocol();
  void SerialThread();
  bool RegisterForNotifications();
  void HandleCrosspointCommand(std::int32_t level, std::int32_t input, std::int32_t output);
  void SendCrosspointReport(std::int32_t level, std::int32_t input, std::int32_t output);
  void ForwardChange(const LxDevNotifyData& event, ILxRtrProtocol4Itf* protocol);
  void DropStalePending();
  void Shutdown();
  bool WaitUnlessStopped(std::chrono::milliseconds duration);

  PelltonBridgeServices m_services;
  CLogFileManager2 m_log;
  lx::esbus::SerialLine m_line{*this};
  lx::pellton::BridgeMaps m_maps;  // filled before the thread starts, read only afterwards
  ComPtr<ILxDevControl2Itf> m_distributor;
  std::int32_t m_routerId = 0;

  std::mutex m_protocolLock;
  ComPtr<ILxRtrProtocol4Itf> m_protocol;

  std::mutex m_pendingLock;  // both pending sets
  std::map<Change, Clock::time_point> m_pendingPelltonTakes;
  std::map<Change, Clock::time_point> m_pendingNotifications;

  std::mutex m_stopLock;
  std::condition_variable m_stopRequested;
  bool m_stopping = false;
  std::thread m_thread;
};

// The bridge of this host, when the database configures exactly one; started after the LXSP
// interfaces and stopped during shut-down.
class CPelltonBridgeService {
 public:
  void Start(CLogFileManager2* distributorLog, PelltonBridgeServices services);
  void Stop();

 private:
  std::mutex m_lock;
  ComPtr<CPelltonBridge> m_bridge;
};

// The protocol object of a router of the router server (through its components).
ComPtr<ILxRtrProtocol4Itf> LocateRouterProtocol(std::int32_t routerId);
