// What every connection of the client protocol server shares: the distributor's log and local
// database object, the preset mapper, the tieline manager (when the process has one), the maker
// of the connection's own distributor object, the controller's role and health, and the lookup
// tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "EECPLookupTables.h"
#include "EECPServerLinks.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LxLocalDBObj/LxMnemonicManager.h"
#include "NotifyFanOut.h"
#include "Platform/Com/Unknown.h"

class CLogFileManager2;
class CPresetMapper;
class CLxTielineManagerItf;
class CLxLogFileWithEcho;

struct EECPServices {
  CLogFileManager2* log = nullptr;
  ComPtr<ILxLocalDB6Itf> localDb;
  CPresetMapper* presetMapper = nullptr;
  CLxTielineManagerItf* tielines = nullptr;
  std::function<ComPtr<IUnknown>()> makeDistributor;
  std::function<bool()> isActive;
  std::function<bool()> isHealthy;
  std::function<std::size_t()> openConnections;  // clients the port holds now
  // The port's one registration for changes, which every connection registers through.
  ComPtr<lx::eecp::server::CEECPNotifyFanOut> notifyFanOut = MakeComObject<lx::eecp::server::CEECPNotifyFanOut>();
  // Where relayed status and panel messages go: this controller's panel and router servers.
  CEECPServerLink* panelServer = &CEECPServerLink::PanelServer();
  CEECPServerLink* routerServer = &CEECPServerLink::RouterServer();
  // The echo-only log of the port's traffic for telnet clients (none in tests).
  std::shared_ptr<CLxLogFileWithEcho> trafficEcho;

  // Tables loaded at least once; clients are refused until then.
  bool TablesLoaded() const;
  std::shared_ptr<const EECPLookupTables> Tables() const;
  // Reads the tables afresh and swaps them in; false (logged) when a stage failed, and then the
  // tables read up to the failure are used.
  bool LoadTables();
  // Uses tables read elsewhere, as loaded, and the temporary mnemonics of `temporaryMnemonics`
  // (the text of their file).
  void UseTables(std::shared_ptr<const EECPLookupTables> tables, const std::string& temporaryMnemonics);

  // The mnemonic tables of the extended mnemonic requests: the database's, and the temporary
  // mnemonics file that PutMnemonicsEx writes. `update` runs on them under their lock.
  template <class Update>
  auto WithMnemonics(Update update) {
    std::lock_guard guard(m_mnemonicsLock);
    return update(m_mnemonics);
  }
  // Whether a dynamic update may begin at tick count `now`: none began within `quietMs` before
  // (connections handle their requests at the same time, so this is decided under a lock).
  // `rolledOver` tells that the tick count wrapped since the last one, which counts as recent.
  bool BeginDynamicUpdate(std::uint32_t now, std::uint32_t quietMs, bool* rolledOver);
  // The temporary mnemonics file clients' names are put into (Linux path; "" when it has none).
  static std::string TemporaryMnemonicsFile();
  // That file's content; "" when it cannot be read or is larger than the mnemonics take.
  static std::string ReadTemporaryMnemonicsFile();


 private:
  mutable std::mutex m_tablesLock;
  std::shared_ptr<const EECPLookupTables> m_tables;
  bool m_loaded = false;
  std::mutex m_mnemonicsLock;
  CLxMnemonicManager m_mnemonics;
  std::mutex m_dynamicUpdateLock;
  std::uint32_t m_dynamicUpdateTime = 0;  // start of the last dynamic update (tick count)
};
