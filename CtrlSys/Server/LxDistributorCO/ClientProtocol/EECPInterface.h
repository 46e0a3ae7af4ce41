// CEECPInterface: the client protocol server of the distributor on TCP port 9193. It is started
// once from the distributor's start-up, keeps the registry of connections that asked for
// database and mnemonic change notices, and sends those notices to them.
#pragma once

#include <memory>

#include "EECPServices.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"

class CEECPProtocol;
class CLxepIOCPProtocolFactory;

class CEECPInterface {
 public:
  static constexpr std::uint16_t kPort = 9193;

  // Loads the lookup tables and starts serving; a second start does nothing. Throws std::string
  // when there is no local database object or the port cannot be opened.
  static void StartInterface(std::shared_ptr<EECPServices> services);
  // The port's rules: its bounds on connections and messages; the server's events go to `log`.
  static lx::lxep::LxepServerSettings PortSettings(CLogFileManager2* log);
  // The maker of the port's connection objects (also for a server on another port in tests).
  static std::shared_ptr<CLxepIOCPProtocolFactory> MakeFactory(std::shared_ptr<EECPServices> services);
  // Closes every connection and the port (the distributor's shut-down, and the program's end at
  // the latest: the server's threads must end before the statics they use).
  static void StopInterface();

  static void RegisterForDbChanges(const std::shared_ptr<CEECPProtocol>& connection);
  static void UnregisterForDbChanges(const CEECPProtocol* connection);

  // The distributor re-read the database: the tables are read again and the registered
  // connections told.
  static void NotifyDbChanged();
  static void NotifyManualDbChanged();
  static void NotifyMnemonicChanged();
  // NotifyMnemonicChanged after the mnemonics had time to reload, on a thread of its own, so
  // that no request waits for it; notices that come while one is due join it.
  static void NotifyMnemonicChangedLater();
};
