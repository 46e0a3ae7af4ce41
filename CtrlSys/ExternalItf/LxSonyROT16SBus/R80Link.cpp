#include "ExternalItf/LxSonyROT16SBus/R80Link.h"

#include "ExternalItf/LxSonyROT16SBus/R80CrosspointAdapter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

namespace lx::sbus {
namespace {

constexpr int kMaxReceiveFailures = 4;
constexpr std::uint32_t kSendTimeoutS = 3;
constexpr std::uint16_t kBpasFirst = 0x1F00;
constexpr std::uint16_t kBpasLast = 0x1FFF;
constexpr std::int32_t kSlots = 8;
constexpr std::int32_t kMapTerminals = 1024;
constexpr std::int32_t kNamesPerMessage = 5;
constexpr std::int32_t kMaxNamesPerDirection = 1024;
constexpr std::int32_t kNoSource = 65535;
constexpr int kClearToSendTries = 3;
constexpr std::uint32_t kClearToSendWaitMs = 100;

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

// One connection to the R80: its socket, its sends, and the two loops that use them.
class R80Link::Connection {
 public:
  Connection(R80Link& link, int socket) : m_link(link), m_socket(socket), m_id(static_cast<std::uint8_t>(link.m_params.ssid)) {}

  void Receive();
  void Update();
  void End() {
    m_ended = true;
    m_link.m_valid = false;
  }

 private:
  void Log(LxLocalLogMode level, const std::string& text) const { m_link.Log(level, m_link.m_params.r80Ip + text); }
  bool Running() const { return !m_ended && !m_link.m_stopping; }
  std::uint32_t Send(const CSonyMessage& message);
  // A frame that needs the R80's clear to send: 1 (nothing sent) without it.
  std::uint32_t SendFrame(const CSonyMessage& message) { return m_clearToSend ? Send(message) : 1; }
  void Dispatch(const CSonyMessage& message, bool& primaryStopped);
  void ProcessSbus(const CSonyMessage& message);
  void TakeRequest(const SbusFrame& frame);
  bool TranslateForTake(std::uint16_t& source, std::uint16_t& destination);

  void SendSwitch(const PendingSwitch& change);
  void BuildVirtualMap();
  bool SendCrosspoints();
  bool SendNames();
  bool SendNamesOf(bool destination, std::int32_t level, const PhysLevelDims& dims);
  bool SendChanges();

