// The state of the whole system and the panel requests, partly answered here and partly by the
// panel server and the router server of this controller: SystemStatus, UpdatePanel,
// ChangePanelID and RebootPanel, and the relays of the change notices. The relays run on the
// relay thread and answer the client from there.
#include "EECPRequestHandlers.h"
#include "EECPServerLinks.h"
#include "Utilities/Component/MethodTrace.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;

constexpr Word32 kAllStatus = 0xFFFF;
constexpr Word32 kExternalInterfaceEntry = 2;
constexpr Word32 kControllerEntry = 6;
constexpr std::size_t kServerEntriesOffset = 24;

bool Names(Word32 flag, std::initializer_list<Word32> flags) {
  return flag == kAllStatus || std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Appends a server's own status entries (from byte 24 of its reply) and counts them.
void AppendServerEntries(lx::lxep::LxepReply& reply, const CEECPServerLink::Outcome& outcome, Word32& total) {
  if (!outcome.answered || outcome.reply.size() <= kServerEntriesOffset) return;
  total += GetWord(outcome.reply.data() + 20);
  reply.Append(std::span(outcome.reply).subspan(kServerEntriesOffset));
}

// What a relay answers the client when the panel server is out of reach: a panel request, which
// has no other answer, status 2; a change notice, already acknowledged, nothing more.
enum class Unreachable { kAnswerError, kSendNothing };

// Answers the client after a relay to the panel server: an acknowledgement, the panel server's
// error value, or what `unreachable` says.
void AnswerPanelServerRelay(const std::shared_ptr<CEECPProtocol>& connection, const CEECPServerLink::Outcome& outcome,
                            const LxepMessage& request, Unreachable unreachable) {
  if (!outcome.reached) connection->Log(llmLxErrors, "Failed to open connection to panel server");
  else if (!outcome.answered) connection->Log(llmLxErrors, "Failed to properly handle panel server status message.");
  if (!outcome.reached && unreachable == Unreachable::kSendNothing) return;
  lx::lxep::LxepReply reply = connection->BeginDetachedReply(request, kAckReply);
  if (!outcome.answered) reply.MakeError(outcome.reached ? outcome.errorValue : kStatusInternal);
  connection->SendDetached(reply);
}

// Relays to the panel server and answers the client.
void RelayToPanelServer(const std::shared_ptr<CEECPProtocol>& connection, const std::vector<std::uint8_t>& message,
                        const LxepMessage& request, Unreachable unreachable) {
  AnswerPanelServerRelay(connection, connection->Services().panelServer->Relay(message, kAckReply), request, unreachable);
}

// A relay that cannot wait for the relay thread: the request fails at once, logged.
bool Relayed(CEECPProtocol& connection, std::function<void()> work) {
  if (RunRelayed(std::move(work))) return true;
  connection.Log(llmLxErrors, "Request refused: %zu relays wait already.", kMaxQueuedRelays);
  return false;
}

// A panel request: the panel server answers it.
void RelayPanelRequest(CEECPProtocol& connection, const LxepMessage& message) {
  const std::vector<std::uint8_t> bytes(message.Bytes().begin(), message.Bytes().end());
  if (!Relayed(connection, [connection = connection.shared_from_this(), bytes] {
        RelayToPanelServer(connection, bytes, LxepMessage(bytes), Unreachable::kAnswerError);
      })) {
    connection.AnswerError(kStatusInternal);
  }
}

}  // namespace

void RelayChangeNotice(CEECPProtocol& connection, const LxepMessage& message, bool toRouterServer) {
  const std::vector<std::uint8_t> bytes(message.Bytes().begin(), message.Bytes().end());
  const bool relayed = Relayed(connection, [connection = connection.shared_from_this(), bytes, toRouterServer] {
    const LxepMessage request(bytes);
    EECPServices& services = connection->Services();
    AnswerPanelServerRelay(connection, services.panelServer->RelayChangeNotice(bytes, services.log), request,
                           Unreachable::kSendNothing);
    if (!toRouterServer) return;
    const auto outcome = services.routerServer->RelayChangeNotice(bytes, services.log);
    if (!outcome.reached) return;
    if (!outcome.answered) connection->Log(llmLxErrors, "Failed to properly handle router server status message.");
    lx::lxep::LxepReply reply = connection->BeginDetachedReply(request, kAckReply);
    if (!outcome.answered) reply.MakeError(outcome.errorValue);
    connection->SendDetached(reply);
  });
  // The router server's relay answers the notice; refused, it is answered now.
  if (!relayed && toRouterServer) connection.AnswerError(kStatusInternal);
}

void ParseSystemStatus(CEECPProtocol& connection, const LxepMessage& message) {
  connection.Log(llmLxDebug, "Parsing System Status Message.");
  const auto request = CEECPProtocol::Decode<ListMessage<kSystemStatus, 0, Word32>>(message);
  const std::vector<std::uint8_t> bytes(message.Bytes().begin(), message.Bytes().end());
  const bool active = !connection.Services().isActive || connection.Services().isActive();
  const bool relayed = Relayed(connection, [connection = connection.shared_from_this(), bytes, flags = request.items,
                                            active, tables = connection.Tables()] {
    const LxepMessage request(bytes);
    lx::lxep::LxepReply reply = connection->BeginDetachedReply(request, ReplyCode(kSystemStatus));
    reply.AppendWord(0);
    Word32 total = 0;
    for (Word32 flag : flags) {
      if (Names(flag, {1, 5})) AppendServerEntries(reply, connection->Services().panelServer->Relay(bytes, ReplyCode(kSystemStatus)), total);
      if (Names(flag, {3})) AppendServerEntries(reply, connection->Services().routerServer->Relay(bytes, ReplyCode(kSystemStatus)), total);
      if (Names(flag, {kExternalInterfaceEntry})) {
        for (const auto& [port, protocol] : tables->ExternalInterfaces()) {
          reply.AppendWord(kExternalInterfaceEntry);
          reply.AppendWideString(port);
          reply.AppendWideString(protocol);
          ++total;
        }
      }
      if (Names(flag, {kControllerEntry})) {
        reply.AppendWord(kControllerEntry);
        reply.AppendWord(active ? 1 : 0);
        ++total;
      }
    }
    reply.SetWord(5, total);
    connection->SendDetached(reply);
  });
  if (!relayed) connection.AnswerError(kStatusInternal);
}

void ParseUpdatePanel(CEECPProtocol& connection, const LxepMessage& message) { RelayPanelRequest(connection, message); }
void ParseRebootPanel(CEECPProtocol& connection, const LxepMessage& message) { RelayPanelRequest(connection, message); }

void ParseChangePanelID(CEECPProtocol& connection, const LxepMessage& message) {
  connection.Log(llmLxSystemEvents, "TCP/IP Interface: got change panel id message from %s", connection.RemoteAddressText().c_str());
  RelayPanelRequest(connection, message);
}

}  // namespace lx::eecp::server
