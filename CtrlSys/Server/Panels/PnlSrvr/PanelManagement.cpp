// What management tools and the LXEP port ask of the panel server: the panel list, restarts,
// renumbering by address, program updates and the standby switch.
#include <chrono>
#include <thread>

#include "PanelCodes.h"
#include "PanelModels.h"
#include "PanelServer.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

constexpr std::uint32_t kAllPanels = 0xFFFFFFFFu;
// The largest length that fits in the single byte UpdatePayload puts before each text.
constexpr std::size_t kMaxUpdateText = 255;
constexpr auto kRenumberSettle = std::chrono::milliseconds(100);

}  // namespace

// Lists the panels in the table first, then the tally expanders that are present. The entry
// pointers are copied under m_tableLock and the panel objects are asked after it is released, so a
// slow answer does not hold up the table.
std::vector<LxPanelData3> CPanelServer::PanelData() {
  std::vector<PanelEntryPtr> entries;
  {
    std::lock_guard guard(m_tableLock);
    for (const auto& [id, entry] : m_table) entries.push_back(entry);
  }
  std::vector<LxPanelData3> panels;
  panels.reserve(entries.size());
  for (const PanelEntryPtr& entry : entries) {
    LxPanelData3& data = panels.emplace_back();
    data.m_lArdoPanelAddress = entry->panelId;
    data.m_lIPAddress = static_cast<std::int32_t>(entry->ipAddress);
    data.m_eModel = static_cast<LxPanelModel>(PanelModelForTag(entry->modelTag));
    data.m_tbsPanelName = entry->panelName;
    data.m_tbsUserName = entry->userName;
    data.m_tbsConfigPath = entry->configPath;
    data.m_tbsLogFilePath = entry->logFolder;
    data.m_tbsPanelDescription = entry->description;
    const std::vector<LxVersionInfo> versions = entry->object->GetVersionInfo();
    // The first version is taken as the boot version and the second as the application's; one that
    // is missing leaves its field at the default.
    if (!versions.empty()) data.m_oBootVersion = versions[0];
    if (versions.size() > 1) data.m_oAppVersion = versions[1];
  }
  for (const CTallyExpanders::Listing& expander : m_tallyExpanders.PresentExpanders()) {
    LxPanelData3& data = panels.emplace_back();
    data.m_lArdoPanelAddress = expander.record.panelId;
    data.m_lIPAddress = static_cast<std::int32_t>(expander.address);
    data.m_eModel = pmLxTallyExpander;
    data.m_tbsPanelName = expander.record.panelName;
    data.m_tbsUserName = expander.record.userName;
    data.m_tbsConfigPath = expander.record.configPath;
    data.m_tbsLogFilePath = expander.logPath;
  }
  return panels;
}

// Sends the new ID to the panel at this address, refreshes its illumination, pauses and restarts
// it. The result is that of sending the ID; the later steps run whatever it was, and the restart's
// own result is dropped.
HRESULT CPanelServer::IPChangePanelID(std::int32_t newPanelId, std::uint32_t ipAddress) {
  if (!m_session) return E_INVALIDARG;
  const HRESULT hr = Send(kChangeAddress, ipAddress, kPanelPort813, [&] {
    std::vector<std::uint8_t> payload;
    // The ID travels with its high byte first: 258 goes out as 00 00 01 02.
    AppendBigEndian32(payload, static_cast<std::uint32_t>(newPanelId));
    return payload;
  }());
  PanelEntryPtr owner;
  {
    std::lock_guard guard(m_tableLock);
    for (const auto& [id, entry] : m_table) {
      // The first entry with this address is enough. It is used after the lock is released.
      if (entry->ipAddress == ipAddress) {
        owner = entry;
        break;
      }
    }
  }
  if (owner) {
    owner->object->SendIllumination();
  } else {
    // A panel with no entry in the table has no levels of its own here, so it is sent the defaults
    // directly.
    SendIlluminationMsg(*m_session, ipAddress, kDefaultButtonLevel, kDefaultDisplayLevel, kPanelPort813);
  }
  // Holds the calling thread for 100 ms, so that the restart does not follow straight on the
  // change of ID.
  std::this_thread::sleep_for(kRenumberSettle);
  IPRestartPanel(ipAddress);
  return hr;
}

