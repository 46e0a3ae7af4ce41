// CLxspExtProtocol: one LXSP interface, the distributor seen by an outside controller on a
// serial line as an LXSP router. Its thread receives command frames and answers each through
// the distributor's own control interfaces; device changes the controller asked for go out at
// once as 0xEA frames, router-port changes wait in a list until the controller polls (0x5A).
//
// The object is a COM object: the router server keeps references to its two sinks while they
// are registered, and the registrations are cancelled when the interface stops, so that no
// notification ever reaches a freed sink.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "LxspExtFrame.h"
#include "Utilities/Comm/SerialCommLxsp.h"
#include "Utilities/Log/LogFileManager2.h"

class CLxLogFileWithEcho;
class CPresetMapper;
class CLxDeviceLogicProcessor;

// What an interface borrows from the distributor; everything must outlive the interface.
struct LxspExtServices {
  CLogFileManager2* log = nullptr;
  ILxLocalDB6Itf* localDb = nullptr;
  CPresetMapper* mapper = nullptr;
  CLxLogFileWithEcho* trafficEcho = nullptr;  // the serial traffic echo; may be null
  // A new object of the distributor's class, asked for its router control (and, through that,
  // its other control and notification interfaces).
  std::function<ComPtr<ILxRtrControl4Itf>()> makeDistributor;
  // Whether this controller is the active one ("!485" interfaces answer only then).
  std::function<bool()> controllerActive;
  // Where the distributor's client protocol server answers the level dimensions query.
  std::uint16_t clientProtocolPort = 0;
};

class CLxspExtProtocol : public ComObject<ILxDevNotifySink2Itf, ILxRtrPortNotifySink4Itf>, public SerialCommLxsp {
 public:
  static constexpr std::uint32_t kReceiveTimeoutMs = 500;
  static constexpr std::uint16_t kDefaultChangesPerFrame = 61;
  static constexpr std::size_t kTallyPerFrame = 64;
  static constexpr std::size_t kEventsPerFrame = 41;  // 6 bytes each in a 256-byte frame

  explicit CLxspExtProtocol(LxspExtServices services);
  ~CLxspExtProtocol() override;

  // Serves the open port until Stop or until the port closes, then cancels the registrations.
  void Run(const std::string& setupParams);
  // Asks Run to end after its current receive (at most 500 ms).
  void Stop() { m_running = false; }
  // Opens a port by its device path (tests on pseudo-terminals).
  bool OpenDevicePath(const std::string& path, int port, std::uint32_t baud);

