#include "Utilities/CtrlState/ServerConnector.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

#include "Platform/Net/AdapterAddresses.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/TickCount.h"
#include "Platform/Text/TextCodec.h"
#include "Utilities/CtrlState/Ipv4Text.h"

using namespace lx::ctrlstatus;

namespace {

constexpr std::uint32_t kUdpReceiveTimeoutMs = 50;
constexpr std::uint32_t kIdleTurnsBeforeMasterCheck = 1000;
constexpr std::uint32_t kClientCheckPeriodMs = 5000;
constexpr std::uint32_t kClientDumpPeriodMs = 1800000;
constexpr std::uint32_t kSerialBaud = 9600;
constexpr std::uint32_t kSerialReadMs = 100;
constexpr int kSerialCompletionReads = 3;
constexpr int kSerialWatchdogIdlePolls = 10;
constexpr int kPeerIdlePollsBeforeLinkLost = 10;
constexpr std::size_t kWordsPerDatagram = 128;

using DatagramBuffer = std::array<std::uint32_t, kWordsPerDatagram>;

// Network-order bytes of a received datagram, as far as its length word and the buffer allow.
Bytes DatagramBytes(const DatagramBuffer& buffer) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  const std::uint32_t length = WordAt(ByteView(bytes, kHeaderSize), 8);
  return Bytes(bytes, bytes + std::min<std::size_t>(length, sizeof(DatagramBuffer)));
}

std::string ClientText(const std::string& name, std::uint32_t address, std::uint16_t port) {
  std::string text;
  if (!name.empty()) text = " client name: " + name + ", ";
  return text + "client address: " + lx::FormatDottedIPv4(address) + ", client port: " + std::to_string(port);
}

bool IsStateChangingRequest(std::uint32_t code) {
  return code == kPostFault || code == kClearFault || code == kForceController;
}

void SleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// ---- shared request handling ------------------------------------------------------------------

void LxControllerStateServerConnector::StartThread() {
  m_thread = std::thread([this] { DoServerCommunications(); });
}

void LxControllerStateServerConnector::JoinThread() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
}

std::uint32_t LxControllerStateServerConnector::ProcessMessage(ByteView request, Bytes& reply) {
  reply.clear();
  const auto header = ReadHeader(request);
  if (!header) return 0;
  switch (header->code) {
    case kPostFault:
    case kClearFault: {
      const auto fault = ReadFaultRecord(request);
      if (!fault) {
        m_datastore->WriteLog(llmLxWarnings, "Rejected a fault message whose texts run past its end.");
        reply = BuildErrorReply(*header, NextReplySequence(), kErrorCountError);
        break;
      }
      if (header->code == kPostFault) {
        m_datastore->AddControllerFault(*fault);
      } else {
        m_datastore->ClearControllerFault(*fault);
      }
      reply = BuildAck(*header, NextReplySequence());
      break;
    }
    case kForceController: {
      const LxControllerFault override(FaultTypeName(LxControllerFaultType::ManualOverride),
                                       "Force Controller " + std::to_string(ReadControllerNumber()) + " not active.");
      const std::uint32_t value = request.size() >= kHeaderSize + 4 ? WordAt(request, kHeaderSize) : ~0u;
      if (value == kForceNotActive) {
        m_datastore->AddControllerFault(override);
        m_datastore->SetForcedActive(false);
      } else if (value == kForceActive) {
        m_datastore->ClearControllerFault(override);
        m_datastore->SetForcedActive(true);
      }
      reply = BuildAck(*header, NextReplySequence());
      break;
    }
    case kStatusQuery: {
      const std::uint32_t kind = request.size() >= kHeaderSize + 4 ? WordAt(request, kHeaderSize) : 0;
      const bool major = m_datastore->CheckPostedFaultsForMajorFault();
      std::vector<LxControllerFault> faults;
      if (kind == kVerboseQuery) m_datastore->CopyControllerFaults(faults);
      reply = BuildStatusReplyMessage(*header, NextReplySequence(), kind, m_datastore->IsControllerHealthy(),
                                      m_datastore->IsControllerActive(), major,
                                      kind == kVerboseQuery ? &faults : nullptr);
      break;
    }
    case kClientName:
      ProcessClientName(request, reply);
      break;
    default:
      reply = BuildErrorReply(*header, NextReplySequence(), kErrorCommandNotSupported);
      break;
  }
  return header->code;
}

