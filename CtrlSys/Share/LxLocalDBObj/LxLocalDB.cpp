#include "LxLocalDBObj/LxLocalDB.h"

#include <new>

#include "Utilities/Db/LxDbConn.h"

namespace {
// True when every out-parameter is there.
template <class... P>
bool AllSet(P*... p) {
  return ((p != nullptr) && ...);
}
}  // namespace

std::shared_ptr<const CLxLocalDB::Snapshot> CLxLocalDB::Current() const {
  std::lock_guard lock(m_oSnapshotLock);
  return m_pSnapshot;
}

void CLxLocalDB::Publish(std::shared_ptr<const Snapshot> snapshot) {
  {
    std::lock_guard lock(m_oSnapshotLock);
    m_pSnapshot.swap(snapshot);
  }
  // `snapshot` now holds the one taken out of service; it goes with its last lookup.
}

template <class Op>
HRESULT CLxLocalDB::WithSnapshot(Op op) {
  try {
    const std::shared_ptr<const Snapshot> snapshot = Current();
    if (!snapshot) return E_FAIL;
    return op(*snapshot);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

template <class Op>
HRESULT CLxLocalDB::WithModel(Op op) {
  return WithSnapshot([&](const Snapshot& s) { return op(*s.model); });
}

HRESULT CLxLocalDB::InitializeDB() {
  try {
    std::lock_guard reload(m_oReloadLock);
    auto names = std::make_shared<CLxMnemonicManager>();
    auto model = std::make_shared<DBContext>();
    model->Load(names.get());
    model->SetMnemonicTable(m_lMnemonicTable);
    const bool loaded = model->IsLoaded();
    // A failed reload does not throw away a good model: lookups keep answering from it.
    const std::shared_ptr<const Snapshot> current = Current();
    if (loaded || !current || !current->model->IsLoaded()) {
      Publish(std::make_shared<const Snapshot>(Snapshot{std::move(model), std::move(names)}));
    }
    return loaded ? S_OK : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CLxLocalDB::NotifyDatabaseChange() { return InitializeDB(); }

HRESULT CLxLocalDB::NotifyMnemonicChange() {
  try {
    std::lock_guard reload(m_oReloadLock);
    const std::shared_ptr<const Snapshot> current = Current();
    if (!current) return E_FAIL;
    auto names = std::make_shared<CLxMnemonicManager>(*current->names);
    names->LoadTemporaryMnemonics();
    Publish(std::make_shared<const Snapshot>(Snapshot{current->model, std::move(names)}));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CLxLocalDB::GetDeviceName(std::int32_t inDeviceID, std::string* ioDeviceName) {
  if (!AllSet(ioDeviceName)) return E_POINTER;
  return WithSnapshot([&](const Snapshot& s) { return s.model->GetDeviceName(*s.names, inDeviceID, ioDeviceName); });
}

HRESULT CLxLocalDB::GetCategoryName(std::int32_t inCategoryID, std::string* ioCategoryName) {
  if (!AllSet(ioCategoryName)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetCategoryName(inCategoryID, ioCategoryName); });
}

HRESULT CLxLocalDB::GetLevelName(std::int32_t inLevelID, std::string* ioLevelName) {
  if (!AllSet(ioLevelName)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetLevelName(inLevelID, ioLevelName); });
}

HRESULT CLxLocalDB::GetDeviceInfo(std::int32_t inDeviceID, LxLocalDBDeviceType* outDeviceType,
                                  std::string* outDeviceName) {
  if (!AllSet(outDeviceType, outDeviceName)) return E_POINTER;
  return WithSnapshot(
      [&](const Snapshot& s) { return s.model->GetDeviceInfo(*s.names, inDeviceID, outDeviceType, outDeviceName); });
}

HRESULT CLxLocalDB::GetCategoryNameByIndex(std::int32_t inCategoryIndex, std::string* outCategoryName) {
  if (!AllSet(outCategoryName)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetCategoryNameByIndex(inCategoryIndex, outCategoryName); });
}

HRESULT CLxLocalDB::GetCategoryIDByIndex(std::int32_t inCategoryIndex, std::int32_t* outCategoryID) {
  if (!AllSet(outCategoryID)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetCategoryIDByIndex(inCategoryIndex, outCategoryID); });
}

HRESULT CLxLocalDB::GetDeviceCountForCategoryAtIndex(std::int32_t inCategoryIndex, std::int32_t inDeviceType,
                                                     std::int32_t* outDeviceCount) {
  if (!AllSet(outDeviceCount)) return E_POINTER;
  return WithModel([&](const DBContext& m) {
    return m.GetDeviceCountForCategoryAtIndex(inCategoryIndex, inDeviceType, outDeviceCount);
  });
}

HRESULT CLxLocalDB::GetCategoryCount(std::int32_t* outCategoryCount) {
  if (!AllSet(outCategoryCount)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetCategoryCount(outCategoryCount); });
}

HRESULT CLxLocalDB::GetLevelCount(std::int32_t* outLevelCount) {
  if (!AllSet(outLevelCount)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetLevelCount(outLevelCount); });
}

