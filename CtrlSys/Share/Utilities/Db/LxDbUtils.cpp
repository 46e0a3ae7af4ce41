/*
 * Reads the control and ErrorMsgs catalogs and converts the results to integers, strings, lists
 * and tables, reporting an LxStatus. A typed reader passes its SQL to Run, which picks the
 * connection string and the object to ask; RunLogged then makes the call, logs it and turns
 * HRESULTs and exceptions into statuses. Readers that go row by row share Read, which checks the
 * result's shape before handing over rows. List and table readers append to the caller's
 * container, and rows taken before a failure stay there, so the status has to be checked before
 * the data is used. The named queries near the end only build SQL for these readers.
 */
#include "Utilities/Db/LxDbUtils.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include "Platform/Com/Unknown.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace {

using Target = CLxDbUtils::Target;

// Fails for a cell that holds no integer and for one outside 32 bits: 2147483647 passes,
// 2147483648 does not. *out is untouched on failure, and callers rely on that to keep their preset
// 0.
bool ToInt32(const Variant& cell, std::int32_t* out) {
  const std::int64_t* v = cell.AsInteger();
  if (v == nullptr || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *out = static_cast<std::int32_t>(*v);
  return true;
}

void Log(CLogFileManager2* log, LxLocalLogMode level, const std::string& text) {
  if (log != nullptr) log->Log(level, text);
}

// The frame both core runners share; `call` makes the DoGenericSQL call and answers its HRESULT.
template <class Call>
LxStatus RunLogged(const char* exitingText, bool haveTarget, const std::string& sql, ResultTable* rows,
                   CLogFileManager2* log, Call call) {
  Log(log, llmLxVerboseDebug, "Entering CLxDbUtils::ReadFromControlDatabase(...).");
  // haveTarget is worked out by the caller before `call` runs, so `call` may use its pointer
  // without a check of its own.
  if (!haveTarget || rows == nullptr) return sLxInvalidArgument;
  *rows = ResultTable();
  LxStatus status = sLxSuccess;
  try {
    const HRESULT hr = call();
    // Tested before FAILED so that a query without records gets its own status and writes no error
    // line.
    if (hr == E_NOCURRENTRECORD) {
      status = sLxEmptyRecordSet;
    } else if (FAILED(hr)) {
      status = sLxUnknownCOMError;
      char code[16];
      std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(hr));
      Log(log, llmLxErrors, std::string("DCOM error (0x") + code + ") calling DoGenericSQL on LxDB for (" + sql + ")");
    }
  } catch (...) {
    status = sLxUnknownSWError;
    Log(log, llmLxErrors, lx::CaughtExceptionLine("DoGenericSQL on LxDB"));
  }
  Log(log, llmLxVerboseDebug, exitingText);
  return status;
}

enum class Catalog { Control, ErrorMsgs };

// Runs SQL on a target with the catalog's string, once the host choice has been made.
LxStatus Run(const Target& target, Catalog catalog, const std::string& sql, ResultTable* rows, CLogFileManager2* log) {
  CLxDbConn own;  // makes the host choice before the string is read; the target when none is given
  const std::string connect =
      catalog == Catalog::Control ? CLxDbConn::GetControlConnectString() : CLxDbConn::GetErrorMsgsConnectString();
  // A local database object is called directly, as it has its own DoGenericSQL. Other targets are
  // asked for ILxData through QueryInterface, and with no object given `own` answers in this
  // process.
  if (target.IsLocalDb()) return CLxDbUtils::ReadFromControlDatabase(target.LocalDb(), connect, sql, rows, log);
  return CLxDbUtils::ReadFromDatabase(target.Data() ? target.Data() : static_cast<IUnknown*>(&own), connect, sql,
                                      rows, log);
}

