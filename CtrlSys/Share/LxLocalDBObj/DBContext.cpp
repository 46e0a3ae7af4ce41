// The lookups of the configuration model and its virtual-level group queries.
#include "LxLocalDBObj/DBContext.h"

#include <algorithm>
#include <new>
#include <set>

namespace {

// Depth starts at 0, so six layers are visited, 0 to 5. The limit also ends the recursion when
// groups contain each other.
constexpr int kMaxGroupDepth = 5;

// Answers S_OK when found, S_FALSE when not.
HRESULT FoundOrFalse(bool found) { return found ? S_OK : S_FALSE; }

// The list numbered 1, 2, 3, ... in ascending ID.
LxLevelInfoList Numbered(const std::set<std::int32_t>& ids) {
  LxLevelInfoList list;
  std::int32_t n = 0;
  // The set {4, 9, 12} becomes (4, 1), (9, 2), (12, 3).
  for (std::int32_t id : ids) list.push_back({id, ++n});
  return list;
}

// The record of `id` in `map` handed to `get`; an absent record gives an empty text and E_FAIL.
template <class Map, class Get>
HRESULT TextOf(bool loaded, const Map& map, std::int32_t id, std::string* out, Get get) {
  // Before loading, the text is left as the caller had it; only a missing record empties it.
  if (!loaded) return E_FAIL;
  auto it = map.find(id);
  if (it == map.end()) {
    out->clear();
    return E_FAIL;
  }
  get(it->second, out);
  return S_OK;
}

}  // namespace

DBContext::~DBContext() {
  try {
    Unload();
  } catch (...) {
    // A destructor lets nothing out, and the object has no log of its own.
  }
}

void DBContext::Unload() {
  // These two lists hold plain pointers, so emptying them frees no level or category.
  m_oLevelList.clear();
  m_oCategoryList.clear();
  m_oLevelMap.clear();
  m_oLevelSetMap.clear();
  m_oDeviceMap.clear();
  m_oCategoryMap.clear();
  m_oSalvoMap.clear();
  m_oSuffixMap.clear();
  m_oLevelGroupMap.clear();
  m_oGroupedLevelSetMap.clear();
  m_tbsRemoteConfigFilePath.clear();
  m_oGuiUser = {};
  // From here on the lookups that test this flag answer E_FAIL, and those that do not find empty
  // maps and lists.
  m_bLoaded = false;
}

// Takes a position in m_oCategoryList, not a category ID; GetIndexForCategory translates one into
// the other. Callers must test the result, since any index outside the list gives nullptr.
Category::CCategory* DBContext::CategoryAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_oCategoryList.size()) return nullptr;
  return m_oCategoryList[static_cast<std::size_t>(index)];
}

HRESULT DBContext::GetFreeSrcForLevelSet(std::int32_t levelSetId, std::int32_t* count,
                                         std::vector<LxFreeSrcInfo>* sources) const {
  // The two failures differ: before loading the outputs are not touched, while an unknown level
  // set gives zero, an empty list and E_POINTER.
  if (!m_bLoaded) return E_FAIL;
  auto it = m_oLevelSetMap.find(levelSetId);
  if (it == m_oLevelSetMap.end()) {
    *count = 0;
    sources->clear();
    return E_POINTER;
  }
  return it->second.GetFreeSources(count, sources);
}

// A missing text gives S_FALSE, which is a success code, so callers have to compare with S_OK
// rather than use SUCCEEDED.
HRESULT DBContext::GetLongLxErrorMessageByID(std::int32_t code, std::string* text) const {
  return FoundOrFalse(m_oErrorMessageArray.GetLongText(code, text));
}

HRESULT DBContext::GetShortLxErrorMessageByID(std::int32_t code, std::string* text) const {
  return FoundOrFalse(m_oErrorMessageArray.GetShortText(code, text));
}

HRESULT DBContext::GetLxUserNameByID(std::int32_t userId, std::string* name) const {
  return FoundOrFalse(m_oUserArray.GetUserName(userId, name));
}

HRESULT DBContext::GetSystemSalvoNameByID(std::int32_t salvoId, std::string* name) const {
  return TextOf(m_bLoaded, m_oSalvoMap, salvoId, name, [](const auto& r, std::string* t) { r.GetName(t); });
}

