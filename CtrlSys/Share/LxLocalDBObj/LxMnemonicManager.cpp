// The name tables and the file's text form; LxMnemonicManagerLoad.cpp fills them from the
// database and the file.
#include "LxLocalDBObj/LxMnemonicManager.h"

#include <iterator>
#include <sstream>

#include "Platform/Text/TextCodec.h"

namespace {

constexpr std::size_t kMaxNameUnits = 8;  // UTF-16 code units, as the file's names are counted

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\a' || c == '\b' || c == '\v' || c == '\f';
}

// The first eight UTF-16 characters of a name, never splitting a surrogate pair.
std::string CutName(const std::string& name) {
  // The limit counts UTF-16 units, so the UTF-8 name is widened before it is measured:
  // "LONGERTHAN8" has eleven units and comes out as "LONGERTH".
  std::u16string wide = lx::Utf8ToUtf16(name);
  if (wide.size() <= kMaxNameUnits) return lx::Utf16ToUtf8(wide);
  std::size_t cut = kMaxNameUnits;
  // When the eighth unit is a high surrogate, its partner would be cut off, so the cut moves back
  // by one. Seven letters and an emoji are nine units and keep only the seven letters.
  if (wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;
  return lx::Utf16ToUtf8(wide.substr(0, cut));
}

}  // namespace

