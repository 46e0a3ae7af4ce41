/*
 * Loads a host's control points and the routers under each, copying query results row by row into
 * plain structs. The id of a ControlPointRow is what ReadRouterControlRows selects by. Both
 * functions append to *rows without clearing it, and a failed query leaves it untouched.
 */
#include "Server/LxRtrServerCO/Routers/ControlPointRows.h"

#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

constexpr std::size_t kControlPointColumns = 3;
constexpr std::size_t kRouterControlColumns = 4;

}  // namespace

LxStatus ReadControlPointRows(IUnknown* database, std::vector<ControlPointRow>* rows, CLogFileManager2* log) {
  LxDataset data;
  const LxStatus status = CLxDbUtils::ReadDataset(
      database,
      "SELECT ControlPoint_ID, ControlPoint_SetupParams, ControlPoint_Description FROM ControlPoint WHERE "
      "ControlPoint_Host = (SELECT TOP 1 HOST_ID FROM HOST) ",
      &data, log);
  if (status != sLxSuccess) return status;
  for (const auto& row : data) {
    // Checked before the columns are indexed. A row of another width ends the loop, yet the rows
    // already read stay and the call still succeeds.
    if (row.size() != kControlPointColumns) break;
    rows->push_back({row[0].m_lValue, row[1].m_strValue, row[2].m_strValue});
  }
  return sLxSuccess;
}

LxStatus ReadRouterControlRows(IUnknown* database, std::int32_t controlPointId, std::vector<RouterControlRow>* rows,
                               CLogFileManager2* log) {
  LxDataset data;
  const LxStatus status = CLxDbUtils::ReadDataset(
      database,
      "SELECT RouterControl_Router, RouterControl_Protocol, RouterControl_ControlParams, RouterControl_ControlMode"
      " FROM RouterControl WHERE RouterControl_ControlPoint=" + std::to_string(controlPointId),
      &data, log);
  if (status != sLxSuccess) return status;
  for (const auto& row : data) {
    if (row.size() != kRouterControlColumns) break;
    RouterControlRow control{row[0].m_lValue, row[1].m_lValue, row[2].m_strValue, row[3].m_lValue};
    // A row of mode 3, say, is skipped while the rows after it are still read, unlike a row of the
    // wrong width.
    if (control.controlMode != RouterControlRow::kPrimary && control.controlMode != RouterControlRow::kSecondary) {
      if (log)
        log->Log(llmLxErrors, "Unknown control mode (" + std::to_string(control.controlMode) +
                                  ") found in database for Router ID " + std::to_string(control.routerId));
      continue;
    }
    rows->push_back(control);
  }
  return sLxSuccess;
}