HRESULT CLxLocalDB::GetDeviceByIndex(std::int32_t inCategoryIndex, std::int32_t inDeviceIndex,
                                     std::int32_t inDeviceType, std::int32_t* outDeviceID) {
  if (!AllSet(outDeviceID)) return E_POINTER;
  return WithModel([&](const DBContext& m) {
    return m.GetDeviceByIndex(inCategoryIndex, inDeviceIndex, inDeviceType, outDeviceID);
  });
}

HRESULT CLxLocalDB::GetIndexForDevice(std::int32_t inCategoryIndex, std::int32_t inDeviceType,
                                      std::int32_t inDeviceID, std::int32_t* outDeviceIndex) {
  if (!AllSet(outDeviceIndex)) return E_POINTER;
  return WithModel([&](const DBContext& m) {
    return m.GetIndexForDevice(inCategoryIndex, inDeviceType, inDeviceID, outDeviceIndex);
  });
}

HRESULT CLxLocalDB::GetDeviceLevels(std::int32_t inDeviceID, std::int32_t inLevelType, std::int32_t* outLevelCount,
                                    std::vector<tagLEVELINFO>* outLevelArray) {
  if (!AllSet(outLevelCount, outLevelArray)) return E_POINTER;
  return WithModel(
      [&](const DBContext& m) { return m.GetDeviceLevels(inDeviceID, inLevelType, outLevelCount, outLevelArray); });
}

HRESULT CLxLocalDB::GetDeviceBySelectionIndex(std::int32_t inCategoryIndex, std::int32_t inSelectionIndex,
                                              std::int32_t* outDeviceID) {
  if (!AllSet(outDeviceID)) return E_POINTER;
  return WithModel(
      [&](const DBContext& m) { return m.GetDeviceBySelectionIndex(inCategoryIndex, inSelectionIndex, outDeviceID); });
}

HRESULT CLxLocalDB::GetSelectionIndexForDevice(std::int32_t inCategoryIndex, std::int32_t inDeviceID,
                                               std::int32_t* outSelectionIndex) {
  if (!AllSet(outSelectionIndex)) return E_POINTER;
  return WithModel(
      [&](const DBContext& m) { return m.GetSelectionIndexForDevice(inCategoryIndex, inDeviceID, outSelectionIndex); });
}

HRESULT CLxLocalDB::GetDeviceClauseID(std::int32_t, std::int32_t, std::int32_t* outDeviceClauseID) {
  if (!AllSet(outDeviceClauseID)) return E_POINTER;
  *outDeviceClauseID = -1;
  return S_OK;
}

HRESULT CLxLocalDB::GetDeviceLevelSetID(std::int32_t inDeviceID, std::int32_t* outLevelSetID) {
  if (!AllSet(outLevelSetID)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetDeviceLevelSetID(inDeviceID, outLevelSetID); });
}

HRESULT CLxLocalDB::GetLevelSetLevels(std::int32_t inLevelSetID, std::int32_t* outLevelCount,
                                      std::vector<tagLEVELINFO>* outLevelArray) {
  if (!AllSet(outLevelCount, outLevelArray)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetLevelSetLevels(inLevelSetID, outLevelCount, outLevelArray); });
}

HRESULT CLxLocalDB::GetIndexForCategory(std::int32_t inCategoryID, std::int32_t* outCategoryIndex) {
  if (!AllSet(outCategoryIndex)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetIndexForCategory(inCategoryID, outCategoryIndex); });
}

HRESULT CLxLocalDB::GetSystemLevels(std::int32_t* outLevelCount, std::vector<std::int32_t>* outLevelArray) {
  if (!AllSet(outLevelCount, outLevelArray)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetSystemLevels(outLevelCount, outLevelArray); });
}

