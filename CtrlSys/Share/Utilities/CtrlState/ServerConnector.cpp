/*
 * Answers controller-status requests: a request is decoded, applied to the shared datastore and
 * turned into a reply, and a UDP server runs that exchange on its own thread. For a received
 * datagram, Serve bounds the bytes, checks the sender if the request changes state, has
 * ProcessMessage build the reply, updates the client table and sends the answer. A client's name
 * arrives as XML, whose parser callbacks fill the m_client fields that the table update reads
 * afterwards. The table and the address cache have no lock and belong to the server thread.
 */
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
// Loop turns, not milliseconds: without traffic a turn lasts about 50 ms, so a stopped master is
// looked for again after roughly 50 seconds. Datagrams make the turns shorter.
constexpr std::uint32_t kIdleTurnsBeforeMasterCheck = 1000;
constexpr std::uint32_t kLocalAddressesRereadMs = 5000;
// A sender not among them is looked for in a fresh reading, at most this often: an address added
// a moment ago counts at its first datagram, and a flood from elsewhere reads the adapters a few
// times a second at most.
constexpr std::uint32_t kUnknownSenderRereadMs = 200;
// 128 words are 512 bytes. Serve is declared in the header with the literal 128, so the two have
// to change together.
constexpr std::size_t kWordsPerDatagram = 128;

using DatagramBuffer = std::array<std::uint32_t, kWordsPerDatagram>;

// Network-order bytes of a received datagram, as far as its length word and the buffer allow.
Bytes DatagramBytes(const DatagramBuffer& buffer) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  // A length word of 36 yields 36 bytes, and 600 is held to the buffer's 512. A value below the
  // header size yields too few bytes for ReadHeader, and Serve then drops the datagram without an
  // answer.
  const std::uint32_t length = WordAt(ByteView(bytes, kHeaderSize), 8);
  return Bytes(bytes, bytes + std::min<std::size_t>(length, sizeof(DatagramBuffer)));
}

// The sink keeps the bare pointer, so the datastore has to outlive the objects that log through
// it.
LxStatusLogSink LogSinkOf(LxControllerStateDatastore* datastore) {
  return [datastore](LxLocalLogMode level, const std::string& line) { datastore->WriteLog(level, line); };
}

// Serve checks the sender for just these codes, so a new request that alters the controller's
// state has to be added here as well.
bool IsStateChangingRequest(std::uint32_t code) {
  return code == kPostFault || code == kClearFault || code == kForceController;
}

constexpr auto kBindRetryWait = std::chrono::milliseconds(1000);

}  // namespace

// ---- shared request handling ------------------------------------------------------------------

void LxControllerStateServerConnector::StartThread() {
  m_thread = std::thread([this] { DoServerCommunications(); });
}

// The stop event is set before the join, because the UDP loop runs until it sees that event.
// Derived destructors call this while their own members still exist, since the thread uses them.
void LxControllerStateServerConnector::JoinThread() {
  SetStop();
  if (m_thread.joinable()) m_thread.join();
}

bool LxControllerStateServerConnector::WaitWhileRunning(std::chrono::milliseconds duration) {
  return !m_stop.Wait(static_cast<std::uint32_t>(duration.count()));
}

// Makes no check of where the request came from; for UDP, Serve does that before the call.
// Clearing reply first leaves it empty for a request without a header.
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
      // Adding and clearing use the same type and text, so that releasing the controller names the
      // very fault that forcing it inactive posted.
      const LxControllerFault override(FaultTypeName(LxControllerFaultType::ManualOverride),
                                       "Force Controller " + std::to_string(ReadControllerNumber()) + " not active.");
      // A value that is neither of the two tested below changes nothing and is still acknowledged.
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
  // A request shorter than the header gives an empty body instead of a subspan past its end. The
  // text stops at the first zero byte, or at the end of the body when there is none.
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

// The three fields may come in any order; OnClientConnection is called once all have been seen
// since the flags were last reset.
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
    // Text that is no number, or one too large such as 70000, leaves port at 0.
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
    : LxControllerStateServerConnector(datastore),
      m_clients(LogSinkOf(datastore)),
      m_refusals(LogSinkOf(datastore), llmLxWarnings,
                 "UDPServerConnector refused messages from senders other than this host and its partner controller"),
      m_drops(LogSinkOf(datastore), llmLxWarnings, "UDPServerConnector dropped datagrams that came faster than read") {
  const std::uint32_t partner = ReadCtrlSysConfigDword("PartnerControllerNumber");
  // With partner number 2 the address is read from Controller2IP. Number 0, or an address that
  // does not parse, leaves m_partnerAddress empty, and then just this host may change the state.
  if (partner != 0) {
    m_partnerAddress = lx::ParseDottedIPv4(ReadCtrlSysConfigString("Controller" + std::to_string(partner) + "IP"));
  }
  // Comes last, because the thread calls a virtual method and uses the members set up above.
  StartThread();
}

LxControllerStateUDPServerConnector::~LxControllerStateUDPServerConnector() { JoinThread(); }

bool LxControllerStateUDPServerConnector::IsLocalAddress(std::uint32_t address) {
  if (address == lx::kLoopbackIPv4) return true;
  const std::uint32_t now = GetTickCount();
  // Unsigned subtraction keeps the age right when the tick count wraps. Before the first reading
  // the age is taken as 5000, which forces one.
  const std::uint32_t age = m_localAddressesReadAt ? now - *m_localAddressesReadAt : kLocalAddressesRereadMs;
  // At age 1000 a known address is answered from the set while an unknown one causes a new
  // reading; at age 100 neither does.
  if (age >= kLocalAddressesRereadMs || (age >= kUnknownSenderRereadMs && !m_localAddresses.contains(address))) {
    // The time is noted even if the reading fails. The set is then empty, so a sender other than
    // loopback causes another try once 200 ms have passed.
    m_localAddressesReadAt = now;
    m_localAddresses.clear();
    for (const auto& entry : lx::GetAdapterIpv4Addresses().value_or(std::vector<lx::AdapterIpv4Address>{})) {
      m_localAddresses.insert(lx::NetworkToHostOrder(entry.address));
    }
  }
  return m_localAddresses.contains(address);
}

