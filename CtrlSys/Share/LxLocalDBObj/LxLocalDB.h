// CLxLocalDB: the COM class LxLocalDB. Publishes an immutable snapshot, the configuration model
// with the device-name tables it is paired with; a lookup takes the snapshot in service once
// and answers from it with no lock held. A reload of the model or of the temporary names builds
// its part of a new snapshot beside the one in service and then publishes it, so lookups go on
// against the old snapshot meanwhile, however long the database or the names file take.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LxLocalDBObj/DBContext.h"

class CLxLocalDB : public ComObject<ILxLocalDB6Itf> {
 public:
  CLxLocalDB() = default;

  // ILxLocalDB6Itf
  HRESULT InitializeDB() override;
  HRESULT GetDeviceName(std::int32_t inDeviceID, std::string* ioDeviceName) override;
  HRESULT GetCategoryName(std::int32_t inCategoryID, std::string* ioCategoryName) override;
  HRESULT GetLevelName(std::int32_t inLevelID, std::string* ioLevelName) override;
  HRESULT GetDeviceInfo(std::int32_t inDeviceID, LxLocalDBDeviceType* outDeviceType, std::string* outDeviceName) override;
  HRESULT GetCategoryNameByIndex(std::int32_t inCategoryIndex, std::string* outCategoryName) override;
  HRESULT GetCategoryIDByIndex(std::int32_t inCategoryIndex, std::int32_t* outCategoryID) override;
  HRESULT GetDeviceCountForCategoryAtIndex(std::int32_t inCategoryIndex, std::int32_t inDeviceType,
                                           std::int32_t* outDeviceCount) override;
  HRESULT GetCategoryCount(std::int32_t* outCategoryCount) override;
  HRESULT GetLevelCount(std::int32_t* outLevelCount) override;
  HRESULT GetDeviceByIndex(std::int32_t inCategoryIndex, std::int32_t inDeviceIndex, std::int32_t inDeviceType,
                           std::int32_t* outDeviceID) override;
  HRESULT GetIndexForDevice(std::int32_t inCategoryIndex, std::int32_t inDeviceType, std::int32_t inDeviceID,
                            std::int32_t* outDeviceIndex) override;
  HRESULT GetDeviceLevels(std::int32_t inDeviceID, std::int32_t inLevelType, std::int32_t* outLevelCount,
                          std::vector<tagLEVELINFO>* outLevelArray) override;
  HRESULT GetDeviceBySelectionIndex(std::int32_t inCategoryIndex, std::int32_t inSelectionIndex,
                                    std::int32_t* outDeviceID) override;
  HRESULT GetSelectionIndexForDevice(std::int32_t inCategoryIndex, std::int32_t inDeviceID,
                                     std::int32_t* outSelectionIndex) override;
  HRESULT GetDeviceClauseID(std::int32_t inCategoryIndex, std::int32_t inDeviceID,
                            std::int32_t* outDeviceClauseID) override;
  HRESULT GetDeviceLevelSetID(std::int32_t inDeviceID, std::int32_t* outLevelSetID) override;
  HRESULT GetLevelSetLevels(std::int32_t inLevelSetID, std::int32_t* outLevelCount,
                            std::vector<tagLEVELINFO>* outLevelArray) override;
  HRESULT GetIndexForCategory(std::int32_t inCategoryID, std::int32_t* outCategoryIndex) override;
  HRESULT GetSystemLevels(std::int32_t* outLevelCount, std::vector<std::int32_t>* outLevelArray) override;
  HRESULT GetUserID(std::int32_t* outUserID) override;
  HRESULT GetRemoteConfigFilePath(std::string* outFilePath) override;
  HRESULT GetSystemSalvoNameByID(std::int32_t inSalvoID, std::string* outSalvoName) override;
  HRESULT DoGenericSQL(const std::string& connectionString, const std::string& queryString,
                       ResultTable* queryResult) override;
  HRESULT GetLxUserNameByID(std::int32_t lLxUserID, std::string* ptbsLxUserName) override;
  HRESULT GetShortLxErrorMessageByID(std::int32_t lLxErrorMessageID, std::string* ptbsLxErrorMessage) override;
  HRESULT GetLongLxErrorMessageByID(std::int32_t lLxMessageID, std::string* ptbsErrorMessage) override;
  HRESULT GetFreeSrcForLevelSet(std::int32_t lLevelSetID, std::int32_t* plLevelCount,
                                std::vector<LxFreeSrcInfo>* ppFreeSrcInfo) override;
  HRESULT GetLevelMappingData(Variant* ppoLevelMappings, Variant* ppoLevelSetRules, Variant* ppoDisplayRules) override;
  HRESULT GetSystemSalvoPathByID(std::int32_t inSalvoID, std::string* outSalvoPath) override;
  HRESULT GetDeviceByDescriptor(std::int32_t inCategoryIndex, const std::string& tbsDescriptor,
                                std::int32_t* plDeviceID) override;
  HRESULT GetDescriptorForDevice(std::int32_t inCategoryIndex, std::int32_t lDeviceID,
                                 std::string* ptbsDescriptor) override;
  HRESULT GetSuffixByID(std::int32_t lSuffixID, std::string* ptbsSuffix) override;
  HRESULT IsSuffixDeadEndSelection(std::int32_t lSuffixID, std::int32_t lCategoryID, const std::string& tbsDescriptor,
                                   LxBoolean* peIsDeadEnd) override;
  HRESULT GetDeviceNameForLevel(std::int32_t lDeviceID, std::int32_t lVirtualLevelID,
                                std::string* ptbsDeviceName) override;
  HRESULT NotifyMnemonicChange() override;
  HRESULT NotifyDatabaseChange() override;
  HRESULT GetVirtualLevelsForLevelsetUsingGroups(std::int32_t inLevelSetID, std::int32_t* outLevelCount,
                                                 std::vector<tagLEVELINFO>* outLevelArray) override;
  HRESULT GetDeviceLevelsUsingGroups(std::int32_t inDeviceID, std::int32_t inLevelType, std::int32_t* outLevelCount,
                                     std::vector<tagLEVELINFO>* outLevelArray) override;
  HRESULT IsVirtualLevelAGroup(std::int32_t lVirtualLevelID, LxBoolean* peIsGroup) override;
  HRESULT IsVirtualLevelInGroup(std::int32_t lVirtualLevelID, std::int32_t lVirtualLevelGroupID,
                                LxBoolean* peIsGroup) override;
  HRESULT GetVirtualLevelsForGroup(std::int32_t lVirtualLevelID, std::int32_t* outLevelCount,
                                   std::vector<tagLEVELINFO>* outLevelArray) override;
  HRESULT GetLeafVirtualLevelsForGroup(std::int32_t lVirtualLevelID, std::int32_t* outLevelCount,
                                       std::vector<tagLEVELINFO>* outLevelArray) override;

