/*
 * Handles the requests of the router server: takes and reports go to the router's own parts,
 * others are relayed to the frame, and the reply goes back on the same connection. ProcessMessage
 * takes the router's controllerRequests lock and calls one handler by message code. Set Controller
 * State is blocked while frameFailureCount is below 3; the other handlers raise that count when
 * the frame does not answer and clear it on success. ControllerLinkServer::Start opens the
 * listening port and has connections made through ControllerLinkFactory.
 */
#include "ControllerLink.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Router/TakeRequest.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid {
namespace {

using lx::lxep::LxepMessage;
using std::to_string;

constexpr std::uint32_t kControllerLinkSourceId = 12;
constexpr std::uint32_t kCommandNotSupported = 8;
constexpr std::uint32_t kInvalidData = 1;
constexpr std::uint32_t kUnknownError = 2;
constexpr std::uint32_t kNotActive = 20;
constexpr std::uint32_t kMadiLevelOffset = 40000;

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// One router-server connection of the controller link.
class ControllerLinkConnection : public CLxepIOCPProtocol {
 public:
  // Keeps references into the router, which must therefore outlive the connection.
  explicit ControllerLinkConnection(HybridRouterCore& router)
      : CLxepIOCPProtocol(kControllerLinkSourceId), m_router(router), m_state(router.state), m_log(router.state.log) {}

  // rtrServerLinkStarted is left set by CloseConnection, which clears rtrServerConnected alone.
  bool OnAccept() override {
    m_log.LogWithPort(kSystemEvents, "Accepted LX4000 connection from " + RemoteAddressText() + " on port " +
                                         to_string(m_log.Port()));
    m_router.rtrServerConnected = true;
    m_router.rtrServerLinkStarted = true;
    return true;
  }
  bool CloseConnection() override {
    m_router.rtrServerConnected = false;
    m_log.LogWithPort(kSystemEvents, "Closed LX4000 connection from " + RemoteAddressText() + " on port " +
                                         to_string(m_log.Port()));
    return CLxepIOCPProtocol::CloseConnection();
  }
  void LogSocketError(const std::string& functionName, const std::error_code& error) override {
    m_log.LogWithPort(kWarnings, "lx4kcomm: " + functionName + ": " + error.message());
  }
  void LogMessage(const std::string& text) override { m_log.LogWithPort(kWarnings, text); }
  bool IsVerbose() override { return false; }

  // The lock makes requests from both connections run one after the other, so a handler may change
  // router state and wait for the frame without another handler in between. It is held for the
  // whole handler: a slow frame also delays the other connection's requests.
  void ProcessMessage(const LxepMessage& message) override {
    std::lock_guard lock(m_router.controllerRequests);
    // Until the frame is connected and its configuration read the router answers nothing: the
    // router server's time-out and retry take over.
    if (!m_state.routerInitialized) return;
    switch (message.Code()) {
      case 0x50: return Take(message);
      case 0x59: return PhysLevelDimensions(message);
      case 0x93: return SetControllerState(message);
      case 0x4000: return PortPresent(message);
      case 0x5000: return SystemStatus(message);
      case 0x5E:
        return Report(m_router.reports.GetCrosspoints(message.Word(4), message.Word(5), message.Word(6)), 0x8000005E,
                      "HandleLXGetXPTsMessage");
      case 0x53:
        m_log.LogWithPort(kDebug, "Received Get Output Changes Message!");
        return Report(m_router.reports.GetChanges(message.Word(4), message.Word(5)), 0x80000053,
                      "HandleLXGetChangesMessage");
      case 0x51: return NotSupported(kWarnings, "Received ermcSetOutputLPR - not functioning yet!");
      case 0x60: return NotSupported(kWarnings, "Received Chop Message!");
      case 0x6A: return NotSupported(kWarnings, "Received ermcZubeStatus message! - not functioning yet!");
      case 0x3008: return NotSupported(kWarnings, "Received ncsGetDevLPR message! - not implemented yet!");
      case 0x3009: return NotSupported(kAllEvents, "Received ncsGetRtrLPR message! - not implemented yet!!");
      default:
        return NotSupported(kWarnings, "Received unknown or unsupported message of type " + to_string(message.Code()));
    }
  }

