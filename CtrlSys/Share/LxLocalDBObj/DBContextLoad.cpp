// The load sequence of the configuration model and the per-computer lookups of the GUI user
// and the remote configuration file path.

#include "LxLocalDBObj/DBContext.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/ComputerName.h"
#include "Platform/Sys/UserAccount.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"

namespace {

// The longest computer or user name the GUI lookup takes, in characters.
constexpr std::size_t kMaxGuiNameLength = 28;

// Empty and failed are kept apart so that a load step can accept a table without rows and still
// end the load when the query itself fails.
enum class Outcome { Rows, NoRows, Failed };

// Runs a query on the control catalog through the load's data object.
Outcome Query(IUnknown* data, const std::string& sql, ResultTable* rows) {
  const LxStatus status = CLxDbUtils::ReadFromDatabase(data, CLxDbUtils::GetControlConnectString(), sql, rows);
  if (status == sLxSuccess && rows->RowCount() > 0) return Outcome::Rows;
  // An empty result can arrive in two ways, as success with zero rows or as sLxEmptyRecordSet;
  // both become NoRows, and any other status is a failure.
  return status == sLxSuccess || status == sLxEmptyRecordSet ? Outcome::NoRows : Outcome::Failed;
}

// A cell as an integer; false for NULL, a missing column and anything unreadable.
bool Int(const ResultTable& rows, std::size_t column, std::size_t row, std::int32_t* out) {
  // The column test comes first, so At is not asked for a column the result lacks. A NULL or
  // missing cell leaves *out as the caller set it, so callers must initialise it to the value they
  // want in that case.
  return column < rows.ColumnCount() && !rows.At(column, row).IsNull() && rows.At(column, row).ToInt32(*out);
}

// A cell as a text; false for NULL, a missing column and anything unreadable.
bool Text(const ResultTable& rows, std::size_t column, std::size_t row, std::string* out) {
  return column < rows.ColumnCount() && !rows.At(column, row).IsNull() && rows.At(column, row).ToText(*out);
}

// The computer's name, or with `useLogin` the name of the user this process runs as; "" when
// it cannot be read or is too long.
std::string GuiLookupName(bool useLogin) {
  std::string name;
  if (useLogin) {
    if (const auto user = lx::GetProcessUser()) name = user->name;
  } else {
    name = lx::GetComputerName();
  }
  // A name of 28 characters passes; one of 29 becomes "" instead of being cut, since a shortened
  // name could match another computer's row.
  return name.size() > kMaxGuiNameLength ? std::string() : name;
}

// The inner joins drop a GUI row whose user or path does not exist. LookUpGUIUser reads the
// columns by position, user first and path ID second, so their order must stay.
std::string GuiQuery(const std::string& computer) {
  return "select g.GUI_User, p.Path_ID from GUI g join LxUser u on g.GUI_User = u.LxUser_ID "
         "join Path p on g.GUI_Path = p.Path_ID where p.Path_FilePath like '%.300' and g.GUI_CompName = " +
         CLxDbUtils::QuoteLiteral(computer);
}

}  // namespace

// Takes no lock, so it must finish before other threads use the lookups. It returns nothing:
// whether it worked shows in IsLoaded.
void DBContext::Load(CLxMnemonicManager* names) {
  if (m_bLoaded) return;
  CLxDbConn conn;  // lives until the load ends
  IUnknown* data = &conn;
  // The outcome of filling the name tables does not enter m_bLoaded, so a loaded context says
  // nothing about them.
  names->LoadFromDatabase(data);
  names->LoadTemporaryMnemonics();
  // The chain stops at the first step that answers false, and its order matters: devices take
  // selection indexes from the level sets, and the category details need the categories, to attach
  // devices to, and the device map, to build the selection lists.
  m_bLoaded = LoadVirtualLevels(data) && LoadLevelSets(data) && LoadDevices(data) && LoadCategories(data) &&
              LoadCategoryDetails(data) && LoadSystemSalvos(data) && m_oUserArray.Load() &&
              m_oErrorMessageArray.Load() && LoadAliases(data) && LoadVirtualLevelGroups(data) &&
              BuildGroupedLevelSets();
}

bool DBContext::LoadVirtualLevels(IUnknown* data) {
  ResultTable rows;
  const Outcome outcome = Query(data, "select VirtualLevel_ID, VirtualLevel_Mnemonic from VirtualLevel", &rows);
  if (outcome != Outcome::Rows) return outcome == Outcome::NoRows;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t id = 0;
    std::string name;
    // A level without a readable ID ends the whole load, whereas one without a readable name is
    // kept with an empty name.
    if (!Int(rows, 0, r, &id)) return false;
    Text(rows, 1, r, &name);
    auto [it, inserted] = m_oLevelMap.try_emplace(id);
    if (!inserted) continue;
    it->second.SetID(id);
    it->second.SetName(name);
    // The list keeps the row order of the query, while the map sorts by ID. Its pointers stay
    // valid because std::map does not move its elements on insertion; erasing a level from the map
    // would leave one dangling.
    m_oLevelList.push_back(&it->second);
  }
  return true;
}

