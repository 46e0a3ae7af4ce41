/*
 * Keeps a TCP connection to one R80, answers its messages, carries out its switch requests and
 * reports crosspoints back. Connect retries until a Connection exists; this one reads frames and
 * runs an update as a chain of timer steps through map, state, names and changes. Connection state
 * belongs to the network loop, so other threads post to it. Switch requests go the other way, from
 * the loop to a worker queue, because a take waits for the controller. When a connection ends,
 * Ended drops it and schedules the next attempt.
 */
#include "ExternalItf/LxSonyROT16SBus/R80Link.h"

#include "ExternalItf/LxSonyROT16SBus/R80CrosspointAdapter.h"
#include "ExternalItf/share/UnsentStates.h"
#include "Platform/Net/SharedIoContext.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

namespace lx::sbus {
namespace {

constexpr int kMaxReceiveFailures = 4;
// Switch requests of one R80 waiting for a worker, at most; more are dropped, counted and logged.
constexpr std::size_t kMaxQueuedTakes = 256;
constexpr std::uint16_t kBpasFirst = 0x1F00;
constexpr std::uint16_t kBpasLast = 0x1FFF;
constexpr std::int32_t kSlots = 8;
// Terminals 1 to 1024 are asked for in each direction, so a complete map takes 2048 requests.
constexpr std::int32_t kMapTerminals = 1024;
constexpr std::int32_t kNamesPerMessage = 5;
constexpr std::int32_t kMaxNamesPerDirection = 1024;
// Passes the range checks for sources although it is above the terminal limit. Masked with a limit
// of 4095 it goes out as 4095.
constexpr std::int32_t kNoSource = 65535;
constexpr int kClearToSendTries = 3;
constexpr std::uint32_t kClearToSendWaitMs = 100;

// Put reports a write error only while the connection is still open, so kRefused means that the
// R80 may read again later. Every other failure counts as having no peer.
extitf::SendOutcome Outcome(std::uint32_t status) {
  if (status == kIoOk) return extitf::SendOutcome::kSent;
  return status == kIoWriteError ? extitf::SendOutcome::kRefused : extitf::SendOutcome::kNoPeer;
}

// Cuts the text off at 255 characters. The format is not a literal at the snprintf call, so
// callers must match the values to it themselves.
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

// One connection to the R80, on the loop: what it reads, what it sends, and the update that
// sends the state, the names and then the changes, one step a timer expiry.
class R80Link::Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The callbacks hold the link by reference, so the link must outlive the connection.
  Connection(R80Link& link, std::shared_ptr<lx::net::TcpConnection> tcp)
      : m_link(link),
        m_tcp(std::move(tcp)),
        m_id(static_cast<std::uint8_t>(link.m_params.ssid)),
        m_reader([&link](LxLocalLogMode level, const std::string& text) { link.Log(level, text); }),
        m_receiveTimer(link.m_loop),
        m_updateTimer(link.m_loop),
        m_unsent("The R80 at " + link.m_params.r80Ip, [&link](LxLocalLogMode level, const std::string& text) { link.Log(level, text); }) {}
  ~Connection() { m_tcp->Close(); }

  void Start();
  // Ends the connection, once: it is closed and the link told.
  void End();
  void SendSwitch(const PendingSwitch& change);
  // One switch result; the status, the connection ended when it is closed.
  std::uint32_t SendSwitchResult(const CrosspointGroup& group);
  void SendNak();
  // The crosspoints of `groups` (at most kMaxGroupsPerResult) as a switch result, the state the
  // R80 shows, or as a matrix switch (one group), a crosspoint of the R80's own router to set: a
  // level of a destination whose crosspoint of the kind waits for the R80 to read again has the
  // waiting one replaced instead of being sent (1 when that leaves nothing to send); the
  // crosspoints of a message the R80 does not take wait.
  std::uint32_t SendCrosspoints(bool matrixSwitch, const std::vector<CrosspointGroup>& groups);

 private:
  // Passed through in this order. kMapRequests is entered only when the map has to be asked for,
  // and kChanges goes back to kState when changes were lost.
  enum class Phase { kWaitValid, kMap, kMapRequests, kState, kNames, kChanges };

  void Log(LxLocalLogMode level, const std::string& text) const { m_link.Log(level, m_link.m_params.r80Ip + text); }
  void Received(std::uint32_t status, const CSonyMessage& message);
  void Failed(std::uint32_t status);
  void RestartReceiveTimer();
  // Counted and logged (once an episode) when the R80 does not take it.
  std::uint32_t Send(const CSonyMessage& message);
  // The message onto the connection, nothing counted.
  std::uint32_t Put(const CSonyMessage& message);
  // The R80 has taken everything sent so far: the crosspoints waiting for it go out.
  void Drained();
  // A frame that needs the R80's clear to send: 1 (nothing sent) without it.
  std::uint32_t SendFrame(const CSonyMessage& message) { return m_clearToSend ? Send(message) : 1; }
  void Dispatch(const CSonyMessage& message);
  void ProcessSbus(const CSonyMessage& message);

  // The update: each step says how long until the next, none once the update is over.
  void Step();
  std::optional<std::chrono::milliseconds> UpdateStep();
  std::optional<std::chrono::milliseconds> StartMap();
  std::optional<std::chrono::milliseconds> MapRequest();
  std::optional<std::chrono::milliseconds> MapDone();
  std::optional<std::chrono::milliseconds> StateBatch();
  bool BeginNextStateLevel();
  std::optional<std::chrono::milliseconds> NamesMessage();
  bool BeginNames();
  bool SendChanges();

  R80Link& m_link;
  const std::shared_ptr<lx::net::TcpConnection> m_tcp;
  const std::uint8_t m_id;
  Rot16Reader m_reader;
  lx::net::Timer m_receiveTimer;
  lx::net::Timer m_updateTimer;
  int m_failures = 0;  // receive failures in a row
  // True until the R80 sends a primary start; until then received messages do not make the link
  // valid.
  bool m_primaryStopped = true;
  // Set by a clear-to-send message and kept for the rest of this connection.
  bool m_clearToSend = false;
  bool m_ended = false;
  // A crosspoint the R80 was not sent, a group of one level, by kind, Sony level slot and destination.
  struct Unsent {
    bool matrixSwitch = false;
    CrosspointGroup group;
  };
  extitf::UnsentStates<std::tuple<bool, std::int32_t, std::uint16_t>, Unsent> m_unsent;

