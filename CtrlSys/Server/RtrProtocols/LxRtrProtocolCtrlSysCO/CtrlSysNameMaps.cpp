/*
 * Builds number-to-name and name-to-number maps for the ports and users of name mode and answers
 * look-ups in both directions. LoadNameMaps runs three queries in turn through the same loader,
 * which feeds the rows to NameMap::Add. Names that could break a separated request text are turned
 * away there, so a name found later can be joined into such a text as it stands. A failed query
 * leaves its map empty and the others still load.
 */
#include "LxRtrProtocolCtrlSysCO/CtrlSysNameMaps.h"

#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::ctrlsys {

// The explicit length 4 keeps the zero byte in the set; a string built from the bare literal would
// end before it.
bool HoldsSeparator(const std::string& name) { return name.find_first_of(std::string(",;\x04\0", 4)) != std::string::npos; }

bool NameMap::Add(std::int32_t number, const std::string& name) {
  if (name.empty() || HoldsSeparator(name)) return false;
  // An existing key stays as it is, in either map separately: after (5, "A"), a row (9, "A") still
  // returns true and 9 answers "A", but "A" keeps answering 5.
  m_byNumber.emplace(number, name);
  m_byName.emplace(name, number);
  return true;
}

std::optional<std::string> NameMap::NameOf(std::int32_t number) const {
  const auto found = m_byNumber.find(number);
  if (found == m_byNumber.end()) return std::nullopt;
  return found->second;
}

std::optional<std::int32_t> NameMap::NumberOf(const std::string& name) const {
  const auto found = m_byName.find(name);
  if (found == m_byName.end()) return std::nullopt;
  return found->second;
}

namespace {

std::string PortQuery(int direction, std::int32_t vlID) {
  // The destination query has always had two blanks before "and"; both run the same.
  return std::string(
             "SELECT DISTINCT PhysConn_PhysLevelPort, Device_Mnemonic FROM PhysConn "
             "INNER JOIN LevelSetDetail ON PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel "
             "INNER JOIN Device ON PhysConn_Device = Device_ID ") +
         (direction == 1 ? "WHERE PhysConn_PhysLevelPortDir = 1 and PhysConn_VirtualLevel = "
                         : "WHERE PhysConn_PhysLevelPortDir = 2  and PhysConn_VirtualLevel = ") +
         std::to_string(vlID) + " ORDER BY PhysConn_PhysLevelPort";
}

void Load(const std::string& sql, const char* what, NameMap& map, CLogFileManager2& log) {
  LxIdNameList rows;
  const LxStatus status = CLxDbUtils::ReadIdNameList(nullptr, sql, &rows, &log);
  // An empty record set is a normal answer: the map stays empty and nothing is logged.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) {
    log.Log(llmLxErrors, std::string("Caught exception in RtrProtocolCtrlSys::InitializePortAndMnemonicContainers, ") +
                             what + ".");
    return;
  }
  for (const auto& [number, name] : rows) {
    // Add also refuses empty names; the second test passes over those silently and logs only
    // separators.
    if (!map.Add(number, name) && HoldsSeparator(name)) {
      log.Log(llmLxErrors, std::string("Name refused, it holds a separator (") + what + " " + std::to_string(number) +
                               ").");
    }
  }
}

}  // namespace

NameMaps LoadNameMaps(std::int32_t vlID, CLogFileManager2& log) {
  NameMaps maps;
  Load(PortQuery(1, vlID), "sources", maps.sources, log);
  Load(PortQuery(2, vlID), "destinations", maps.destinations, log);
  Load("SELECT LxUser_ID, LxUser_Name from LxUser", "users", maps.users, log);
  return maps;
}

}  // namespace lx::ctrlsys