bool DBContext::LoadLevelSets(IUnknown* data) {
  ResultTable rows;
  const Outcome outcome = Query(data,
                                "select ls.LevelSet_ID, lsd.LevelSetDetail_VirtualLevel, lsd.LevelSetDetail_DisplayIndex, "
                                "lsd.LevelSetDetail_FreeSource from LevelSet ls join LevelSetDetail lsd on "
                                "ls.LevelSet_ID = lsd.LevelSetDetail_LevelSet order by ls.LevelSet_ID, "
                                "lsd.LevelSetDetail_VirtualLevel",
                                &rows);
  if (outcome != Outcome::Rows) return outcome == Outcome::NoRows;
  std::int32_t level = 0, display = 0, freeSource = 0;  // an unreadable cell keeps the previous row's value
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t setId = 0;
    if (!Int(rows, 0, r, &setId)) continue;
    // The query gives one row per level of a set, so the first row creates the set and later ones
    // find it. A set without detail rows is absent from the join and gets no entry.
    auto [it, inserted] = m_oLevelSetMap.try_emplace(setId);
    if (inserted) it->second.SetID(setId);
    Int(rows, 1, r, &level);
    Int(rows, 2, r, &display);
    Int(rows, 3, r, &freeSource);
    // One row with display index 0 is enough to put the base of the whole set to 0; without such a
    // row the set keeps the base it was created with.
    if (display == 0) it->second.SetDisplayIndexBase(0);
    it->second.AddLevel(level, display, freeSource);
  }
  return true;
}

// Turns runs of rows with the same device ID into one device each, which is why the query must
// stay ordered by Device_ID. The device's own columns repeat in its rows and are read from the
// first one.
bool DBContext::LoadDevices(IUnknown* data) {
  ResultTable rows;
  const Outcome outcome = Query(data,
                                "select d.Device_ID, d.Device_Mnemonic, d.Device_LevelSet, p.PhysConn_VirtualLevel, "
                                "p.PhysConn_PhysLevelPortDir from Device d join PhysConn p on d.Device_ID = "
                                "p.PhysConn_Device order by d.Device_ID, p.PhysConn_VirtualLevel",
                                &rows);
  if (outcome != Outcome::Rows) return outcome == Outcome::NoRows;
  std::size_t r = 0;
  while (r < rows.RowCount()) {
    std::int32_t id = 0, setId = 0;
    std::string mnemonic;
    Int(rows, 0, r, &id);
    Int(rows, 2, r, &setId);
    Text(rows, 1, r, &mnemonic);
    std::size_t end = r + 1;
    // Finds the end of the run: for IDs 7, 7, 9 it moves end from 1 to 2, and the next run starts
    // at row 2. An unreadable ID also ends the run. As end starts at r + 1, the outer loop always
    // advances.
    for (std::int32_t next = 0; end < rows.RowCount() && Int(rows, 0, end, &next) && next == id;) ++end;
    auto set = m_oLevelSetMap.find(setId);
    // A device whose level set was not loaded is left out without failing the load.
    if (set != m_oLevelSetMap.end()) {
      auto levels = std::make_unique<CDeviceLevels>(setId);
      for (std::size_t k = r; k < end; ++k) {
        std::int32_t level = 0, direction = 0;
        Int(rows, 3, k, &level);
        Int(rows, 4, k, &direction);
        levels->AddLevel({level, set->second.GetSelectionIndex(level)}, direction);
      }
      Device::CDevice device(id, mnemonic);
      device.SetLevels(std::move(levels));
      m_oDeviceMap.try_emplace(id, std::move(device));
    }
    r = end;
  }
  return true;
}

bool DBContext::LoadCategories(IUnknown* data) {
  ResultTable rows;
  const Outcome outcome =
      Query(data, "select c.Category_ID, c.Category_Mnemonic from Category c order by c.Category_ID", &rows);
  if (outcome != Outcome::Rows) return outcome == Outcome::NoRows;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t id = 0;
    std::string name;
    Int(rows, 0, r, &id);
    // A category without a readable name is skipped, and LoadCategoryDetails then drops its rows
    // because it finds no such category.
    if (!Text(rows, 1, r, &name)) continue;
    auto [it, inserted] = m_oCategoryMap.try_emplace(id, id, name);
    if (inserted) m_oCategoryList.push_back(&it->second);
  }
  return true;
}