bool LxControllerStateUDPServerConnector::IsTrustedSender(std::uint32_t address) {
  return IsLocalAddress(address) || (m_partnerAddress && *m_partnerAddress == address);
}

void LxControllerStateUDPServerConnector::DoServerCommunications() {
  LxepUdpResult result;
  bool reportedBindFailure = false;
  // Never fall back to another port: clients only know 6557.
  while (!IsStopping() && !Open(kServicePort, result)) {
    if (!reportedBindFailure) {
      m_datastore->WriteLog(llmLxErrors, "LxControllerStateUDPServerConnector could not bind UDP port " +
                                             std::to_string(kServicePort) + ", socket error " +
                                             std::to_string(result.wsaError) + "; retrying every second.");
      reportedBindFailure = true;
    }
    // Waiting on the stop event rather than sleeping lets a stop request end the pause at once.
    if (!WaitWhileRunning(kBindRetryWait)) break;
  }
  bool running = m_datastore->IsMasterRunning();
  std::uint32_t idle = 0;
  DatagramBuffer buffer{};
  while (!IsStopping()) {
    std::uint32_t sender = 0;
    std::uint16_t senderPort = 0;
    if (ReceiveRaw(buffer.data(), kUdpReceiveTimeoutMs, result, sender, senderPort)) {
      Serve(buffer, sender, senderPort, running);
      if (running) {
        running = m_datastore->IsMasterRunning();
        if (!running) {
          // The table is emptied and the published count set to 0 together, so ClientCount does
          // not go on reporting clients from before the master ended.
          m_clients.Clear();
          m_clientCount.store(0);
          m_datastore->WriteLog(llmLxDebug,
                                "LxControllerStateUDPServerConnector::DoServerCommunications() LxMaster is no longer running.");
        }
      }
    }
    NoteDroppedDatagrams();
    m_refusals.Flush(GetTickCount());
    m_drops.Flush(GetTickCount());
    if (running) continue;
    // The test sees the count before it is raised, so starting from 0 the check comes on the
    // 1002nd turn.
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

void LxControllerStateUDPServerConnector::NoteDroppedDatagrams() {
  // The socket's count is a running total: with 7 noted and 10 now, the line reports 3 dropped and
  // 10 so far.
  const std::uint64_t dropped = DroppedDatagrams();
  if (dropped == m_droppedNoted) return;
  m_drops.Write("UDPServerConnector dropped " + std::to_string(dropped - m_droppedNoted) +
                    " datagram(s) that came faster than read (" + std::to_string(dropped) + " so far).",
                GetTickCount());
  m_droppedNoted = dropped;
}

void LxControllerStateUDPServerConnector::Serve(const DatagramBuffer& request, std::uint32_t senderNetworkOrder,
                                                std::uint16_t senderPort, bool masterRunning) {
  const Bytes message = DatagramBytes(request);
  const auto header = ReadHeader(message);
  if (!header) return;
  const std::uint32_t sender = lx::NetworkToHostOrder(senderNetworkOrder);

  Bytes reply;
  // A refused request gets the same error reply as an unknown code and does not reach the
  // datastore.
  if (IsStateChangingRequest(header->code) && !IsTrustedSender(sender)) {
    Refuse(header->code, sender, senderPort);
    reply = BuildErrorReply(*header, NextReplySequence(), kErrorCommandNotSupported);
  } else {
    ProcessMessage(message, reply);
  }
  // The client table is brought up to date before the answer leaves, so that a client that has
  // its answer finds itself in the table.
  if (masterRunning && IsLocalAddress(sender)) UpdateClientTable(header->code, sender, senderPort);

  // An empty reply goes out as a datagram of length 0 (its length word reads 0).
  std::vector<std::uint32_t> out(std::max<std::size_t>(reply.size(), kHeaderSize) / 4 + 1, 0);
  // The buffer has whole words with room for a remainder: a 38-byte reply gets 38 / 4 + 1 = 10
  // words, so the copy stays inside it and the unused bytes remain 0.
  if (!reply.empty()) std::memcpy(out.data(), reply.data(), reply.size());
  LxepUdpResult result;
  SendRaw(senderNetworkOrder, senderPort, out.data(), result);
}

void LxControllerStateUDPServerConnector::Refuse(std::uint32_t code, std::uint32_t sender, std::uint16_t senderPort) {
  char codeText[16];
  std::snprintf(codeText, sizeof(codeText), "0x%X", code);
  m_refusals.Write(std::string("UDPServerConnector refused message ") + codeText + " from " +
                       lx::FormatDottedIPv4(sender) + ":" + std::to_string(senderPort) +
                       ": not this host or its partner controller.",
                   GetTickCount());
}

void LxControllerStateUDPServerConnector::UpdateClientTable(std::uint32_t code, std::uint32_t sender,
                                                            std::uint16_t senderPort) {
  // A query is booked under the address and port it was sent from, a name under those given in its
  // XML, which OnXmlNode stored during ProcessMessage. That is why this runs after the request was
  // processed.
  if (code == kStatusQuery) {
    m_clients.UpdateClientStats(sender, senderPort, GetTickCount());
    m_clientCount.store(m_clients.Size());
  } else if (code == kClientName) {
    m_clients.UpdateClientName(m_clientAddress, m_clientPort, m_clientName);
  }
}
