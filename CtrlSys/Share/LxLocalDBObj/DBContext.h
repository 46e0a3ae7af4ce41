// DBContext: the local database object's in-memory copy of the configuration. Filled once by
// Load and afterwards only read, from any number of threads at once; a reload builds a new
// context. The device-name tables are not part of it: Load fills the caller's, and the lookups
// that name devices are handed the tables to use, so the owner can replace them on their own.
// The one thing a lookup writes is the GUI user found on first use, kept under its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LxLocalDBObj/Category.h"
#include "LxLocalDBObj/LevelRecords.h"
#include "LxLocalDBObj/LxMnemonicManager.h"
#include "LxLocalDBObj/SmallRecords.h"

class DBContext {
 public:
  // The mnemonic table that GetDeviceName consults unless the owner sets another.
  static constexpr std::int32_t kDefaultMnemonicTable = CLxMnemonicManager::kFirstAliasTable;

  DBContext() = default;
  DBContext(const DBContext&) = delete;
  DBContext& operator=(const DBContext&) = delete;
  virtual ~DBContext();

  // Runs the load sequence on an empty context, filling `names` with the device-name tables of
  // the database and the temporary-mnemonics file; does nothing on a loaded one.
  void Load(CLxMnemonicManager* names);
  void Unload();
  bool IsLoaded() const { return m_bLoaded; }
  void SetMnemonicTable(std::int32_t table) { m_lMnemonicTable = table; }

  // The lookups. Outputs are non-null; results are those the interface returns.
  HRESULT GetFreeSrcForLevelSet(std::int32_t levelSetId, std::int32_t* count,
                                std::vector<LxFreeSrcInfo>* sources) const;
  HRESULT GetLongLxErrorMessageByID(std::int32_t code, std::string* text) const;
  HRESULT GetShortLxErrorMessageByID(std::int32_t code, std::string* text) const;
  HRESULT GetLxUserNameByID(std::int32_t userId, std::string* name) const;
  HRESULT GetSystemSalvoNameByID(std::int32_t salvoId, std::string* name) const;
  HRESULT GetSystemSalvoPathByID(std::int32_t salvoId, std::string* path) const;
  HRESULT GetRemoteConfigFilePath(std::string* path) const;
  HRESULT GetUserID(std::int32_t* userId) const;
  HRESULT GetLevelSetLevels(std::int32_t levelSetId, std::int32_t* count, LxLevelInfoList* levels) const;
  HRESULT GetSystemLevels(std::int32_t* count, std::vector<std::int32_t>* levels) const;
  HRESULT GetIndexForCategory(std::int32_t categoryId, std::int32_t* index) const;
  HRESULT GetDeviceLevelSetID(std::int32_t deviceId, std::int32_t* levelSetId) const;
  HRESULT GetDeviceLevels(std::int32_t deviceId, std::int32_t kind, std::int32_t* count, LxLevelInfoList* levels) const;
  HRESULT GetIndexForDevice(std::int32_t categoryIndex, std::int32_t deviceType, std::int32_t deviceId,
                            std::int32_t* position) const;
  HRESULT GetDeviceByIndex(std::int32_t categoryIndex, std::int32_t position, std::int32_t deviceType,
                           std::int32_t* deviceId) const;
  HRESULT GetLevelCount(std::int32_t* count) const;
  HRESULT GetCategoryCount(std::int32_t* count) const;
  HRESULT GetDeviceCountForCategoryAtIndex(std::int32_t categoryIndex, std::int32_t deviceType,
                                           std::int32_t* count) const;
  HRESULT GetCategoryNameByIndex(std::int32_t categoryIndex, std::string* name) const;
  HRESULT GetCategoryIDByIndex(std::int32_t categoryIndex, std::int32_t* categoryId) const;
  HRESULT GetDeviceInfo(const CLxMnemonicManager& names, std::int32_t deviceId, LxLocalDBDeviceType* type,
                        std::string* name) const;
  HRESULT GetLevelName(std::int32_t levelId, std::string* name) const;
  HRESULT GetCategoryName(std::int32_t categoryId, std::string* name) const;
  HRESULT GetDeviceName(const CLxMnemonicManager& names, std::int32_t deviceId, std::string* name) const;
  HRESULT GetSelectionIndexForDevice(std::int32_t categoryIndex, std::int32_t deviceId, std::int32_t* selection) const;
  HRESULT GetDeviceBySelectionIndex(std::int32_t categoryIndex, std::int32_t selection, std::int32_t* deviceId) const;
  HRESULT GetDescriptorForDevice(std::int32_t categoryIndex, std::int32_t deviceId, std::string* descriptor) const;
  HRESULT GetDeviceByDescriptor(std::int32_t categoryIndex, const std::string& descriptor,
                                std::int32_t* deviceId) const;
  HRESULT GetSuffixByID(std::int32_t suffixId, std::string* suffix) const;
  HRESULT IsSuffixDeadEndSelection(std::int32_t suffixId, std::int32_t categoryId, const std::string& descriptor,
                                   LxBoolean* deadEnd) const;
  HRESULT GetDeviceNameForLevel(const CLxMnemonicManager& names, std::int32_t deviceId, std::int32_t levelId,
                                std::string* name) const;
  HRESULT GetTableDeviceNameForLevel(const CLxMnemonicManager& names, std::int32_t table, std::int32_t deviceId,
                                     std::int32_t levelId, std::string* name) const;
  HRESULT GetTableDeviceName(const CLxMnemonicManager& names, std::int32_t table, std::int32_t deviceId,
                             std::string* name) const;
  HRESULT GetVirtualLevelsForLevelsetUsingGroups(std::int32_t levelSetId, std::int32_t* count,
                                                 LxLevelInfoList* levels) const;
  HRESULT GetDeviceLevelsUsingGroups(std::int32_t deviceId, std::int32_t kind, std::int32_t* count,
                                     LxLevelInfoList* levels) const;
  HRESULT IsVirtualLevelInGroup(std::int32_t levelId, std::int32_t groupId, LxBoolean* inGroup) const;