// The common frame of the readers: run, check the shape (columns 0: any), hand each row to
// `take`, which answers sLxSuccess to go on or the status to stop with.
struct Shape {
  std::size_t columns = 0;
  bool firstRowOnly = false;
  // The status for a result that arrives without rows or columns. A query that itself reports
  // E_NOCURRENTRECORD never gets this far: Run has then returned sLxEmptyRecordSet.
  LxStatus noFirstCell = sLxConnectControlDB;
};

template <class Take>
LxStatus Read(const Target& target, Catalog catalog, const std::string& sql, Shape shape, CLogFileManager2* log,
              Take take) {
  ResultTable rows;
  const LxStatus status = Run(target, catalog, sql, &rows, log);
  if (status != sLxSuccess) return status;
  if (rows.ColumnCount() == 0 || rows.RowCount() == 0) return shape.noFirstCell;
  // A result of another shape than the caller expects is an error, not an empty success.
  if (shape.columns != 0 && rows.ColumnCount() != shape.columns) return sLxConnectControlDB;
  // At least one row exists here, so reading just the first is within bounds.
  const std::size_t last = shape.firstRowOnly ? 1 : rows.RowCount();
  for (std::size_t r = 0; r < last; ++r) {
    if (const LxStatus stop = take(rows, r); stop != sLxSuccess) return stop;
  }
  return sLxSuccess;
}

// Accepts letters, digits and '_' only: "App_2" passes, while "App; x", "a.b" and an empty name
// are refused. The cast keeps std::isalnum defined for negative chars.
bool IsPlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

LxStatus CLxDbUtils::ReadFromDatabase(IUnknown* data, const std::string& connect, const std::string& sql,
                                      ResultTable* rows, CLogFileManager2* log) {
  return RunLogged("Exiting CLxDbUtils::ReadFromDatabase(...).", data != nullptr, sql, rows, log, [&] {
    // The interface is held only for this call. If QueryInterface fails, its HRESULT goes to
    // RunLogged and is logged like a failed statement.
    ComPtr<ILxData> lxData;
    HRESULT hr = data->QueryInterface(ILxData::kIid, lxData.PutVoid());
    return SUCCEEDED(hr) ? lxData->DoGenericSQL(connect, sql, rows) : hr;
  });
}

LxStatus CLxDbUtils::ReadFromControlDatabase(ILxLocalDB6Itf* localDb, const std::string& connect,
                                             const std::string& sql, ResultTable* rows, CLogFileManager2* log) {
  return RunLogged("Exiting CLxDbUtils::ReadFromControlDatabase(...).", localDb != nullptr, sql, rows, log,
                   [&] { return localDb->DoGenericSQL(connect, sql, rows); });
}

LxStatus CLxDbUtils::ReadFromDatabase(Target target, const std::string& sql, ResultTable* rows,
                                      CLogFileManager2* log) {
  return Run(target, Catalog::Control, sql, rows, log);
}

LxStatus CLxDbUtils::ReadFromDatabase(const std::string& connect, const std::string& sql, ResultTable* rows,
                                      CLogFileManager2* log) {
  // Lives on the stack until the call returns, which suffices because CLxDbConn is not reference
  // counted.
  CLxDbConn own;
  return ReadFromDatabase(static_cast<IUnknown*>(&own), connect, sql, rows, log);
}

LxStatus CLxDbUtils::ReadFromErrorMsgsDatabase(Target target, const std::string& sql, ResultTable* rows,
                                               CLogFileManager2* log) {
  return Run(target, Catalog::ErrorMsgs, sql, rows, log);
}