HRESULT CLxLocalDB::GetUserID(std::int32_t* outUserID) {
  if (!AllSet(outUserID)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetUserID(outUserID); });
}

HRESULT CLxLocalDB::GetRemoteConfigFilePath(std::string* outFilePath) {
  if (!AllSet(outFilePath)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetRemoteConfigFilePath(outFilePath); });
}

HRESULT CLxLocalDB::GetSystemSalvoNameByID(std::int32_t inSalvoID, std::string* outSalvoName) {
  if (!AllSet(outSalvoName)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetSystemSalvoNameByID(inSalvoID, outSalvoName); });
}

HRESULT CLxLocalDB::GetSystemSalvoPathByID(std::int32_t inSalvoID, std::string* outSalvoPath) {
  if (!AllSet(outSalvoPath)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetSystemSalvoPathByID(inSalvoID, outSalvoPath); });
}

HRESULT CLxLocalDB::DoGenericSQL(const std::string& connectionString, const std::string& queryString,
                                 ResultTable* queryResult) {
  if (!AllSet(queryResult)) return E_POINTER;
  try {
    CLxDbConn conn;
    return conn.DoGenericSQL(connectionString, queryString, queryResult);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CLxLocalDB::GetLxUserNameByID(std::int32_t lLxUserID, std::string* ptbsLxUserName) {
  if (!AllSet(ptbsLxUserName)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetLxUserNameByID(lLxUserID, ptbsLxUserName); });
}

HRESULT CLxLocalDB::GetShortLxErrorMessageByID(std::int32_t lLxErrorMessageID, std::string* ptbsLxErrorMessage) {
  if (!AllSet(ptbsLxErrorMessage)) return E_POINTER;
  return WithModel(
      [&](const DBContext& m) { return m.GetShortLxErrorMessageByID(lLxErrorMessageID, ptbsLxErrorMessage); });
}

HRESULT CLxLocalDB::GetLongLxErrorMessageByID(std::int32_t lLxMessageID, std::string* ptbsErrorMessage) {
  if (!AllSet(ptbsErrorMessage)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetLongLxErrorMessageByID(lLxMessageID, ptbsErrorMessage); });
}

HRESULT CLxLocalDB::GetFreeSrcForLevelSet(std::int32_t lLevelSetID, std::int32_t* plLevelCount,
                                          std::vector<LxFreeSrcInfo>* ppFreeSrcInfo) {
  if (!AllSet(plLevelCount, ppFreeSrcInfo)) return E_POINTER;
  return WithModel(
      [&](const DBContext& m) { return m.GetFreeSrcForLevelSet(lLevelSetID, plLevelCount, ppFreeSrcInfo); });
}

HRESULT CLxLocalDB::GetLevelMappingData(Variant*, Variant*, Variant*) { return E_FAIL; }

HRESULT CLxLocalDB::GetDeviceByDescriptor(std::int32_t inCategoryIndex, const std::string& tbsDescriptor,
                                          std::int32_t* plDeviceID) {
  if (!AllSet(plDeviceID)) return E_POINTER;
  return WithModel(
      [&](const DBContext& m) { return m.GetDeviceByDescriptor(inCategoryIndex, tbsDescriptor, plDeviceID); });
}

HRESULT CLxLocalDB::GetDescriptorForDevice(std::int32_t inCategoryIndex, std::int32_t lDeviceID,
                                           std::string* ptbsDescriptor) {
  if (!AllSet(ptbsDescriptor)) return E_POINTER;
  return WithModel(
      [&](const DBContext& m) { return m.GetDescriptorForDevice(inCategoryIndex, lDeviceID, ptbsDescriptor); });
}

HRESULT CLxLocalDB::GetSuffixByID(std::int32_t lSuffixID, std::string* ptbsSuffix) {
  if (!AllSet(ptbsSuffix)) return E_POINTER;
  return WithModel([&](const DBContext& m) { return m.GetSuffixByID(lSuffixID, ptbsSuffix); });
}

HRESULT CLxLocalDB::IsSuffixDeadEndSelection(std::int32_t lSuffixID, std::int32_t lCategoryID,
                                             const std::string& tbsDescriptor, LxBoolean* peIsDeadEnd) {
  if (!AllSet(peIsDeadEnd)) return E_POINTER;
  return WithModel([&](const DBContext& m) {
    return m.IsSuffixDeadEndSelection(lSuffixID, lCategoryID, tbsDescriptor, peIsDeadEnd);
  });
}

