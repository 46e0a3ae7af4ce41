// The names through which this system and a peer control system agree on ports and users in name
// mode: source and destination ports by device mnemonic, users by name, each both ways. A name
// that holds one of the request texts' separators ("," ";" 0x04, or a zero byte) could end a
// field early and smuggle in another; such a name is never taken into a map.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CLogFileManager2;

namespace lx::ctrlsys {

// A number <-> name map; the first row that names a number or a name keeps it.
class NameMap {
 public:
  // False (and nothing stored) when the name is empty or holds a separator.
  bool Add(std::int32_t number, const std::string& name);
  std::optional<std::string> NameOf(std::int32_t number) const;
  std::optional<std::int32_t> NumberOf(const std::string& name) const;
  std::size_t Size() const { return m_byNumber.size(); }

 private:
  std::map<std::int32_t, std::string> m_byNumber;
  std::map<std::string, std::int32_t> m_byName;
};

bool HoldsSeparator(const std::string& name);

struct NameMaps {
  NameMap sources, destinations, users;
};

// Reads the three maps of virtual level `vlID` from the control database; a query that fails
// is logged and the next one still runs; a refused name is logged.
NameMaps LoadNameMaps(std::int32_t vlID, CLogFileManager2& log);

}  // namespace lx::ctrlsys