  Phase m_phase = Phase::kWaitValid;
  // The virtual map's requests.
  bool m_mapDestination = true;
  // Counts from 1, and starts again at 1 for the sources.
  std::int32_t m_mapTerminal = 1;
  int m_mapRequests = 0;
  // The state: the slot under way, its level, the next destination (0: the slot not begun).
  std::int32_t m_stateSlot = 0;
  std::int32_t m_stateLevel = 0;
  std::int32_t m_stateCount = 0;
  std::int32_t m_stateDestination = 0;
  bool m_resendingState = false;  // the state sent again after lost changes: no names after it
  // The names: the direction and first port of the message under way.
  bool m_namesBegun = false;
  std::int32_t m_namesLevel = 0;
  PhysLevelDims m_namesDims;
  bool m_namesDestination = false;
  std::int32_t m_namesStart = 0;
  // Kept while the message waits for clear to send, so the names are not looked up again at each
  // wait.
  std::vector<AliasEntry> m_namesEntries;
  bool m_namesAnyName = false;
  // Waits spent on the current names message; the next message starts again at 0.
  int m_clearToSendWaits = 0;
};

// Starts reading, the receive timer and the update together. The update then polls until the R80
// has made the link valid.
void R80Link::Connection::Start() {
  m_tcp->Start({[this](std::span<const std::uint8_t> bytes) {
                  // Any bytes restart the timer, even an incomplete message, but only a good
                  // message resets the failure count.
                  RestartReceiveTimer();
                  m_reader.Feed(bytes, [this](std::uint32_t status, const CSonyMessage& message) {
                    // One read can hold several messages, and an earlier one may have ended the
                    // connection.
                    if (!m_ended) Received(status, message);
                  });
                },
                [this](const std::error_code& why) {
                  const std::uint32_t status = lx::net::IsEndOfStream(why) ? kIoClosed : kIoReadError;
                  Log(llmLxErrors, std::string(" :Error receiving Sony messages - stat = ") + CTcpIOBase::StatusText(status));
                  End();
                },
                nullptr, [this] { Drained(); }});
  RestartReceiveTimer();
  Step();
}

// Silence counts as a receive failure and the timer starts again, so the connection ends after
// four timeouts in a row without a good message between them.
void R80Link::Connection::RestartReceiveTimer() {
  m_receiveTimer.Start(std::chrono::seconds(m_link.m_timing.receiveTimeoutS), [this] {
    Failed(kIoTimedOut);
    if (!m_ended) RestartReceiveTimer();
  });
}

// m_ended is set first, so that whatever the following calls trigger finds the connection already
// over. The link is told last, because it lets go of its pointer to this object.
void R80Link::Connection::End() {
  if (m_ended) return;
  m_ended = true;
  m_link.SetValid(false);
  m_link.m_model.FollowChanges(m_link.m_params.r80Addr, false);
  m_receiveTimer.Cancel();
  m_updateTimer.Cancel();
  m_tcp->Close();
  Log(llmLxWarnings, " :Setting MySonyConnectionClosedEvent - trigger a new connection attempt");
  m_link.Ended(shared_from_this());
}

// The status starts as closed, which is what the caller gets if m_unsent does not run the
// callback.
std::uint32_t R80Link::Connection::Send(const CSonyMessage& message) {
  std::uint32_t status = kIoClosed;
  m_unsent.Send([&] { return Outcome(status = Put(message)); });
  return status;
}

std::uint32_t R80Link::Connection::Put(const CSonyMessage& message) {
  std::uint32_t status = kIoOk;
  if (m_ended) {
    status = kIoClosed;
  } else if (!m_tcp->Send(std::vector<std::uint8_t>(message.Bytes().begin(), message.Bytes().end()))) {
    // The difference decides what happens to crosspoints: after a write error they are kept until
    // the connection has drained, after a close they are not.
    status = m_tcp->IsOpen() ? kIoWriteError : kIoClosed;
  }
  char hex[256];
  message.FormatHex(hex, sizeof hex);
  Log(llmLxDebug, std::string(status == kIoOk ? " :TX: " : " :TX: FAILED: ") + hex);
  return status;
}

void R80Link::Connection::Received(std::uint32_t status, const CSonyMessage& message) {
  if (status != kIoOk) return Failed(status);
  // Failures count only in a row, so one good message clears them.
  m_failures = 0;
  // Once the primary has started, each good message confirms the link as valid.
  if (!m_primaryStopped) m_link.SetValid(true);
  char hex[256];
  message.FormatHex(hex, sizeof hex);
  Log(llmLxDebug, std::string(" :RX: ") + hex);
  Dispatch(message);
}

void R80Link::Connection::Failed(std::uint32_t status) {
  ++m_failures;
  // A single failure passes without a log line; the second and later ones are reported.
  if (m_failures >= 2) Log(llmLxWarnings, std::string(" :Trouble receiving Sony messages - stat = ") + CTcpIOBase::StatusText(status));
  if (m_failures >= kMaxReceiveFailures) {
    Log(llmLxErrors, std::string(" :Error receiving Sony messages - stat = ") + CTcpIOBase::StatusText(status));
    End();
  }
}

// Data, primary stop and primary start are acknowledged before they are acted on; the other types
// get no acknowledgement.
void R80Link::Connection::Dispatch(const CSonyMessage& message) {
  const auto ack = [this] {
    if (const std::uint32_t status = Send(BuildRot16Ack(m_id)); status != kIoOk) {
      Log(llmLxErrors, std::string(" :Error Sending ACK - stat = ") + CTcpIOBase::StatusText(status) + "!");
    }
  };
  const auto heartbeat = [this](bool stop) {
    const std::uint32_t status = Send(BuildHeartbeat(m_id, stop));
    if (status == kIoOk) {
      Log(llmLxDebug, " :Sent Heart Beat Message");
    } else {
      Log(llmLxErrors, std::string(" :Sent Heart Beat Message Failed. Status: ") + CTcpIOBase::StatusText(status));
    }
  };
  switch (message.Type()) {
    case kRot16SbusData:
      ack();
      ProcessSbus(message);
      break;
    case kRot16Heartbeat:
      Log(llmLxDebug, " :Received a Heart Beat Msg");
      break;
    case kRot16PrimaryStop:
      ack();
      m_primaryStopped = true;
      heartbeat(true);
      Log(llmLxSystemEvents, " :Received a Primary Stop Msg");
      break;
    case kRot16PrimaryStart:
      ack();
      m_primaryStopped = false;
      heartbeat(false);
      // Set here directly because Received tested m_primaryStopped before this message cleared it.
      m_link.SetValid(true);
      Log(llmLxSystemEvents, " :Received Primary Start Msg - ValidConnection is TRUE!!");
      break;
    case kRot16ClearToSend:
      m_clearToSend = true;
      break;
    case kRot16Ack:
      Log(llmLxDebug, " :Received an ACK");
      break;
    case kRot16Nak:
      Log(llmLxWarnings, " :Received a NAK");
      break;
    case kRot16DataRequest:
      Log(llmLxAllEvents, " :Received Data Req");
      break;
    default:
      Log(llmLxWarnings, Format(" :Received an unknown message of type %d", message.Type()));
  }
}

// Handles the command inside an S-Bus data message. Only switch requests, equipment type requests
// and map answers have an effect; the other codes are just logged.
void R80Link::Connection::ProcessSbus(const CSonyMessage& message) {
  const std::optional<SbusFrame> frame = ParseSbusFrame(message.Data());
  if (!frame) {
    Log(llmLxWarnings, " :Received an SBUS frame too short for its addresses");
    return;
  }
  const std::vector<CrosspointGroup> groups = DecodeCrosspointGroups(frame->commandData);
  // Used for the log texts alone; a frame without crosspoints logs zeros.
  const CrosspointGroup first = groups.empty() ? CrosspointGroup{} : groups.front();
  const std::span<const std::uint8_t> data = frame->commandData;
  switch (frame->Code()) {
    case 0:
      break;
    case kSbusMatrixSwitch:
      if (frame->Protect()) {
        Log(llmLxDebug, " :RX Matrix Protect Not Supported");
        break;
      }
      Log(llmLxDebug, " :Received an SBUS Matrix Switch Request!");
      // Switch requests from the primary are carried out; those from another address are only
      // logged.
      if (frame->FromPrimary()) {
        m_link.QueueTakes(*frame);
      } else {
        Log(llmLxTransactions, Format(" :RX Matrix switch from addr(%d)to %d : levelbitmap %d(0x%02X), dest %d, source %d",
                                      frame->fromAddress, frame->toAddress, first.levelBitmap, first.levelBitmap,
                                      first.destination, first.source));
      }
      break;
    case kSbusBpasDataRequest: {
      Log(llmLxAllEvents, Format(" :Received a Data Req BPAS of size %d", static_cast<int>(data.size())));
      // Needs two big-endian words, the first from 0x1F00 to 0x1FFF and the second equal to 1. The
      // bytes 1F 05 00 01 qualify; 1F 05 00 02 do not. The size is tested first, so a short
      // request is not read past its end.
      const bool equipmentType = data.size() >= 4 && (data[0] << 8 | data[1]) >= kBpasFirst &&
                                 (data[0] << 8 | data[1]) <= kBpasLast && (data[2] << 8 | data[3]) == 1;
      if (!equipmentType) {
        Log(llmLxAllEvents, Format(" :Received SBUS msg of type DataReqBPAS (%d) of size (%d)- not doing anything yet", 3,
                                   static_cast<int>(data.size())));
      } else if (const std::uint32_t status = SendFrame(BuildEquipmentTypeResponse(m_id)); status == kIoOk) {
        Log(llmLxAllEvents, " :Sent DataResponseBPAS with Equipment type ID:75");
      } else if (status != 1) {
        // Status 1 means that there was no clear to send, which is not logged as a failure.
        Log(llmLxErrors, std::string(" :Send Data Response BPAS Equipment type ID failed. Status: ") + CTcpIOBase::StatusText(status));
      }
      break;
    }
    case kSbusBpasDataTransfer:
      Log(llmLxAllEvents, " :Received SBUS msg of type DataXfrBPAS (4) - not doing anything yet");
      break;
    case kSbusMatrixSwitchResult:
      Log(llmLxTransactions, Format(frame->FromPrimary() ? " :RX Matrix switch result from Primary(%d)to %d : levelbitmap %d(0x%02X), dest %d source %d"
                                                         : " :RX Matrix switch result from addr %d to addr %d : levelbitmap %d(0x%02X) dest %d source %d",
                                    frame->fromAddress, frame->toAddress, first.levelBitmap, first.levelBitmap, first.destination, first.source));
      break;
    case kSbusMessageCode: {
      const int mcode = data.empty() ? -1 : data[0];
      Log(llmLxAllEvents, Format(frame->FromPrimary() ? " :RX Message Code 0x%02X from Primary(%d)to %d" : " :RX Message Code 0x%02X from addr(%d)to %d",
                                 mcode, frame->fromAddress, frame->toAddress));
      // The map parser is given the whole data of the message, not just the command data.
      if (mcode == kMcodePhysAssignTransfer && m_link.m_params.virtualMap) m_link.m_map.ParsePhysAssignDataXfr(message.Data());
      break;
    }
    case kSbusAck:
      Log(llmLxDebug, " :Received an SBUS ACK!");
      break;
    case kSbusNak:
      Log(llmLxWarnings, " :Received an SBUS NAK!");
      break;
    case kSbusReset:
      Log(llmLxSystemEvents, " :Received a RESET message from SBUS");
      break;
    default:
      Log(llmLxAllEvents, Format(" :Received SBUS message of type %d that we are ignoring for now", frame->Code()));
  }
}

// Sends a change of the R80's own router as a matrix switch. Runs on the loop, and drops values
// that do not fit the terminal range, except for the value meaning no source.
void R80Link::Connection::SendSwitch(const PendingSwitch& change) {
  if (m_ended) return;
  if (change.dstPort < 0 || change.dstPort > kMaxTerminal || change.srcPort < 0 ||
      (change.srcPort > kMaxTerminal && change.srcPort != kNoSource)) {
    Log(llmLxWarnings, ": Send Take Failed - Source(" + std::to_string(change.srcPort) + ") or destination(" +
                           std::to_string(change.dstPort) + ") out of range (4095 MAX)");
    return;
  }
  const CrosspointGroup group{change.levelBitmap, static_cast<std::uint16_t>(change.dstPort),
                              static_cast<std::uint16_t>(change.srcPort & kMaxTerminal)};
  const std::uint32_t status = SendCrosspoints(true, {group});
  const std::string what = "LevelBitmap: " + std::to_string(group.levelBitmap) + " SRC: " + std::to_string(group.source) +
                           " DST: " + std::to_string(group.destination);
  if (status == kIoOk) {
    // Status 1 gets no line: either there was no clear to send, or the switch replaced one that
    // was already waiting.
    Log(llmLxTransactions, " :Sent Switch Message for " + what);
  } else if (status != 1) {
    Log(llmLxErrors, " :Send Switch Msg FAILED: " + what + " stat: " + CTcpIOBase::StatusText(status));
  }
}

// Runs one step and starts the timer for the next, so the loop can serve other work in between.
// The chain stops when a step returns no delay or the connection has ended, which a step can cause
// itself.
void R80Link::Connection::Step() {
  if (m_ended) return;
  if (const std::optional<std::chrono::milliseconds> next = UpdateStep(); next && !m_ended) {
    m_updateTimer.Start(*next, [this] { Step(); });
  }
}

std::optional<std::chrono::milliseconds> R80Link::Connection::UpdateStep() {
  const R80LinkTiming& timing = m_link.m_timing;
  switch (m_phase) {
    case Phase::kWaitValid:
      // Polled, because nothing wakes the update when the link becomes valid.
      if (!m_link.m_valid) return std::chrono::milliseconds(timing.validPollMs);
      // Changes from here on follow the state read for the R80.
      m_link.m_model.FollowChanges(m_link.m_params.r80Addr, true);
      m_phase = Phase::kMap;
      return std::chrono::milliseconds(timing.beforeStateMs);
    case Phase::kMap:
      return StartMap();
    case Phase::kMapRequests:
      return MapRequest();
    case Phase::kState:
      return StateBatch();
    case Phase::kNames:
      return NamesMessage();
    case Phase::kChanges:
      if (!m_link.m_valid) {
        Log(llmLxErrors, " :SonyUpdate: Valid Connection Lost");
        return std::nullopt;
      }
      // False means that the R80 has no address or the connection has closed; the update is then
      // over.
      if (!SendChanges()) return std::nullopt;
      return std::chrono::milliseconds(timing.changePollMs);
  }
  return std::nullopt;
}

// The next phase is set to kState up front, so each early way out continues with the state; only
// the last path changes it to kMapRequests.
std::optional<std::chrono::milliseconds> R80Link::Connection::StartMap() {
  m_phase = Phase::kState;
  if (!m_link.m_params.virtualMap) return std::chrono::milliseconds(0);
  m_link.Log(llmLxSystemEvents, "VM Option Enabled - Building R80 Virtual to Physical Map Table");
  m_link.m_map.Reset();
  // The R80 is asked for its map only when the binary file is in use and reading it returns false.
  if (!m_link.m_params.useBinFile || m_link.m_map.ReadR80VMapFile()) return MapDone();
  m_link.Log(llmLxSystemEvents, ">>>Building Virtual Maps for Destinations");
  m_phase = Phase::kMapRequests;
  return MapRequest();
}

// One physical assignment request, destinations' terminals first, then the sources'.
std::optional<std::chrono::milliseconds> R80Link::Connection::MapRequest() {
  // Comes up twice: after the last destination terminal it switches to the sources, and after the
  // last source it finishes.
  if (m_mapTerminal > kMapTerminals) {
    if (!m_mapDestination) return MapDone();
    m_mapDestination = false;
    m_mapTerminal = 1;
    m_link.Log(llmLxSystemEvents, ">>>Building Virtual Maps for Sources");
  }
  const std::uint32_t status =
      SendFrame(BuildPhysAssignRequest(m_id, static_cast<std::uint16_t>(m_mapTerminal), 0xFF, m_mapDestination));
  if (status == kIoOk) {
    ++m_mapRequests;
    Log(llmLxAllEvents, " :Sent Physical Assignment data request MCOD: 16 for Virtual Terminal " + std::to_string(m_mapTerminal));
  } else if (status != 1) {
    Log(llmLxErrors, std::string(" :Sent Physical Assignment data request MCOD: 16 failed: Status: ") + CTcpIOBase::StatusText(status));
  }
  // Moves on whatever the result was: a terminal whose request did not go out is not asked for
  // again, and m_mapRequests does not count it.
  ++m_mapTerminal;
  return std::chrono::milliseconds(m_link.m_timing.mapRequestMs);
}

// The answers arrive as messages like any other while the state waits.
std::optional<std::chrono::milliseconds> R80Link::Connection::MapDone() {
  m_link.Log(llmLxSystemEvents, Format(">>>Completed sending all %d commands for the Virtual Map", m_mapRequests));
  m_phase = Phase::kState;
  // Without requests there are no answers to wait for, so the state follows at once.
  return std::chrono::milliseconds(m_mapRequests > 0 ? m_link.m_timing.mapAnswersMs : 0);
}

// Finds the next slot that has an enabled level with known dimensions and prepares it. m_stateSlot
// stays on that slot until StateBatch has sent its last destination; false means that no slot is
// left.
bool R80Link::Connection::BeginNextStateLevel() {
  for (; m_stateSlot < static_cast<std::int32_t>(m_link.m_params.slotToPhysLevel.size()); ++m_stateSlot) {
    const std::int32_t level = m_link.EnabledPhysLevel(m_stateSlot);
    if (level <= 0) continue;
    const std::optional<PhysLevelDims> dims = m_link.m_model.LevelDimensions(level);
    if (!dims) {
      Log(llmLxWarnings, "ERROR - could not retrieve LX PhysLevelID for Sony level " + std::to_string(m_stateSlot + 1));
      continue;
    }
    m_stateLevel = level;
    // Outputs 1 to 128 give 128 destinations. The cap keeps the destination within what a
    // crosspoint can carry.
    m_stateCount = std::min<std::int32_t>(dims->outputEnd - dims->outputStart + 1, kMaxTerminal);
    m_stateDestination = 1;
    return true;
  }
  return false;
}

// The source of every destination of every enabled level, 56 crosspoints a message, 2 ms apart.
std::optional<std::chrono::milliseconds> R80Link::Connection::StateBatch() {
  // With no slot left, a first run goes on to the names, while a state sent again after lost
  // changes goes straight back to the changes.
  if (m_stateDestination == 0 && !BeginNextStateLevel()) {
    m_phase = m_resendingState ? Phase::kChanges : Phase::kNames;
    m_resendingState = false;
    return std::chrono::milliseconds(m_link.m_timing.beforeNamesMs);
  }
  const std::int32_t level = m_stateLevel;
  std::vector<CrosspointGroup> batch;
  // Destinations that are skipped take no place in the message, so the loop goes on until the
  // message is full or the level ends. With all sources known, 128 destinations make messages of
  // 56, 56 and 16.
  for (; m_stateDestination <= m_stateCount && batch.size() < kMaxGroupsPerResult; ++m_stateDestination) {
    const std::int32_t destination = m_stateDestination;
    const std::optional<std::int32_t> source = m_link.m_model.CurrentSource(level, destination);
    if (!source) {
      Log(llmLxWarnings, ":ERROR- unable to retrieve xpt stat, levelID:" + std::to_string(level) + " dst:" + std::to_string(destination));
    } else if (*source > kMaxTerminal && *source != kNoSource) {
      Log(llmLxWarnings, ": Could not send crosspoint status for level ID " + std::to_string(level) + " output: " +
                             std::to_string(destination) + " Source too large (Max=4095): " + std::to_string(*source));
    } else {
      // Slot 0 has bit 1 and slot 2 has bit 4, so each crosspoint here names a single Sony level.
      batch.push_back({static_cast<std::uint8_t>(1 << m_stateSlot), static_cast<std::uint16_t>(destination),
                       static_cast<std::uint16_t>(*source & kMaxTerminal)});
    }
  }
  if (!m_link.m_valid) return std::nullopt;
  // Can be empty when no destination in this stretch had a usable source.
  if (!batch.empty()) {
    const std::uint32_t status = SendCrosspoints(false, batch);
    // Only a closed connection stops the state. After a write error SendCrosspoints has kept the
    // crosspoints, and the next batch follows as usual.
    if (status == kIoClosed) {
      End();
      return std::nullopt;
    }
    if (status == kIoOk) {
      Log(llmLxTransactions, " :Sent Switch Result Msg: " + std::to_string(batch.size()) + " XPTs: Starting dest: " +
                                 std::to_string(batch.front().destination));
    }
  }
  if (m_stateDestination <= m_stateCount) return std::chrono::milliseconds(2);
  Log(llmLxWarnings, "LEVEL MAPPED Router w/ PhysLvl SQL ID " + std::to_string(level) + " to Sony Level " + std::to_string(m_stateSlot + 1));
  // Marks the next slot as not begun, so that the next step calls BeginNextStateLevel.
  m_stateDestination = 0;
  ++m_stateSlot;
  return std::chrono::milliseconds(0);
}

// Names are taken from the level in slot 0 alone. Without such an enabled level, its dimensions or
// the option to send names, the names phase is skipped.
bool R80Link::Connection::BeginNames() {
  m_namesBegun = true;
  if (m_link.m_params.physLevelToSlot.empty() || !m_link.m_params.sendNames) return false;
  m_namesLevel = m_link.EnabledPhysLevel(0);
  const std::optional<PhysLevelDims> dims = m_namesLevel > 0 ? m_link.m_model.LevelDimensions(m_namesLevel) : std::nullopt;
  if (!dims) return false;
  m_namesDims = *dims;
  m_namesStart = m_namesDims.inputStart;
  return true;
}

// The names of the level's ports, sources first, 5 a message 5 ms apart, each message waiting up
// to 3 x 100 ms for clear to send. With names by the virtual map, each name goes out under the
// R80's virtual terminal of its port.
std::optional<std::chrono::milliseconds> R80Link::Connection::NamesMessage() {
  if (!m_namesBegun && !BeginNames()) {
    m_phase = Phase::kChanges;
    return std::chrono::milliseconds(0);
  }
  const bool destination = m_namesDestination;
  const std::int32_t first = destination ? m_namesDims.outputStart : m_namesDims.inputStart;
  // Ports 1 to 2000 stop at 1024, because 1 + 1024 - 1 is less than 2000. The limit applies to
  // sources and destinations separately.
  const std::int32_t last = std::min(destination ? m_namesDims.outputEnd : m_namesDims.inputEnd, first + kMaxNamesPerDirection - 1);
  // The sources are done, so the destinations follow; when those are done too, the changes begin.
  if (m_namesStart > last) {
    if (destination) m_phase = Phase::kChanges;
    m_namesDestination = true;
    m_namesStart = m_namesDims.outputStart;
    return std::chrono::milliseconds(0);
  }
  // An empty list means that a new message starts; otherwise this step comes back from a wait with
  // the entries already built.
  if (m_namesEntries.empty()) {
    m_namesAnyName = false;
    // Ports 1 to 12 are split into 1-5, 6-10 and 11-12.
    for (std::int32_t port = m_namesStart; port <= std::min(last, m_namesStart + kNamesPerMessage - 1); ++port) {
      AliasEntry entry{destination, static_cast<std::uint16_t>(port), m_link.m_model.MnemonicForPort(destination, m_namesLevel, port)};
      // Only the terminal sent is replaced; the name has already been looked up under the real
      // port.
      if (m_link.m_params.namesByVirtualMap) entry.terminal = m_link.m_map.NameTerminal(destination, entry.terminal);
      if (!entry.name) Log(llmLxWarnings, ":SendMsgCodeDataXfrB: Unable to GetMnemonicForPort: port = " + std::to_string(port));
      m_namesAnyName = m_namesAnyName || entry.name.has_value();
      m_namesEntries.push_back(std::move(entry));
    }
    if (!m_link.m_valid) return std::nullopt;
  }
  if (!m_clearToSend && m_clearToSendWaits < kClearToSendTries) {
    ++m_clearToSendWaits;
    return std::chrono::milliseconds(kClearToSendWaitMs);
  }
  // After three waits without clear to send the message is given up and the next five ports
  // follow. A message in which no port has a name is not sent either.
  if (m_namesAnyName && m_clearToSend) {
    const std::uint32_t status = Send(*BuildAliasTransfer(m_id, m_namesEntries));
    if (status == kIoClosed) {
      End();
      return std::nullopt;
    }
    Log(status == kIoOk ? llmLxTransactions : llmLxErrors,
        (status == kIoOk ? " :Sent MCODE MSG 31(AliasXfr) Start ID: " : " :Sending MCODE 31(AliasXfr) Message Failed Start ID: ") +
            std::to_string(m_namesEntries.front().terminal));
  }
  // The empty list is what makes the next step build a new message.
  m_namesEntries.clear();
  m_clearToSendWaits = 0;
  m_namesStart += kNamesPerMessage;
  return std::chrono::milliseconds(5);
}

// One round: the queued changes merged per destination, sent in ascending order.
bool R80Link::Connection::SendChanges() {
  // Without an address there is no change queue to follow, so the update ends.
  if (m_link.m_params.r80Addr == 0) return false;
  if (m_link.m_model.TakeStateLost(m_link.m_params.r80Addr)) {
    // Changes were lost: the whole state again, then the changes since.
    m_phase = Phase::kState;
    // Slot 0 with destination 0 makes StateBatch start again from the first level.
    m_stateSlot = 0;
    m_stateDestination = 0;
    m_resendingState = true;
    return true;
  }
  PendingSwitches merged;
  // Empties the queue before anything is sent, so several changes to one destination collapse.
  // Destination 7 going to source 3 on slots 0 and 1 becomes one switch with bitmap 3.
  while (const std::optional<XptChangeData> change = m_link.m_model.TakeQueuedChange(m_link.m_params.r80Addr)) {
    if (change->dstPort < 0 || change->dstPort > kMaxTerminal || change->srcPort < 0 || change->srcPort > kMaxTerminal) continue;
    const std::optional<std::int32_t> slot = m_link.SlotForPhysLevel(change->physLevelId);
    // The level is not configured or not enabled for this R80, so the change does not concern it.
    if (!slot) continue;
    MergeSwitch(merged, static_cast<std::uint8_t>(1 << *slot), change->dstPort, change->srcPort);
  }
  for (const auto& [key, change] : merged) {
    const CrosspointGroup group{change.levelBitmap, static_cast<std::uint16_t>(change.dstPort), static_cast<std::uint16_t>(change.srcPort)};
    // SendSwitchResult has already ended the connection. The changes left over are not kept, as
    // the next connection begins with the whole state.
    if (SendSwitchResult(group) == kIoClosed) return false;
  }
  return true;
}

// Keeps a newer crosspoint from overtaking an older one that still waits, which would undo it when
// the older one goes out later. Example: a group for destination 7 has bitmap 3 and its first
// level is already waiting. The waiting entry takes the new source, and the group is sent with
// bitmap 2.
std::uint32_t R80Link::Connection::SendCrosspoints(bool matrixSwitch, const std::vector<CrosspointGroup>& groups) {
  // Splits a group into one entry per level, because waiting crosspoints are kept and replaced
  // level by level.
  const auto levels = [matrixSwitch](const CrosspointGroup& group, const auto& each) {
    for (std::int32_t slot = 0; slot < kSlots; ++slot) {
      const auto bit = static_cast<std::uint8_t>(1 << slot);
      if ((group.levelBitmap & bit) != 0) each(std::tuple{matrixSwitch, slot, group.destination}, Unsent{matrixSwitch, {bit, group.destination, group.source}});
    }
  };
  std::vector<CrosspointGroup> sent;
  for (const CrosspointGroup& asked : groups) {
    CrosspointGroup group = asked;
    levels(asked, [&](const auto& key, Unsent unsent) {
      // Replace reports whether an entry was waiting under the key; if so, this level leaves the
      // group to be sent.
      if (m_unsent.Replace(key, unsent)) group.levelBitmap &= static_cast<std::uint8_t>(~unsent.group.levelBitmap);
    });
    // A group whose every level went to the waiting ones is not sent (one of a level with no bit is).
    if (asked.levelBitmap == 0 || group.levelBitmap != 0) sent.push_back(group);
  }
  if (sent.empty()) return 1;  // nothing sent now: each goes out with the crosspoints waiting
  // A matrix switch carries just the first group, so callers must pass exactly one with
  // matrixSwitch.
  const std::uint32_t status = SendFrame(matrixSwitch ? BuildMatrixSwitch(m_id, sent.front()) : *BuildSwitchResult(m_id, sent));
  // Nothing is kept for any other status, neither for a closed connection nor for a missing clear
  // to send.
  if (status != kIoWriteError) return status;
  for (const CrosspointGroup& group : sent) levels(group, [this](const auto& key, Unsent unsent) { m_unsent.Keep(key, unsent); });
  return status;
}

// Uses Put instead of Send, because Send would enter m_unsent again from inside its own Resend.
void R80Link::Connection::Drained() {
  if (m_ended) return;
  m_unsent.Resend([this](const Unsent& unsent) {
    return Outcome(Put(unsent.matrixSwitch ? BuildMatrixSwitch(m_id, unsent.group) : *BuildSwitchResult(m_id, std::span(&unsent.group, 1))));
  });
}

void R80Link::Connection::SendNak() {
  if (m_ended) return;
  if (const std::uint32_t status = SendFrame(BuildSbusNak(m_id)); status == kIoOk) {
    Log(llmLxTransactions, " :Sent SBUS NAK for a switch request not carried out");
  } else if (status != 1) {
    Log(llmLxErrors, std::string(" :Sending SBUS NAK failed. Status: ") + CTcpIOBase::StatusText(status));
  }
}

// Ends the connection itself when it finds it closed, so a caller only has to stop.
std::uint32_t R80Link::Connection::SendSwitchResult(const CrosspointGroup& group) {
  if (m_ended) return kIoClosed;
  const std::uint32_t status = SendCrosspoints(false, {group});
  if (status == kIoClosed) {
    End();
  } else if (status == kIoOk) {
    Log(llmLxTransactions, " :Sent Switch Result Message for LevelBitmap: " + std::to_string(group.levelBitmap) +
                               " SRC:" + std::to_string(group.source) + " DST:" + std::to_string(group.destination));
  }
  return status;
}

R80Link::R80Link(SonyR80Params params, CLX4000Crosspoints& model, extitf::RequestWorkers& takes,
                 ControllerSettings controller, SbusLogSink log, std::string mapFolder, std::uint16_t port,
                 R80LinkTiming timing)
    : m_params(std::move(params)),
      m_model(model),
      m_takeQueue(takes.MakeQueue(kMaxQueuedTakes)),
      m_controller(std::move(controller)),
      m_log(std::move(log)),
      m_port(port),
      m_timing(timing),
      m_map({m_params.ssid, std::move(mapFolder), m_params.useBinFile, m_params.createCsv}, m_log),
      m_loop(lx::net::SharedIoContext()),
      m_client(m_loop),
      m_retry(m_loop),
      m_adapter(std::make_unique<CSonyR80Crosspoints>(m_controller, m_log, m_params.r80Ip,
                                                      [this](const PendingSwitch& change) { OwnSwitch(change); })) {
  // The first attempt runs on the loop after the start delay, not in the constructor.
  m_retry.Start(std::chrono::milliseconds(m_timing.startDelayMs), [this] { Connect(); });
}

R80Link::~R80Link() { Stop(); }

// Runs once; a second call returns immediately, without waiting for the first. m_stopping is set
// before anything is taken down, so tasks and retries that come late do nothing.
void R80Link::Stop() {
  if (m_stopping.exchange(true)) return;
  m_adapter.reset();  // its changes are posted to the loop no more
  // Connection, client and timer are used on the loop, so they are taken down there too.
  m_loop.RunOnLoop([this] {
    m_client.Cancel();
    m_retry.Cancel();
    if (m_connection) m_connection->End();
    m_connection.reset();
    NoteConnected(false);
  });
  // Comes last because a switch request on a worker still uses this link and its model.
  m_takeQueue.CloseAndWait();
}

// The order of the tests decides: a valid link wins over an earlier failure. kNotYet covers a link
// that has connected but is not valid, and one that was lost while no attempt has failed since.
ServingState R80Link::Serving() const {
  if (m_valid) return ServingState::kServes;
  if (m_attemptFailed) return ServingState::kAbsent;
  return m_attempted ? ServingState::kNotYet : ServingState::kUntried;
}

// The exchange makes the listener hear changes only, although Received sets the same value with
// each message.
void R80Link::SetValid(bool valid) {
  if (m_valid.exchange(valid) != valid) m_connectionListener();
}

// A success clears the failure mark, and the listener is told if either the mark or the connection
// state changed. A disconnect leaves the mark alone, since the exchange is not reached when
// connected is false.
void R80Link::NoteConnected(bool connected) {
  const bool failedBefore = connected && m_attemptFailed.exchange(false);
  if (m_connected.exchange(connected) != connected || failedBefore) m_connectionListener();
}

void R80Link::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log(level, text);
}