// -1 restarts every panel, each at its own address.
HRESULT CPanelServer::IPRestartPanel(std::uint32_t ipAddress) {
  if (!m_session) return E_FAIL;
  // Remains E_FAIL when no panel has the address. With several targets, the result of the last
  // send is the one returned.
  HRESULT hr = E_FAIL;
  std::vector<std::int32_t> restarted;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> targets;
  {
    std::lock_guard guard(m_tableLock);
    for (const auto& [id, entry] : m_table) {
      if (ipAddress != kAllPanels && entry->ipAddress != ipAddress) continue;
      // Addresses and IDs are collected under the lock and acted on after it, so neither the sends
      // nor ShutdownPanel run while m_tableLock is held here.
      targets.emplace_back(entry->ipAddress, entry->port);
      restarted.push_back(id);
    }
  }
  for (const auto& [ip, port] : targets) hr = Send(kRestart, ip, port);
  // The entries are shut down only after all restart messages have been sent.
  for (const std::int32_t id : restarted) ShutdownPanel(id);
  return hr;
}

// Lays out the update message: one byte each for processor and software, four for the FTP server's
// address, then each text behind its length. Texts of 5, 4 and 0 bytes give 6 + 6 + 5 + 1 = 18
// bytes. Callers must have limited the texts to 255 bytes.
std::vector<std::uint8_t> UpdatePayload(std::int32_t processor, std::int32_t software, std::uint32_t ftpServer,
                                        const std::string& filePath, const std::string& user,
                                        const std::string& password) {
  std::vector<std::uint8_t> payload = {static_cast<std::uint8_t>(processor), static_cast<std::uint8_t>(software)};
  const auto* server = reinterpret_cast<const std::uint8_t*>(&ftpServer);
  // The address is copied in its order in memory, unlike the panel ID in IPChangePanelID, which is
  // put in big-endian order.
  payload.insert(payload.end(), server, server + 4);
  for (const std::string* text : {&filePath, &user, &password}) {
    payload.push_back(static_cast<std::uint8_t>(text->size()));
    payload.insert(payload.end(), text->begin(), text->end());
  }
  return payload;
}

// The texts travel behind a length byte each: one longer than 255 bytes cannot be sent.
HRESULT CPanelServer::IPUpdatePanel(std::uint32_t ipAddress, std::uint32_t ftpServer, std::int32_t processor,
                                    std::int32_t software, const std::string& filePath, const std::string& user,
                                    const std::string& password) {
  if (!m_initialized.load() || !m_session) return E_UNEXPECTED;
  for (const std::string* text : {&filePath, &user, &password}) {
    // Checked before anything is sent: the length is cut to one byte, so a text of 256 bytes would
    // announce a length of 0 and the panel would misread what follows.
    if (text->size() > kMaxUpdateText) return E_INVALIDARG;
  }
  return Send(kUpdateProgram, ipAddress, kPanelPort813,
              UpdatePayload(processor, software, ftpServer, filePath, user, password));
}

// The account the panel fetches its program with is never logged.
HRESULT CPanelServer::UpdatePanel(std::int32_t panelId, std::uint32_t ftpServer, std::int32_t processor,
                                  std::int32_t software, const std::string& filePath, const std::string& user,
                                  const std::string& password) {
  if (!m_initialized.load()) return E_UNEXPECTED;
  // Tested first so that the text is not put together when debug logging is off.
  if (m_log.IsLevelEnabled(llmLxDebug)) {
    m_log.Log(llmLxDebug, "UpdatePanel() for panel " + std::to_string(panelId) + ", processor " +
                              std::to_string(processor) + ", software " + std::to_string(software) + ", FTP server " +
                              DottedAddress(ftpServer) + ", file " + filePath + ".");
  }
  const PanelEntryPtr entry = MatchPanel(panelId);
  if (!entry) return E_UNEXPECTED;
  const HRESULT hr = IPUpdatePanel(entry->ipAddress, ftpServer, processor, software, filePath, user, password);
  // Set before the event, so that the panel's thread finds the flag when it wakes.
  entry->downloadStarted = true;  // the panel's thread tells its object
  entry->messageEvent.Set();
  return hr;
}

void CPanelServer::GoStandby() {
  // Already on standby there is nothing to take down, so a repeated call returns without logging.
  if (m_role.load() == rtrLxStandby) return;
  m_log.Log(llmLxWarnings, "Panel server going on standby.");
  // Changed before the panels are shut down, so that code reading the role during the shut-down
  // already sees standby.
  m_role = rtrLxStandby;
  ShutdownAllPanels();
  m_tallyExpanders.GoStandby();
  {
    std::lock_guard guard(m_networkErrorLock);
    // The errors collected while active are dropped, so a later listing does not show them.
    m_networkErrors.clear();
  }
  SetRole(rtrLxStandby);
}

void CPanelServer::NotifyMnemonicChange() {
  // Does nothing while no database object exists, before the first load or after Release. The
  // local pointer keeps the object alive through the call even if the context is released
  // meanwhile.
  if (const ComPtr<ILxLocalDB6Itf> localDb = m_db.LocalDb()) localDb->NotifyMnemonicChange();
}

}  // namespace lx::panel
