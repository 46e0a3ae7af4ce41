// DBContext: the local database object's in-memory copy of the configuration. Filled once by
// Load and afterwards only read; a reload builds a new context. Has no lock of its own: the
// owning object serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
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

  // Runs the load sequence on an empty context; does nothing on a loaded one.
  void Load();
  void Unload();
  bool IsLoaded() const { return m_bLoaded; }
  void SetMnemonicTable(std::int32_t table) { m_lMnemonicTable = table; }
  // The mnemonic manager reloads its file tables.
  bool ReloadMnemonics() { return m_oMnemonicManager.LoadTemporaryMnemonics(); }

  // The lookups. Outputs are non-null; results are those the interface returns.
  HRESULT GetFreeSrcForLevelSet(std::int32_t levelSetId, std::int32_t* count, std::vector<LxFreeSrcInfo>* sources);
  HRESULT GetLongLxErrorMessageByID(std::int32_t code, std::string* text);
  HRESULT GetShortLxErrorMessageByID(std::int32_t code, std::string* text);
  HRESULT GetLxUserNameByID(std::int32_t userId, std::string* name);
  HRESULT GetSystemSalvoNameByID(std::int32_t salvoId, std::string* name);
  HRESULT GetSystemSalvoPathByID(std::int32_t salvoId, std::string* path);
  HRESULT GetRemoteConfigFilePath(std::string* path);
  HRESULT GetUserID(std::int32_t* userId);
  HRESULT GetLevelSetLevels(std::int32_t levelSetId, std::int32_t* count, LxLevelInfoList* levels);
  HRESULT GetSystemLevels(std::int32_t* count, std::vector<std::int32_t>* levels);
  HRESULT GetIndexForCategory(std::int32_t categoryId, std::int32_t* index);
  HRESULT GetDeviceLevelSetID(std::int32_t deviceId, std::int32_t* levelSetId);
  HRESULT GetDeviceLevels(std::int32_t deviceId, std::int32_t kind, std::int32_t* count, LxLevelInfoList* levels);
  HRESULT GetIndexForDevice(std::int32_t categoryIndex, std::int32_t deviceType, std::int32_t deviceId,
                            std::int32_t* position);
  HRESULT GetDeviceByIndex(std::int32_t categoryIndex, std::int32_t position, std::int32_t deviceType,
                           std::int32_t* deviceId);
  HRESULT GetLevelCount(std::int32_t* count);
  HRESULT GetCategoryCount(std::int32_t* count);
  HRESULT GetDeviceCountForCategoryAtIndex(std::int32_t categoryIndex, std::int32_t deviceType, std::int32_t* count);
  HRESULT GetCategoryNameByIndex(std::int32_t categoryIndex, std::string* name);
  HRESULT GetCategoryIDByIndex(std::int32_t categoryIndex, std::int32_t* categoryId);
  HRESULT GetDeviceInfo(std::int32_t deviceId, LxLocalDBDeviceType* type, std::string* name);
  HRESULT GetLevelName(std::int32_t levelId, std::string* name);
  HRESULT GetCategoryName(std::int32_t categoryId, std::string* name);
  HRESULT GetDeviceName(std::int32_t deviceId, std::string* name);
  HRESULT GetSelectionIndexForDevice(std::int32_t categoryIndex, std::int32_t deviceId, std::int32_t* selection);
  HRESULT GetDeviceBySelectionIndex(std::int32_t categoryIndex, std::int32_t selection, std::int32_t* deviceId);
  HRESULT GetDescriptorForDevice(std::int32_t categoryIndex, std::int32_t deviceId, std::string* descriptor);
  HRESULT GetDeviceByDescriptor(std::int32_t categoryIndex, const std::string& descriptor, std::int32_t* deviceId);
  HRESULT GetSuffixByID(std::int32_t suffixId, std::string* suffix);
  HRESULT IsSuffixDeadEndSelection(std::int32_t suffixId, std::int32_t categoryId, const std::string& descriptor,
                                   LxBoolean* deadEnd);
  HRESULT GetDeviceNameForLevel(std::int32_t deviceId, std::int32_t levelId, std::string* name);
  HRESULT GetTableDeviceNameForLevel(std::int32_t table, std::int32_t deviceId, std::int32_t levelId,
                                     std::string* name);
  HRESULT GetTableDeviceName(std::int32_t table, std::int32_t deviceId, std::string* name);
  HRESULT GetVirtualLevelsForLevelsetUsingGroups(std::int32_t levelSetId, std::int32_t* count,
                                                 LxLevelInfoList* levels);
  HRESULT GetDeviceLevelsUsingGroups(std::int32_t deviceId, std::int32_t kind, std::int32_t* count,
                                     LxLevelInfoList* levels);
  HRESULT IsVirtualLevelInGroup(std::int32_t levelId, std::int32_t groupId, LxBoolean* inGroup);

  // Group queries: 0, or 25 (sLxInvalidArgument) for an empty list; entries numbered from 1.
  std::int32_t GetVirtualLevelsForGroup(std::int32_t groupId, LxLevelInfoList* members);
  std::int32_t GetLeafVirtualLevelsForGroup(std::int32_t levelId, LxLevelInfoList* leaves);
  std::int32_t CountLeafLevels(std::int32_t levelId) const;

  const CLxMnemonicManager& MnemonicManager() const { return m_oMnemonicManager; }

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
  void LookUpGUIUser();
  void LookUpRemoteConfigFilePath();

  Category::CCategory* CategoryAt(std::int32_t index) const;
  bool IsGroup(std::int32_t levelId) const { return m_oLevelGroupMap.contains(levelId); }
  void AddClosure(int depth, std::int32_t levelId, std::set<std::int32_t>* closure) const;
  void AddLeaves(int depth, std::int32_t levelId, std::set<std::int32_t>* leaves) const;
  std::int32_t CountLeaves(int depth, std::int32_t levelId) const;

  bool m_bLoaded = false;
  std::int32_t m_lUserID = 0;
  std::int32_t m_lGUIPathID = 0;
  std::map<std::int32_t, Level::CLevel> m_oLevelMap;
  std::vector<Level::CLevel*> m_oLevelList;
  std::map<std::int32_t, LevelSet::CLevelSet> m_oLevelSetMap;
  std::map<std::int32_t, Device::CDevice> m_oDeviceMap;
  std::map<std::int32_t, Category::CCategory> m_oCategoryMap;
  std::vector<Category::CCategory*> m_oCategoryList;
  std::map<std::int32_t, SystemSalvo::CSystemSalvo> m_oSalvoMap;
  std::string m_tbsRemoteConfigFilePath;
  CLxUserArray m_oUserArray;
  CLxErrorMessageArray m_oErrorMessageArray;
  std::map<std::int32_t, std::string> m_oSuffixMap;
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> m_oAliasMap;
  CLxMnemonicManager m_oMnemonicManager;
  std::int32_t m_lMnemonicTable = kDefaultMnemonicTable;
  std::map<std::int32_t, VirtualLevelGroup::CVirtualLevelGroup> m_oLevelGroupMap;
  std::map<std::int32_t, LevelSet::CLevelSet> m_oGroupedLevelSetMap;
};