void R80Link::LogR80(LxLocalLogMode level, const std::string& text) const { Log(level, m_params.r80Ip + text); }

// True for powers of two, so the log thins out as failures go on: 1, 2, 4, 8 and so on. For 8, 8 &
// 7 is 0; for 6, 6 & 5 is 4 and nothing is logged.
bool R80Link::ReportsFailedAttempt(std::uint32_t failures) { return failures != 0 && (failures & (failures - 1)) == 0; }

void R80Link::Connect() {
  // An R80 without a usable address is not tried, and no retry is scheduled for it.
  if (m_stopping || m_params.r80Addr == 0 || m_params.r80Addr == kNoR80Address) return;
  // The stored address is in network byte order, while the client is given host order.
  m_client.Connect({ntohl(m_params.r80Addr), m_port}, std::chrono::milliseconds(m_timing.connectDeadlineMs),
                   [this](const std::error_code& error, std::shared_ptr<lx::net::TcpConnection> connection) {
                     Connected(error, std::move(connection));
                   });
}

void R80Link::Connected(const std::error_code& error, std::shared_ptr<lx::net::TcpConnection> connection) {
  if (m_stopping) return;
  m_attempted = true;
  if (error) {
    // The listener hears of the first failure in a row, not of each retry.
    if (!m_attemptFailed.exchange(true)) m_connectionListener();
    if (ReportsFailedAttempt(++m_failures)) {
      Log(llmLxWarnings, Format("Still trying to connect to SONY at IP:%s using ID:%d (%u attempts failed).",
                                m_params.r80Ip.c_str(), m_params.ssid, m_failures));
    }
    m_retry.Start(std::chrono::milliseconds(m_timing.connectRetryMs), [this] { Connect(); });
    return;
  }
  m_failures = 0;
  Log(llmLxSystemEvents, Format("Connected to SONY at %s on Port %d", m_params.r80Ip.c_str(), m_port));
  m_connection = std::make_shared<Connection>(*this, std::move(connection));
  m_connection->Start();
  NoteConnected(true);
}

