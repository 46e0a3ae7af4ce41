/*
 * Wraps the local database object in an ILxData whose one working call, DoGenericSQL, is passed
 * straight through, so SQL written for a data object runs on the local database. MakeLocalDbData
 * builds the wrapper and hands it out as a counted pointer. The level check in the second half
 * does not use the wrapper: it asks the local database object itself for each device's levels.
 */
#include "Utilities/Routing/LocalDbData.h"

#include <algorithm>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Utilities/Routing/PresetMapper.h"

namespace {

class LocalDbData : public ComObject<ILxData> {
 public:
  explicit LocalDbData(ILxLocalDB6Itf* localDb) : m_localDb(localDb) {}

  // Callers get E_NOTIMPL here and leave the out-parameters untouched, so they must test the
  // result before reading them.
  HRESULT GetDatabaseTable(std::int32_t, std::vector<std::int32_t>*, std::vector<std::string>*, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT ReturnErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT ReInitializeDB(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT ReturnUserErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT DoGenericSQL(const std::string& bsConnect, const std::string& bsCommand, ResultTable* varRows) override {
    return m_localDb->DoGenericSQL(bsConnect, bsCommand, varRows);
  }

 private:
  // The counted reference keeps the local database object alive as long as the wrapper.
  ComPtr<ILxLocalDB6Itf> m_localDb;
};

// The level list hangs on the level set, so the second call runs only if the first succeeded.
bool LevelsOf(ILxLocalDB6Itf* localDb, std::int32_t device, std::vector<tagLEVELINFO>* levels) {
  std::int32_t levelSet = 0, count = 0;
  return SUCCEEDED(localDb->GetDeviceLevelSetID(device, &levelSet)) &&
         SUCCEEDED(localDb->GetVirtualLevelsForLevelsetUsingGroups(levelSet, &count, levels));
}

}  // namespace

ComPtr<ILxData> MakeLocalDbData(ILxLocalDB6Itf* localDb) { return MakeComObject<LocalDbData>(localDb); }

bool CPresetMapper::AreGroupLevelsCovered(std::int32_t device1, std::int32_t device2, ILxLocalDB6Itf* localDb) {
  if (localDb == nullptr) return false;
  std::vector<tagLEVELINFO> levels1, levels2;
  if (!LevelsOf(localDb, device1, &levels1) || !LevelsOf(localDb, device2, &levels2)) return false;
  for (const tagLEVELINFO& level : levels1) {
    LxBoolean isGroup = lxbFalse;
    if (FAILED(localDb->IsVirtualLevelAGroup(level.fLevelID, &isGroup))) return false;
    if (isGroup == lxbFalse) continue;
    const bool covered = std::any_of(levels2.begin(), levels2.end(),
                                     [&level](const tagLEVELINFO& other) { return other.fLevelID == level.fLevelID; });
    if (!covered) return false;
  }
  return true;
}
