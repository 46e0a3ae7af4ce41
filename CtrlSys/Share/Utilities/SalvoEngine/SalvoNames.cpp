/*
 * Turns ids and statuses into text, and devices into sets of levels, by asking the local database
 * object on every lookup; nothing is cached. The three name lookups share one helper, which gives
 * an empty string without a database and a fixed placeholder when the lookup fails, so callers can
 * join the result into a sentence untested. The status and level queries instead treat a missing
 * database and a failed call alike.
 */
#include "Utilities/SalvoEngine/SalvoNames.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lx::salvo {
namespace {

// Level types of the local database object's device levels.
constexpr std::int32_t kSourceLevels = 1;
constexpr std::int32_t kDestinationLevels = 2;

// Statuses a take may answer that do not stop it: success, the in-use and free-source answers,
// the tieline successes and the master-control port roles.
constexpr std::array<LxStatus, 15> kNoErrorForATake = {
    sLxSuccess,
    sLxPartialSuccess,
    sLxDestinationInUse,
    sLxSourceInUse,
    sLxBothInUse,
    sLxFreeSrc,
    sLxTLSuccess,
    sLxTLUnknownSrc,
    sLxTLFanInBreakaway,
    sLxMCPortMasterPointToPoint,
    sLxMCPortMasterReceiveOnly,
    sLxMCPortMasterBroadcast,
    sLxMCPortSlavePointToPoint,
    sLxMCPortSlaveReceiveOnly,
    sLxMCPortSlaveBroadcast,
};

template <class Lookup>
std::string NameOrUnknown(ILxLocalDB6Itf* db, Lookup lookup) {
  if (db == nullptr) return {};
  std::string name;
  return SUCCEEDED(lookup(db, &name)) ? name : std::string(kNotInLiveDb);
}

}  // namespace

std::string SalvoNames::LevelName(std::int32_t level) const {
  return NameOrUnknown(m_localDb, [&](ILxLocalDB6Itf* db, std::string* name) { return db->GetLevelName(level, name); });
}

std::string SalvoNames::DeviceName(std::int32_t device, std::int32_t level) const {
  return NameOrUnknown(m_localDb, [&](ILxLocalDB6Itf* db, std::string* name) {
    return db->GetDeviceNameForLevel(device, level, name);
  });
}

std::string SalvoNames::UserName(std::int32_t user) const {
  return NameOrUnknown(m_localDb,
                       [&](ILxLocalDB6Itf* db, std::string* name) { return db->GetLxUserNameByID(user, name); });
}

std::string SalvoNames::StatusText(LxStatus status) const {
  // Tested before the database is touched, so these statuses give an empty text even without one;
  // callers read empty as nothing to report.
  if (std::find(kNoErrorForATake.begin(), kNoErrorForATake.end(), status) != kNoErrorForATake.end()) return {};
  std::string text;
  // An empty text from a successful lookup is replaced too, because empty would mean no error; a
  // status with the value 7 then reads "status 7".
  if (m_localDb == nullptr || FAILED(m_localDb->GetLongLxErrorMessageByID(status, &text)) || text.empty()) {
    return "status " + std::to_string(static_cast<std::int32_t>(status));
  }
  return text;
}

std::optional<std::set<std::int32_t>> SalvoNames::DeviceLevels(std::int32_t device, bool asDestination) const {
  std::int32_t levelSet = 0;
  // Read only to learn whether the device is known; the id itself is not used here.
  if (m_localDb == nullptr || FAILED(m_localDb->GetDeviceLevelSetID(device, &levelSet))) return std::nullopt;
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> levels;
  std::set<std::int32_t> ids;
  // The device is known by now, so a failure here leaves the set empty and does not give nullopt.
  if (SUCCEEDED(m_localDb->GetDeviceLevels(device, asDestination ? kDestinationLevels : kSourceLevels, &count,
                                           &levels))) {
    for (const tagLEVELINFO& level : levels) ids.insert(level.fLevelID);
  }
  return ids;
}

std::int32_t SalvoNames::LevelSet(std::int32_t device) const {
  std::int32_t levelSet = 0;
  if (m_localDb == nullptr || FAILED(m_localDb->GetDeviceLevelSetID(device, &levelSet))) return 0;
  return levelSet;
}

}  // namespace lx::salvo