void R80Link::Ended(const std::shared_ptr<Connection>& connection) {
  // A connection that is no longer the current one must not drop its successor or start a second
  // retry.
  if (m_connection != connection) return;
  SetValid(false);
  // Let go after the handler that ended it has returned.
  m_loop.Post([ended = std::move(m_connection)] {});
  NoteConnected(false);
  if (!m_stopping) m_retry.Start(std::chrono::milliseconds(m_timing.reconnectPauseMs), [this] { Connect(); });
}

// Called from the controller side's threads, so the switch is posted to the loop. Whether a
// connection exists is looked at there; without one the switch is dropped.
void R80Link::OwnSwitch(const PendingSwitch& change) {
  if (m_stopping) return;
  m_loop.Post([this, change] {
    if (m_connection) m_connection->SendSwitch(change);
  });
}

// Changes both terminals in place and returns true if either became another number. With source 12
// mapped to 40 and destination 7 not mapped, the result is 40 and 7, and true.
bool R80Link::TranslateForTake(std::uint16_t& source, std::uint16_t& destination) {
  bool translated = false;
  const auto translate = [&](std::uint16_t& terminal, bool isDestination) {
    CSonyR80TermEncode found;
    if (!m_map.GetKeyValueTermIDPair(TermLookup::kPhysicalToVirtual, {terminal, 1, isDestination}, &found)) {
      LogR80(llmLxWarnings, Format(isDestination ? " !!!!Warning Dest Physical TermID %d is not mapped!!!" : " !!!!Warning Src Physical TermID %d is not mapped!!!", terminal));
      // An unmapped terminal keeps its number, and the take goes ahead with it.
      return;
    }
    if (found.Terminal() == terminal) return;
    terminal = found.Terminal();
    translated = true;
    LogR80(llmLxSystemEvents, std::string(isDestination ? " Output " : " Input ") + "Xpoint: " + std::to_string(found.Terminal()) +
                               " Level: " + std::to_string(found.Level()));
  };
  translate(source, false);
  translate(destination, true);
  return translated;
}