  R80Link& m_link;
  const int m_socket;
  const std::uint8_t m_id;
  std::mutex m_sendLock;
  std::atomic<bool> m_clearToSend{false};
  std::atomic<bool> m_ended{false};
};

std::uint32_t R80Link::Connection::Send(const CSonyMessage& message) {
  std::uint32_t status;
  {
    const std::lock_guard lock(m_sendLock);
    status = message.Send(m_socket, kSendTimeoutS);
  }
  char hex[256];
  message.FormatHex(hex, sizeof hex);
  Log(llmLxDebug, std::string(status == kIoOk ? " :TX: " : " :TX: FAILED: ") + hex);
  return status;
}

void R80Link::Connection::Receive() {
  bool primaryStopped = true;
  int failures = 0;
  const SbusLogSink log = [this](LxLocalLogMode level, const std::string& text) { m_link.Log(level, text); };
  while (Running()) {
    CSonyMessage message;
    const std::uint32_t status = message.Receive(m_socket, m_link.m_timing.receiveTimeoutS, log);
    if (status != kIoOk) {
      if (!Running()) break;
      ++failures;
      if (failures >= 2) Log(llmLxWarnings, std::string(" :Trouble receiving Sony messages - stat = ") + CTcpIOBase::StatusText(status));
      if (failures >= kMaxReceiveFailures || status == kIoClosed) {
        Log(llmLxErrors, std::string(" :Error receiving Sony messages - stat = ") + CTcpIOBase::StatusText(status));
        break;
      }
      continue;
    }
    failures = 0;
    if (!primaryStopped) m_link.m_valid = true;
    char hex[256];
    message.FormatHex(hex, sizeof hex);
    Log(llmLxDebug, std::string(" :RX: ") + hex);
    Dispatch(message, primaryStopped);
  }
  End();
  Log(llmLxWarnings, " :Setting MySonyConnectionClosedEvent - trigger a new connection attempt");
}

void R80Link::Connection::Dispatch(const CSonyMessage& message, bool& primaryStopped) {
  const auto ack = [this] {
    if (const std::uint32_t status = Send(BuildRot16Ack(m_id)); status != kIoOk) {
      Log(llmLxErrors, std::string(" :Error Sending ACK - stat = ") + CTcpIOBase::StatusText(status) + "!");
    }
  };
  const auto heartbeat = [this](bool stop) {
    const std::uint32_t status = Send(BuildHeartbeat(m_id, stop));
    if (status == kIoOk) {
      Log(llmLxSystemEvents, " :Sent Heart Beat Message");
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
      Log(llmLxSystemEvents, " :Received a Heart Beat Msg");
      break;
    case kRot16PrimaryStop:
      ack();
      primaryStopped = true;
      heartbeat(true);
      Log(llmLxSystemEvents, " :Received a Primary Stop Msg");
      break;
    case kRot16PrimaryStart:
      ack();
      primaryStopped = false;
      heartbeat(false);
      m_link.m_valid = true;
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

void R80Link::Connection::ProcessSbus(const CSonyMessage& message) {
  const std::optional<SbusFrame> frame = ParseSbusFrame(message.Data());
  if (!frame) {
    Log(llmLxWarnings, " :Received an SBUS frame too short for its addresses");
    return;
  }
  const std::vector<CrosspointGroup> groups = DecodeCrosspointGroups(frame->commandData);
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
      if (frame->FromPrimary()) {
        TakeRequest(*frame);
      } else {
        Log(llmLxTransactions, Format(" :RX Matrix switch from addr(%d)to %d : levelbitmap %d(0x%02X), dest %d, source %d",
                                      frame->fromAddress, frame->toAddress, first.levelBitmap, first.levelBitmap,
                                      first.destination, first.source));
      }
      break;
    case kSbusBpasDataRequest: {
      Log(llmLxAllEvents, Format(" :Received a Data Req BPAS of size %d", static_cast<int>(data.size())));
      const bool equipmentType = data.size() >= 4 && (data[0] << 8 | data[1]) >= kBpasFirst &&
                                 (data[0] << 8 | data[1]) <= kBpasLast && (data[2] << 8 | data[3]) == 1;
      if (!equipmentType) {
        Log(llmLxAllEvents, Format(" :Received SBUS msg of type DataReqBPAS (%d) of size (%d)- not doing anything yet", 3,
                                   static_cast<int>(data.size())));
      } else if (const std::uint32_t status = SendFrame(BuildEquipmentTypeResponse(m_id)); status == kIoOk) {
        Log(llmLxAllEvents, " :Sent DataResponseBPAS with Equipment type ID:75");
      } else if (status != 1) {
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

// Terminals of slot 0 through the terminal map; false when neither was translated.
bool R80Link::Connection::TranslateForTake(std::uint16_t& source, std::uint16_t& destination) {
  bool translated = false;
  const auto translate = [&](std::uint16_t& terminal, bool isDestination) {
    CSonyR80TermEncode found;
    if (!m_link.m_map.GetKeyValueTermIDPair(TermLookup::kPhysicalToVirtual, {terminal, 1, isDestination}, &found)) {
      Log(llmLxWarnings, Format(isDestination ? " !!!!Warning Dest Physical TermID %d is not mapped!!!" : " !!!!Warning Src Physical TermID %d is not mapped!!!", terminal));
      return;
    }
    if (found.Terminal() == terminal) return;
    terminal = found.Terminal();
    translated = true;
    Log(llmLxSystemEvents, std::string(isDestination ? " Output " : " Input ") + "Xpoint: " + std::to_string(found.Terminal()) +
                               " Level: " + std::to_string(found.Level()));
  };
  translate(source, false);
  translate(destination, true);
  return translated;
}

void R80Link::Connection::TakeRequest(const SbusFrame& frame) {
  for (const CrosspointGroup& group : DecodeCrosspointGroups(frame.commandData)) {
    for (std::int32_t slot = 0; slot < kSlots; ++slot) {
      if ((group.levelBitmap & (1 << slot)) == 0) continue;
      const std::optional<SlotLevel> level = m_link.PhysLevelForSlot(slot);
      if (!level) continue;
      std::uint16_t source = group.source;
      std::uint16_t destination = group.destination;
      if (m_link.m_params.virtualMap) {
        if (slot != 0) continue;  // only the first level is mapped
        if (TranslateForTake(source, destination)) {
          Log(llmLxSystemEvents, Format(" ******New mapping Level =%u, Source = %u, Dest = %u", group.levelBitmap, source, destination));
        }
      } else if (level->number != slot + 1) {
        continue;
      }
      if (m_link.m_model.Take(destination, source, level->id) != 0) {
        Log(llmLxErrors, ":Take Failed! Src: " + std::to_string(source) + " Dst: " + std::to_string(destination) +
                             " LevelID: " + std::to_string(level->id));
      }
    }
  }
}

void R80Link::Connection::SendSwitch(const PendingSwitch& change) {
  if (change.dstPort < 0 || change.dstPort > kMaxTerminal || change.srcPort < 0 ||
      (change.srcPort > kMaxTerminal && change.srcPort != kNoSource)) {
    Log(llmLxWarnings, ": Send Take Failed - Source(" + std::to_string(change.srcPort) + ") or destination(" +
                           std::to_string(change.dstPort) + ") out of range (4095 MAX)");
    return;
  }
  const CrosspointGroup group{change.levelBitmap, static_cast<std::uint16_t>(change.dstPort),
                              static_cast<std::uint16_t>(change.srcPort & kMaxTerminal)};
  const std::uint32_t status = SendFrame(BuildMatrixSwitch(m_id, group));
  const std::string what = "LevelBitmap: " + std::to_string(group.levelBitmap) + " SRC: " + std::to_string(group.source) +
                           " DST: " + std::to_string(group.destination);
  if (status == kIoOk) {
    Log(llmLxTransactions, " :Sent Switch Message for " + what);
  } else if (status != 1) {
    Log(llmLxErrors, " :Send Switch Msg FAILED: " + what + " stat: " + CTcpIOBase::StatusText(status));
  }
}

void R80Link::Connection::Update() {
  // Changes on the R80's own routers, for as long as this connection lasts.
  const CSonyR80Crosspoints adapter(m_link.m_controller, m_link.m_log, m_link.m_params.r80Ip,
                                    [this](const PendingSwitch& change) {
                                      if (Running()) SendSwitch(change);
                                    });
  while (Running() && !m_link.m_valid) {
    if (!m_link.Sleep(m_link.m_timing.validPollMs)) return;
  }
  if (!Running() || !m_link.Sleep(m_link.m_timing.beforeStateMs)) return;
  BuildVirtualMap();
  if (!SendCrosspoints() || !m_link.Sleep(m_link.m_timing.beforeNamesMs) || !SendNames()) return;
  while (Running() && m_link.m_valid) {
    if (!SendChanges() || !m_link.Sleep(m_link.m_timing.changePollMs)) return;
  }
  if (Running()) Log(llmLxErrors, " :SonyUpdate: Valid Connection Lost");
}

void R80Link::Connection::BuildVirtualMap() {
  if (!m_link.m_params.virtualMap) return;
  m_link.Log(llmLxSystemEvents, "VM Option Enabled - Building R80 Virtual to Physical Map Table");
  m_link.m_map.Reset();
  int requests = 0;
  if (m_link.m_params.useBinFile && !m_link.m_map.ReadR80VMapFile()) {
    for (const bool destination : {true, false}) {
      m_link.Log(llmLxSystemEvents, std::string(">>>Building Virtual Maps for ") + (destination ? "Destinations" : "Sources"));
      for (std::int32_t terminal = 1; terminal <= kMapTerminals && Running(); ++terminal) {
        const std::uint32_t status = SendFrame(BuildPhysAssignRequest(m_id, static_cast<std::uint16_t>(terminal), 0xFF, destination));
        if (status == kIoOk) {
          ++requests;
          Log(llmLxAllEvents, " :Sent Physical Assignment data request MCOD: 16 for Virtual Terminal " + std::to_string(terminal));
        } else if (status != 1) {
          Log(llmLxErrors, std::string(" :Sent Physical Assignment data request MCOD: 16 failed: Status: ") + CTcpIOBase::StatusText(status));
        }
        if (!m_link.Sleep(m_link.m_timing.mapRequestMs)) return;
      }
    }
  }
  m_link.Log(llmLxSystemEvents, Format(">>>Completed sending all %d commands for the Virtual Map", requests));
  if (requests > 0) m_link.Sleep(m_link.m_timing.mapAnswersMs);  // the answers arrive on the receive loop
}

// The source of every destination of every enabled level, 56 crosspoints a message.
bool R80Link::Connection::SendCrosspoints() {
  for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(m_link.m_params.slotToPhysLevel.size()); ++slot) {
    const std::int32_t level = m_link.EnabledPhysLevel(slot);
    if (level <= 0) continue;
    const std::optional<PhysLevelDims> dims = m_link.m_model.LevelDimensions(level);
    if (!dims) {
      Log(llmLxWarnings, "ERROR - could not retrieve LX PhysLevelID for Sony level " + std::to_string(slot + 1));
      continue;
    }
    const std::int32_t count = std::min<std::int32_t>(dims->outputEnd - dims->outputStart + 1, kMaxTerminal);
    std::vector<CrosspointGroup> batch;
    for (std::int32_t destination = 1; destination <= count || !batch.empty();) {
      while (destination <= count && batch.size() < kMaxGroupsPerResult) {
        const std::optional<std::int32_t> source = m_link.m_model.CurrentSource(level, destination);
        if (!source) {
          Log(llmLxWarnings, ":ERROR- unable to retrieve xpt stat, levelID:" + std::to_string(level) + " dst:" + std::to_string(destination));
        } else if (*source > kMaxTerminal && *source != kNoSource) {
          Log(llmLxWarnings, ": Could not send crosspoint status for level ID " + std::to_string(level) + " output: " +
                                 std::to_string(destination) + " Source too large (Max=4095): " + std::to_string(*source));
        } else {
          batch.push_back({static_cast<std::uint8_t>(1 << slot), static_cast<std::uint16_t>(destination),
                           static_cast<std::uint16_t>(*source & kMaxTerminal)});
        }
        ++destination;
      }
      if (!m_link.m_valid || !Running()) return false;
      if (!batch.empty()) {
        const std::uint32_t status = SendFrame(*BuildSwitchResult(m_id, batch));
        if (status == kIoClosed) {
          End();
          return false;
        }
        if (status == kIoOk) {
          Log(llmLxTransactions, " :Sent Switch Result Msg: " + std::to_string(batch.size()) + " XPTs: Starting dest: " +
                                     std::to_string(batch.front().destination));
        }
        batch.clear();
      }
      if (destination > count) break;
      if (!m_link.Sleep(2)) return false;
    }
    Log(llmLxWarnings, "LEVEL MAPPED Router w/ PhysLvl SQL ID " + std::to_string(level) + " to Sony Level " + std::to_string(slot + 1));
  }
  return true;
}

bool R80Link::Connection::SendNames() {
  if (m_link.m_params.physLevelToSlot.empty() || !m_link.m_params.sendNames) return true;
  const std::int32_t level = m_link.EnabledPhysLevel(0);
  const std::optional<PhysLevelDims> dims = level > 0 ? m_link.m_model.LevelDimensions(level) : std::nullopt;
  if (!dims) return true;
  return SendNamesOf(false, level, *dims) && SendNamesOf(true, level, *dims);
}

// The names of one direction's ports, 5 a message. With names by the virtual map, each name goes
// out under the R80's virtual terminal of its port.
bool R80Link::Connection::SendNamesOf(bool destination, std::int32_t level, const PhysLevelDims& dims) {
  const std::int32_t first = destination ? dims.outputStart : dims.inputStart;
  const std::int32_t last = std::min(destination ? dims.outputEnd : dims.inputEnd, first + kMaxNamesPerDirection - 1);
  for (std::int32_t start = first; start <= last; start += kNamesPerMessage) {
    std::vector<AliasEntry> entries;
    bool anyName = false;
    for (std::int32_t port = start; port <= std::min(last, start + kNamesPerMessage - 1); ++port) {
      AliasEntry entry{destination, static_cast<std::uint16_t>(port), m_link.m_model.MnemonicForPort(destination, level, port)};
      if (m_link.m_params.namesByVirtualMap) entry.terminal = m_link.m_map.NameTerminal(destination, entry.terminal);
      if (!entry.name) Log(llmLxWarnings, ":SendMsgCodeDataXfrB: Unable to GetMnemonicForPort: port = " + std::to_string(port));
      anyName = anyName || entry.name.has_value();
      entries.push_back(std::move(entry));
    }
    if (!m_link.m_valid || !Running()) return false;
    for (int tries = 0; tries < kClearToSendTries && !m_clearToSend; ++tries) m_link.Sleep(kClearToSendWaitMs);
    if (anyName && m_clearToSend) {
      const std::uint32_t status = Send(*BuildAliasTransfer(m_id, entries));
      if (status == kIoClosed) {
        End();
        return false;
      }
      Log(status == kIoOk ? llmLxTransactions : llmLxErrors,
          (status == kIoOk ? " :Sent MCODE MSG 31(AliasXfr) Start ID: " : " :Sending MCODE 31(AliasXfr) Message Failed Start ID: ") +
              std::to_string(entries.front().terminal));
    }
    if (!m_link.Sleep(5)) return false;
  }
  return true;
}

// One round: the queued changes merged per destination, sent in ascending order.
bool R80Link::Connection::SendChanges() {
  if (m_link.m_params.r80Addr == 0) return false;
  PendingSwitches merged;
  while (const std::optional<XptChangeData> change = m_link.m_model.TakeQueuedChange(m_link.m_params.r80Addr)) {
    if (change->dstPort < 0 || change->dstPort > kMaxTerminal || change->srcPort < 0 || change->srcPort > kMaxTerminal) continue;
    const std::optional<std::int32_t> slot = m_link.SlotForPhysLevel(change->physLevelId);
    if (!slot) continue;
    MergeSwitch(merged, static_cast<std::uint8_t>(1 << *slot), change->dstPort, change->srcPort);
  }
  for (const auto& [destination, change] : merged) {
    const CrosspointGroup group{change.levelBitmap, static_cast<std::uint16_t>(destination), static_cast<std::uint16_t>(change.srcPort)};
    const std::uint32_t status = SendFrame(*BuildSwitchResult(m_id, std::span(&group, 1)));
    if (status == kIoClosed) {
      End();
      return false;
    }
    if (status == kIoOk) {
      Log(llmLxTransactions, " :Sent Switch Result Message for LevelBitmap: " + std::to_string(group.levelBitmap) +
                                 " SRC:" + std::to_string(group.source) + " DST:" + std::to_string(destination));
    }
  }
  return true;
}

R80Link::R80Link(SonyR80Params params, CLX4000Crosspoints& model, ControllerSettings controller, SbusLogSink log,
                 std::string mapFolder, std::uint16_t port, R80LinkTiming timing)
    : m_params(std::move(params)),
      m_model(model),
      m_controller(std::move(controller)),
      m_log(std::move(log)),
      m_port(port),
      m_timing(timing),
      m_map({m_params.ssid, std::move(mapFolder), m_params.useBinFile, m_params.createCsv}, m_log) {
  m_thread = std::thread([this] { Run(); });
}

R80Link::~R80Link() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

void R80Link::Stop() {
  {
    const std::lock_guard lock(m_sleepLock);
    m_stopping = true;
  }
  m_wake.notify_all();
  const std::lock_guard lock(m_socketLock);
  if (m_socket != kInvalidSocket) ::shutdown(m_socket, SHUT_RDWR);  // ends the connection's reads
}

bool R80Link::Sleep(std::uint32_t ms) {
  std::unique_lock lock(m_sleepLock);
  return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

void R80Link::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log(level, text);
}

bool R80Link::ReportsFailedAttempt(std::uint32_t failures) { return failures != 0 && (failures & (failures - 1)) == 0; }

int R80Link::Connect() {
  std::uint32_t failures = 0;
  while (!m_stopping) {
    if (m_params.r80Addr == 0 || m_params.r80Addr == kNoR80Address) return kInvalidSocket;
    const int socket = CTcpIOBase::ConnectTcp(m_params.r80Addr, m_port);
    if (socket != kInvalidSocket) return socket;
    if (ReportsFailedAttempt(++failures)) {
      Log(llmLxWarnings, Format("Still trying to connect to SONY at IP:%s using ID:%d (%u attempts failed).",
                                m_params.r80Ip.c_str(), m_params.ssid, failures));
    }
    if (!Sleep(m_timing.connectRetryMs)) break;
  }
  return kInvalidSocket;
}

void R80Link::Run() {
  if (!Sleep(m_timing.startDelayMs)) return;
  for (;;) {
    const int socket = Connect();
    if (socket == kInvalidSocket) return;
    {
      const std::lock_guard lock(m_socketLock);
      m_socket = socket;
    }
    Log(llmLxSystemEvents, Format("Connected to SONY at %s on Port %d, Socket %d", m_params.r80Ip.c_str(), m_port, socket));
    if (!m_stopping) {
      // Both loops hold the connection; it goes only once both have ended.
      Connection connection(*this, socket);
      std::thread update([&connection] { connection.Update(); });
      connection.Receive();
      connection.End();
      m_wake.notify_all();
      update.join();
    }
    {
      const std::lock_guard lock(m_socketLock);
      m_socket = kInvalidSocket;
    }
    ::close(socket);
    m_valid = false;
    if (!Sleep(m_timing.reconnectPauseMs)) return;
  }
}

std::optional<std::int32_t> R80Link::SlotForPhysLevel(std::int32_t physLevelId) const {
  const auto slot = m_params.physLevelToSlot.find(physLevelId);
  const auto enabled = m_params.physLevelEnabled.find(physLevelId);
  if (slot == m_params.physLevelToSlot.end() || enabled == m_params.physLevelEnabled.end() || enabled->second != 1) return std::nullopt;
  if (slot->second < 0) return std::nullopt;
  return slot->second;
}

std::optional<R80Link::SlotLevel> R80Link::PhysLevelForSlot(std::int32_t slot) const {
  const auto found = m_params.slotToPhysLevel.find(slot);
  if (found == m_params.slotToPhysLevel.end() || found->second < 1) return std::nullopt;
  const auto number = m_params.physLevelNumbers.find(found->second);
  return SlotLevel{found->second, number == m_params.physLevelNumbers.end() ? 0 : number->second};
}

std::int32_t R80Link::EnabledPhysLevel(std::int32_t slot) const {
  const auto found = m_params.slotToPhysLevel.find(slot);
  if (found == m_params.slotToPhysLevel.end()) return -1;
  const auto enabled = m_params.physLevelEnabled.find(found->second);
  return enabled != m_params.physLevelEnabled.end() && enabled->second == 1 ? found->second : -1;
}

}  // namespace lx::sbus