 private:
  void SendError(std::uint32_t code) {
    InitReplyHeader(lxep::kErrorReply);
    SetErrorReply(code);
    SendReply();
  }
  void NotSupported(int level, const std::string& line) {
    m_log.LogWithPort(level, line);
    SendError(kCommandNotSupported);
  }
  // A lost frame exchange is not answered, so that the router server repeats the request.
  void CountLostFrame() { ++m_router.frameFailureCount; }

  // Sends the request's bytes unchanged, with the router server's sequence number, so the frame's
  // answer already names the request and can be sent back as it came. `answer` is a reply only
  // when the status is kLinkOk; it may hold part of one otherwise.
  int Relay(const LxepMessage& message, std::vector<std::uint8_t>& answer) {
    return m_state.link.Exchange(message.Bytes(), answer);
  }

  // Three outcomes: a lost frame or error 11 is counted and left unanswered, another failure is
  // answered with its error code, and success clears the failure count. Success without words
  // still gets an error reply, kUnknownError.
  void Report(const ReportReply& report, std::uint32_t code, const std::string& handler) {
    if (report.result != 0) {
      if (report.error == 11 || IsLostFrame(report.result)) {
        // The name stays empty for other codes: a lost frame with error 0 logs as "Last Error:
        // (0)".
        const std::string name = report.error == 11 ? "DeviceNotConfigured" : report.error == kNotActive ? "NotActive" : "";
        m_log.LogWithPort(kWarnings, handler + " not successful: Last Error:" + name + " (" + to_string(report.error) + ")");
        return CountLostFrame();
      }
      return SendError(report.error);
    }
    m_router.frameFailureCount = 0;
    if (report.words.empty()) return SendError(kUnknownError);
    InitReplyHeader(code);
    for (const std::uint32_t word : report.words) Reply().AppendWord(word);
    SendReply();
  }

  void Take(const LxepMessage& message) {
    m_log.LogWithPort(kDebug, "Received Take Message!");
    const std::uint32_t n = message.Word(4);
    // The count comes from the message, so it has to pass HasItems before the loop relies on it.
    if (!message.HasItems(5, n, 4)) return SendError(kInvalidData);
    std::vector<TakeItem> takes;
    for (std::uint32_t k = 0; k < n; ++k) {
      // A take is four words after the count: take 0 is words 5 to 8, take 1 words 9 to 12.
      const std::size_t w = 5 + 4 * static_cast<std::size_t>(k);
      takes.push_back({message.Word(w), message.Word(w + 1), message.Word(w + 2), message.Word(w + 3)});
    }
    std::vector<std::uint32_t> results;
    const std::uint32_t outcome = TakeRequest(m_state, m_router.takeEngine, takes, results);
    // Unanswered, the router server asks again; lost exchanges open Set Controller State.
    if (outcome == kTakeNotInitialized || outcome == kStatusFrameLost) {
      m_log.LogWithPort(kWarnings, outcome == kStatusFrameLost ? std::string("Take not answered: the frame did not answer")
                                                               : "Take did not complete successfully - Stat:" + LinkStatusText(outcome));
      CountLostFrame();
      return;
    }
    if (outcome == 0) {
      m_router.frameFailureCount = 0;
    } else {
      // A take that ends here leaves the failure count as it was, neither raised nor cleared.
      m_log.LogWithPort(kWarnings, "Take did not complete successfully - error:" + to_string(outcome));
    }
    // Every take's own status goes back, also when none of them succeeded.
    InitReplyHeader(0x80000050);
    Reply().AppendWord(n);
    for (const std::uint32_t result : results) Reply().AppendWord(result);
    SendReply();
    // Done after SendReply so that the reply need not wait for it; the controllerRequests lock is
    // still held, so the next request does.
    if (m_state.areWeActiveCC && m_state.controllerActive && m_state.crosspointsInitialized && m_state.routerInitialized) {
      m_router.coreUnits.CheckToSeeIfDisembedderFreed(0);
    }
  }