// Decodes on the loop, so that the queued task owns its groups and does not depend on the frame.
void R80Link::QueueTakes(const SbusFrame& frame) {
  std::vector<CrosspointGroup> groups = DecodeCrosspointGroups(frame.commandData);
  if (m_takeQueue.Post([this, groups = std::move(groups)] { TakeRequest(groups); })) return;
  const std::uint64_t dropped = ++m_droppedTakes;
  // Logged at 1, 2, 4, 8 dropped requests and so on, so a flood of requests does not flood the
  // log.
  if ((dropped & (dropped - 1)) == 0) {
    LogR80(llmLxErrors, " :Switch requests not carried out, too many waiting: " + std::to_string(dropped) + " so far");
  }
}

// Runs on a worker and makes one take for each level bit: bitmap 5 gives slots 0 and 2. A level
// that fails does not stop the others, and however many are refused, a single NAK follows at the
// end.
void R80Link::TakeRequest(const std::vector<CrosspointGroup>& groups) {
  bool refused = false;
  for (const CrosspointGroup& group : groups) {
    for (std::int32_t slot = 0; slot < kSlots; ++slot) {
      if ((group.levelBitmap & (1 << slot)) == 0) continue;
      const std::optional<SlotLevel> level = PhysLevelForSlot(slot);
      if (!level) {
        ReportUnconfiguredLevel(slot);
        refused = true;
        continue;
      }
      std::uint16_t source = group.source;
      std::uint16_t destination = group.destination;
      if (m_params.virtualMap) {
        // The other levels are passed over without being counted as refused.
        if (slot != 0) continue;  // only the first level is mapped
        if (TranslateForTake(source, destination)) {
          LogR80(llmLxSystemEvents, Format(" ******New mapping Level =%u, Source = %u, Dest = %u", group.levelBitmap, source, destination));
        }
      } else if (level->number != slot + 1) {
        // Without the virtual map a slot takes only the level numbered one above it, so slot 2
        // needs level number 3. Any other is passed over without a refusal.
        continue;
      }
      if (m_model.Take(destination, source, level->id) != 0) {
        LogR80(llmLxErrors, ":Take Failed! Src: " + std::to_string(source) + " Dst: " + std::to_string(destination) +
                             " LevelID: " + std::to_string(level->id));
        // TellUnmade stands first so that it runs for each failed take; after refused || it would
        // be skipped once an earlier level had been refused.
        refused = !TellUnmade(slot, level->id, destination) || refused;
      }
    }
  }
  if (refused) Refuse();
}