void LxControllerStateServerConnector::ProcessClientName(ByteView request, Bytes& reply) {
  reply.clear();
  const ByteView body = request.subspan(std::min(request.size(), kHeaderSize));
  const auto end = std::find(body.begin(), body.end(), std::uint8_t{0});
  const std::string text(body.begin(), end);
  CXmlParser parser;
  for (const char* name : {"LxClientConnection", "ClientAddress", "Port", "ClientName"}) {
    parser.RegisterCallback(this, name);
  }
  m_addressSeen = m_nameSeen = m_portSeen = false;
  parser.Parse(text);
}

void LxControllerStateServerConnector::OnXmlNode(const CXmlParseNode& node) {
  const std::string& name = node.GetName();
  const std::string& text = node.GetText();
  if (name == "LxClientConnection") {
    m_addressSeen = m_nameSeen = m_portSeen = false;
  } else if (name == "ClientAddress") {
    m_clientAddress = lx::ParseDottedIPv4(text).value_or(0);
    m_addressSeen = true;
  } else if (name == "Port") {
    std::uint16_t port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    m_clientPort = port;
    m_portSeen = true;
  } else if (name == "ClientName") {
    m_clientName = lx::Latin1ToUtf8(text);
    m_nameSeen = true;
  } else {
    return;
  }
  if (m_addressSeen && m_nameSeen && m_portSeen) OnClientConnection();
}

// ---- UDP server -------------------------------------------------------------------------------

LxControllerStateUDPServerConnector::LxControllerStateUDPServerConnector(LxControllerStateDatastore* datastore)
    : LxControllerStateServerConnector(datastore) {
  const std::uint32_t partner = ReadCtrlSysConfigDword("PartnerControllerNumber");
  if (partner != 0) {
    m_partnerAddress = lx::ParseDottedIPv4(ReadCtrlSysConfigString("Controller" + std::to_string(partner) + "IP"));
  }
  StartThread();
}

LxControllerStateUDPServerConnector::~LxControllerStateUDPServerConnector() { JoinThread(); }

bool LxControllerStateUDPServerConnector::IsLocalAddress(std::uint32_t address) {
  static const std::set<std::uint32_t> local = [] {
    std::set<std::uint32_t> addresses{lx::kLoopbackIPv4};
    const auto adapters = lx::GetAdapterIpv4Addresses();
    if (!adapters) return addresses;
    std::set<std::string> adaptersSeen;
    for (const auto& entry : *adapters) {
      if (adaptersSeen.insert(entry.adapterName).second) addresses.insert(lx::NetworkToHostOrder(entry.address));
    }
    return addresses;
  }();
  return local.contains(address);
}

bool LxControllerStateUDPServerConnector::IsTrustedSender(std::uint32_t address) const {
  return IsLocalAddress(address) || (m_partnerAddress && *m_partnerAddress == address);
}

void LxControllerStateUDPServerConnector::DoServerCommunications() {
  LxepUdpResult result;
  bool reportedBindFailure = false;
  // Never fall back to another port: clients only know 6557.
  while (!m_stop.load() && !Open(kServicePort, result)) {
    if (!reportedBindFailure) {
      m_datastore->WriteLog(llmLxErrors, "LxControllerStateUDPServerConnector could not bind UDP port " +
                                             std::to_string(kServicePort) + ", socket error " +
                                             std::to_string(result.wsaError) + "; retrying every second.");
      reportedBindFailure = true;
    }
    SleepMs(1000);
  }
  bool running = m_datastore->IsMasterRunning();
  std::uint32_t idle = 0;
  DatagramBuffer buffer{};
  while (!m_stop.load()) {
    std::uint32_t sender = 0;
    std::uint16_t senderPort = 0;
    if (ReceiveRaw(buffer.data(), kUdpReceiveTimeoutMs, result, sender, senderPort)) {
      Serve(buffer, sender, senderPort, running);
      if (running) {
        running = m_datastore->IsMasterRunning();
        if (!running) {
          m_clients.clear();
          m_clientCount.store(0);
          m_datastore->WriteLog(llmLxDebug,
                                "LxControllerStateUDPServerConnector::DoServerCommunications() LxMaster is no longer running.");
        }
      }
    }
    if (running) continue;
    if (idle++ > kIdleTurnsBeforeMasterCheck) {
      idle = 0;
      running = m_datastore->IsMasterRunning();
      if (running) {
        m_datastore->WriteLog(llmLxDebug,
                              "LxControllerStateUDPServerConnector::DoServerCommunications() LxMaster is now running.");
      }
    }
  }
  Close(result);
}

