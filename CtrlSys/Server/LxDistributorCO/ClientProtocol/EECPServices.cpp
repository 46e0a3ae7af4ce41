/*
 * Keeps the state that the protocol's connections share and swaps in new versions of it.
 * LoadTables and UseTables replace the table pointer under its lock, and Tables hands out that
 * pointer, so a request goes on with the set it took while a newer one is put in place. The
 * mnemonics and the dynamic update time each have a lock of their own.
 */
#include "EECPServices.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Paths/InstallPaths.h"

namespace {
constexpr const char* kTemporaryMnemonicsFile = "C:\\inetpub\\ftproot\\configs\\TemporaryMnemonics.dat";
}  // namespace

std::string EECPServices::TemporaryMnemonicsFile() { return lx::ToLinuxPath(kTemporaryMnemonicsFile).value_or(""); }

std::string EECPServices::ReadTemporaryMnemonicsFile() {
  const std::string path = TemporaryMnemonicsFile();
  std::error_code error;
  // On failure file_size returns the largest value and sets the error, so a missing file ends here
  // too.
  if (path.empty() || std::filesystem::file_size(path, error) > CLxMnemonicManager::kMaxFileBytes || error) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EECPServices::TablesLoaded() const {
  std::lock_guard guard(m_tablesLock);
  return m_loaded;
}

std::shared_ptr<const EECPLookupTables> EECPServices::Tables() const {
  std::lock_guard guard(m_tablesLock);
  return m_tables ? m_tables : std::make_shared<const EECPLookupTables>();
}

bool EECPServices::LoadTables() {
  auto tables = std::make_shared<EECPLookupTables>();
  bool complete = true;
  try {
    tables->Load(localDb.Get(), log);
  } catch (const std::string&) {
    complete = false;  // logged by the stage
  }
  if (localDb) {
    CLxMnemonicManager mnemonics;
    mnemonics.LoadFromDatabase();
    mnemonics.ParseTemporaryMnemonics(ReadTemporaryMnemonicsFile());
    WithMnemonics([&](CLxMnemonicManager& current) { current = std::move(mnemonics); });
  }
  // Taken only after the database and file reads, so that callers of Tables do not wait for them.
  std::lock_guard guard(m_tablesLock);
  m_tables = std::move(tables);
  m_loaded = m_loaded || complete;
  return complete;
}

bool EECPServices::BeginDynamicUpdate(std::uint32_t now, std::uint32_t quietMs, bool* rolledOver) {
  std::lock_guard guard(m_dynamicUpdateLock);
  *rolledOver = now < m_dynamicUpdateTime;
  // After a wrap the quiet time starts again at `now`: with 1000 ms, a last start of 5000 and
  // `now` 200, updates are refused until 1200.
  if (*rolledOver) m_dynamicUpdateTime = now;
  if (m_dynamicUpdateTime != 0 && now - m_dynamicUpdateTime < quietMs) return false;
  m_dynamicUpdateTime = now;
  return true;
}

void EECPServices::UseTables(std::shared_ptr<const EECPLookupTables> tables, const std::string& temporaryMnemonics) {
  std::lock_guard guard(m_tablesLock);
  m_tables = std::move(tables);
  m_loaded = true;
  WithMnemonics([&](CLxMnemonicManager& current) { current.ParseTemporaryMnemonics(temporaryMnemonics); });
}