  // Group queries: 0, or 25 (sLxInvalidArgument) for an empty list; entries numbered from 1.
  std::int32_t GetVirtualLevelsForGroup(std::int32_t groupId, LxLevelInfoList* members) const;
  std::int32_t GetLeafVirtualLevelsForGroup(std::int32_t levelId, LxLevelInfoList* leaves) const;
  std::int32_t CountLeafLevels(std::int32_t levelId) const;

 private:
  // Steps of the load sequence; each answers whether it succeeded.
  bool LoadVirtualLevels(IUnknown* data);
  bool LoadLevelSets(IUnknown* data);
  bool LoadDevices(IUnknown* data);
  bool LoadCategories(IUnknown* data);
  bool LoadCategoryDetails(IUnknown* data);
  bool LoadSystemSalvos(IUnknown* data);
  bool LoadAliases(IUnknown* data);
  bool LoadVirtualLevelGroups(IUnknown* data);
  bool BuildGroupedLevelSets();
  // The GUI user of this computer, looked up in the database until one is found, and the
  // configuration path of its GUI; queried off the lock, kept under it.
  struct GuiUser {
    std::int32_t userId = 0;
    std::int32_t pathId = 0;
  };
  GuiUser KnownGuiUser() const;
  std::string KnownRemoteConfigFilePath() const;
  static GuiUser LookUpGUIUser();
  static std::string LookUpRemoteConfigFilePath(std::int32_t pathId);

  Category::CCategory* CategoryAt(std::int32_t index) const;
  bool IsGroup(std::int32_t levelId) const { return m_oLevelGroupMap.contains(levelId); }
  void AddClosure(int depth, std::int32_t levelId, std::set<std::int32_t>* closure) const;
  void AddLeaves(int depth, std::int32_t levelId, std::set<std::int32_t>* leaves) const;
  std::int32_t CountLeaves(int depth, std::int32_t levelId) const;

  bool m_bLoaded = false;
  mutable std::mutex m_oGuiLock;
  mutable GuiUser m_oGuiUser;
  mutable std::string m_tbsRemoteConfigFilePath;
  std::map<std::int32_t, Level::CLevel> m_oLevelMap;
  std::vector<Level::CLevel*> m_oLevelList;
  std::map<std::int32_t, LevelSet::CLevelSet> m_oLevelSetMap;
  // Found for every device of a take, never walked in order: hashed.
  std::unordered_map<std::int32_t, Device::CDevice> m_oDeviceMap;
  std::map<std::int32_t, Category::CCategory> m_oCategoryMap;
  std::vector<Category::CCategory*> m_oCategoryList;
  std::map<std::int32_t, SystemSalvo::CSystemSalvo> m_oSalvoMap;
  CLxUserArray m_oUserArray;
  CLxErrorMessageArray m_oErrorMessageArray;
  std::map<std::int32_t, std::string> m_oSuffixMap;
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> m_oAliasMap;
  std::int32_t m_lMnemonicTable = kDefaultMnemonicTable;
  std::map<std::int32_t, VirtualLevelGroup::CVirtualLevelGroup> m_oLevelGroupMap;
  std::map<std::int32_t, LevelSet::CLevelSet> m_oGroupedLevelSetMap;
};