// Posted because the caller is on a worker and the connection belongs to the loop.
void R80Link::Refuse() {
  if (m_stopping) return;
  m_loop.Post([this] {
    if (m_connection) m_connection->SendNak();
  });
}

// Answers a failed take with the source the destination really has. If destination 7 is still on
// source 3, slot 1 gives bitmap 2, destination 7 and source 3. False means that no source can be
// told, and the caller then refuses the request.
bool R80Link::TellUnmade(std::int32_t slot, std::int32_t levelId, std::uint16_t destination) {
  const std::optional<std::int32_t> source = m_model.CurrentSource(levelId, destination);
  if (!source || *source < 0 || (*source > kMaxTerminal && *source != kNoSource)) {
    LogR80(llmLxWarnings, " :Destination " + std::to_string(destination) + " is not known on level ID " +
                              std::to_string(levelId) + ": the switch request is refused");
    return false;
  }
  const CrosspointGroup group{static_cast<std::uint8_t>(1 << slot), destination, static_cast<std::uint16_t>(*source & kMaxTerminal)};
  // Nothing can be sent any more, and returning true avoids a pointless refusal.
  if (m_stopping) return true;
  m_loop.Post([this, group] {
    if (m_connection) m_connection->SendSwitchResult(group);
  });
  return true;
}

