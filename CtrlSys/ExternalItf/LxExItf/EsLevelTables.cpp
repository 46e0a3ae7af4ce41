/*
 * Fills two in-memory tables with SQL queries and answers lookups by scanning or searching them,
 * without going back to the database. The port lookups share one scan, Find, which matches router
 * and level number and leaves the port range to the caller's test. Each of them logs its own miss,
 * while a salvo miss is silent and left to the caller to report. Nothing here locks, so a table
 * must be loaded before other threads look things up in it.
 */
#include "EsLevelTables.h"

#include <string>

#include "Utilities/Log/LogFileManager2.h"

namespace lx::esitf {

LxStatus PhysLevelLookup::Load(CLxDbUtils::Target database) {
  LxIntTable rows;
  const LxStatus status = CLxDbUtils::ReadIntTable(
      database,
      "Select PhysLevel_ID, PhysLevel_Router, PhysLevel_Number, PhysLevel_InputStart, PhysLevel_InputEnd, "
      "PhysLevel_OutputStart, PhysLevel_OutputEnd from PhysLevel order by PhysLevel_ID",
      7, &rows, m_log);
  // Cleared before the status is looked at, so that a failed reload leaves an empty table, in
  // which every lookup misses, and not the levels of an earlier load.
  m_entries.clear();
  if (status != sLxSuccess || rows.empty()) {
    if (m_log) m_log->Log(llmLxErrors, "No physical levels in PhysLevelLookup::Load");
    return sLxPhysLevel;
  }
  // The positions follow the column order of the query and the member order of PhysLevelEntry; the
  // three must change together.
  for (const auto& row : rows) m_entries.push_back({row[0], row[1], row[2], row[3], row[4], row[5], row[6]});
  return sLxSuccess;
}

// The first fitting entry wins. After Load the entries stand in ID order, so if levels 4 and 9
// share router, number and an overlapping range, a port in the overlap gives 4.
template <class Fits>
std::optional<std::int32_t> PhysLevelLookup::Find(std::int32_t matrix, std::int32_t level, Fits fits) const {
  for (const PhysLevelEntry& entry : m_entries) {
    if (entry.router == matrix && entry.number == level && fits(entry)) return entry.id;
  }
  return std::nullopt;
}

void PhysLevelLookup::LogMiss(const char* lookup, std::int32_t matrix, std::int32_t level, const char* ports) const {
  if (m_log && m_log->IsLevelEnabled(llmLxErrors)) {
    m_log->Log(llmLxErrors, std::string("Failed ") + lookup + " Matrix =" + std::to_string(matrix) +
                                " Level number =" + std::to_string(level) + ports);
  }
}

namespace {
// Both ends belong to the range: 1 to 16 holds 16 but not 17. An entry's default range, 0 to -1,
// holds no port.
bool Holds(std::int32_t first, std::int32_t last, std::int32_t port) { return port >= first && port <= last; }
}  // namespace

std::optional<std::int32_t> PhysLevelLookup::SourceLevelID(std::int32_t matrix, std::int32_t level,
                                                           std::int32_t source) const {
  auto id = Find(matrix, level, [&](const PhysLevelEntry& e) { return Holds(e.inputStart, e.inputEnd, source); });
  if (!id) LogMiss("GetSrcLevelID", matrix, level, (" Source =" + std::to_string(source)).c_str());
  return id;
}

std::optional<std::int32_t> PhysLevelLookup::DestinationLevelID(std::int32_t matrix, std::int32_t level,
                                                                std::int32_t destination) const {
  auto id =
      Find(matrix, level, [&](const PhysLevelEntry& e) { return Holds(e.outputStart, e.outputEnd, destination); });
  if (!id) LogMiss("GetDstLevelID", matrix, level, (" Destination =" + std::to_string(destination)).c_str());
  return id;
}

std::optional<std::int32_t> PhysLevelLookup::CrosspointLevelID(std::int32_t matrix, std::int32_t level,
                                                               std::int32_t source, std::int32_t destination) const {
  auto id = Find(matrix, level, [&](const PhysLevelEntry& e) {
    return Holds(e.inputStart, e.inputEnd, source) && Holds(e.outputStart, e.outputEnd, destination);
  });
  if (!id) {
    LogMiss("GetXPTLevelID", matrix, level,
            (" Source =" + std::to_string(source) + " Destination =" + std::to_string(destination)).c_str());
  }
  return id;
}

std::optional<EsLevel> PhysLevelLookup::LevelOf(std::int32_t physLevelId) const {
  for (const PhysLevelEntry& entry : m_entries) {
    if (entry.id == physLevelId) return EsLevel{entry.router, entry.number};
  }
  if (m_log) m_log->Log(llmLxErrors, "Failed GetLevelNumber Level ID =" + std::to_string(physLevelId));
  return std::nullopt;
}

bool CSalvoLookup::Load(CLxDbUtils::Target database, std::int32_t salvoList, CLogFileManager2* log) {
  m_salvos.clear();
  LxIntTable rows;
  const LxStatus status = CLxDbUtils::ReadIntTable(
      database,
      "Select SalvoListDetail_Salvo, SalvoListDetail_Index from SalvoListDetail where SalvoListDetail_SalvoList = " +
          std::to_string(salvoList),
      2, &rows, log);
  // An empty salvo list is valid: it loads as an empty table, and only a real read error answers
  // false.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return false;
  // emplace keeps the entry already there when an index comes twice. The query sets no order, so
  // which of the two comes first is up to the database.
  for (const auto& row : rows) m_salvos.emplace(row[1], row[0]);
  return true;
}

std::optional<std::int32_t> CSalvoLookup::SalvoID(std::int32_t procedure) const {
  const auto found = m_salvos.find(procedure);
  if (found == m_salvos.end()) return std::nullopt;
  return found->second;
}

}  // namespace lx::esitf