bool DBContext::LoadCategoryDetails(IUnknown* data) {
  ResultTable rows;
  // Suffixes are optional: if this query fails, the map stays empty and the descriptors below fall
  // back to the index.
  if (Query(data, "select s.Suffix_ID, s.Suffix_Name from suffix s", &rows) == Outcome::Rows) {
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
      std::int32_t id = 0;
      std::string name;
      if (Int(rows, 0, r, &id) && Text(rows, 1, r, &name)) m_oSuffixMap.try_emplace(id, name);
    }
  }
  bool suffixes = true;
  Outcome outcome = Query(data,
                          "select c.Category_ID, cd.CategoryDetail_Device, cd.CategoryDetail_Index, "
                          "cd.CategoryDetail_Suffix1, cd.CategoryDetail_Suffix2, cd.CategoryDetail_Suffix3, "
                          "cd.CategoryDetail_Suffix4, cd.CategoryDetail_Suffix5, cd.CategoryDetail_Suffix6, "
                          "cd.CategoryDetail_Suffix7, cd.CategoryDetail_Suffix8 from Category c join CategoryDetail cd "
                          "on c.Category_ID = cd.CategoryDetail_Category order by c.Category_ID",
                          &rows);
  // Without rows from the full query, a second one that does not name the suffix columns is tried,
  // and its outcome alone decides whether the step succeeds.
  if (outcome != Outcome::Rows) {
    suffixes = false;
    outcome = Query(data,
                    "select c.Category_ID, cd.CategoryDetail_Device, cd.CategoryDetail_Index from Category c join "
                    "CategoryDetail cd on c.Category_ID = cd.CategoryDetail_Category order by c.Category_ID",
                    &rows);
    if (outcome != Outcome::Rows) return outcome == Outcome::NoRows;
  }
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t categoryId = 0, device = 0, index = 0;
    Int(rows, 0, r, &categoryId);
    Int(rows, 1, r, &device);
    Int(rows, 2, r, &index);
    std::string descriptor;
    // Columns 3 to 10 hold the eight suffix IDs, and their texts are joined in column order. NULL
    // or unknown IDs are passed over, so "A", NULL, "12" gives "A12".
    for (std::size_t column = 3; suffixes && column < 11; ++column) {
      std::int32_t suffix = 0;
      if (!Int(rows, column, r, &suffix)) continue;
      if (auto it = m_oSuffixMap.find(suffix); it != m_oSuffixMap.end()) descriptor += it->second;
    }
    // With no suffix text the index serves as descriptor, so index 4 becomes "4".
    if (descriptor.empty()) descriptor = std::to_string(index);
    auto category = m_oCategoryMap.find(categoryId);
    if (category != m_oCategoryMap.end()) category->second.AddDevice(device, Category::MakeDescriptorKey(descriptor));
  }
  // Runs after the row loop because the lists are built from the complete set of devices in a
  // category.
  for (auto& [id, category] : m_oCategoryMap) category.BuildSelectionLists(m_oDeviceMap);
  return true;
}

bool DBContext::LoadSystemSalvos(IUnknown* data) {
  ResultTable rows;
  HRESULT hr = E_FAIL;
  try {
    ComPtr<ILxData> db;
    hr = data->QueryInterface(ILxData::kIid, db.PutVoid());
    if (SUCCEEDED(hr)) {
      hr = db->DoGenericSQL(CLxDbUtils::GetControlConnectString(),
                            "select Salvo_ID, Salvo_Mnemonic, Path_FilePath from Salvo join Path on "
                            "Salvo.Salvo_Path = Path.Path_ID",
                            &rows);
    }
  } catch (...) {
    hr = E_FAIL;
  }
  // A failed query, or an exception turned into E_FAIL above, leaves the context without salvos
  // but does not stop the load. An unreadable ID or name in a returned row does.
  if (FAILED(hr)) {
    if (hr == E_NOCURRENTRECORD) m_oSalvoMap.clear();
    return true;
  }
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t id = 0;
    std::string name, path;
    if (!Int(rows, 0, r, &id) || !Text(rows, 1, r, &name)) return false;
    Text(rows, 2, r, &path);
    m_oSalvoMap.try_emplace(id, id, name, path);
  }
  return true;
}