  // Past the interface: the same lookups as GetDeviceNameForLevel and GetDeviceName with the
  // caller's mnemonic table.
  virtual HRESULT GetTableDeviceNameForLevel(std::int32_t table, std::int32_t deviceId, std::int32_t levelId,
                                             std::string* name);
  virtual HRESULT GetTableDeviceName(std::int32_t table, std::int32_t deviceId, std::string* name);

 private:
  struct Snapshot {
    std::shared_ptr<const DBContext> model;
    std::shared_ptr<const CLxMnemonicManager> names;
  };

  // Runs `op` on the snapshot in service (op(snapshot)) or on its model (op(model)): E_FAIL
  // without one, E_OUTOFMEMORY or E_FAIL for an exception.
  template <class Op>
  HRESULT WithSnapshot(Op op);
  template <class Op>
  HRESULT WithModel(Op op);
  template <class Op>
  HRESULT GroupList(std::int32_t levelId, std::int32_t* count, std::vector<tagLEVELINFO>* levels, Op op);
  std::shared_ptr<const Snapshot> Current() const;
  void Publish(std::shared_ptr<const Snapshot> snapshot);

  const std::int32_t m_lMnemonicTable = DBContext::kDefaultMnemonicTable;
  // Serialises the reloads, so each builds on the snapshot the one before published; no lookup
  // takes it.
  std::mutex m_oReloadLock;
  // Guards only the copy and the exchange of the pointer below.
  mutable std::mutex m_oSnapshotLock;
  std::shared_ptr<const Snapshot> m_pSnapshot;
};