  // Sinks, called by the router server's notification threads.
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* peStatus) override;
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override;
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* peStatus) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override;

  // One received frame, as Run hands it on (the fuzz target drives it without a port).
  void ParseMessage(lx::lxsp_ext::Frame& frame);
  // The link status of a receive that failed, answered with its error frame.
  void HandleLinkStatus(int status);

 private:
  enum class Trace { kPlain, kEnterOnly, kClassEnter, kSilent };
  using Handler = void (CLxspExtProtocol::*)(lx::lxsp_ext::Frame&);
  struct Command {
    Handler handler = nullptr;
    const char* name = nullptr;
    std::uint8_t length = 0;
    std::uint8_t leastLength = 0;
    bool needsDistributor = false;
    Trace trace = Trace::kSilent;
  };
  struct CommandTable;
  struct LevelDims {
    std::int32_t level = 0, firstInput = 0, lastInput = 0, firstOutput = 0, lastOutput = 0;
  };
  struct PendingChange {
    std::int32_t level = 0, output = 0, input = 0;
  };
  enum class LprKind { kLock, kProtect, kRelease };

  static const CommandTable& Commands();
  void Dispatch(const Command& command, lx::lxsp_ext::Frame& frame);

  // Handlers (LxspExtCommands.def).
  void HandleDevicePresentCmd(lx::lxsp_ext::Frame& f);
  void HandleDeviceTakeCmd(lx::lxsp_ext::Frame& f);
  void HandleAllLevelTakeCmd(lx::lxsp_ext::Frame& f);
  void HandleNameRequestCmd(lx::lxsp_ext::Frame& f);
  void HandleTakeCmd(lx::lxsp_ext::Frame& f);
  void HandleDstStatusCmd(lx::lxsp_ext::Frame& f);
  void HandleSrcLockCmd(lx::lxsp_ext::Frame& f) { HandleLprCmd(f, LprKind::kLock, ddLxSource); }
  void HandleSrcProtectCmd(lx::lxsp_ext::Frame& f) { HandleLprCmd(f, LprKind::kProtect, ddLxSource); }
  void HandleDstLockCmd(lx::lxsp_ext::Frame& f) { HandleLprCmd(f, LprKind::kLock, ddLxDestination); }
  void HandleDstProtectCmd(lx::lxsp_ext::Frame& f) { HandleLprCmd(f, LprKind::kProtect, ddLxDestination); }
  void HandleSrcReleaseCmd(lx::lxsp_ext::Frame& f) { HandleLprCmd(f, LprKind::kRelease, ddLxSource); }
  void HandleDstReleaseCmd(lx::lxsp_ext::Frame& f) { HandleLprCmd(f, LprKind::kRelease, ddLxDestination); }
  void HandleStatusChangesCmd(lx::lxsp_ext::Frame& f);
  void HandleAckCmd(lx::lxsp_ext::Frame& f);
  void HandleTallyCmd(lx::lxsp_ext::Frame& f);
  void HandleSrcLPRCmd(lx::lxsp_ext::Frame& f) { HandleLprStateCmd(f, ddLxSource); }
  void HandleDstLPRCmd(lx::lxsp_ext::Frame& f) { HandleLprStateCmd(f, ddLxDestination); }
  void HandleEnAsyncStatusCmd(lx::lxsp_ext::Frame& f);
  void HandleQueryAsyncStatusCmd(lx::lxsp_ext::Frame& f);

  void HandleLprCmd(lx::lxsp_ext::Frame& f, LprKind kind, LxDevDirection direction);
  void HandleLprStateCmd(lx::lxsp_ext::Frame& f, LxDevDirection direction);
  // Replies with the lock state of a port: 0xD3/0xD5 locked, 0xD4/0xD6 protected, else
  // `otherCode` with the port alone.
  void ReplyLprState(lx::lxsp_ext::Frame& f, std::uint16_t port, const LxLPR& lpr, LxDevDirection direction,
                     std::uint8_t otherCode);

  // Replies.
  void Reply(lx::lxsp_ext::Frame& f, std::uint8_t code, std::size_t dataBytes);
  void SendMessage(const lx::lxsp_ext::Frame& f);
  void SendErrorMessage(std::uint8_t a, std::uint8_t b, lx::lxsp_ext::ErrorByte error);
  void SendRequesterError(const lx::lxsp_ext::Frame& f, lx::lxsp_ext::ErrorByte error) {
    SendErrorMessage(f[3], f[4], error);
  }
  void SendUnknownCmdError() { SendErrorMessage(0xFE, 0x00, lx::lxsp_ext::ErrorByte::kUnknownCommand); }
  void SendUnsupportedCmdError() { SendErrorMessage(0xFE, 0x00, lx::lxsp_ext::ErrorByte::kNotSupported); }
  // Error 1 for an invalid port or level, error 2 for any other failure.
  void SendStatusError(const lx::lxsp_ext::Frame& f, LxStatus status);
  std::optional<std::uint8_t> ExternalLevel(std::uint8_t internal) const;

  // The distributor and the router changes.
  LxLPR GetLPRForPort(std::int32_t level, std::int32_t port, LxDevDirection direction);
  void RegisterForRouterChanges();
  bool ReadLevelDims();
  void CancelRegistrations();
  // Another interface of the interface's distributor object; null when it has none.
  template <class Itf>
  ComPtr<Itf> DistributorAs() {
    ComPtr<Itf> itf;
    if (!m_rtrControl || FAILED(m_rtrControl->QueryInterface(Itf::kIid, itf.PutVoid()))) return nullptr;
    return itf;
  }

  // Logging.
  void Log(LxLocalLogMode level, const std::string& text);
  void LogStatusWarning(LxStatus status, const std::string& text);
  void EchoTraffic(LxLocalLogMode level, const std::string& text);
  std::string PortSource() const;

  LxspExtServices m_services;
  std::unique_ptr<CLxDeviceLogicProcessor> m_deviceLogic;
  ComPtr<ILxRtrControl4Itf> m_rtrControl;  // null when the distributor could not be reached
  std::string m_setup;
  std::atomic<bool> m_running{true};  // cleared by Stop, before or during Run
  std::atomic<bool> m_levelMapping{false};
  lx::lxsp_ext::LevelMaps m_levelMaps;
  bool m_devicePresentToggle = false;

  std::mutex m_registrationLock;  // the level table, the registered flag, the async map
  bool m_routerRegistered = false;
  std::vector<LevelDims> m_levels;
  std::map<std::int32_t, std::uint8_t> m_asyncDevices;  // device -> requester byte 4
  bool m_deviceSinkRegistered = false;

  std::mutex m_changesLock;  // the pending router changes
  std::vector<PendingChange> m_changes;
};