void LxControllerStateUDPServerConnector::Serve(const DatagramBuffer& request, std::uint32_t senderNetworkOrder,
                                                std::uint16_t senderPort, bool masterRunning) {
  const Bytes message = DatagramBytes(request);
  const auto header = ReadHeader(message);
  if (!header) return;
  const std::uint32_t sender = lx::NetworkToHostOrder(senderNetworkOrder);

  Bytes reply;
  if (IsStateChangingRequest(header->code) && !IsTrustedSender(sender)) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%X", header->code);
    m_datastore->WriteLog(llmLxWarnings, std::string("UDPServerConnector refused message ") + code + " from " +
                                             lx::FormatDottedIPv4(sender) + ":" + std::to_string(senderPort) +
                                             ": not this host or its partner controller.");
    reply = BuildErrorReply(*header, NextReplySequence(), kErrorCommandNotSupported);
  } else {
    ProcessMessage(message, reply);
  }

  // The client table is brought up to date before the answer leaves, so that a client that has
  // its answer finds itself in the table.
  if (masterRunning && IsLocalAddress(sender)) {
    if (header->code == kStatusQuery) {
      UpdateClientStats(sender, senderPort);
    } else if (header->code == kClientName) {
      UpdateClientName();
    }
  }

  // An empty reply goes out as a datagram of length 0 (its length word reads 0).
  std::vector<std::uint32_t> out(std::max<std::size_t>(reply.size(), kHeaderSize) / 4 + 1, 0);
  if (!reply.empty()) std::memcpy(out.data(), reply.data(), reply.size());
  LxepUdpResult result;
  SendRaw(senderNetworkOrder, senderPort, out.data(), result);
}

void LxControllerStateUDPServerConnector::UpdateClientStats(std::uint32_t address, std::uint16_t port) {
  const std::uint32_t now = GetTickCount();
  if (!m_timersStarted) {
    m_lastCheck = m_lastDump = now;
    m_timersStarted = true;
  }
  const auto key = std::make_pair(address, port);
  const auto found = m_clients.find(key);
  if (found == m_clients.end()) {
    m_clients.emplace(key, LxControllerStateClientRecord{address, port, "", LxControllerClientRequestStats(now)});
    m_clientCount.store(m_clients.size());
    m_datastore->WriteLog(llmLxSystemEvents,
                          "UDPServerConnector received msg from NEW client: " + ClientText("", address, port));
  } else {
    found->second.stats.RecordRequest(now);
  }

  if (now - m_lastCheck > kClientCheckPeriodMs) {
    for (auto& [unused, client] : m_clients) {
      const std::uint32_t since = now - client.stats.LastRequest();
      const std::string text = ClientText(client.name, client.address, client.port);
      if (static_cast<double>(since) > 6.0 * client.stats.ExpectedInterval()) {
        if (!client.stats.IsSilent()) {
          m_datastore->WriteLog(llmLxErrors, "UDPServerConnector NO MSG received from client: " + text +
                                                 ", time since last request(ms): " + std::to_string(since) +
                                                 ", avg req time: " + std::to_string(client.stats.ExpectedInterval()));
          client.stats.SetSilent(true);
        }
      } else if (client.stats.IsSilent()) {
        m_datastore->WriteLog(llmLxWarnings, "UDPServerConnector RESTARTED receiving msgs from client: " + text +
                                                 ", time since last request(ms): " + std::to_string(since));
        client.stats.SetSilent(false);
      }
    }
    m_lastCheck = now;
  }
  if (now - m_lastDump > kClientDumpPeriodMs) {
    LogClientConnections(llmLxDebug);
    m_lastDump = now;
  }
}