LxStatus CLxDbUtils::ReadIntTable(Target target, const std::string& sql, std::size_t columns, LxIntTable* out,
                                  CLogFileManager2* log) {
  if (out == nullptr || columns == 0) return sLxInvalidArgument;
  // NULL is a 0 in an integer table. Any other cell that is not an integer stays 0: on a local
  // database object it stops the reading, elsewhere the reading goes on and the status tells.
  bool anyFailed = false;
  const LxStatus status = Read(target, Catalog::Control, sql, {columns}, log, [&](const ResultTable& t, std::size_t r) {
    // The row is appended with zeros first and then filled in place. For 3 columns holding 5, NULL
    // and a text, it becomes {5, 0, 0}; the text makes the final status sLxConnectControlDB, the
    // NULL does not.
    auto& row = out->emplace_back(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
      const Variant& cell = t.At(c, r);
      if (cell.IsNull() || ToInt32(cell, &row[c])) continue;
      if (target.IsLocalDb()) return sLxConnectControlDB;
      anyFailed = true;
    }
    return sLxSuccess;
  });
  return status == sLxSuccess && anyFailed ? sLxConnectControlDB : status;
}

LxStatus CLxDbUtils::ReadIdNameList(Target target, const std::string& sql, LxIdNameList* out,
                                    CLogFileManager2* log) {
  if (out == nullptr) return sLxInvalidArgument;
  return Read(target, Catalog::Control, sql, {2}, log, [&](const ResultTable& t, std::size_t r) {
    std::pair<std::int32_t, std::string> entry{0, {}};
    // An ID that is not a 32-bit integer stops the reading, with the earlier entries already in
    // the list. A name that is not text is tolerated and becomes an empty string.
    if (!ToInt32(t.At(0, r), &entry.first)) return sLxConnectControlDB;
    VariantToString(t.At(1, r), &entry.second);
    out->push_back(std::move(entry));
    return sLxSuccess;
  });
}

LxStatus CLxDbUtils::ReadDataset(Target target, const std::string& sql, LxDataset* out, CLogFileManager2* log) {
  if (out == nullptr) return sLxInvalidArgument;
  ResultTable rows;
  const LxStatus status = Run(target, Catalog::Control, sql, &rows, log);
  if (status != sLxSuccess) return status;
  // Any number of columns will do, so only an empty result is rejected before the conversion.
  if (rows.ColumnCount() == 0 || rows.RowCount() == 0) return sLxConnectControlDB;
  return ArrayToDataset(rows, out) ? sLxSuccess : sLxConnectControlDB;
}

LxStatus CLxDbUtils::ReadIntColumn(Target target, const std::string& sql, LxIntList* out, CLogFileManager2* log) {
  if (out == nullptr) return sLxInvalidArgument;
  // Accepts exactly one column. Unlike ReadIntTable, the first cell that ToInt32 refuses ends the
  // reading, whatever the target.
  return Read(target, Catalog::Control, sql, {1}, log, [&](const ResultTable& t, std::size_t r) {
    std::int32_t v = 0;
    if (!ToInt32(t.At(0, r), &v)) return sLxConnectControlDB;
    out->push_back(v);
    return sLxSuccess;
  });
}

LxStatus CLxDbUtils::ReadInt(Target target, const std::string& sql, std::int32_t* out, CLogFileManager2* log) {
  if (out == nullptr) return sLxInvalidArgument;
  LxIntList values;
  const LxStatus status = ReadIntColumn(target, sql, &values, log);
  // Done whatever the status: if the rows are 7 and then a text, *out becomes 7 although
  // sLxConnectControlDB is returned. Without a first value *out keeps what the caller put there.
  // Further rows are read but not returned.
  if (!values.empty()) *out = values.front();
  return status;
}

LxStatus CLxDbUtils::ReadIntRow(Target target, const std::string& sql, std::size_t columns, LxIntList* out,
                                CLogFileManager2* log) {
  if (out == nullptr || columns == 0) return sLxInvalidArgument;
  // Only the first row counts, and an empty result gives sLxInvalidArgument here. A wrong number
  // of columns still gives sLxConnectControlDB, from Read.
  const Shape shape{columns, true, sLxInvalidArgument};
  return Read(target, Catalog::Control, sql, shape, log, [&](const ResultTable& t, std::size_t r) {
    for (std::size_t c = 0; c < columns; ++c) {
      std::int32_t v = 0;
      // No zero stands in for an unusable cell. The values to its left have already been appended
      // when this returns.
      if (!ToInt32(t.At(c, r), &v)) return sLxInvalidArgument;
      out->push_back(v);
    }
    return sLxSuccess;
  });
}

