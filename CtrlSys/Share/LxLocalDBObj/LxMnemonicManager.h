// CLxMnemonicManager: the short display names of the system's entities in numbered tables.
// Tables 0 to 8 come from the control database (devices, virtual levels, source and destination
// devices, categories, salvos, source and destination categories, tielines); the show names
// (257) and alias tables 1 to 17 (513 to 529) come from the file "TemporaryMnemonics.dat" in the
// live user-system directory. Also knows which device sits on each physical level port.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "Platform/Com/Unknown.h"

class CLxMnemonicManager {
 public:
  static constexpr std::int32_t kShowNamesTable = 257;
  static constexpr std::int32_t kFirstAliasTable = 513;
  static constexpr std::int32_t kAliasTableCount = 17;
  // The largest file content taken; a longer file is refused as a whole.
  static constexpr std::size_t kMaxFileBytes = 1048576;
  static constexpr const char* kFileName = "TemporaryMnemonics.dat";
  // Tables 0 to 8 and their queries (ID, mnemonic), in table order.
  static constexpr const char* kDatabaseTableQueries[] = {
      "select device_id, device_mnemonic from device order by device_id",
      "select virtuallevel_id, virtuallevel_mnemonic from virtuallevel order by virtuallevel_id",
      "exec LX_AllSrcDevices",
      "exec LX_AllDstDevices",
      "exec LX_AllCategories",
      "select salvo_id, salvo_mnemonic from salvo order by salvo_id",
      "exec LX_AllSrcCategories",
      "exec LX_AllDstCategories",
      "select Tieline2_ID, Tieline2_Name from Tieline2 order by Tieline2_ID",
  };

  CLxMnemonicManager() = default;
  // A copy is where a reload of the file's tables starts, so the tables in service stay as they are.
  CLxMnemonicManager(const CLxMnemonicManager&) = default;
  CLxMnemonicManager& operator=(const CLxMnemonicManager&) = default;
  virtual ~CLxMnemonicManager() = default;

  // Rebuilds tables 0 to 8 and the port map; true when at least one table exists afterwards.
  // `data` is the data object to read through (null: a connection made for each query).
  bool LoadFromDatabase(IUnknown* data = nullptr);
  // Rebuilds the file's tables from the file (fetched from the controller over the client
  // protocol, or read locally on a controller). When the content cannot be had at all, the
  // names loaded before stay. True when a non-empty text was read and parsed.
  bool LoadTemporaryMnemonics();
  // Rebuilds the file's tables from a text in the file's format; false for an empty text.
  bool ParseTemporaryMnemonics(const std::string& text);
  // Writes the file's tables to the file that LoadTemporaryMnemonics reads locally; false when
  // it cannot be written.
  bool SaveTemporaryMnemonics() const;
  // The file as SaveTemporaryMnemonics writes it.
  std::string FormatTemporaryMnemonics() const;
  // The file's path: the live user-system directory followed by the file name; "" when that
  // directory cannot be had.
  static std::string TemporaryMnemonicsPath();

  // The name of an entity, falling back from an alias table to the show names and from there
  // to the database's table; ID 0 answers the table's section name. Changes *name only on
  // success.
  bool GetMnemonic(std::int32_t table, std::int32_t id, std::string* name) const;
  bool GetTableName(std::int32_t table, std::string* name) const;
  // Stores a name in an existing table; a missing table is not made.
  void SetMnemonic(std::int32_t table, std::int32_t id, const std::string& name);
  // The entry at a position of the view a client sees (every device for the file's tables);
  // ID 0 and "UNKNOWN" when there is none.
  bool GetMnemonicByIndex(std::int32_t table, std::int32_t index, std::int32_t* id, std::string* name) const;
  // The entry at a position of the table itself; ID 0 and "UNKNOWN" when there is none.
  bool GetEntryByIndex(std::int32_t table, std::int32_t index, std::int32_t* id, std::string* name) const;
  // The device on a source (destination) port and its name in `table`; outputs untouched when
  // no device sits there.
  bool GetSourcePortMnemonic(std::int32_t table, std::int32_t physLevel, std::int32_t port, std::int32_t* deviceId,
                             std::string* name) const;
  bool GetDestinationPortMnemonic(std::int32_t table, std::int32_t physLevel, std::int32_t port,
                                  std::int32_t* deviceId, std::string* name) const;

  // Removes the characters space, tab, CR, LF, BEL, BS, VT and FF from both ends.
  static std::string TrimWhiteSpace(const std::string& text);

 private:
  using Table = std::map<std::int32_t, std::string>;
  using PortKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // level, port, 0 src / 1 dst

  // The file's content, or nothing when it could not be had.
  std::optional<std::string> FetchFileContent() const;
  static std::optional<std::string> ReadLocalFile(const std::string& path);
  // Replaces the file's tables with empty ones, keeping tables 0 to 8.
  void ResetFileTables();
  bool GetPortMnemonic(std::int32_t table, const PortKey& key, std::int32_t* deviceId, std::string* name) const;

  std::map<std::int32_t, Table> m_oTables;
  std::map<std::int32_t, std::string> m_oTableNames;
  std::map<PortKey, std::int32_t> m_oPortDevices;
};