HRESULT CLxLocalDB::GetDeviceNameForLevel(std::int32_t lDeviceID, std::int32_t lVirtualLevelID,
                                          std::string* ptbsDeviceName) {
  if (!AllSet(ptbsDeviceName)) return E_POINTER;
  return WithSnapshot([&](const Snapshot& s) {
    return s.model->GetDeviceNameForLevel(*s.names, lDeviceID, lVirtualLevelID, ptbsDeviceName);
  });
}

HRESULT CLxLocalDB::GetTableDeviceNameForLevel(std::int32_t table, std::int32_t deviceId, std::int32_t levelId,
                                               std::string* name) {
  if (!AllSet(name)) return E_POINTER;
  return WithSnapshot(
      [&](const Snapshot& s) { return s.model->GetTableDeviceNameForLevel(*s.names, table, deviceId, levelId, name); });
}

HRESULT CLxLocalDB::GetTableDeviceName(std::int32_t table, std::int32_t deviceId, std::string* name) {
  if (!AllSet(name)) return E_POINTER;
  return WithSnapshot([&](const Snapshot& s) { return s.model->GetTableDeviceName(*s.names, table, deviceId, name); });
}

HRESULT CLxLocalDB::GetVirtualLevelsForLevelsetUsingGroups(std::int32_t inLevelSetID, std::int32_t* outLevelCount,
                                                           std::vector<tagLEVELINFO>* outLevelArray) {
  if (!AllSet(outLevelCount, outLevelArray)) return E_POINTER;
  return WithModel([&](const DBContext& m) {
    return m.GetVirtualLevelsForLevelsetUsingGroups(inLevelSetID, outLevelCount, outLevelArray);
  });
}

HRESULT CLxLocalDB::GetDeviceLevelsUsingGroups(std::int32_t inDeviceID, std::int32_t inLevelType,
                                               std::int32_t* outLevelCount, std::vector<tagLEVELINFO>* outLevelArray) {
  if (!AllSet(outLevelCount, outLevelArray)) return E_POINTER;
  return WithModel([&](const DBContext& m) {
    return m.GetDeviceLevelsUsingGroups(inDeviceID, inLevelType, outLevelCount, outLevelArray);
  });
}

HRESULT CLxLocalDB::IsVirtualLevelAGroup(std::int32_t lVirtualLevelID, LxBoolean* peIsGroup) {
  if (!AllSet(peIsGroup)) return E_POINTER;
  WithModel([&](const DBContext& m) {
    *peIsGroup = m.CountLeafLevels(lVirtualLevelID) > 0 ? lxbTrue : lxbFalse;
    return S_OK;
  });
  return S_OK;
}

HRESULT CLxLocalDB::IsVirtualLevelInGroup(std::int32_t lVirtualLevelID, std::int32_t lVirtualLevelGroupID,
                                          LxBoolean* peIsGroup) {
  if (!AllSet(peIsGroup)) return E_POINTER;
  WithModel(
      [&](const DBContext& m) { return m.IsVirtualLevelInGroup(lVirtualLevelID, lVirtualLevelGroupID, peIsGroup); });
  return S_OK;
}

template <class Op>
HRESULT CLxLocalDB::GroupList(std::int32_t levelId, std::int32_t* count, std::vector<tagLEVELINFO>* levels, Op op) {
  if (!AllSet(count, levels)) return E_POINTER;
  return WithModel([&](const DBContext& m) -> HRESULT {
    *count = 0;
    levels->clear();
    LxLevelInfoList list;
    const std::int32_t status = (m.*op)(levelId, &list);
    try {
      *levels = std::move(list);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    *count = static_cast<std::int32_t>(levels->size());
    return status;
  });
}

HRESULT CLxLocalDB::GetVirtualLevelsForGroup(std::int32_t lVirtualLevelID, std::int32_t* outLevelCount,
                                             std::vector<tagLEVELINFO>* outLevelArray) {
  return GroupList(lVirtualLevelID, outLevelCount, outLevelArray, &DBContext::GetVirtualLevelsForGroup);
}

HRESULT CLxLocalDB::GetLeafVirtualLevelsForGroup(std::int32_t lVirtualLevelID, std::int32_t* outLevelCount,
                                                 std::vector<tagLEVELINFO>* outLevelArray) {
  return GroupList(lVirtualLevelID, outLevelCount, outLevelArray, &DBContext::GetLeafVirtualLevelsForGroup);
}