void R80Link::ReportUnconfiguredLevel(std::int32_t slot) {
  const std::uint32_t bit = 1u << slot;
  // fetch_or sets the bit and returns the old value in one step, so even with two workers at once
  // a slot is logged a single time for the life of the link.
  if ((m_unconfiguredLogged.fetch_or(bit) & bit) != 0) return;
  LogR80(llmLxWarnings, " :Sony level " + std::to_string(slot + 1) +
                            " is not configured for this R80: its switch requests on it are refused");
}

// The level needs both a slot of 0 or more and an enabled flag of 1; otherwise its changes are not
// sent.
std::optional<std::int32_t> R80Link::SlotForPhysLevel(std::int32_t physLevelId) const {
  const auto slot = m_params.physLevelToSlot.find(physLevelId);
  const auto enabled = m_params.physLevelEnabled.find(physLevelId);
  if (slot == m_params.physLevelToSlot.end() || enabled == m_params.physLevelEnabled.end() || enabled->second != 1) return std::nullopt;
  if (slot->second < 0) return std::nullopt;
  return slot->second;
}

// Does not look at the enabled flag. A level without a known number gets 0, which matches no slot
// in TakeRequest, where the numbers start at 1.
std::optional<R80Link::SlotLevel> R80Link::PhysLevelForSlot(std::int32_t slot) const {
  const auto found = m_params.slotToPhysLevel.find(slot);
  if (found == m_params.slotToPhysLevel.end() || found->second < 1) return std::nullopt;
  const auto number = m_params.physLevelNumbers.find(found->second);
  return SlotLevel{found->second, number == m_params.physLevelNumbers.end() ? 0 : number->second};
}

// Returns -1 for a slot without an enabled level; callers treat any value below 1 as none.
std::int32_t R80Link::EnabledPhysLevel(std::int32_t slot) const {
  const auto found = m_params.slotToPhysLevel.find(slot);
  if (found == m_params.slotToPhysLevel.end()) return -1;
  const auto enabled = m_params.physLevelEnabled.find(found->second);
  return enabled != m_params.physLevelEnabled.end() && enabled->second == 1 ? found->second : -1;
}

}  // namespace lx::sbus