  // Rebuilds the frame's level list instead of relaying it, because the audio levels may need
  // shifted numbers. A level is eight words, the first one starting at word 6.
  void PhysLevelDimensions(const LxepMessage& message) {
    m_log.LogWithPort(kSystemEvents, "Received GetPhysLevelDims message from LX4000");
    std::vector<std::uint8_t> answer;
    int status = Relay(message, answer);
    // Read before the status is tested, but relied on only when it is kLinkOk.
    const std::uint32_t code = lxep::WordAt(answer, lxep::kCode);
    const std::uint32_t levels = lxep::WordAt(answer, 5);
    // 24 bytes hold the header and the level count, and a level takes 32: two levels need 88. In
    // 64 bits the product cannot wrap; in 32 bits a count of 0x08000000 would give 0 and pass.
    if (status == kLinkOk && code == 0x80000059 && answer.size() < 24 + 32 * static_cast<std::uint64_t>(levels)) {
      status = kLinkFailure;  // a count the answer does not hold
    }
    if (status != kLinkOk) {
      m_log.LogWithPort(kErrors, "Error retrieving partition information:0 and stat:" + LinkStatusText(status));
      if (IsLostFrame(status)) return CountLostFrame();
      return SendError(kUnknownError);
    }
    m_router.frameFailureCount = 0;
    if (code != 0x80000059) {
      // In an error reply word 5 is the error code, so `levels` holds that here and not a count.
      if (code == lxep::kErrorReply && levels == kNotActive) {
        m_state.MarkNotActive();
        m_log.Log(kSystemEvents, to_string(m_log.Port()) + ": HandleLXGetPhysLevelMessage: mbAreWeActiveCC = False!");
      }
      return SendUnsolicited(answer);
    }
    // The audio numbers of MADI ports lie above 40000: the audio levels' ends say so.
    const bool madiInputs = m_state.model.config[kMadiInputPorts] > 0;
    const bool madiOutputs = m_state.model.config[kMadiOutputPorts] > 0;
    InitReplyHeader(0x80000059);
    Reply().AppendWord(levels);
    for (std::uint32_t i = 0; i < levels; ++i) {
      const std::size_t w = 6 + 8 * static_cast<std::size_t>(i);
      // A level whose first word is 1 is copied unchanged; any other first word makes it audio.
      const bool audio = lxep::WordAt(answer, w) != 1;
      for (std::size_t j = 0; j < 8; ++j) {
        std::uint32_t value = lxep::WordAt(answer, w + j);
        // An audio level's word 3 of 1024 becomes 41024 when there are MADI inputs; word 6 follows
        // the outputs in the same way.
        if (audio && ((j == 3 && madiInputs) || (j == 6 && madiOutputs))) value += kMadiLevelOffset;
        Reply().AppendWord(value);
      }
    }
    SendReply();
  }

  // Relays the request and learns from the answer whether this controller is the active one: word
  // 10 equal to 0 sets areWeActiveCC, another value calls MarkNotActive. An error reply or an
  // unexpected message does neither.
  void SystemStatus(const LxepMessage& message) {
    m_log.LogWithPort(kSystemEvents, "Received System Status Message from LX4K");
    std::vector<std::uint8_t> answer;
    const int status = Relay(message, answer);
    if (status != kLinkOk) {
      m_log.LogWithPort(kWarnings, "Unable to get system status - error:0 and stat:" + LinkStatusText(status));
      if (IsLostFrame(status)) return CountLostFrame();
      return SendError(kUnknownError);
    }
    const auto word = [&](std::size_t i) { return to_string(lxep::WordAt(answer, i)); };
    const std::string port = to_string(m_log.Port());
    const std::uint32_t code = lxep::WordAt(answer, lxep::kCode);
    if (lxep::WordAt(answer, 0) == 12 && code == 0x80005000) {
      if (lxep::WordAt(answer, 10) == 0) {
        m_state.areWeActiveCC = true;
        m_state.SignalUpdate();
        m_log.Log(kSystemEvents, port + ": HandleGetSystemStatusMessage: mbAreWeActiveCC = TRUE!");
      } else {
        m_state.MarkNotActive();
        m_log.Log(kSystemEvents, port + ": HandleGetSystemStatusMessage: mbAreWeActiveCC = False!");
      }
      // The words are not logged in order: 14 comes before 13, and 9 is left out.
      m_log.Log(kSystemEvents, port + ": Status response!! Fmt:" + word(5) + " DevID:" + word(6) + " FrID:" + word(7) +
                                   " CrdID:" + word(8) + " CS:" + word(10) + " CP:" + word(11) + " CH:" + word(12) +
                                   " OCS:" + word(14) + " OCH:" + word(13));
    } else if (code == lxep::kErrorReply) {
      m_log.Log(kErrors, port + ": System Status from Router. Error = " + word(5));
    } else {
      m_log.LogWithPort(kWarnings, "Wrong Message!");
    }
    // Even an error reply or a wrong message clears the count, since it proves that the frame
    // answers.
    m_router.frameFailureCount = 0;
    SendUnsolicited(answer);
  }