bool DBContext::LoadAliases(IUnknown* data) {
  ResultTable rows;
  if (Query(data,
            "select pc.PhysConn_Device, pc.PhysConn_VirtualLevel, a.Alias_Mnemonic from alias a join PhysConn pc on "
            "a.Alias_PhysLevelPort = pc.PhysConn_PhysLevelPort join LevelSetDetail lsd on a.Alias_PhysLevel = "
            "lsd.LevelSetDetail_PhysLevel and lsd.LevelSetDetail_VirtualLevel = pc.PhysConn_VirtualLevel join device "
            "d on d.device_id = pc.PhysConn_Device and d.device_levelset = lsd.levelsetdetail_levelset where "
            "pc.PhysConn_PhysLevelPortDir = 1",
            &rows) != Outcome::Rows) {
    // Aliases are optional, so neither an empty result nor a failed query stops the load.
    return true;
  }
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t device = 0, level = 0;
    std::string alias;
    if (Int(rows, 0, r, &device) && Int(rows, 1, r, &level) && Text(rows, 2, r, &alias)) {
      // Keyed by device and level together; if several rows give the same pair, the first alias
      // stays.
      m_oAliasMap.try_emplace({device, level}, alias);
    }
  }
  return true;
}

bool DBContext::LoadVirtualLevelGroups(IUnknown* data) {
  ResultTable rows;
  const Outcome outcome = Query(data,
                                "select VirtualLevelGroup_ParentVirtualLevel, VirtualLevelGroup_ChildVirtualLevel from "
                                "VirtualLevelGroup ORDER BY VirtualLevelGroup_ParentVirtualLevel",
                                &rows);
  if (outcome != Outcome::Rows) return outcome == Outcome::NoRows;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t parent = 0, child = 0;
    if (!Int(rows, 0, r, &parent) || !Int(rows, 1, r, &child)) continue;
    // Creates the group at its first row and finds it again afterwards: rows (10, 11) and (10, 12)
    // give group 10 the members 11 and 12.
    m_oLevelGroupMap.try_emplace(parent, parent).first->second.AddMember(child);
  }
  return true;
}

// Checks under the lock, queries without it, then checks again before storing. Two threads may
// both run the query, but the first user found is kept and returned to both. User ID 0 means not
// found yet, so a failed lookup is repeated on the next call.
DBContext::GuiUser DBContext::KnownGuiUser() const {
  {
    std::lock_guard lock(m_oGuiLock);
    if (m_oGuiUser.userId != 0) return m_oGuiUser;
  }
  const GuiUser found = LookUpGUIUser();
  std::lock_guard lock(m_oGuiLock);
  if (m_oGuiUser.userId == 0) m_oGuiUser = found;
  return m_oGuiUser;
}

std::string DBContext::KnownRemoteConfigFilePath() const {
  {
    std::lock_guard lock(m_oGuiLock);
    if (!m_tbsRemoteConfigFilePath.empty()) return m_tbsRemoteConfigFilePath;
  }
  // KnownGuiUser takes m_oGuiLock itself, and a std::mutex must not be locked twice by one thread,
  // so this call has to stay outside the locked blocks.
  const std::string found = LookUpRemoteConfigFilePath(KnownGuiUser().pathId);
  std::lock_guard lock(m_oGuiLock);
  if (m_tbsRemoteConfigFilePath.empty()) m_tbsRemoteConfigFilePath = found;
  return m_tbsRemoteConfigFilePath;
}

DBContext::GuiUser DBContext::LookUpGUIUser() {
  const std::string name = GuiLookupName(ReadCtrlSysConfigDword("ZovirivURUUseLogin") != 0);
  GuiUser user;
  CLxDbConn conn;
  ResultTable rows;
  const std::string connect = CLxDbUtils::GetControlConnectString();
  HRESULT hr = conn.DoGenericSQL(connect, GuiQuery(name), &rows);
  // The DEFAULT row is tried when the name has no row of its own; after any other error the lookup
  // gives up and returns user 0.
  if (hr == E_NOCURRENTRECORD) hr = conn.DoGenericSQL(connect, GuiQuery("DEFAULT"), &rows);
  if (FAILED(hr) || rows.RowCount() == 0) return user;
  Int(rows, 0, 0, &user.userId);
  Int(rows, 1, 0, &user.pathId);
  return user;
}

std::string DBContext::LookUpRemoteConfigFilePath(std::int32_t pathId) {
  // Path ID 0 is what the user lookup leaves when it finds nobody, so no query is made for it.
  if (pathId <= 0) return std::string();
  CLxDbConn conn;
  ResultTable rows;
  std::string path;
  if (SUCCEEDED(conn.DoGenericSQL(CLxDbUtils::GetControlConnectString(),
                                  "select Path.Path_FilePath from Path where Path.Path_Id = " + std::to_string(pathId),
                                  &rows)) &&
      rows.RowCount() > 0 && Text(rows, 0, 0, &path)) {
    // The drive is put before the stored path: \cfg\a.300 becomes C:\cfg\a.300.
    return "C:" + path;
  }
  return std::string();
}
