// The requests that announce configuration changes: NotifyDatabaseChange (the dynamic update),
// NotifyMnemonicChange and ManualNotifyDataChange.
#include "EECPInterface.h"
#include "EECPRequestHandlers.h"
#include "Platform/Sys/TickCount.h"

namespace lx::eecp::server {

// Relays a change notice to the panel server (and the router server), each answering the client
// once more when it was reached; a server that did not take it is sent it again until it does.
void RelayChangeNotice(CEECPProtocol& connection, const lx::lxep::LxepMessage& message, bool toRouterServer);

namespace {
using lx::lxep::LxepMessage;
constexpr std::uint32_t kDynamicUpdateQuietMs = 60000;
}  // namespace

void ParseNotifyDatabaseChange(CEECPProtocol& connection, const LxepMessage& message) {
  connection.AnswerAck();
  EECPServices& services = connection.Services();
  bool rolledOver = false;
  const bool begun = services.BeginDynamicUpdate(GetTickCount(), kDynamicUpdateQuietMs, &rolledOver);
  if (rolledOver) connection.Log(llmLxSystemEvents, "Rollover detected for Dynamic Update counter");
  if (!begun) {
    connection.Log(llmLxWarnings, "Ignoring Dynamic Update request, system is still performing previous update.");
    return;
  }
  RelayChangeNotice(connection, message, true);
  services.LoadTables();
  // The distributor re-reads its configuration and then tells the registered clients.
  if (ComPtr<ILxDistributorItf> distributor = connection.MakeTielineStatusItf()) distributor->NotifyDBChanged();
  connection.Log(llmLxSystemEvents, "Performing Dynamic Update.");
}

void ParseNotifyMnemonicChange(CEECPProtocol& connection, const LxepMessage& message) {
  connection.AnswerAck();
  RelayChangeNotice(connection, message, false);
  if (ComPtr<ILxDistributorItf> distributor = connection.MakeTielineStatusItf()) distributor->NotifyMnemonicsChanged();
  CEECPInterface::NotifyMnemonicChangedLater();
}

void ParseManualNotifyDataChange(CEECPProtocol& connection, const LxepMessage&) {
  CEECPInterface::NotifyManualDbChanged();
  connection.AnswerAck();
}

}  // namespace lx::eecp::server