namespace {
// Demands exactly one cell, so a query matching two rows fails instead of returning the first. If
// the cell is empty or not text, the status is sLxSuccess and *out is unchanged; callers should
// set it to their default beforehand.
LxStatus ReadOneText(const Target& target, Catalog catalog, const std::string& sql, std::string* out,
                     CLogFileManager2* log) {
  if (out == nullptr) return sLxInvalidArgument;
  ResultTable rows;
  const LxStatus status = Run(target, catalog, sql, &rows, log);
  if (status != sLxSuccess) return status;
  if (rows.ColumnCount() != 1 || rows.RowCount() != 1) return sLxConnectControlDB;
  CLxDbUtils::VariantToString(rows.At(0, 0), out);
  return sLxSuccess;
}
}  // namespace

LxStatus CLxDbUtils::ReadString(Target target, const std::string& sql, std::string* out, CLogFileManager2* log) {
  return ReadOneText(target, Catalog::Control, sql, out, log);
}

LxStatus CLxDbUtils::ReadErrorMsgsString(Target target, const std::string& sql, std::string* out,
                                         CLogFileManager2* log) {
  return ReadOneText(target, Catalog::ErrorMsgs, sql, out, log);
}

LxStatus CLxDbUtils::GetSysParam(const std::string& name, std::string* value, CLogFileManager2* log) {
  // The null target makes Run use an in-process CLxDbConn, so this overload needs no database
  // object from its caller.
  return ReadString(nullptr, "Exec LX_SysParamByName " + QuoteLiteral(name), value, log);
}

LxStatus CLxDbUtils::GetSysParam(ILxLocalDB6Itf* localDb, const std::string& name, std::string* value,
                                 CLogFileManager2* log) {
  return ReadString(localDb, "Exec LX_SysParamByName " + QuoteLiteral(name), value, log);
}

LxStatus CLxDbUtils::GetHostLocalLogMode(IUnknown* data, std::int32_t* mode, CLogFileManager2* log) {
  // A null object is refused here, with no fallback to an in-process connection as in GetSysParam.
  if (data == nullptr) return sLxInvalidArgument;
  return ReadInt(data, "SELECT Host_LocalLogMode FROM Host", mode, log);
}

LxStatus CLxDbUtils::GetAppLocalLogMode(IUnknown* data, std::int32_t appId, std::int32_t* mode,
                                        CLogFileManager2* log) {
  if (data == nullptr) return sLxInvalidArgument;
  return ReadInt(data, "SELECT App_LocalLogMode FROM App WHERE App_ID=" + std::to_string(appId), mode, log);
}

LxStatus CLxDbUtils::GetHostID(IUnknown* data, const std::string& hostName, LxIntList* ids, CLogFileManager2* log) {
  if (data == nullptr) return sLxInvalidArgument;
  // Every matching row's ID is appended to the caller's list.
  return ReadIntColumn(data, "SELECT Host.Host_ID FROM Host WHERE Host_Name=" + QuoteLiteral(hostName), ids, log);
}

LxStatus CLxDbUtils::ReadIdNameTable(IUnknown* data, const std::string& table, const std::string& column,
                                     LxIdNameList* out, CLogFileManager2* log) {
  // Names cannot be bound: only plain names reach the SQL text.
  if (data == nullptr || !IsPlainName(table) || !IsPlainName(column)) return sLxInvalidArgument;
  // Builds on column names that begin with the table's name: table "App" and column "Name" give
  // "SELECT App_ID, App_Name FROM App".
  return ReadIdNameList(data, "SELECT " + table + "_ID, " + table + "_" + column + " FROM " + table, out, log);
}

