/*
 * Asks the control database which display file belongs to a computer. One query, built by
 * PathQuery, is run for the computer's name and, if that finds no row, for DEFAULT; the first cell
 * of the answer becomes a path on drive C:. Errors and exceptions alike end as an empty optional.
 */
#include "DisplayFileLocation.h"

#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::statusdeck {

namespace {

// The joins are inner joins, so a GUI row without a matching Path and LxUser row counts as no row.
std::string PathQuery(const std::string& name) {
  return "select p.Path_FilePath from GUI g join Path p on g.GUI_Path = p.Path_ID join LxUser u on g.GUI_User = "
         "u.LxUser_ID where g.GUI_CompName = " +
         CLxDbUtils::QuoteLiteral(name) + " and p.Path_FilePath like '%.390'";
}

}  // namespace

std::optional<std::string> FindDisplayFilePath(ILxLocalDB6Itf* db, const std::string& computerName) {
  if (db == nullptr) return std::nullopt;
  try {
    const CLxDbConn conn;  // completes the process's connection strings
    const std::string connect = CLxDbConn::GetControlConnectString();
    ResultTable rows;
    HRESULT hr = db->DoGenericSQL(connect, PathQuery(computerName), &rows);
    // "No row" may come as its own HRESULT or as success with an empty table. Another failure
    // skips the DEFAULT query and is caught below.
    if (hr == E_NOCURRENTRECORD || (SUCCEEDED(hr) && rows.RowCount() == 0)) {
      rows = ResultTable();
      hr = db->DoGenericSQL(connect, PathQuery("DEFAULT"), &rows);
    }
    std::string path;
    if (FAILED(hr) || rows.ColumnCount() == 0 || rows.RowCount() == 0 || !rows.At(0, 0).ToText(path)) {
      return std::nullopt;
    }
    // The database keeps the path rooted ("\quorvex\..."); one separator joins it to the drive.
    return (path.empty() || path.front() != '\\' ? "C:\\" : "C:") + path;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lx::statusdeck
