// Filling the mnemonic manager: its database tables and the temporary-mnemonics file, fetched
// from the controller over the client protocol or read locally on a controller.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "LxLocalDBObj/LxMnemonicManager.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {


constexpr const char* kPortDevicesSql =
    "select distinct pl.physlevel_id, pc.physconn_physlevelport, d.device_id, pc.physconn_physlevelportdir "
    "from physlevel pl join levelsetdetail lsd on pl.physlevel_id = lsd.levelsetdetail_physlevel "
    "join physconn pc on lsd.levelsetdetail_virtuallevel = pc.physconn_virtuallevel "
    "join device d on pc.physconn_device = d.device_id where d.device_levelset = lsd.levelsetdetail_levelset "
    "order by pl.physlevel_id, pc.physconn_physlevelport, pc.physconn_physlevelportdir";

}  // namespace

std::string CLxMnemonicManager::TemporaryMnemonicsPath() {
  const std::string& dir = GetSystemPath(kLxPathUserSysLive, IsPredecessorProduct());
  return dir.empty() ? std::string() : dir + kFileName;
}

bool CLxMnemonicManager::LoadFromDatabase(IUnknown* data) {
  m_oTables.clear();
  m_oPortDevices.clear();
  LxIntTable ports;
  if (CLxDbUtils::ReadIntTable(data, kPortDevicesSql, 4, &ports) == sLxSuccess) {
    for (const auto& row : ports) {
      const std::int32_t direction = row[3];
      if (direction == 1 || direction == 3) m_oPortDevices.try_emplace({row[0], row[1], 0}, row[2]);
      if (direction == 2 || direction == 3) m_oPortDevices.try_emplace({row[0], row[1], 1}, row[2]);
    }
  }
  std::int32_t number = 0;
  for (const char* sql : kDatabaseTableQueries) {
    Table& table = m_oTables[number++];
    LxIdNameList rows;
    CLxDbUtils::ReadIdNameList(data, sql, &rows);  // a failed query leaves the table empty
    for (auto& [id, name] : rows) table.try_emplace(id, std::move(name));
  }
  return !m_oTables.empty();
}

// On a controller its own file is the truth, read here: asking the controllers' client protocol
// port would ask this controller's own, which at start-up takes clients only seconds later.
std::optional<std::string> CLxMnemonicManager::FetchFileContent() const {
  const std::string path = TemporaryMnemonicsPath();
  if (path.empty()) return std::nullopt;
  if (ReadControllerNumber() != 0) return ReadLocalFile(path);
  std::vector<std::uint8_t> bytes;
  bool answered = false;
  try {
    CEECPProtocolClient client(true);  // searches the controllers the settings name
    answered = client.IsConnected() && client.GetFile(path, bytes);
  } catch (...) {
    answered = false;
  }
  std::string content(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
  if (!content.empty()) {
    if (content.size() > kMaxFileBytes) return std::nullopt;
    return content;
  }
  if (answered) return std::string();
  return std::nullopt;
}

// A missing file holds no names.
std::optional<std::string> CLxMnemonicManager::ReadLocalFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::string();
  std::string content(std::istreambuf_iterator<char>(file), {});
  if (content.size() > kMaxFileBytes) return std::nullopt;
  content = content.substr(0, content.find('\0'));
  std::string text;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    text += content[i];
  }
  return text;
}

bool CLxMnemonicManager::LoadTemporaryMnemonics() {
  std::optional<std::string> content;
  try {
    content = FetchFileContent();
  } catch (...) {
    content.reset();
  }
  if (!content) {
    // Unreachable: keep the names loaded before; a first load still gets its empty tables.
    if (!m_oTables.contains(kShowNamesTable)) ResetFileTables();
    return false;
  }
  return ParseTemporaryMnemonics(*content);
}

bool CLxMnemonicManager::SaveTemporaryMnemonics() const {
  const std::string path = TemporaryMnemonicsPath();
  if (path.empty()) return false;
  const std::string temp = path + ".new";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << FormatTemporaryMnemonics();
    if (!file.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}