LxStatus CLxDbUtils::CountRows(IUnknown* data, const std::string& table, const std::string& condition,
                               std::int32_t* count, CLogFileManager2* log) {
  if (data == nullptr || !IsPlainName(table)) return sLxInvalidArgument;
  // Only the table name is checked. The condition becomes part of the SQL as it stands, so it must
  // be a complete clause such as "WHERE App_ID=3", or empty to count all rows, with any text value
  // in it passed through QuoteLiteral.
  return ReadInt(data, "SELECT COUNT(*) FROM " + table + " " + condition, count, log);
}

// The answer is false only if the host's parameters were read and contain "kr=off", in exactly
// this case. A null object, a failed read, an unknown host or empty parameters all give true.
bool CLxDbUtils::IsKrEnabledForHost(IUnknown* data, const std::string& hostName, CLogFileManager2* log) {
  if (data == nullptr) return true;
  std::string params;
  const LxStatus status =
      ReadString(data, "SELECT Host_Params FROM Host WHERE Host_Name=" + QuoteLiteral(hostName), &params, log);
  return !(status == sLxSuccess && params.find("kr=off") != std::string::npos);
}

std::string CLxDbUtils::GetControlConnectString() { return CLxDbConn::GetControlConnectString(); }
std::string CLxDbUtils::GetControlAdminConnectString() { return CLxDbConn::GetControlAdminConnectString(); }
std::string CLxDbUtils::GetErrorMsgsConnectString() { return CLxDbConn::GetErrorMsgsConnectString(); }

void CLxDbUtils::SplitString(const std::string& text, char delimiter, std::vector<std::string>* parts) {
  if (parts == nullptr) return;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    // Empty parts are dropped: "a;;b;" split at ';' appends "a" and "b". The positions of the
    // parts are therefore not those of the fields in the text.
    if (end > start) parts->push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void CLxDbUtils::VariantToString(const Variant& cell, std::string* out) {
  const std::string* text = cell.AsText();
  // Writes non-empty text only, so for other cells the caller's earlier value survives.
  if (out != nullptr && text != nullptr && !text->empty()) *out = *text;
}

// Uses up its input: after success *rows is empty, while on sLxFailed it is left alone. A cell
// that is no 32-bit integer becomes 0 with no sign of it in the status, unlike in ReadIntTable.
LxStatus CLxDbUtils::ArrayToIntRows(ResultTable* rows, LxIntTable* out) {
  if (rows == nullptr || out == nullptr || rows->ColumnCount() == 0 || rows->RowCount() == 0) return sLxFailed;
  for (std::size_t r = 0; r < rows->RowCount(); ++r) {
    auto& row = out->emplace_back(rows->ColumnCount(), 0);
    for (std::size_t c = 0; c < rows->ColumnCount(); ++c) ToInt32(rows->At(c, r), &row[c]);
  }
  *rows = ResultTable();
  return sLxSuccess;
}

// A result without rows counts as success and appends nothing; ReadDataset rejects that case
// before calling.
bool CLxDbUtils::ArrayToDataset(const ResultTable& rows, LxDataset* out) {
  if (out == nullptr) return false;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    auto& row = out->emplace_back();
    for (std::size_t c = 0; c < rows.ColumnCount(); ++c) {
      LxDatasetUtils::CLxVariant& cell = row.emplace_back();
      const Variant& v = rows.At(c, r);
      // At most one of the three members is written, chosen by the cell's type; the others keep
      // their defaults.
      if (const std::string* text = v.AsText()) {
        cell.m_strValue = *text;
      } else if (const bool* flag = v.AsBool()) {
        cell.m_bValue = *flag;
      } else {
        ToInt32(v, &cell.m_lValue);  // a value beyond 32 bits is of no type the cell holds
      }
    }
  }
  return true;
}

// Doubles each single quote so that it cannot end the literal: O'Neil becomes 'O''Neil', and an
// empty text becomes ''. The outer quotes are included, so callers add none.
std::string CLxDbUtils::QuoteLiteral(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += (c == '\'') ? std::string("''") : std::string(1, c);
  return q + "'";
}
