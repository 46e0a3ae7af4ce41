// Kept apart from the tests that include the preset mapper: both headers name a port direction.
#include "ScriptedLocalDb.h"

#include "LxLocalDBObj/LxLocalDB.h"

namespace {

// Replaces three lookups and leaves the rest to CLxLocalDB. An ID that the script does not hold
// gives E_INVALIDARG and leaves the outputs untouched, which is how the tests play an unknown
// device.
class ScriptedLocalDb : public CLxLocalDB {
 public:
  explicit ScriptedLocalDb(LocalDbScript script) : m_script(std::move(script)) {}

  HRESULT GetDeviceLevelSetID(std::int32_t device, std::int32_t* levelSet) override {
    const auto it = m_script.devices.find(device);
    if (it == m_script.devices.end()) return E_INVALIDARG;
    *levelSet = it->second.levelSet;
    return S_OK;
  }

  HRESULT GetDeviceLevels(std::int32_t device, std::int32_t type, std::int32_t* count,
                          std::vector<tagLEVELINFO>* levels) override {
    const auto it = m_script.devices.find(device);
    if (it == m_script.devices.end()) return E_INVALIDARG;
    levels->clear();
    // Type 2 gives the destination levels, as the processor asks for them; any other type gives
    // the source levels.
    for (const std::int32_t level : type == 2 ? it->second.destinationLevels : it->second.sourceLevels) {
      // The script holds selection indexes per level set, not per device, so -1 fills the field
      // here; the usable indexes come from GetLevelSetLevels.
      levels->push_back({level, -1});
    }
    *count = static_cast<std::int32_t>(levels->size());
    return S_OK;
  }

  HRESULT GetLevelSetLevels(std::int32_t levelSet, std::int32_t* count, std::vector<tagLEVELINFO>* levels) override {
    const auto it = m_script.levelSets.find(levelSet);
    if (it == m_script.levelSets.end()) return E_INVALIDARG;
    *levels = it->second;
    *count = static_cast<std::int32_t>(levels->size());
    return S_OK;
  }

 private:
  LocalDbScript m_script;
};

}  // namespace

ComPtr<ILxLocalDB6Itf> MakeScriptedLocalDb(LocalDbScript script) {
  ComPtr<ILxLocalDB6Itf> db;
  db = MakeComObject<ScriptedLocalDb>(std::move(script));
  return db;
}