std::string CLxMnemonicManager::TrimWhiteSpace(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsTrimmed(text[first])) ++first;
  while (last > first && IsTrimmed(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Builds the replacement map aside and moves it in at the end. Tables 0 to 256 are carried over;
// whatever stood from 257 up is dropped, and the show names and the alias tables come back empty.
void CLxMnemonicManager::ResetFileTables() {
  std::map<std::int32_t, Table> tables;
  for (auto& [number, table] : m_oTables) {
    if (number >= 0 && number < kShowNamesTable) tables.emplace(number, table);
  }
  tables[kShowNamesTable];
  m_oTableNames.try_emplace(kShowNamesTable, "[Show Names]");
  // k = 0 makes table 513 with "[Public Alias 1]", k = 16 makes table 529 with "[Public Alias
  // 17]". The tables must exist even when empty, because SetMnemonic ignores a missing one.
  for (std::int32_t k = 0; k < kAliasTableCount; ++k) {
    tables[kFirstAliasTable + k];
    m_oTableNames.try_emplace(kFirstAliasTable + k, "[Public Alias " + std::to_string(k + 1) + "]");
  }
  m_oTables = std::move(tables);
}

// The reset comes before the test for empty text, so an empty file takes away the old file names
// and still answers false.
bool CLxMnemonicManager::ParseTemporaryMnemonics(const std::string& text) {
  ResetFileTables();
  // Bad UTF-8 becomes U+FFFD, as a decoder of the file's bytes would give it.
  const std::string decoded = lx::Utf16ToUtf8(lx::Utf8ToUtf16(text));
  if (decoded.empty()) return false;
  std::int32_t current = 0;
  std::istringstream lines(decoded);
  std::string line;
  while (std::getline(lines, line)) {
    // getline splits at LF only, so text with CR LF line ends, as FormatTemporaryMnemonics writes
    // it, leaves a CR on each line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string word;
    if (!(fields >> word) || word == "Category" || word == "VirtualLevel") continue;
    if (word == "Device") {
      std::int64_t id = 0;
      // A line without a number, or with one outside 32 bits such as 3000000000, is skipped and
      // parsing goes on with the next line.
      if (!(fields >> id) || id < INT32_MIN || id > INT32_MAX) continue;
      std::string rest;
      std::getline(fields, rest);
      // Trimming comes before cutting, so the tab in front of the name does not use up one of its
      // eight units. With a repeated ID in a section the first line wins.
      m_oTables[current].try_emplace(static_cast<std::int32_t>(id), CutName(TrimWhiteSpace(rest)));
    } else if (word.find("[Show") != std::string::npos) {
      current = kShowNamesTable;
    } else if (word.find('[') != std::string::npos) {
      // Alias tables are numbered by position, whatever their text says: the first bracketed
      // header after the show names gives 513, the next one 514.
      current = current < kFirstAliasTable ? kFirstAliasTable : current + 1;
      const std::size_t open = line.find('[');
      const std::size_t close = line.find(']', open);
      m_oTableNames[current] = line.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
      // Makes the table even if no Device line follows, so an empty section still takes its
      // number.
      m_oTables[current];
    }
  }
  return true;
}

// The map's order puts the show names first and then the aliases by number. Empty tables are left
// out, so a later section can get a lower table number when the text is parsed again.
std::string CLxMnemonicManager::FormatTemporaryMnemonics() const {
  std::string text;
  for (auto it = m_oTables.lower_bound(kShowNamesTable); it != m_oTables.end(); ++it) {
    if (it->second.empty()) continue;
    auto name = m_oTableNames.find(it->first);
    text += (name == m_oTableNames.end() ? std::string() : name->second) + "\r\n";
    for (const auto& [id, entry] : it->second) {
      text += "Device\t" + std::to_string(id) + "\t" + TrimWhiteSpace(entry) + "\r\n";
    }
  }
  return text;
}

bool CLxMnemonicManager::GetTableName(std::int32_t table, std::string* name) const {
  auto it = m_oTableNames.find(table);
  if (it == m_oTableNames.end()) return false;
  *name = it->second;
  return true;
}

// Each pass that finds nothing moves to a lower table, so the loop ends. Device 13 asked in 514
// goes to 257 and, if missing there too, to 257 - 257 = 0, the device table. ID 0 and negative IDs
// are settled at the first table that exists.
bool CLxMnemonicManager::GetMnemonic(std::int32_t table, std::int32_t id, std::string* name) const {
  while (true) {
    auto it = m_oTables.find(table);
    if (it != m_oTables.end()) {
      if (id < 0) return false;
      if (id == 0) return GetTableName(table, name);
      auto entry = it->second.find(id);
      if (entry != it->second.end()) {
        *name = TrimWhiteSpace(entry->second);
        return true;
      }
    }
    if (table >= kFirstAliasTable) {
      table = kShowNamesTable;
    } else if (table >= kShowNamesTable) {
      table -= kShowNamesTable;
    } else {
      return false;
    }
  }
}

void CLxMnemonicManager::SetMnemonic(std::int32_t table, std::int32_t id, const std::string& name) {
  auto it = m_oTables.find(table);
  // Replaces a present name, unlike the parser's try_emplace. The name is kept as given, not cut
  // to eight units; the readers trim it.
  if (it != m_oTables.end()) it->second.insert_or_assign(id, name);
}

namespace {
// The entry at position `index` of a table, or null.
const std::pair<const std::int32_t, std::string>* EntryAt(const std::map<std::int32_t, std::string>& table,
                                                          std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
  // A map has no random access, so this walks `index` steps. The pointer holds as long as the
  // entry stays in the table.
  return &*std::next(table.begin(), index);
}
}  // namespace

bool CLxMnemonicManager::GetMnemonicByIndex(std::int32_t table, std::int32_t index, std::int32_t* id,
                                            std::string* name) const {
  *id = 0;
  *name = "UNKNOWN";
  bool found = false;
  const bool fileTable = table >= kShowNamesTable && table < kFirstAliasTable + kAliasTableCount;
  // For the file's tables the position counts through the device table, so a client can list every
  // device. Position 32 of table 513 is the 33rd device, even when table 513 is empty.
  auto source = m_oTables.find(fileTable ? 0 : table);
  if ((fileTable || (table >= 0 && table <= 8)) && source != m_oTables.end()) {
    if (const auto* entry = EntryAt(source->second, index)) {
      *id = entry->first;
      *name = entry->second;
      found = true;
      if (fileTable) {
        auto find = [&](std::int32_t t) -> const std::string* {
          auto it = m_oTables.find(t);
          if (it == m_oTables.end()) return nullptr;
          auto e = it->second.find(*id);
          return e == it->second.end() ? nullptr : &e->second;
        };
        const std::string* own = find(table);
        // The name comes from the asked table, then from the show names, and otherwise stays the
        // device's own name set above.
        if (!own && table != kShowNamesTable) own = find(kShowNamesTable);
        if (own) *name = *own;
      }
    }
  }
  *name = TrimWhiteSpace(*name);
  return found;
}

bool CLxMnemonicManager::GetEntryByIndex(std::int32_t table, std::int32_t index, std::int32_t* id,
                                         std::string* name) const {
  *id = 0;
  *name = "UNKNOWN";
  auto it = m_oTables.find(table);
  const auto* entry = it == m_oTables.end() ? nullptr : EntryAt(it->second, index);
  if (entry) {
    *id = entry->first;
    *name = TrimWhiteSpace(entry->second);
  }
  return entry != nullptr;
}

bool CLxMnemonicManager::GetPortMnemonic(std::int32_t table, const PortKey& key, std::int32_t* deviceId,
                                         std::string* name) const {
  auto it = m_oPortDevices.find(key);
  if (it == m_oPortDevices.end()) return false;
  *deviceId = it->second;
  // *deviceId is already set here, so it holds the device even when no name is found and the
  // answer is false.
  return GetMnemonic(table, it->second, name);
}

bool CLxMnemonicManager::GetSourcePortMnemonic(std::int32_t table, std::int32_t physLevel, std::int32_t port,
                                               std::int32_t* deviceId, std::string* name) const {
  return GetPortMnemonic(table, {physLevel, port, 0}, deviceId, name);
}

bool CLxMnemonicManager::GetDestinationPortMnemonic(std::int32_t table, std::int32_t physLevel, std::int32_t port,
                                                    std::int32_t* deviceId, std::string* name) const {
  return GetPortMnemonic(table, {physLevel, port, 1}, deviceId, name);
}