void LxControllerStateUDPServerConnector::LogClientConnections(LxLocalLogMode level) {
  const std::uint32_t now = GetTickCount();
  std::string title = "UDPServerConnector log all client connections ....";
  title.resize(79, '-');
  m_datastore->WriteLog(level, title);
  for (const auto& [unused, client] : m_clients) {
    m_datastore->WriteLog(level, "UDPServerConnector client: " + ClientText(client.name, client.address, client.port) +
                                     ", time since last request(ms): " + std::to_string(now - client.stats.LastRequest()));
  }
  m_datastore->WriteLog(level, std::string(79, '-'));
}

void LxControllerStateUDPServerConnector::UpdateClientName() {
  const std::string text = ClientText(m_clientName, m_clientAddress, m_clientPort);
  const auto found = m_clients.find(std::make_pair(m_clientAddress, m_clientPort));
  if (found != m_clients.end()) {
    found->second.name = m_clientName;
  } else {
    m_datastore->WriteLog(llmLxSystemEvents, "Possible NEW client not found in map: " + text);
  }
  m_datastore->WriteLog(llmLxSystemEvents, "Client name receieved: " + text);
}

// ---- serial lines -----------------------------------------------------------------------------

SerialReadResult ReadSerialStatusMessage(SerialComm& port, Bytes& message, const Bytes& alreadyRead) {
  message.assign(kHeaderSize, 0);
  std::size_t received = std::min<std::size_t>(alreadyRead.size(), 4);
  std::copy_n(alreadyRead.begin(), received, message.begin());
  if (received < 4) {
    std::size_t got = 0;
    port.ReceiveWithTimeout(message.data() + received, 4 - received, got, kSerialReadMs, true);
    received += got;
  }
  if (received < 4 || WordAt(message, 0) != kSourceId) return SerialReadResult::IdlePoll;

  const auto complete = [&](std::size_t wanted) {
    for (int attempt = 0; attempt < kSerialCompletionReads && received < wanted; ++attempt) {
      std::size_t got = 0;
      port.ReceiveWithTimeout(message.data() + received, wanted - received, got, kSerialReadMs, true);
      received += got;
    }
    return received == wanted;
  };
  bool whole = complete(kHeaderSize);
  if (whole) {
    const std::uint32_t length = WordAt(message, 8);
    whole = length >= kHeaderSize && length <= kMaxDatagram;
    if (whole) {
      message.resize(length);
      whole = complete(length);
    }
  }
  if (!whole) {
    port.DiscardInput(kSerialReadMs);
    return SerialReadResult::Incomplete;
  }
  return SerialReadResult::Message;
}

namespace {

void WriteReply(SerialComm& port, const Bytes& reply) {
  if (!reply.empty()) port.Send(reply.data(), reply.size());
}

}  // namespace

LxControllerStateSerialServerConnector::LxControllerStateSerialServerConnector(LxControllerStateDatastore* datastore,
                                                                               int comPort)
    : LxControllerStateServerConnector(datastore), m_comPort(comPort) {
  StartThread();
}

LxControllerStateSerialServerConnector::~LxControllerStateSerialServerConnector() { JoinThread(); }

