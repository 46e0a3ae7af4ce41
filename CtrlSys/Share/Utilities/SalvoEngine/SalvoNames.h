// The names a salvo shows in its descriptions, previews and error sentences, and the levels of
// a device, all from the local database object.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Interfaces/LXLOCALDBOBJLib.h"

namespace lx::salvo {

// What a sentence shows for a device or level the configuration does not know.
inline constexpr const char* kNotInLiveDb = "[NOT IN LIVE DB]";

class SalvoNames {
 public:
  explicit SalvoNames(ILxLocalDB6Itf* localDb) : m_localDb(localDb) {}

  std::string LevelName(std::int32_t level) const;
  // The name of the device on that level; level 0 gives the device's general name.
  std::string DeviceName(std::int32_t device, std::int32_t level = 0) const;
  std::string UserName(std::int32_t user) const;
  // Empty for the statuses that are no error for a take; else the status's long text.
  std::string StatusText(LxStatus status) const;

  // The device's levels as a destination or a source, ascending; nullopt for a device the
  // configuration does not know. An empty set for a device without such levels.
  std::optional<std::set<std::int32_t>> DeviceLevels(std::int32_t device, bool asDestination) const;
  // 0 when it cannot be read.
  std::int32_t LevelSet(std::int32_t device) const;

 private:
  ILxLocalDB6Itf* m_localDb;
};

}  // namespace lx::salvo