  void PortPresent(const LxepMessage& message) {
    m_log.LogWithPort(kAllEvents, "Received Port Present Message from LX4K");
    std::vector<std::uint8_t> answer;
    const int status = Relay(message, answer);
    if (status == kLinkOk) {
      m_router.frameFailureCount = 0;
      return SendUnsolicited(answer);
    }
    // A status other than a lost frame, such as a link held too long by another exchange, gets an
    // error reply and does not count as a failure.
    const bool lost = IsLostFrame(status);
    m_log.LogWithPort(kWarnings, "Error sending Port Present message to rtr: Error = " + to_string(lost ? 0 : kUnknownError) +
                                     " Stat:" + LinkStatusText(status));
    if (lost) return CountLostFrame();
    SendError(kUnknownError);
  }

  // A blocked request gets no reply here, nor does one whose relay fails. This handler leaves
  // frameFailureCount as it is; clearing it is left to the other handlers.
  void SetControllerState(const LxepMessage& message) {
    if (m_router.initializing && m_state.controllerActive) {
      return m_log.LogWithPort(kSystemEvents, "Blocked SetControllerState - Currently Initializing.....");
    }
    // Acted on only once the frame link has failed three requests in a row.
    if (m_router.frameFailureCount < 3) {
      return m_log.LogWithPort(kSystemEvents, "Blocked SetControllerState - Communication OK...");
    }
    const std::uint32_t which = message.Word(4), hold = message.Word(5);
    // For the log anything but 0 is Other or Hold, while the test before SignalUpdate asks for
    // exactly 1.
    const std::string what = std::string(which == 0 ? "This" : "Other") + " Controller State:" +
                             (hold == 0 ? "Release Offline" : "Hold Offline");
    m_log.LogWithPort(kWarnings, "Received Set Controller State - " + what);
    std::vector<std::uint8_t> answer;
    if (Relay(message, answer) != kLinkOk) return m_log.LogWithPort(kErrors, "Error setting controller state");
    SendUnsolicited(answer);
    const std::uint32_t code = lxep::WordAt(answer, lxep::kCode);
    // Signals only on an acknowledged request that releases this controller (0, 0) or holds the
    // other one (1, 1); the opposite pairs, (0, 1) and (1, 0), signal nothing.
    if (code == lxep::kAckReply && ((which == 0 && hold == 0) || (which == 1 && hold == 1))) m_state.SignalUpdate();
    m_log.LogWithPort(kWarnings, "Set " + what + " returned: 0x" + Hex(code) + " :ActiveCC = " +
                                     (m_state.areWeActiveCC ? "TRUE" : "False"));
  }

  HybridRouterCore& m_router;
  HybridRouterState& m_state;
  const HybridLogger& m_log;
};

class ControllerLinkFactory : public CLxepIOCPProtocolFactory {
 public:
  explicit ControllerLinkFactory(HybridRouterCore& router) : m_router(router) {}
  std::shared_ptr<CLxepIOCPProtocol> Create() override { return MakeControllerLinkConnection(m_router); }

 private:
  HybridRouterCore& m_router;
};

}  // namespace

std::shared_ptr<CLxepIOCPProtocol> MakeControllerLinkConnection(HybridRouterCore& router) {
  return std::make_shared<ControllerLinkConnection>(router);
}

bool ControllerLinkServer::Start(std::uint16_t port, lx::lxep::LxepAdmission admission) {
  lx::lxep::LxepServerSettings settings;
  settings.port = port;
  settings.protocolId = kControllerLinkSourceId;
  settings.maxConnections = 2;  // this controller's router server and the partner's
  settings.maxMessageBytes = lxep::kMaxMessageBytes;
  settings.maxSendBytes = lxep::kMaxMessageBytes;
  settings.admission = std::move(admission);
  const HybridLogger& log = m_router.state.log;
  // Holds a reference to the router's logger, so the router must outlive the server.
  settings.log = [&log](const std::string& text) { log.LogWithPort(kWarnings, text); };
  if (!m_server.Start(settings, std::make_shared<ControllerLinkFactory>(m_router))) return false;
  log.LogWithPort(kSystemEvents, "Listening for LX4000 connection on port " + to_string(m_server.BoundPort()));
  return true;
}

}  // namespace lx::hybrid