HRESULT DBContext::GetSystemSalvoPathByID(std::int32_t salvoId, std::string* path) const {
  return TextOf(m_bLoaded, m_oSalvoMap, salvoId, path, [](const auto& r, std::string* t) { r.GetPath(t); });
}

HRESULT DBContext::GetRemoteConfigFilePath(std::string* path) const {
  // Copying the path can run out of memory, and this turns that exception into a result code.
  try {
    *path = KnownRemoteConfigFilePath();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT DBContext::GetUserID(std::int32_t* userId) const {
  *userId = KnownGuiUser().userId;
  // An ID of zero or below counts as no current user. It has already been written to the output by
  // then, so only the result tells the cases apart.
  return *userId > 0 ? S_OK : E_NOCURRENTRECORD;
}

HRESULT DBContext::GetLevelSetLevels(std::int32_t levelSetId, std::int32_t* count, LxLevelInfoList* levels) const {
  if (!m_bLoaded) return E_FAIL;
  auto it = m_oLevelSetMap.find(levelSetId);
  if (it == m_oLevelSetMap.end()) {
    *count = 0;
    levels->clear();
    return E_POINTER;
  }
  return it->second.GetLevels(count, levels);
}

HRESULT DBContext::GetSystemLevels(std::int32_t* count, std::vector<std::int32_t>* levels) const {
  if (!m_bLoaded) return E_FAIL;
  try {
    // The IDs are gathered in a local list and moved out at the end, so running out of memory
    // gives the caller an empty list, not half of one.
    std::vector<std::int32_t> ids;
    ids.reserve(m_oLevelList.size());
    for (const Level::CLevel* level : m_oLevelList) ids.push_back(level->GetID());
    *levels = std::move(ids);
    *count = static_cast<std::int32_t>(levels->size());
    return S_OK;
  } catch (const std::bad_alloc&) {
    *count = 0;
    levels->clear();
    return E_OUTOFMEMORY;
  }
}

HRESULT DBContext::GetIndexForCategory(std::int32_t categoryId, std::int32_t* index) const {
  // The loaded flag is not needed: after Unload the list is empty and the search ends in the error
  // below.
  for (std::size_t i = 0; i < m_oCategoryList.size(); ++i) {
    if (m_oCategoryList[i]->GetID() == categoryId) {
      *index = static_cast<std::int32_t>(i);
      return S_OK;
    }
  }
  // An unknown category is an error with no index, so that no caller goes on with the first one.
  *index = -1;
  return E_FAIL;
}

HRESULT DBContext::GetDeviceLevelSetID(std::int32_t deviceId, std::int32_t* levelSetId) const {
  // A missing device leaves the output untouched, so the value may be used only after S_OK.
  auto it = m_oDeviceMap.find(deviceId);
  if (it == m_oDeviceMap.end()) return E_FAIL;
  *levelSetId = it->second.GetLevelSetID();
  return S_OK;
}

HRESULT DBContext::GetDeviceLevels(std::int32_t deviceId, std::int32_t kind, std::int32_t* count,
                                   LxLevelInfoList* levels) const {
  *count = 0;
  levels->clear();
  auto it = m_oDeviceMap.find(deviceId);
  if (it == m_oDeviceMap.end()) return E_FAIL;
  it->second.GetLevels(kind, count, levels);
  return S_OK;
}

// E_FAIL means not loaded or no such category. A device that is not in the chosen list still gives
// S_OK with position -1, so callers must check both.
HRESULT DBContext::GetIndexForDevice(std::int32_t categoryIndex, std::int32_t deviceType, std::int32_t deviceId,
                                     std::int32_t* position) const {
  if (!m_bLoaded) return E_FAIL;
  *position = -1;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  if (!category) return E_FAIL;
  *position = category->GetListIndex(Category::ListKindOfDeviceType(deviceType), deviceId);
  return S_OK;
}

HRESULT DBContext::GetDeviceByIndex(std::int32_t categoryIndex, std::int32_t position, std::int32_t deviceType,
                                    std::int32_t* deviceId) const {
  if (!m_bLoaded) return E_FAIL;
  *deviceId = 0;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  if (!category) return E_FAIL;
  const std::int32_t found = category->GetListDevice(Category::ListKindOfDeviceType(deviceType), position);
  // GetListDevice answers -1 for a position outside the list. Looking the result up among the
  // devices turns that into E_FAIL and leaves the caller with 0.
  if (!m_oDeviceMap.contains(found)) return E_FAIL;
  *deviceId = found;
  return S_OK;
}

HRESULT DBContext::GetLevelCount(std::int32_t* count) const {
  *count = static_cast<std::int32_t>(m_oLevelList.size());
  return S_OK;
}

HRESULT DBContext::GetCategoryCount(std::int32_t* count) const {
  *count = static_cast<std::int32_t>(m_oCategoryList.size());
  return S_OK;
}

HRESULT DBContext::GetDeviceCountForCategoryAtIndex(std::int32_t categoryIndex, std::int32_t deviceType,
                                                    std::int32_t* count) const {
  if (!m_bLoaded) return E_FAIL;
  *count = 0;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  if (!category) return E_FAIL;
  *count = category->GetListCount(Category::ListKindOfDeviceType(deviceType));
  return S_OK;
}

HRESULT DBContext::GetCategoryNameByIndex(std::int32_t categoryIndex, std::string* name) const {
  if (!m_bLoaded) return E_FAIL;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  if (!category) return E_FAIL;
  category->GetName(name);
  return S_OK;
}

HRESULT DBContext::GetCategoryIDByIndex(std::int32_t categoryIndex, std::int32_t* categoryId) const {
  if (!m_bLoaded) return E_FAIL;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  *categoryId = category ? category->GetID() : -1;
  return category ? S_OK : E_FAIL;
}

// The type is worked out from the device's levels, not stored: levels of both kinds, of one kind,
// or of neither, which is nullDevice. An unknown device also writes a type, so the type means
// something only with S_OK.
HRESULT DBContext::GetDeviceInfo(const CLxMnemonicManager& names, std::int32_t deviceId, LxLocalDBDeviceType* type,
                                 std::string* name) const {
  if (!m_bLoaded) return E_FAIL;
  auto it = m_oDeviceMap.find(deviceId);
  if (it == m_oDeviceMap.end()) {
    name->clear();
    *type = sourceAndDestinationDevice;
    return E_FAIL;
  }
  // The result can be ignored: the model is loaded and the device was just found, so neither
  // failing path can be taken.
  GetDeviceName(names, deviceId, name);
  const bool source = it->second.HasSourceLevels();
  const bool destination = it->second.HasDestinationLevels();
  *type = source && destination ? sourceAndDestinationDevice
          : source              ? sourceDevice
          : destination         ? destinationDevice
                                : nullDevice;
  return S_OK;
}

HRESULT DBContext::GetLevelName(std::int32_t levelId, std::string* name) const {
  return TextOf(m_bLoaded, m_oLevelMap, levelId, name, [](const auto& r, std::string* t) { r.GetName(t); });
}

HRESULT DBContext::GetCategoryName(std::int32_t categoryId, std::string* name) const {
  return TextOf(m_bLoaded, m_oCategoryMap, categoryId, name, [](const auto& r, std::string* t) { r.GetName(t); });
}

HRESULT DBContext::GetDeviceName(const CLxMnemonicManager& names, std::int32_t deviceId, std::string* name) const {
  return GetTableDeviceName(names, m_lMnemonicTable, deviceId, name);
}

HRESULT DBContext::GetTableDeviceName(const CLxMnemonicManager& names, std::int32_t table, std::int32_t deviceId,
                                      std::string* name) const {
  if (!m_bLoaded) return E_FAIL;
  // The mnemonic comes first and the device's own name is the fallback. An ID with a mnemonic
  // therefore gets a name even if no such device is in the map.
  if (names.GetMnemonic(table, deviceId, name)) return S_OK;
  auto it = m_oDeviceMap.find(deviceId);
  if (it == m_oDeviceMap.end()) {
    name->clear();
    return E_FAIL;
  }
  it->second.GetName(name);
  return S_OK;
}

// S_OK says only that the category exists. A device missing from it gives 0 in a numeric category
// and -1 in any other.
HRESULT DBContext::GetSelectionIndexForDevice(std::int32_t categoryIndex, std::int32_t deviceId,
                                              std::int32_t* selection) const {
  if (!m_bLoaded) return E_FAIL;
  *selection = -1;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  if (!category) return E_FAIL;
  *selection = category->GetSelectionIndex(deviceId);
  return S_OK;
}

HRESULT DBContext::GetDeviceBySelectionIndex(std::int32_t categoryIndex, std::int32_t selection,
                                             std::int32_t* deviceId) const {
  if (!m_bLoaded) return E_FAIL;
  *deviceId = 0;
  if (!CategoryAt(categoryIndex)) return E_FAIL;
  // The number is looked up as text: 12 becomes "12", is padded to 32 characters by
  // GetDeviceByDescriptor and must equal a stored key exactly.
  return GetDeviceByDescriptor(categoryIndex, std::to_string(selection), deviceId);
}

HRESULT DBContext::GetDescriptorForDevice(std::int32_t categoryIndex, std::int32_t deviceId,
                                          std::string* descriptor) const {
  descriptor->clear();
  if (!m_bLoaded) return E_FAIL;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  if (!category) return E_FAIL;
  *descriptor = Category::RemoveWhiteSpace(category->GetDescriptor(deviceId));
  return S_OK;
}

HRESULT DBContext::GetDeviceByDescriptor(std::int32_t categoryIndex, const std::string& descriptor,
                                         std::int32_t* deviceId) const {
  if (!m_bLoaded) return E_FAIL;
  *deviceId = 0;
  const Category::CCategory* category = CategoryAt(categoryIndex);
  if (!category) return E_FAIL;
  // Callers pass the bare text; padding it gives the form the keys are stored in. A miss gives -1,
  // which the device lookup below turns into E_FAIL.
  const std::int32_t found = category->FindDeviceByDescriptor(Category::MakeDescriptorKey(descriptor));
  if (!m_oDeviceMap.contains(found)) return E_FAIL;
  *deviceId = found;
  return S_OK;
}

HRESULT DBContext::GetSuffixByID(std::int32_t suffixId, std::string* suffix) const {
  suffix->clear();
  if (!m_bLoaded) return E_FAIL;
  auto it = m_oSuffixMap.find(suffixId);
  // An unknown suffix is no error: the text stays empty and the result is S_OK.
  if (it != m_oSuffixMap.end()) *suffix = it->second;
  return S_OK;
}

HRESULT DBContext::IsSuffixDeadEndSelection(std::int32_t suffixId, std::int32_t categoryId,
                                            const std::string& descriptor, LxBoolean* deadEnd) const {
  std::int32_t index = 0;
  // The result is not needed: an unknown category sets the index to -1, for which CategoryAt gives
  // nullptr. The method then returns S_OK without writing deadEnd, so the caller's starting value
  // stands.
  GetIndexForCategory(categoryId, &index);
  const Category::CCategory* category = CategoryAt(index);
  if (!m_bLoaded || !category) return S_OK;
  *deadEnd = lxbTrue;
  auto suffix = m_oSuffixMap.find(suffixId);
  if (suffix == m_oSuffixMap.end()) return S_OK;
  const std::string prefix = descriptor + suffix->second;
  const std::int32_t count = category->GetListCount(Category::ListKind::All);
  for (std::int32_t position = 0; position < count; ++position) {
    const std::int32_t device = category->GetListDevice(Category::ListKind::All, position);
    // With descriptor "1" and suffix "2" the prefix is "12", and a device "12" or "123" keeps the
    // selection open while "13" does not. The padding must go first, or no stored key would start
    // with the prefix.
    if (Category::RemoveWhiteSpace(category->GetDescriptor(device)).starts_with(prefix)) {
      *deadEnd = lxbFalse;
      break;
    }
  }
  return S_OK;
}

HRESULT DBContext::GetDeviceNameForLevel(const CLxMnemonicManager& names, std::int32_t deviceId, std::int32_t levelId,
                                         std::string* name) const {
  return GetTableDeviceNameForLevel(names, m_lMnemonicTable, deviceId, levelId, name);
}

HRESULT DBContext::GetTableDeviceNameForLevel(const CLxMnemonicManager& names, std::int32_t table,
                                              std::int32_t deviceId, std::int32_t levelId, std::string* name) const {
  name->clear();
  // A name given to this device on this level outranks both the mnemonic, whichever table is asked
  // for, and the device's own name.
  auto alias = m_oAliasMap.find({deviceId, levelId});
  if (alias != m_oAliasMap.end()) {
    *name = alias->second;
    return S_OK;
  }
  return GetTableDeviceName(names, table, deviceId, name);
}

// ---- virtual-level groups --------------------------------------------------------------------

void DBContext::AddClosure(int depth, std::int32_t levelId, std::set<std::int32_t>* closure) const {
  if (depth > kMaxGroupDepth) return;
  if (auto group = m_oLevelGroupMap.find(levelId); group != m_oLevelGroupMap.end()) {
    // With group 10 holding 11 and 3, and group 11 holding 1 and 2, the closure of 10 is {1, 2, 3,
    // 10, 11}: the groups themselves belong to it, unlike in AddLeaves.
    for (std::int32_t member : group->second.GetMembers()) AddClosure(depth + 1, member, closure);
  }
  closure->insert(levelId);
}

void DBContext::AddLeaves(int depth, std::int32_t levelId, std::set<std::int32_t>* leaves) const {
  if (depth > kMaxGroupDepth) return;
  auto group = m_oLevelGroupMap.find(levelId);
  // A level that is no group is its own leaf. For group 10 holding 11 and 3, and 11 holding 1 and
  // 2, the leaves are {1, 2, 3}.
  if (group == m_oLevelGroupMap.end()) {
    leaves->insert(levelId);
    return;
  }
  for (std::int32_t member : group->second.GetMembers()) AddLeaves(depth + 1, member, leaves);
}

// Gives 0 for a level that is no group, and the loop counts such a member as 1. Group 11 with
// members 1 and 2 gives 2, and group 10 with members 11 and 3 gives 2 + 1 = 3. A leaf reached
// through two groups is counted twice, unlike in the set AddLeaves fills.
std::int32_t DBContext::CountLeaves(int depth, std::int32_t levelId) const {
  auto group = m_oLevelGroupMap.find(levelId);
  if (depth > kMaxGroupDepth || group == m_oLevelGroupMap.end()) return 0;
  std::int32_t count = 0;
  for (std::int32_t member : group->second.GetMembers()) {
    const std::int32_t below = CountLeaves(depth + 1, member);
    count += below == 0 ? 1 : below;
  }
  return count;
}

std::int32_t DBContext::CountLeafLevels(std::int32_t levelId) const { return CountLeaves(0, levelId); }

// Lists the direct members only, without opening nested groups. The result is an LxStatus number
// and not an HRESULT, and an unknown group and an empty one give the same answer.
std::int32_t DBContext::GetVirtualLevelsForGroup(std::int32_t groupId, LxLevelInfoList* members) const {
  auto group = m_oLevelGroupMap.find(groupId);
  *members = group == m_oLevelGroupMap.end() ? LxLevelInfoList() : Numbered(group->second.GetMembers());
  return members->empty() ? sLxInvalidArgument : sLxSuccess;
}

std::int32_t DBContext::GetLeafVirtualLevelsForGroup(std::int32_t levelId, LxLevelInfoList* leaves) const {
  std::set<std::int32_t> ids;
  // A plain level comes back as a list of just itself, numbered 1.
  AddLeaves(0, levelId, &ids);
  *leaves = Numbered(ids);
  return leaves->empty() ? sLxInvalidArgument : sLxSuccess;
}

HRESULT DBContext::IsVirtualLevelInGroup(std::int32_t levelId, std::int32_t groupId, LxBoolean* inGroup) const {
  std::set<std::int32_t> closure;
  AddClosure(0, groupId, &closure);
  // Only lxbTrue is ever written, so the caller must set the output to lxbFalse beforehand. A
  // group counts as being in itself, because the closure includes its starting level.
  if (closure.contains(levelId)) *inGroup = lxbTrue;
  return S_OK;
}

HRESULT DBContext::GetVirtualLevelsForLevelsetUsingGroups(std::int32_t levelSetId, std::int32_t* count,
                                                          LxLevelInfoList* levels) const {
  *count = 0;
  levels->clear();
  auto it = m_oGroupedLevelSetMap.find(levelSetId);
  // Not being loaded and having no grouped set both look like an empty list with S_OK.
  if (m_bLoaded && it != m_oGroupedLevelSetMap.end()) it->second.GetLevels(count, levels);
  return S_OK;
}

HRESULT DBContext::GetDeviceLevelsUsingGroups(std::int32_t deviceId, std::int32_t kind, std::int32_t* count,
                                              LxLevelInfoList* levels) const {
  *count = 0;
  levels->clear();
  auto device = m_oDeviceMap.find(deviceId);
  if (device == m_oDeviceMap.end()) return E_FAIL;
  std::vector<std::int32_t> grouped;
  // Without a grouped set the candidates stay empty, and the device's own levels come out
  // unchanged.
  if (auto set = m_oGroupedLevelSetMap.find(device->second.GetLevelSetID()); set != m_oGroupedLevelSetMap.end()) {
    for (const auto& [level, entry] : set->second.Entries()) grouped.push_back(level);
  }
  LxLevelInfoList own;
  std::int32_t ownCount = 0;
  device->second.GetLevels(kind, &ownCount, &own);
  // A set, so that several levels replaced by the same group yield that group once, in ascending
  // ID.
  std::set<std::int32_t> result;
  for (const tagLEVELINFO& level : own) {
    std::int32_t id = level.fLevelID;
    for (std::int32_t candidate : grouped) {
      if (!IsGroup(candidate)) continue;
      std::set<std::int32_t> leaves;
      AddLeaves(0, candidate, &leaves);
      // With own levels 1, 2 and 3 and a grouped set of 3 and group 10, whose leaves are 1 and 2,
      // levels 1 and 2 both become 10 and the result is {3, 10}. One matching leaf is enough, and
      // the first matching group wins.
      if (leaves.contains(level.fLevelID)) {
        id = candidate;
        break;
      }
    }
    result.insert(id);
  }
  // The index is 0 for every level here; these entries are not numbered as those from Numbered
  // are.
  for (std::int32_t id : result) levels->push_back({id, 0});
  *count = static_cast<std::int32_t>(levels->size());
  return S_OK;
}

bool DBContext::BuildGroupedLevelSets() {
  std::vector<std::pair<std::int32_t, std::int32_t>> order;  // (leaf count, group), ascending
  // Groups with fewer leaves go first. An outer group lists its inner group as a member, so it can
  // be complete only once the inner one has been put into the set.
  for (const auto& [groupId, group] : m_oLevelGroupMap) order.emplace_back(CountLeafLevels(groupId), groupId);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [setId, set] : m_oLevelSetMap) {
    // The work is done on copies, so m_oLevelSetMap keeps the ungrouped levels for the other
    // queries.
    std::set<std::int32_t> members;
    std::map<std::int32_t, std::int32_t> indexes;
    for (const auto& [level, entry] : set.Entries()) {
      members.insert(level);
      indexes.emplace(level, entry.selectionIndex);
    }
    for (const auto& [leafCount, groupId] : order) {
      const auto& groupMembers = m_oLevelGroupMap.at(groupId).GetMembers();
      // A group replaces its members only when the set holds all of them; a partly present group
      // leaves the set as it is.
      const bool complete = std::all_of(groupMembers.begin(), groupMembers.end(),
                                        [&](std::int32_t m) { return members.contains(m); });
      if (!complete) continue;
      std::vector<std::int32_t> memberIndexes;
      for (std::int32_t m : groupMembers) memberIndexes.push_back(indexes.count(m) ? indexes[m] : 0);
      std::sort(memberIndexes.begin(), memberIndexes.end());
      // The group takes the lowest index of its members, and the other indexes fall free. With
      // levels 1 to 4 at indexes 1 to 4 and a group of 2 and 3, the group gets 2 and index 3 is
      // removed.
      const std::int32_t groupIndex = memberIndexes.front();
      const std::vector<std::int32_t> removed(memberIndexes.begin() + 1, memberIndexes.end());
      for (auto& [level, index] : indexes) {
        // Each index drops by the number of removed indexes below it, which closes the holes: in
        // that example level 4 moves from 3 + 1 to 3, right behind the group at 2.
        index -= static_cast<std::int32_t>(std::count_if(removed.begin(), removed.end(),
                                                         [index = index](std::int32_t r) { return r < index; }));
      }
      // Members leave the set at once, so a later group that shares one of them is no longer
      // complete. The group's own ID goes in so that an outer group can find it.
      for (std::int32_t m : groupMembers) members.erase(m);
      members.insert(groupId);
      indexes.try_emplace(groupId, groupIndex);
    }
    // A level set without levels gets no grouped entry, and queries for it take their not-found
    // path.
    if (members.empty()) continue;
    LevelSet::CLevelSet grouped;
    grouped.SetID(setId);
    grouped.SetDisplayIndexBase(0);
    for (std::int32_t level : members) {
      // The indexes of replaced levels are still in the map, so the walk goes over the remaining
      // members and not over the indexes.
      if (auto it = indexes.find(level); it != indexes.end()) grouped.AddLevel(level, it->second, 0);
    }
    m_oGroupedLevelSetMap.insert_or_assign(setId, std::move(grouped));
  }
  return true;
}