void LxControllerStateSerialServerConnector::DoServerCommunications() {
  static const bool watchdog = ReadCtrlSysConfigDword("SerialWatchdogEnable") != 0;
  const LxControllerFault lostComm(FaultTypeName(LxControllerFaultType::LostSerialComm),
                                   "Lost communication on COM " + std::to_string(m_comPort) + ".");
  // A line that has carried a protocol message holds a peer that speaks the protocol, and such
  // peers never echo the watchdog byte: for them the watchdog judges the line by its messages
  // alone. The echo test is kept for lines that have not (a loop-back or an echoing device).
  int idleCountdown = kSerialWatchdogIdlePolls;
  bool protocolPeer = false;
  Bytes request;
  Bytes reply;
  Bytes pending;  // a byte that came instead of the echo: the start of the peer's next message
  while (!m_stop.load()) {
    if (!IsOpen() && !Open(m_comPort, kSerialBaud)) {
      m_datastore->WriteLog(llmLxErrors, "Could not open COM port " + std::to_string(m_comPort));
      SleepMs(500);
      continue;
    }
    const SerialReadResult read = ReadSerialStatusMessage(*this, request, pending);
    pending.clear();
    if (read != SerialReadResult::IdlePoll) {
      idleCountdown = kSerialWatchdogIdlePolls;
      if (read == SerialReadResult::Incomplete) continue;
      protocolPeer = true;
      if (watchdog) m_datastore->ClearControllerFault(lostComm);
      ProcessMessage(request, reply);
      WriteReply(*this, reply);
      continue;
    }
    if (!watchdog) continue;
    if (idleCountdown > 0) {
      --idleCountdown;
      continue;
    }
    if (protocolPeer) {
      m_datastore->AddControllerFault(lostComm);
      continue;
    }
    const std::uint8_t probe = 'X';
    std::uint8_t echo = 0;
    std::size_t got = 0;
    Send(&probe, 1);
    ReceiveWithTimeout(&echo, 1, got, kSerialReadMs, true);
    if (got == 1 && echo == probe) {
      m_datastore->ClearControllerFault(lostComm);
      idleCountdown = kSerialWatchdogIdlePolls;
    } else {
      m_datastore->AddControllerFault(lostComm);
      if (got == 1) pending.push_back(echo);
    }
  }
  Close();
}

LxControllerStateSerialPeerConnector::LxControllerStateSerialPeerConnector(LxControllerStateDatastore* datastore)
    : LxControllerStateServerConnector(datastore) {
  const std::uint32_t port = ReadCtrlSysConfigDword("SerialPeerStatus");
  if (port > 0 && port <= 255) {
    Open(static_cast<int>(port), kSerialBaud);
    StartThread();
    m_threadStarted = true;
  }
}

LxControllerStateSerialPeerConnector::~LxControllerStateSerialPeerConnector() { JoinThread(); }

bool LxControllerStateSerialPeerConnector::QueryStatus(const std::string&, bool& active, bool& healthy) {
  active = healthy = false;
  if (!m_threadStarted) return false;
  const Bytes query = BuildStatusQuery(m_clientSequence++, kPlainQuery);
  if (!Send(query.data(), query.size())) return false;
  active = m_partnerActive.load();
  healthy = m_partnerHealthy.load();
  return !m_linkLost.load();
}

std::uint32_t LxControllerStateSerialPeerConnector::ProcessMessage(ByteView request, Bytes& reply) {
  const auto status = ReadStatusReply(request);
  if (!status) return LxControllerStateServerConnector::ProcessMessage(request, reply);
  reply.clear();
  m_partnerHealthy.store(status->healthy);
  m_partnerActive.store(status->active);
  m_linkLost.store(false);
  return kStatusReply;
}

void LxControllerStateSerialPeerConnector::DoServerCommunications() {
  int idlePolls = 0;
  Bytes request;
  Bytes reply;
  while (!m_stop.load()) {
    if (!IsOpen()) {
      const std::uint32_t port = ReadCtrlSysConfigDword("SerialPeerStatus");
      if (port > 0 && port <= 255) Open(static_cast<int>(port), kSerialBaud);
      SleepMs(1000);
      continue;
    }
    const SerialReadResult read = ReadSerialStatusMessage(*this, request);
    if (read == SerialReadResult::IdlePoll) {
      if (idlePolls++ > kPeerIdlePollsBeforeLinkLost) m_linkLost.store(true);
      continue;
    }
    idlePolls = 0;
    if (read == SerialReadResult::Message) {
      ProcessMessage(request, reply);
      WriteReply(*this, reply);
    }
  }
  Close();
}
